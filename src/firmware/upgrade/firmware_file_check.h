#pragma once
// A firmware file checked whole before a servo hears anything of it: the
// file itself, its container and key, the image check, and the model its
// header's tag names. Only the version bytes wait for the bootloader's
// answer. quorvel-cli's flash checks this way; so can any front end that
// asks for the file before the handshake.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "params/servo_model.h"

namespace quorvel {

struct FirmwareFileCheck {
  enum class Problem {
    kNone,
    kRefused,          // the file, its key, image or header: see `why`
    kTemporaryFolder,  // no room to decrypt it: not the file's fault
  };
  Problem problem = Problem::kNone;
  // Why, in the user's words ("no such file", "a damaged firmware file
  // (...)"); empty when the file passed.
  std::string why;
  // The file did not decrypt with the key: another key byte may open it.
  bool otherKey = false;
  // What the upgrade itself says of this refusal when it reads the file after
  // the handshake (kHeaderError104), for a front end that keeps its words
  // first; empty where the fault is the file's own (it cannot be read, is no
  // regular file or far too large) and the upgrade names that instead.
  std::string_view upgradeMessage;
  ServoModel model = kServoNone;  // the model the header names
  bool ok() const { return problem == Problem::kNone; }
};

FirmwareFileCheck CheckFirmwareFileWhole(const std::string& path, std::uint8_t keyByte);

// "QX-MD" or "QX-MD Pro", as the user knows the two models.
std::string ProductName(ServoModel model);

// Why a firmware file for `fileModel` must not go to a servo of
// `servoModel`; nothing when it fits.
std::optional<std::string> FirmwareModelMismatch(ServoModel fileModel, ServoModel servoModel);

}  // namespace quorvel
