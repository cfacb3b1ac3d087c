#include "cli/firmware_file_check.h"

#include <cerrno>
#include <filesystem>

#include "firmware/file_errors.h"
#include "firmware/firmware_image.h"
#include "firmware/load_firmware_image.h"
#include "firmware/regular_file.h"
#include "params/parameter_block.h"

namespace quorvel::cli {
namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

std::string ProductName(ServoModel model) {
  switch (model) {
    case kServoStandard: return "QX-MD";
    case kServoPro: return "QX-MD Pro";
    case kServoNone: break;
  }
  return "a servo of unknown model";
}

int CheckFirmwareFile(Context& context, const std::string& path, ServoModel& model) {
  auto refuse = [&](const std::string& why) {
    PrintError(context,
               "cannot flash " + Quoted(path) + ": " + why + ". Nothing was sent to the servo.");
    return kExitFirmwareRefused;
  };
  {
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
      return refuse("it is a settings file (*.qvm), not a firmware file (*.sfw)");
    }
  }
  const FirmwareLoadResult loaded = LoadFirmwareImage(path, context.keyByte());
  if (!loaded.ok()) {
    switch (loaded.error->kind) {
      case FirmwareLoadFailure::TemporaryFile:
        PrintError(context, "cannot flash " + Quoted(path) + ": " + loaded.error->message +
                                ". Nothing was sent to the servo.");
        return kExitFailed;
      case FirmwareLoadFailure::NotAFirmwareFile:
        return refuse(
            "not a firmware file for this key (a file made with another key, or no "
            "firmware file at all; see --key-byte)");
      case FirmwareLoadFailure::BadContainerSize:
      case FirmwareLoadFailure::TruncatedContainer:
        return refuse("a damaged firmware file (" + loaded.error->message + ")");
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
  if (CheckImageHeader(*header, v[0], v[1], kServoPro).accepted) {
    model = kServoPro;
  } else if (CheckImageHeader(*header, v[0], v[1], kServoStandard).accepted) {
    model = kServoStandard;
  } else {
    return refuse("its header names neither model (tag '" + header->modelTag + "')");
  }
  return kExitOk;
}

int CheckFirmwareModel(Context& context, const std::string& path, ServoModel fileModel,
                       ServoModel servoModel) {
  if (fileModel == servoModel) return kExitOk;
  PrintError(context, "cannot flash " + Quoted(path) + ": a firmware file for " +
                          ProductName(fileModel) + ", but a " + ProductName(servoModel) +
                          " is attached. Nothing was sent to the bootloader.");
  return kExitFirmwareRefused;
}

}  // namespace quorvel::cli
