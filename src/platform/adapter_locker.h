#pragma once
// The servo session's adapter lock, as a lock file per device node.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/servo_session.h"
#include "platform/adapter_lock_file.h"

namespace quorvel {

// Locks adapters for `programName` ("quorvel", "quorvel-cli"). Where no lock
// folder can be used the adapter is taken without a lock: a missing folder
// must not stop anyone's work.
inline AdapterLocker FileAdapterLocker(std::string programName,
                                       std::vector<std::string> folders = DefaultLockFolders()) {
  return [programName = std::move(programName),
          folders = std::move(folders)](const std::string& devicePath) {
    AdapterLockAttempt attempt = LockAdapter(devicePath, programName, folders);
    AdapterLockResult result;
    result.heldByAnother = attempt.heldByAnother;
    result.holder = std::move(attempt.holder);
    if (attempt.lock) result.lock = std::shared_ptr<AdapterLockFile>(std::move(attempt.lock));
    return result;
  };
}

}  // namespace quorvel
