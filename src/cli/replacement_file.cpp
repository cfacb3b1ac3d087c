#include "cli/replacement_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "firmware/file_errors.h"
#include "firmware/regular_file.h"

namespace quorvel::cli {
namespace {

namespace fs = std::filesystem;

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // Replace what the link points to and keep the link.
      std::error_code ec;
      const fs::path resolved = fs::canonical(target, ec);
      if (ec || ::stat(resolved.c_str(), &st) != 0) {
        error_ = "it is a symbolic link to nothing";
        return;
      }
      target_ = resolved.string();
    }
    if (!S_ISREG(st.st_mode)) {
      error_ = "it is " + FileKindText(st.st_mode) + ", not a regular file; it is left as it is";
      return;
    }
    // The new file would take its place through the folder's rights alone:
    // a file the user may not write is not theirs to replace.
    if (::access(target_.c_str(), W_OK) != 0) {
      error_ = ErrnoText(errno) + ": you may not write it, so it is not replaced";
      return;
    }
    mode_ = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode_ = 0666 & ~currentUmask();
  } else {
    error_ = ErrnoText(errno);
    return;
  }

  const fs::path path(target_);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // a new name, mode 0600
  if (fd < 0) {
    error_ = ErrnoText(errno);
    return;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  temp_ = name.data();
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error_ = ErrnoText(errno);
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

ReplacementFile::~ReplacementFile() {
  // NOLINTNEXTLINE(cert-err33-c): an uncommitted file is deleted next; Commit() checks its close
  if (stream_ != nullptr) std::fclose(stream_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacementFile::Commit() {
  if (stream_ == nullptr) return false;
  std::FILE* stream = stream_;
  stream_ = nullptr;
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  int error = written ? 0 : errno;
  if (written &&
      (::fchmod(::fileno(stream), static_cast<mode_t>(mode_)) != 0 || ::fsync(::fileno(stream)) != 0)) {
    written = false;
    error = errno;
  }
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    error_ = ErrnoText(error != 0 ? error : EIO);
    return false;  // the destructor removes the new file
  }
  temp_.clear();
  return true;
}

}  // namespace quorvel::cli
