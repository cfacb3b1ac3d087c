#pragma once
// Decrypts a chosen firmware file and reads it as lines, without any dialog.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "firmware/firmware_image.h"

namespace quorvel {

enum class FirmwareLoadFailure {
  CannotOpenFile,      // the chosen file cannot be opened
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
// a unique name readable by the owner only; it is removed on every path.
FirmwareLoadResult LoadFirmwareImage(const std::filesystem::path& chosenPath,
                                     std::uint8_t keyByte,
                                     const FirmwareLoadOptions& options = {});

}  // namespace quorvel
