/*
 * A tick runs only on a ready adapter and raises pollBusy while it talks to it, which makes
 * CheckAdapterFree answer kBusy; every return lowers it again. A failed status request changes
 * nothing the poll keeps.
 */
#include "link/servo_poll.h"

#include "link/servo_operations.h"

namespace quorvel {

PollOutcome RunPollTick(LinkState& state, DeviceOperations& operations) {
  PollOutcome outcome;
  if (!state.adapterReady) {
    state.pollBusy = false;
    return outcome;
  }
  state.pollBusy = true;
  const StatusAnswer status = operations.RequestStatus();
  if (status == StatusAnswer::kFailed) {
    state.pollBusy = false;
    return outcome;
  }
  state.servoPresent = status == StatusAnswer::kServoAttached;
  bool identificationFailed = false;

  if (!state.servoWasPresent && state.servoPresent) {
    ServoOperations::Identity identity;
    if (ServoOperations(state, operations).IdentifyAttached(identity).ok()) {
      outcome.action = PollOutcome::Action::kIdentified;
      outcome.block = identity.block;
      outcome.model = identity.model;
      outcome.zelta = identity.zelta;
      state.servoModel = identity.model;
      if (identity.model == kServoStandard) state.modeId = identity.zelta ? 3 : 2;
    } else {
      // Try again on the next tick instead of waiting for the servo to go away.
      identificationFailed = true;
    }
  }
  if (ServoRemoved(state.servoWasPresent, state.servoPresent)) {
    state.servoModel = kServoNone;
    outcome.action = PollOutcome::Action::kCleared;
  }
  // Example: a servo missing on one tick leaves servoWasPresent false, and only the next empty
  // tick reports kCleared. A failed identification forces false, so the next tick tries the
  // identification again.
  state.servoWasPresent = identificationFailed ? false : state.servoPresent;
  state.pollBusy = false;
  return outcome;
}

}  // namespace quorvel
