#pragma once
// One tick of the 700 ms servo poll: the status request and, for a newly
// attached servo, the identification by the tag in its parameter block.
// The caller shows the result.

#include "link/device_operations.h"
#include "link/link_state.h"
#include "params/parameter_block.h"

namespace quorvel {

inline constexpr int kPollIntervalMs = 700;

// When a servo counts as removed: on a tick that sees none after one that
// saw none either, so a servo survives one tick without it, and a servo
// never seen is cleared at once. The poll and every wait for a removal go
// by this one rule.
constexpr bool ServoRemoved(bool servoWasPresent, bool servoPresent) {
  return !servoWasPresent && !servoPresent;
}

struct PollOutcome {
  enum class Action {
    kNone,        // nothing on screen changes
    kIdentified,  // a newly attached servo was read; model says which
    kCleared,     // no servo: clear the model display
  };
  Action action = Action::kNone;
  ServoModel model = kServoNone;  // kServoNone for a tag of neither model
  bool zelta = false;             // standard servo in ZELTA mode
  ParameterBlock block{};
};

PollOutcome RunPollTick(LinkState& state, DeviceOperations& operations);

}  // namespace quorvel
