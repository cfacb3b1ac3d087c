#pragma once
// Writing a command's output file so that a failure never costs the user the
// file that was there: the output goes to a new private file beside it, which
// replaces the old one only once it is complete.

#include <cstdio>
#include <string>

namespace quorvel::cli {

class ReplacementFile {
 public:
  // Prepares a new file in target's folder. Fails (see error()) when target
  // exists but is not a regular file (a folder, a named pipe, a device, a
  // symbolic link to none of these is followed) or one the user may not
  // write, or when the folder cannot take a new file. Nothing at target is
  // touched.
  explicit ReplacementFile(const std::string& target);
  // Removes the new file unless it was committed; nothing else.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool ok() const { return stream_ != nullptr; }
  // Why the file could not be prepared or committed, for "cannot write X: ...".
  const std::string& error() const { return error_; }
  // The new file, open for binary writing; null when !ok().
  std::FILE* stream() const { return stream_; }

  // Flushes the new file to disk, gives it the permissions of the file it
  // replaces (or those the umask leaves a new file) and renames it over the
  // target. False, with error() set and the new file removed, on failure.
  bool Commit();

 private:
  std::string target_;  // the file to replace, symbolic links resolved
  std::string temp_;    // the new file while it is written
  std::FILE* stream_ = nullptr;
  unsigned mode_ = 0;
  std::string error_;
};

}  // namespace quorvel::cli
