#include "firmware/load_firmware_image.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "firmware/firmware_key.h"
#include "firmware/txaes.h"

namespace quorvel {
namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string quoted(const std::filesystem::path& path) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "\"" + string.
  std::string text = "\"";
  text += path.string();
  text += '"';
  return text;
}

// mkstemp gives a fresh name and mode 0600; the file is unlinked and its
// descriptor closed when this goes out of scope, whatever happened.
class PrivateTempFile {
 public:
  explicit PrivateTempFile(const std::filesystem::path& dir) {
    std::string pattern = (dir / "quorvel-fw-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    path_ = name.data();
  }
  ~PrivateTempFile() {
    if (fd_ >= 0) {
      ::unlink(path_.c_str());
      ::close(fd_);
    }
  }
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  // Reads the whole file through the descriptor mkstemp returned, so what is
  // read is the file created here even if the name were replaced.
  bool readAll(std::string& text) const {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    text.clear();
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::filesystem::path path_;
};

std::filesystem::path defaultTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp != nullptr && *tmp != '\0') ? std::filesystem::path(tmp)
                                          : std::filesystem::path("/tmp");
}

FirmwareLoadResult failure(FirmwareLoadFailure kind, std::string message) {
  FirmwareLoadResult result;
  result.error = FirmwareLoadError{kind, std::move(message)};
  return result;
}

}  // namespace

FirmwareLoadResult LoadFirmwareImage(const std::filesystem::path& chosenPath,
                                     std::uint8_t keyByte, const FirmwareLoadOptions& options) {
  // Opened once first so that "cannot open" names the right file; the
  // container reader's 0 would not say which of its two files failed.
  if (std::FILE* probe = std::fopen(chosenPath.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return failure(FirmwareLoadFailure::CannotOpenFile,
                   "Cannot open the firmware file " + quoted(chosenPath) + ": " +
                       errnoText(errno));
  }

  const std::filesystem::path dir = options.tempDir.empty() ? defaultTempDir() : options.tempDir;
  const PrivateTempFile temp(dir);
  if (!temp.ok()) {
    return failure(FirmwareLoadFailure::TemporaryFile,
                   "Cannot create a temporary file in " + quoted(dir) + ": " +
                       errnoText(temp.error()));
  }

  TXAes aes;
  aes.SetKeyLen(16);
  const FirmwareKeyBytes key = FirmwareKey(keyByte);
  const int decrypted = aes.AESDecFile(chosenPath.c_str(), temp.path().c_str(), key);
  if (options.afterDecrypt) options.afterDecrypt(temp.path());

  switch (decrypted) {
    case TXAes::kDecOk:
      break;
    case TXAes::kDecBadHeader:
      return failure(FirmwareLoadFailure::NotAFirmwareFile,
                     quoted(chosenPath) +
                         " is not a firmware file, or it was written with another key");
    case TXAes::kDecBadSize:
      return failure(FirmwareLoadFailure::BadContainerSize,
                     "The firmware file " + quoted(chosenPath) +
                         " is damaged: its size does not match the length in its header");
    case TXAes::kDecShortBody:
      return failure(FirmwareLoadFailure::TruncatedContainer,
                     "The firmware file " + quoted(chosenPath) +
                         " is cut short: it ends before the length in its header");
    default:
      return failure(FirmwareLoadFailure::TemporaryFile,
                     "Cannot decrypt " + quoted(chosenPath) + " into a temporary file in " +
                         quoted(dir));
  }

  std::string text;
  if (!temp.readAll(text)) {
    return failure(FirmwareLoadFailure::TemporaryFile,
                   "Cannot read back the decrypted firmware from " + quoted(dir) + ": " +
                       errnoText(errno));
  }
  FirmwareLoadResult result;
  result.image = SplitImageLines(text);
  if (result.image.empty()) {
    return failure(FirmwareLoadFailure::EmptyImage,
                   "The firmware file " + quoted(chosenPath) + " holds no lines");
  }
  return result;
}

}  // namespace quorvel
