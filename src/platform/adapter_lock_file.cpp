#include "platform/adapter_lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace quorvel {
namespace {

// hidraw nodes have short names; anything longer is not a device node of ours.
constexpr std::size_t kMaxDeviceNameLength = 64;
// Enough for "program pid\n"; the file may hold anything, so read no more.
constexpr std::size_t kMaxHolderBytes = 128;
// O_NONBLOCK: a FIFO where a file is expected must not hang the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 0x20 && c <= 0x7E) out += c;
  }
  return out;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// flock without blocking; false with errno set when it is not granted.
bool TryFlock(int fd, int operation) {
  int rc = 0;
  do {
    rc = ::flock(fd, operation | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// "quorvel-cli 1234" reads as "quorvel-cli (process 1234)"; anything else is
// shown as its printable characters.
std::string HolderText(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  const std::size_t space = text.rfind(' ');
  if (space != std::string_view::npos) {
    const std::string program = Printable(text.substr(0, space));
    const std::string_view pid = text.substr(space + 1);
    bool digits = !pid.empty();
    for (char c : pid) digits = digits && c >= '0' && c <= '9';
    if (digits && !program.empty()) return program + " (process " + std::string(pid) + ")";
  }
  return Printable(text);
}

std::string ReadHolder(int fd) {
  std::string text(kMaxHolderBytes, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return HolderText(text);
}

std::string JoinPath(const std::string& folder, const std::string& fileName) {
  if (!folder.empty() && folder.back() == '/') return folder + fileName;
  return folder + "/" + fileName;
}

// The name file at path, opened for writing only where it is plainly ours:
// made just now, or a regular file with one link that we own. Anything else
// (a link to some other file, a folder, a FIFO, another user's file) is left
// as it is; -1 then.
int OpenOwnNameFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | kOpenFlags;
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      (!created && info.st_uid != ::geteuid())) {
    Close(fd);
  }
  return fd;
}

// Replaces the content of a name file of ours with "program pid\n".
bool WriteHolder(int fd, std::string_view programName) {
  // Readable by every user whatever the umask, so they can see who holds it;
  // a file that stays unreadable only hides the name.
  ::fchmod(fd, 0644);
  const std::string text = std::string(programName) + " " + std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The holder's name from the first name file that its writer still holds; a
// file nobody holds names an earlier holder and is passed over.
std::string ReadCurrentHolder(const std::string& fileName, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string path = JoinPath(folder, fileName);
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
    if (fd < 0) continue;
    struct stat info {};
    std::string holder;
    bool current = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !TryFlock(fd, LOCK_SH)) {
      current = errno == EWOULDBLOCK;
      if (current) holder = ReadHolder(fd);
    }
    Close(fd);  // also drops a shared lock taken on a stale file
    if (current) return holder;
  }
  return {};
}

}  // namespace

AdapterLock::AdapterLock(int nodeFd, std::string nodePath)
    : nodeFd_(nodeFd), nodePath_(std::move(nodePath)) {}

AdapterLock::~AdapterLock() { Release(); }

void AdapterLock::Release() {
  // The name goes stale first, so nobody reads it for the next holder.
  Close(nameFd_);
  Close(nodeFd_);
}

AdapterLock::AdapterLock(AdapterLock&& other) noexcept
    : nodeFd_(std::exchange(other.nodeFd_, -1)),
      nameFd_(std::exchange(other.nameFd_, -1)),
      nodePath_(std::move(other.nodePath_)),
      namePath_(std::move(other.namePath_)) {}

AdapterLock& AdapterLock::operator=(AdapterLock&& other) noexcept {
  if (this != &other) {
    Release();
    nodeFd_ = std::exchange(other.nodeFd_, -1);
    nameFd_ = std::exchange(other.nameFd_, -1);
    nodePath_ = std::move(other.nodePath_);
    namePath_ = std::move(other.namePath_);
  }
  return *this;
}

std::vector<std::string> DefaultLockFolders() {
  std::vector<std::string> folders{"/run/lock"};
  // A relative value is to be ignored, as the XDG base directory rules say.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') folders.emplace_back(runtime);
  return folders;
}

std::string AdapterNameFile(std::string_view devicePath) {
  while (!devicePath.empty() && devicePath.back() == '/') devicePath.remove_suffix(1);
  const std::size_t slash = devicePath.rfind('/');
  if (slash != std::string_view::npos) devicePath.remove_prefix(slash + 1);
  std::string name(devicePath);
  for (char& c : name) {
    if (!IsNameChar(c)) c = '_';
  }
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxDeviceNameLength) return {};
  return "quorvel-" + name + ".lock";
}

AdapterLockAttempt LockAdapter(const std::string& devicePath, std::string_view programName,
                               const std::vector<std::string>& folders) {
  AdapterLockAttempt attempt;
  const std::string shownPath = Printable(devicePath);
  int nodeFd = ::open(devicePath.c_str(), O_RDWR | kOpenFlags);
  if (nodeFd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // flock needs no right to write: a read-only descriptor locks as well.
    nodeFd = ::open(devicePath.c_str(), O_RDONLY | kOpenFlags);
  }
  if (nodeFd < 0) {
    attempt.problem = "opening " + shownPath + " failed: " + ErrorText(errno);
    return attempt;
  }
  if (!TryFlock(nodeFd, LOCK_EX)) {
    const int lockError = errno;
    Close(nodeFd);
    if (lockError == EWOULDBLOCK) {
      attempt.heldByAnother = true;
      const std::string fileName = AdapterNameFile(devicePath);
      if (!fileName.empty()) attempt.holder = ReadCurrentHolder(fileName, folders);
    } else {
      attempt.problem = "locking " + shownPath + " failed: " + ErrorText(lockError);
    }
    return attempt;
  }
  attempt.lock.reset(new AdapterLock(nodeFd, devicePath));

  // The name is a courtesy to whoever is refused next; without it the lock
  // holds all the same.
  const std::string fileName = AdapterNameFile(devicePath);
  for (const std::string& folder : folders) {
    if (fileName.empty() || folder.empty()) continue;
    std::string path = JoinPath(folder, fileName);
    int fd = OpenOwnNameFile(path);
    if (fd < 0) continue;
    // Held by someone else: an earlier holder's reader, or a stranger.
    if (!TryFlock(fd, LOCK_EX) || !WriteHolder(fd, programName)) {
      Close(fd);
      continue;
    }
    attempt.lock->nameFd_ = fd;
    attempt.lock->namePath_ = std::move(path);
    break;
  }
  return attempt;
}

}  // namespace quorvel
