/*
 * Turns a chosen firmware container into lines of text. The input is checked and opened first, and
 * a private temporary file is created only after that. The container is decrypted into that file
 * through a duplicated descriptor and then read back through the original one. The temporary file
 * is unlinked when the function returns, whatever the outcome, so the decrypted text remains only
 * in the returned image. Each failure becomes a FirmwareLoadFailure kind with a message for the
 * user that names the chosen file or the temporary folder.
 */
#include "firmware/load_firmware_image.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "firmware/file_errors.h"
#include "firmware/firmware_key.h"
#include "firmware/regular_file.h"
#include "firmware/txaes.h"

namespace quorvel {
namespace {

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
    // mkstemp rewrites the trailing XXXXXX in place, so it needs a mutable, NUL-terminated copy of
    // the pattern.
    std::string pattern = (dir / "quorvel-fw-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    // On failure no name is stored and fd_ stays negative, so the destructor neither unlinks nor
    // closes anything; error_ keeps the reason for TemporaryFolderProblem.
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    path_ = name.data();
  }
  // The name is removed before the descriptor is closed. Only a file that was actually created is
  // touched.
  ~PrivateTempFile() {
    if (fd_ >= 0) {
      ::unlink(path_.c_str());
      ::close(fd_);
    }
  }
  // A copy would unlink and close the same file twice, so copying is forbidden.
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  // A stream that writes to the file through a descriptor of its own.
  FileHandle writer() const {
    // A duplicate is used because closing the stream closes its descriptor, and fd_ must stay open
    // for readAll and the destructor. The duplicate shares fd_'s file offset.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    // When fdopen fails, the duplicate is closed here, and the returned handle is empty.
    if (stream == nullptr) ::close(fd);
    return FileHandle(stream);
  }

  // Reads the whole file through the descriptor mkstemp returned, so what is
  // read is the file created here even if the name were replaced.
  bool readAll(std::string& text) const {
    // The writer's descriptor shares this offset, which is at the end after decryption, so reading
    // must start again from 0.
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    text.clear();
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // A read of zero bytes is end of file. A read interrupted by a signal is retried rather than
      // treated as an error.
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
  // An empty TMPDIR counts as unset.
  return (tmp != nullptr && *tmp != '\0') ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

// The image stays empty, so a failed result never carries lines.
FirmwareLoadResult failure(FirmwareLoadFailure kind, std::string message) {
  FirmwareLoadResult result;
  result.error = FirmwareLoadError{kind, std::move(message)};
  return result;
}

}  // namespace

std::string TemporaryFolderProblem(const std::filesystem::path& dir, int error) {
  switch (error) {
    case ENOENT:
    // ENOENT and ENOTDIR are both reported as a missing folder, and ENOSPC and EDQUOT both as a
    // full one.
    case ENOTDIR: return "The temporary folder " + quoted(dir) + " does not exist.";
    case ENOSPC:
    case EDQUOT: return "The temporary folder " + quoted(dir) + " is full.";
    default: return "Cannot use the temporary folder " + quoted(dir) + ": " + ErrnoText(error);
  }
}

FirmwareLoadResult LoadFirmwareImage(const std::filesystem::path& chosenPath, std::uint8_t keyByte,
                                     const FirmwareLoadOptions& options) {
  // All checks on the chosen file happen before anything is created on disk.
  const InputFile in = OpenRegularFile(chosenPath, kMaxFirmwareFileSize);
  switch (in.problem) {
    case InputFileProblem::kNone: break;
    case InputFileProblem::kCannotOpen:
      return failure(FirmwareLoadFailure::CannotOpenFile, "Cannot open the firmware file " +
                                                              quoted(chosenPath) + ": " +
                                                              ErrnoText(in.error));
    case InputFileProblem::kNotRegular:
      return failure(FirmwareLoadFailure::NotARegularFile,
                     quoted(chosenPath) + " is " + in.kind + ", not a firmware file.");
    case InputFileProblem::kTooLarge:
      return failure(FirmwareLoadFailure::FileTooLarge,
                     "The firmware file " + quoted(chosenPath) + " is too large (" +
                         std::to_string(in.size) + " bytes; firmware files have at most " +
                         std::to_string(kMaxFirmwareFileSize) + ").");
  }

  const std::filesystem::path dir = options.tempDir.empty() ? defaultTempDir() : options.tempDir;
  // This is declared const and lives until the function returns. On every return path, including
  // success, its destructor removes the file after the text has been read into memory.
  const PrivateTempFile temp(dir);
  if (!temp.ok()) {
    return failure(FirmwareLoadFailure::TemporaryFile, TemporaryFolderProblem(dir, temp.error()));
  }

  TXAes aes;
  aes.SetKeyLen(16);
  const FirmwareKeyBytes key = FirmwareKey(keyByte);
  int decrypted = TXAes::kDecCannotOpen;
  int writeError = 0;
  // The stream is created only if the descriptor can be duplicated. When it cannot, errno from
  // fcntl is kept.
  if (FileHandle out = temp.writer()) {
    // errno is cleared so that a value left over from earlier calls is not taken as the reason for
    // a write failure.
    errno = 0;
    decrypted = aes.AESDecStream(in.file.get(), out.get(), key);
    writeError = errno;
    // A failed close can lose buffered data, so it turns a successful decryption into a failure
    // with close's errno.
    if (std::fclose(out.release()) != 0 && decrypted == TXAes::kDecOk) {
      decrypted = TXAes::kDecCannotOpen;
      writeError = errno;
    }
  } else {
    writeError = errno;
  }
  // The hook runs before the result is examined, so tests see the file even when decryption
  // failed.
  if (options.afterDecrypt) options.afterDecrypt(temp.path());

  if (decrypted != TXAes::kDecOk) {
    const std::string_view problem = ContainerProblemText(decrypted);
    // A non-empty text means the container itself is faulty. kDecBadHeader and kDecBadSize have
    // their own kinds, and any other such result counts as truncated.
    if (!problem.empty()) {
      const FirmwareLoadFailure kind =
          decrypted == TXAes::kDecBadHeader ? FirmwareLoadFailure::NotAFirmwareFile
          : decrypted == TXAes::kDecBadSize ? FirmwareLoadFailure::BadContainerSize
                                            : FirmwareLoadFailure::TruncatedContainer;
      return failure(kind, quoted(chosenPath) + " " + std::string(problem));
    }
    // The chosen file is open and readable, so the temporary file failed.
    return failure(FirmwareLoadFailure::TemporaryFile,
                   TemporaryFolderProblem(dir, writeError != 0 ? writeError : EIO));
  }

  std::string text;
  if (!temp.readAll(text)) {
    // errno here comes from the failed lseek or read in readAll.
    return failure(FirmwareLoadFailure::TemporaryFile, TemporaryFolderProblem(dir, errno));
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
