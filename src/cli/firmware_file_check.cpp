/*
 * Turns the firmware checks' results into quorvel-cli's messages and exit statuses.
 * CheckFirmwareFile judges the file alone and hands back the model its header names.
 * CheckFirmwareModel then compares that model with the servo's, so it needs the model the first
 * check found.
 */
#include "cli/firmware_file_check.h"

#include "firmware/upgrade/firmware_file_check.h"

namespace quorvel::cli {
namespace {

// Single quotes make a path with spaces or an empty path visible in the message.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

std::string ProductName(ServoModel model) { return quorvel::ProductName(model); }

// Gives exit 1 for a temporary folder that cannot take the decrypted text, because the file itself
// may be fine; every other refusal gives exit 7. `model` is set only on success.
int CheckFirmwareFile(Context& context, const std::string& path, ServoModel& model) {
  FirmwareFileCheck check = CheckFirmwareFileWhole(path, context.keyByte());
  // kRefused breaks out of the switch on purpose, to the shared refusal message below.
  switch (check.problem) {
    case FirmwareFileCheck::Problem::kNone: model = check.model; return kExitOk;
    case FirmwareFileCheck::Problem::kTemporaryFolder:
      PrintError(context, "cannot flash " + Quoted(path) + ": " + check.why +
                              ". Nothing was sent to the servo.");
      return kExitFailed;
    case FirmwareFileCheck::Problem::kRefused: break;
  }
  // The key byte is this command's option.
  if (check.otherKey && check.why.ends_with(")"))
    check.why.insert(check.why.size() - 1, "; see --key-byte");
  // When the refusal comes from another key and its reason ends in ")", the reason now reads
  // "...(x; see --key-byte)", pointing at this command's option.
  PrintError(context,
             "cannot flash " + Quoted(path) + ": " + check.why + ". Nothing was sent to the servo.");
  return kExitFirmwareRefused;
}

int CheckFirmwareModel(Context& context, const std::string& path, ServoModel fileModel,
                       ServoModel servoModel) {
  const std::optional<std::string> mismatch = FirmwareModelMismatch(fileModel, servoModel);
  if (!mismatch) return kExitOk;
  // Gives exit 7, like a refused file, but the message names the bootloader rather than the servo.
  PrintError(context, "cannot flash " + Quoted(path) + ": " + *mismatch +
                          ". Nothing was sent to the bootloader.");
  return kExitFirmwareRefused;
}

}  // namespace quorvel::cli
