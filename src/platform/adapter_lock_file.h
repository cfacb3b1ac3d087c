#pragma once
// An advisory lock per adapter. hidraw hands every input report to every open
// handle of a device, so two of our programs talking to one adapter would read
// each other's answers; each program takes this lock while it holds the adapter.
//
// The lock is flock() on a small file named after the device node, e.g.
// /run/lock/quorvel-hidraw3.lock, holding "program pid". The kernel drops the
// lock with the descriptor, so a crash or an unplug never leaves it taken, and
// the file is never removed (removing it would race with a program taking it).
// Plain C++ and POSIX, no Qt.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct AdapterLockAttempt;

// Held while a program talks to one adapter; destroying it releases the lock.
class AdapterLockFile {
 public:
  ~AdapterLockFile();
  AdapterLockFile(AdapterLockFile&& other) noexcept;
  AdapterLockFile& operator=(AdapterLockFile&& other) noexcept;
  AdapterLockFile(const AdapterLockFile&) = delete;
  AdapterLockFile& operator=(const AdapterLockFile&) = delete;

  const std::string& Path() const { return path_; }  // the lock file

 private:
  friend AdapterLockAttempt LockAdapter(const std::string& devicePath, std::string_view programName,
                                        const std::vector<std::string>& folders);
  AdapterLockFile(int fd, std::string path);

  int fd_ = -1;  // holds the flock
  std::string path_;
};

struct AdapterLockAttempt {
  std::unique_ptr<AdapterLockFile> lock;  // set: the adapter is ours
  bool heldByAnother = false;             // another program holds it
  // Who holds it, e.g. "quorvel-cli (process 1234)", from the file; empty if
  // unreadable. Printable characters only.
  std::string holder;
  // Why no lock could be taken otherwise (no usable folder, no name for the
  // device); the caller goes on without a lock.
  std::string problem;
};

// The lock folders in the order they are tried: /run/lock, then the user's
// runtime folder ($XDG_RUNTIME_DIR, if set to an absolute path) for where
// /run/lock is missing or not writable.
std::vector<std::string> DefaultLockFolders();

// Takes the lock of the adapter at devicePath (e.g. "/dev/hidraw3") for
// programName ("quorvel" or "quorvel-cli"). Only the last component of
// devicePath names the file, with any character outside [A-Za-z0-9._-] made
// '_'. A folder that is missing or unusable is skipped for the next one; the
// first folder that gives a lock file decides whether the adapter is free.
AdapterLockAttempt LockAdapter(const std::string& devicePath, std::string_view programName,
                               const std::vector<std::string>& folders = DefaultLockFolders());

}  // namespace quorvel
