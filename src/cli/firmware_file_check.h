#pragma once
// flash checks its firmware file before the servo hears anything of it: the
// file, its container and key, the image check, and the model the header's
// tag names. Only the version bytes wait for the bootloader's answer, as in
// the windows.

#include <string>

#include "cli/cli.h"
#include "params/servo_model.h"

namespace quorvel::cli {

// "QX-MD" or "QX-MD Pro", as the user knows the two models.
std::string ProductName(ServoModel model);

// Checks the firmware file; sets `model` to the model its header names. On a
// refusal says why in the user's words and returns the exit status (1 for a
// temporary folder that cannot take the decrypted text, 7 otherwise).
int CheckFirmwareFile(Context& context, const std::string& path, ServoModel& model);

// The refusal of a firmware file for a servo of another model; kExitOk when
// it fits.
int CheckFirmwareModel(Context& context, const std::string& path, ServoModel fileModel,
                       ServoModel servoModel);

}  // namespace quorvel::cli
