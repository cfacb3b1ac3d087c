#pragma once
// The firmware upgrade run on a servo session, with its journal entry: the
// servo's block before the bootloader is entered and after it is left, the
// firmware file's name and digest (never the image, never the key).

#include <string>

#include "firmware/upgrade/firmware_upgrade.h"
#include "firmware/upgrade/upgrade_ends.h"
#include "link/servo_session.h"

namespace quorvel {

// Runs RunFirmwareUpgrade for a servo of `editedModel`. An upgrade refused
// before it starts (another model, no servo, adapter not ready) sends
// nothing and keeps no entry. The entry is begun before the bootloader is
// entered; `operation` is kRecover for a servo flashed from its bootloader.
UpgradeOutcome RunJournaledUpgrade(ServoSession& session, ServoModel editedModel, UpgradeHost& host,
                                   const FillerSource& filler,
                                   JournalOperation operation = JournalOperation::kFlash);

}  // namespace quorvel
