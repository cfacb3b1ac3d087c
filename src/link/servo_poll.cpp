#include "link/servo_poll.h"

#include "link/commands.h"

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
    operations.PauseFor(kMemoryReportPauseMs);
    ParameterBlock block{};
    if (operations.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kParameterBlockSize)) {
      outcome.action = PollOutcome::Action::kIdentified;
      outcome.block = block;
      if (BlockHasTag(block, kProModelTag)) {
        state.servoModel = kServoPro;
      } else if (BlockHasTag(block, kStandardModelTag)) {
        state.servoModel = kServoStandard;
        outcome.zelta = (block[kDriveModeOffset] & kZeltaModeBit) != 0;
        state.modeId = outcome.zelta ? 3 : 2;
      } else {
        state.servoModel = kServoNone;
      }
      outcome.model = state.servoModel;
    } else {
      // Try again on the next tick instead of waiting for the servo to go away.
      identificationFailed = true;
    }
  }
  if (!state.servoWasPresent && !state.servoPresent) {
    state.servoModel = kServoNone;
    outcome.action = PollOutcome::Action::kCleared;
  }
  state.servoWasPresent = identificationFailed ? false : state.servoPresent;
  state.pollBusy = false;
  return outcome;
}

}  // namespace quorvel
