/*
 * Opens an input file only when it is a regular file no larger than a given bound. stat checks the
 * type before anything is opened. The open is non-blocking and fstat checks the type again, so the
 * file actually opened is the one judged. Each refusal goes through one lambda that empties the
 * handle and records the problem.
 */
#include "firmware/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {

std::string FileKindText(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

InputFile OpenRegularFile(const std::filesystem::path& path, std::int64_t maxSize) {
  InputFile result;
  // The lambda moves the whole result out, so each return hands back the recorded problem with no
  // open file.
  auto fail = [&](InputFileProblem problem, int error = 0) {
    result.file.reset();
    result.problem = problem;
    result.error = error;
    return std::move(result);
  };
  auto notRegular = [&](unsigned mode) {
    result.kind = FileKindText(mode);
    return fail(InputFileProblem::kNotRegular);
  };

  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return fail(InputFileProblem::kCannotOpen, errno);
  if (!S_ISREG(before.st_mode)) return notRegular(before.st_mode);

  // Should the name be swapped for a pipe or a device in between, the
  // non-blocking open still returns at once and the check below catches it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(InputFileProblem::kCannotOpen, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(InputFileProblem::kCannotOpen, error);
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    return notRegular(opened.st_mode);
  }
  // The size comes from fstat of the opened descriptor, not from the earlier stat of the name.
  result.size = static_cast<std::int64_t>(opened.st_size);
  if (result.size > maxSize) {
    ::close(fd);
    return fail(InputFileProblem::kTooLarge);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK is cleared once the file is known to be regular, so later reads behave normally. If
  // F_GETFL fails, the flag stays set.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // From here on the stream owns fd. Only if fdopen fails is fd closed by hand.
  result.file.reset(::fdopen(fd, "rb"));
  if (!result.file) {
    const int error = errno;
    ::close(fd);
    return fail(InputFileProblem::kCannotOpen, error);
  }
  return result;
}

}  // namespace quorvel
