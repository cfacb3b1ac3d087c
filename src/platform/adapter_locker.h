#pragma once
// The servo session's adapter lock: flock on the adapter's device node, with
// a name file that says who holds it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/servo_session.h"
#include "platform/adapter_lock_file.h"

namespace quorvel {

// Locks adapters for `programName` ("quorvel", "quorvel-cli"), naming the
// holder in the first usable one of `folders`. An adapter whose node cannot
// be locked is refused with the cause, not used without a lock.
inline AdapterLocker FileAdapterLocker(std::string programName,
                                       std::vector<std::string> folders = DefaultLockFolders()) {
  return [programName = std::move(programName),
          folders = std::move(folders)](const std::string& devicePath) {
    AdapterLockAttempt attempt = LockAdapter(devicePath, programName, folders);
    AdapterLockResult result;
    result.heldByAnother = attempt.heldByAnother;
    result.holder = std::move(attempt.holder);
    result.problem = std::move(attempt.problem);
    if (attempt.lock) result.lock = std::shared_ptr<AdapterLock>(std::move(attempt.lock));
    return result;
  };
}

}  // namespace quorvel
