/*
 * Chooses the user-facing text for refusals and outcomes of servo operations. Each function maps a
 * state or result to one of the named messages, or to nothing when no refusal applies. Only the
 * adapter texts are built here; the other messages are constants returned as views.
 */
#include "link/servo_messages.h"

namespace quorvel::servo_text {

std::optional<std::string_view> ModelRefusal(ServoModel servoModel, ServoModel editedModel,
                                             bool borrowed) {
  // The other model is Standard when Pro is edited and Pro otherwise, so an edit of kServoNone
  // counts Pro as the other model.
  const ServoModel otherModel = editedModel == kServoPro ? kServoStandard : kServoPro;
  // A servo of the other model is sent to the matching version unless the window is borrowed. A
  // borrowed window is refused only when no servo is identified.
  if (!borrowed && servoModel == otherModel) {
    return otherModel == kServoPro ? kUseProVersion : kUseStandardVersion;
  }
  if (servoModel == kServoNone) return kConnectServo;
  return std::nullopt;
}

std::optional<std::string_view> StartWindowRefusal(bool adapterReady, ServoModel servoModel,
                                                   ServoModel chosenModel) {
  // Checks run adapter, then servo, then model mismatch, so the first missing condition is the one
  // named.
  if (!adapterReady) return kConnectAdapter;
  if (servoModel == kServoNone) return kConnectServo;
  if (chosenModel == kServoStandard && servoModel == kServoPro) return kClickPro;
  if (chosenModel == kServoPro && servoModel == kServoStandard) return kClickStandard;
  return std::nullopt;
}

std::optional<std::string> AdapterRefusalText(const AdapterAttach& refusal) {
  switch (refusal.result) {
    case AdapterCheckResult::kInUse:
      return "The adapter is in use by " +
             (refusal.holder.empty() ? std::string("another program") : refusal.holder) +
             ". Quorvel takes it as soon as that program lets it go.";
    case AdapterCheckResult::kLockFailed:
      return "Quorvel cannot lock the adapter, so it leaves it alone (" + refusal.lockProblem +
             "). It tries again while the adapter is plugged in.";
    case AdapterCheckResult::kReady:
    // Ready and not answering have no refusal text here.
    case AdapterCheckResult::kNotAnswering: break;
  }
  return std::nullopt;
}

std::string AdapterNoPermissionText(std::string_view node, std::string_view ruleFile,
                                    bool ruleInstalled) {
  // " at" and the node are added only when a node is known.
  const std::string first = "No permission to open the adapter" +
                            (node.empty() ? std::string() : " at " + std::string(node)) + ".\n\n";
  if (ruleInstalled) {
    return first + "The udev rule " + std::string(ruleFile) +
           ", installed with Quorvel, gives the user logged in at this computer access to it. "
           "Unplug the adapter and plug it in again.\n\n"
           "If access is still refused, reload the rules:\n\n"
           "sudo udevadm control --reload-rules\n\n"
           "and plug the adapter in once more.";
  }
  return first +
         "Install the udev rule that gives the logged-in user access to it:\n\n"
         "sudo install -m 644 " +
         std::string(ruleFile) +
         " /etc/udev/rules.d/\n"
         "sudo udevadm control --reload-rules\n\n"
         "Then unplug the adapter and plug it in again.";
}

std::string_view ReadOutcome(const ServoResult& result) {
  return result.ok() ? kReadDone : kReadFailed;
}

std::string_view WriteOutcome(const ServoResult& result) {
  return result.ok() ? kWriteDone : kWriteFailed;
}

std::string_view ResetOutcome(const ServoResult& result) {
  return result.ok() ? kResetDone : kResetFailed;
}

}  // namespace quorvel::servo_text
