/*
 * Checks a firmware file fully before any servo is contacted. It opens the file as a regular file
 * within a size cap and rejects a settings file. It then decrypts the file with the key byte,
 * validates the image, and works out which model the header's tag names. Each refusal sets
 * `problem` and a reason in the user's words. `upgradeMessage` holds kHeaderError104 where the
 * upgrade would report the same refusal that way, and stays empty where the upgrade names the
 * fault itself.
 */
#include "firmware/upgrade/firmware_file_check.h"

#include <cerrno>
#include <filesystem>

#include "firmware/file_errors.h"
#include "firmware/firmware_image.h"
#include "firmware/load_firmware_image.h"
#include "firmware/regular_file.h"
#include "params/parameter_block.h"

namespace quorvel {

std::string ProductName(ServoModel model) {
  switch (model) {
    case kServoStandard: return "QX-MD";
    case kServoPro: return "QX-MD Pro";
    case kServoNone: break;
  }
  // kServoNone, and any value outside the enum, falls through to this text.
  return "a servo of unknown model";
}

FirmwareFileCheck CheckFirmwareFileWhole(const std::string& path, std::uint8_t keyByte) {
  FirmwareFileCheck check;
  // The lambda returns a copy of `check` after setting it refused, so whatever `upgradeMessage`
  // and `otherKey` hold at that moment go with the refusal.
  auto refuse = [&check](std::string why) {
    check.problem = FirmwareFileCheck::Problem::kRefused;
    check.why = std::move(why);
    return check;
  };
  {
    // Refusals from this first open leave `upgradeMessage` empty, since the upgrade reports these
    // faults in its own words.
    const InputFile in = OpenRegularFile(path, kMaxFirmwareFileSize);
    switch (in.problem) {
      case InputFileProblem::kNone: break;
      case InputFileProblem::kCannotOpen:
        return refuse(in.error == ENOENT ? "no such file" : ErrnoText(in.error));
      case InputFileProblem::kNotRegular: return refuse("it is " + in.kind + ", not a firmware file");
      case InputFileProblem::kTooLarge:
        return refuse("it is far too large for a firmware file (" + std::to_string(in.size) +
                      " bytes; at most " + std::to_string(kMaxFirmwareFileSize) + ")");
    }
    // A settings file given by mistake: say so rather than "wrong key".
    if (std::filesystem::path(path).extension() == ".qvm" ||
        in.size == static_cast<std::int64_t>(kParameterBlockSize)) {
      // Either test is enough: a file of exactly kParameterBlockSize bytes counts as a settings
      // file whatever its extension.
      check.upgradeMessage = kHeaderError104;
      return refuse("it is a settings file (*.qvm), not a firmware file (*.sfw)");
    }
  }
  // From here every refusal is one the upgrade would give as its error 104.
  check.upgradeMessage = kHeaderError104;
  // The loader opens the file again on its own; its failure kinds are mapped to refusals below.
  const FirmwareLoadResult loaded = LoadFirmwareImage(path, keyByte);
  if (!loaded.ok()) {
    switch (loaded.error->kind) {
      case FirmwareLoadFailure::TemporaryFile:
        // A temporary folder without room is not the file's fault, so it gets its own problem and
        // no 104 message.
        check.upgradeMessage = {};
        check.problem = FirmwareFileCheck::Problem::kTemporaryFolder;
        check.why = loaded.error->message;
        return check;
      case FirmwareLoadFailure::NotAFirmwareFile:
        check.otherKey = true;
        return refuse(
            "not a firmware file for this key (a file made with another key, or no firmware file "
            "at all)");
      case FirmwareLoadFailure::BadContainerSize:
      case FirmwareLoadFailure::TruncatedContainer:
        return refuse("a damaged firmware file (" + loaded.error->message + ")");
      case FirmwareLoadFailure::NotARegularFile:
      case FirmwareLoadFailure::FileTooLarge:
        // As with the first open, the upgrade shows the loader's own message for these, so the 104
        // text is dropped.
        check.upgradeMessage = {};
        return refuse(loaded.error->message);
      default: return refuse(loaded.error->message);
    }
  }
  const FirmwareImage& image = loaded.image;
  if (const std::optional<ImageProblem> problem = ValidateFirmwareImage(image)) {
    return refuse("its image would be refused (" +
                  (problem->lineNumber == 0 ? std::string()
                                            : "line " + std::to_string(problem->lineNumber) + ": ") +
                  problem->description + ")");
  }
  const std::optional<ImageHeader> header = ParseImageHeader(image.front());
  if (!header || !header->hasMarker) {
    return refuse("its first line is no firmware header (version bytes and \"@\" marker)");
  }
  // The upload's own tag test, with the version bytes taken as matching: the
  // bootloader's answer alone can tell those.
  const auto& v = header->versionBytes;
  // Passing the header's own version bytes makes the version test pass, so only the model tag
  // decides; Pro is tried before Standard.
  if (CheckImageHeader(*header, v[0], v[1], kServoPro).accepted) {
    check.model = kServoPro;
  } else if (CheckImageHeader(*header, v[0], v[1], kServoStandard).accepted) {
    check.model = kServoStandard;
  } else {
    return refuse("its header names neither model (tag '" + header->modelTag + "')");
  }
  // Cleared on success, so a file that passes carries no upgrade message.
  check.upgradeMessage = {};
  return check;
}

// Equal models, including two kServoNone, give no mismatch.
std::optional<std::string> FirmwareModelMismatch(ServoModel fileModel, ServoModel servoModel) {
  if (fileModel == servoModel) return std::nullopt;
  return "a firmware file for " + ProductName(fileModel) + ", but a " + ProductName(servoModel) +
         " is attached";
}

}  // namespace quorvel
