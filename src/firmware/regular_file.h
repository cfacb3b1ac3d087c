#pragma once
// Opening an input file that must be an ordinary file: a named pipe, a folder
// or a device is refused without being opened for reading, so nothing can
// block waiting for a writer or disturb a device.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace quorvel {

struct FileCloser {
  // Closes input files and abandoned output; a writer closes its file itself
  // and checks the result (closeOutput in txaes.cpp, LoadFirmwareImage).
  void operator()(std::FILE* file) const { std::fclose(file); }  // NOLINT(cert-err33-c): see above
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

enum class InputFileProblem {
  kNone,
  kCannotOpen,  // missing, no permission, ...; `error` holds errno
  kNotRegular,  // a folder, named pipe, device or socket; `kind` names it
  kTooLarge,    // larger than the caller's bound; `size` holds the size
};

struct InputFile {
  FileHandle file;  // open for binary reading when problem is kNone
  std::int64_t size = 0;
  InputFileProblem problem = InputFileProblem::kNone;
  int error = 0;
  std::string kind;  // "a folder", "a named pipe", ...

  bool ok() const { return problem == InputFileProblem::kNone; }
};

// Opens path for binary reading when it is a regular file (a symbolic link to
// one is followed) of at most maxSize bytes. Never blocks: the type is checked
// before opening, and the open itself is non-blocking and checked again.
InputFile OpenRegularFile(const std::filesystem::path& path, std::int64_t maxSize);

// "a folder", "a named pipe", "a device", "a socket", or "not a regular file"
// for a stat mode that is not a regular file.
std::string FileKindText(unsigned mode);

}  // namespace quorvel
