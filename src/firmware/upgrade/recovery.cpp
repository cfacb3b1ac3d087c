/*
 * Decides whether a servo is stuck in its bootloader and then flashes it as a model the caller
 * names, or sends it the bootloader exit; both are journaled. RunRecovery calls
 * CheckServoNeedsRecovery first and, only when no servo answers, sets the session's model and
 * hands over to RunJournaledUpgrade. RecoveryRefusalText turns a refusal into a message, and
 * LeaveStuckBootloader journals the exit on its own.
 */
#include "firmware/upgrade/recovery.h"

#include "firmware/upgrade/bootloader_access.h"
#include "firmware/upgrade/journaled_upgrade.h"
#include "params/named_values.h"

namespace quorvel {

std::optional<RecoveryRefusal> CheckServoNeedsRecovery(ServoSession& session) {
  ServoOperations::Identity identity;
  const ServoResult result = session.Identify(identity);
  // A servo that answered is refused with whatever model was read, even if its block read failed.
  // Only a clean no-servo status lets recovery go on, and every other failed status is refused as
  // kStatusFailed.
  if (result.ok() || identity.attached) {
    return RecoveryRefusal{RecoveryRefusal::Reason::kServoAnswers, identity.model, result.cause};
  }
  if (result.status == ServoStatus::kNoServo) return std::nullopt;
  return RecoveryRefusal{RecoveryRefusal::Reason::kStatusFailed, kServoNone, result.cause};
}

std::string RecoveryRefusalText(const RecoveryRefusal& refusal, ServoModel model) {
  constexpr std::string_view kNothingSent = " Nothing was sent to its bootloader.";
  if (refusal.reason == RecoveryRefusal::Reason::kStatusFailed) {
    return "cannot tell whether a servo answers: the status request failed (" +
           std::string(LinkErrorText(refusal.cause)) + ")." + std::string(kNothingSent);
  }
  const std::string plainFlash =
      " Recovery is for a servo left in its bootloader, which answers no poll; flash this one "
      "with plain \"quorvel-cli flash FILE\", which checks the file against the servo's own "
      "model.";
  std::string text;
  // For kServoAnswers, a cause without a model means the block could not be read; no cause and no
  // model means its tag is unknown.
  if (refusal.answeringModel == kServoNone) {
    text = refusal.cause != LinkError::kNone
               ? "a servo answers, but its block could not be read (" +
                     std::string(LinkErrorText(refusal.cause)) + ")."
               : std::string("a servo answers, with a model tag that is neither standard nor pro.");
  } else if (refusal.answeringModel != model) {
    text = "the servo answers as a " + std::string(ModelName(refusal.answeringModel)) +
           " servo, not as the " + std::string(ModelName(model)) + " servo --model names.";
  } else {
    text = "the " + std::string(ModelName(model)) + " servo answers: it is not left in its bootloader.";
  }
  return text + plainFlash + std::string(kNothingSent);
}

RecoveryRun RunRecovery(ServoSession& session, ServoModel model, UpgradeHost& host,
                        const FillerSource& filler) {
  RecoveryRun run;
  run.refusal = CheckServoNeedsRecovery(session);
  if (run.refusal) return run;
  // What the poll would have found, had the servo answered it.
  session.TakeServoAsModel(model);
  run.outcome = RunJournaledUpgrade(session, model, host, filler, JournalOperation::kRecover);
  return run;
}

BootloaderExit LeaveStuckBootloader(ServoSession& session) {
  // The entry is begun before the exit is sent, so an exit that is cut off still leaves a begun
  // entry.
  ServoSession::PendingChange change = session.BeginChange(JournalOperation::kLeaveBootloader);
  DeviceOperations& device = BootloaderAccess::Device(session);
  BootloaderExit exit;
  exit.confirmed = LeaveBootloader(device);
  if (!exit.confirmed) exit.cause = device.LastError();
  change.entry.bootloaderLeft = exit.confirmed;
  session.FinishChange(change, exit.confirmed,
                       exit.confirmed ? std::string("done")
                                      : "the servo did not confirm leaving its bootloader (" +
                                            std::string(LinkErrorText(exit.cause)) + ")");
  return exit;
}

}  // namespace quorvel
