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

// The device node's own name, safe inside a file name; empty when it has none.
std::string DeviceName(std::string_view devicePath) {
  while (!devicePath.empty() && devicePath.back() == '/') devicePath.remove_suffix(1);
  const std::size_t slash = devicePath.rfind('/');
  if (slash != std::string_view::npos) devicePath.remove_prefix(slash + 1);
  std::string name(devicePath);
  for (char& c : name) {
    if (!IsNameChar(c)) c = '_';
  }
  if (name == "." || name == ".." || name.size() > kMaxDeviceNameLength) return {};
  return name;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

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

// Failing to record the holder leaves the lock valid; others just see no name.
void WriteHolder(int fd, std::string_view programName) {
  // Readable by every user whatever the umask, so they can see who holds it.
  ::fchmod(fd, 0644);
  const std::string text = std::string(programName) + " " + std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string JoinPath(const std::string& folder, const std::string& fileName) {
  if (!folder.empty() && folder.back() == '/') return folder + fileName;
  return folder + "/" + fileName;
}

}  // namespace

AdapterLockFile::AdapterLockFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

AdapterLockFile::~AdapterLockFile() {
  if (fd_ >= 0) ::close(fd_);
}

AdapterLockFile::AdapterLockFile(AdapterLockFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AdapterLockFile& AdapterLockFile::operator=(AdapterLockFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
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

AdapterLockAttempt LockAdapter(const std::string& devicePath, std::string_view programName,
                               const std::vector<std::string>& folders) {
  AdapterLockAttempt attempt;
  const std::string name = DeviceName(devicePath);
  if (name.empty()) {
    attempt.problem = "no lock file name can be made from the adapter path \"" +
                      Printable(devicePath.substr(0, 2 * kMaxDeviceNameLength)) + "\"";
    return attempt;
  }
  const std::string fileName = "quorvel-" + name + ".lock";

  // O_NONBLOCK: a FIFO planted at the lock path must not hang the open.
  constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  std::string skipped;  // why each folder was passed over
  const auto skip = [&skipped](const std::string& path, const std::string& why) {
    skipped += (skipped.empty() ? "" : "; ") + path + ": " + why;
  };
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::string path = JoinPath(folder, fileName);
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0644);
    const int openError = errno;
    if (fd < 0 && (openError == EACCES || openError == EPERM)) {
      // Another user's lock file in a shared folder such as /run/lock: a
      // read-only descriptor takes the lock as well, so users exclude each
      // other too. The file then keeps naming its earlier holder.
      fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
      writable = false;
    }
    if (fd < 0) {
      skip(path, ErrorText(openError));
      continue;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      skip(path, "not a regular file");
      continue;
    }
    int rc = 0;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int lockError = errno;
      if (lockError == EWOULDBLOCK) {
        attempt.heldByAnother = true;
        attempt.holder = ReadHolder(fd);
        ::close(fd);
        return attempt;
      }
      ::close(fd);
      skip(path, ErrorText(lockError));
      continue;
    }
    if (writable) WriteHolder(fd, programName);
    attempt.lock.reset(new AdapterLockFile(fd, std::move(path)));
    return attempt;
  }
  attempt.problem =
      skipped.empty() ? std::string("no lock folder is known") : "no lock folder is usable: " + skipped;
  return attempt;
}

}  // namespace quorvel
