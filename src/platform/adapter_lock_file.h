#pragma once
// An advisory lock per adapter. hidraw hands every input report to every open
// handle of a device, so two programs talking to one adapter would read each
// other's answers; each program takes this lock while it holds the adapter.
//
// The lock is flock() on the adapter's device node itself, as serial terminals
// lock their tty: every program that can use the adapter can open its node, so
// it excludes every user and every program whatever folders they see. The
// kernel drops the lock with the descriptor, so a crash or an unplug never
// leaves it taken.
//
// Beside it, a small file named after the node, e.g.
// /run/lock/quorvel-hidraw3.lock, names the holder ("program pid"), best
// effort: a folder that is missing or unusable loses only the name. The holder
// keeps its own flock on that file, so a name nobody holds any more is known
// to be stale and never shown. The file is never removed (removing it would
// race with a program writing it), and one that is not plainly ours (a link,
// a folder, a FIFO, another user's file) is never written through.
// Plain C++ and POSIX, no Qt.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct AdapterLockAttempt;

// Held while a program talks to one adapter; destroying it releases the lock.
class AdapterLock {
 public:
  ~AdapterLock();
  AdapterLock(AdapterLock&& other) noexcept;
  AdapterLock& operator=(AdapterLock&& other) noexcept;
  AdapterLock(const AdapterLock&) = delete;
  AdapterLock& operator=(const AdapterLock&) = delete;

  const std::string& NodePath() const { return nodePath_; }  // the device node locked
  // The file that names this program as the holder; empty when none could
  // be written.
  const std::string& NamePath() const { return namePath_; }

 private:
  friend AdapterLockAttempt LockAdapter(const std::string& devicePath, std::string_view programName,
                                        const std::vector<std::string>& folders);
  AdapterLock(int nodeFd, std::string nodePath);
  void Release();

  int nodeFd_ = -1;  // holds the lock
  int nameFd_ = -1;  // holds the name file's own flock while it names us
  std::string nodePath_;
  std::string namePath_;
};

struct AdapterLockAttempt {
  std::unique_ptr<AdapterLock> lock;  // set: the adapter is ours
  bool heldByAnother = false;         // another program holds it
  // Who holds it, e.g. "quorvel-cli (process 1234)", from its name file;
  // empty when no current one can be read. Printable characters only.
  std::string holder;
  // Why the device node could not be locked otherwise, naming the node and
  // the cause ("opening /dev/hidraw3 failed: Permission denied"). The adapter
  // must not be used then: nothing would keep another program off it.
  std::string problem;
};

// The folders the holder's name file is tried in, in order: /run/lock, then
// the user's runtime folder ($XDG_RUNTIME_DIR, if set to an absolute path)
// for where /run/lock is missing or not writable.
std::vector<std::string> DefaultLockFolders();

// The name file's name for the adapter at devicePath: only its last
// component, with any character outside [A-Za-z0-9._-] made '_', e.g.
// "quorvel-hidraw3.lock"; empty when devicePath gives no such name.
std::string AdapterNameFile(std::string_view devicePath);

// Takes the lock of the adapter at devicePath (e.g. "/dev/hidraw3") for
// programName ("quorvel" or "quorvel-cli"): flock on the node, opened
// read-write or, without the right to write, read-only. Then names the holder
// in the first folder whose name file can safely be ours; refused, it reads
// the holder's name from the first folder whose name file is held.
AdapterLockAttempt LockAdapter(const std::string& devicePath, std::string_view programName,
                               const std::vector<std::string>& folders = DefaultLockFolders());

}  // namespace quorvel
