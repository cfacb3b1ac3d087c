#pragma once
// Recovery flashes a servo that an upgrade left in its bootloader: such a
// servo answers no poll, so it cannot say its model and the caller names it.
// A servo that does answer is not stuck; flashing it as a named model would
// skip the check of the firmware against the servo's own model, so it is
// refused here and flashed the ordinary way instead.

#include <optional>
#include <string>

#include "firmware/upgrade/firmware_upgrade.h"
#include "link/device_operations.h"
#include "link/servo_session.h"
#include "params/servo_model.h"

namespace quorvel {

struct RecoveryRefusal {
  enum class Reason {
    kServoAnswers,  // a servo answered the status request
    kStatusFailed,  // the status request itself failed: nothing can be told
  };
  Reason reason = Reason::kServoAnswers;
  // kServoAnswers: the model its block names (kServoNone when its tag is
  // unknown or its block could not be read).
  ServoModel answeringModel = kServoNone;
  LinkError cause = LinkError::kNone;  // kStatusFailed, or a failed block read
};

// Asks the servo for its status (and, if it answers, its block) and refuses
// recovery unless no servo answers. Sends nothing to the bootloader.
std::optional<RecoveryRefusal> CheckServoNeedsRecovery(ServoSession& session);

// Why recovery as `model` was refused, in words, ending with what to do.
std::string RecoveryRefusalText(const RecoveryRefusal& refusal, ServoModel model);

struct RecoveryRun {
  std::optional<RecoveryRefusal> refusal;  // set: refused, nothing went to the bootloader
  UpgradeOutcome outcome;                  // the upgrade's, when not refused
};

// Flashes a servo left in its bootloader as `model`: refused when a servo
// answers the poll; otherwise the upgrade from the handshake on, journaled
// as a recovery.
RecoveryRun RunRecovery(ServoSession& session, ServoModel model, UpgradeHost& host,
                        const FillerSource& filler);

struct BootloaderExit {
  bool confirmed = false;
  LinkError cause = LinkError::kNone;  // of the last try, when none was confirmed
};

// The bootloader exit for a servo an upgrade left there, with the upgrade's
// confirmation and tries; journaled.
BootloaderExit LeaveStuckBootloader(ServoSession& session);

}  // namespace quorvel
