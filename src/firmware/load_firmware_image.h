#pragma once
// Decrypts a chosen firmware file and reads it as lines, without any dialog.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "firmware/firmware_image.h"

namespace quorvel {

// No image for a 64 KiB flash comes near this: written one data byte per
// record it is about 1 MiB of text. Larger files are refused unread.
inline constexpr std::int64_t kMaxFirmwareFileSize = std::int64_t{4} * 1024 * 1024;

enum class FirmwareLoadFailure {
  CannotOpenFile,      // the chosen file cannot be opened
  NotARegularFile,     // a folder, named pipe, device, ...; refused without blocking
  FileTooLarge,        // larger than kMaxFirmwareFileSize; refused before decryption
  TemporaryFile,       // the temporary file cannot be created, written or read
  NotAFirmwareFile,    // header check failed: not a container, or another key
  BadContainerSize,    // size not whole blocks, or below the length in the header
  TruncatedContainer,  // body ends before the length in the header
  EmptyImage,          // decrypted to no lines at all
};

struct FirmwareLoadError {
  FirmwareLoadFailure kind;
  std::string message;  // for the user; never contains the key
};

struct FirmwareLoadResult {
  FirmwareImage image;  // meaningful only when ok()
  std::optional<FirmwareLoadError> error;

  bool ok() const { return !error.has_value(); }
};

struct FirmwareLoadOptions {
  // Folder for the temporary file; empty means $TMPDIR, or /tmp without it.
  std::filesystem::path tempDir;
  // Called with the temporary file's path after decryption, while it still
  // exists (lets tests check where it is and who may read it).
  std::function<void(const std::filesystem::path&)> afterDecrypt;
};

// The decrypted text exists on disk only inside this call, in a new file with
// a unique name readable by the owner only; it is removed on every path. The
// chosen file must be a regular file of at most kMaxFirmwareFileSize bytes.
FirmwareLoadResult LoadFirmwareImage(const std::filesystem::path& chosenPath, std::uint8_t keyByte,
                                     const FirmwareLoadOptions& options = {});

// What the user is told when the temporary folder cannot take the decrypted
// firmware: missing, full, or the system's reason.
std::string TemporaryFolderProblem(const std::filesystem::path& dir, int error);

}  // namespace quorvel
