#pragma once
// One tick of the 700 ms servo poll: the status request and, for a newly
// attached servo, the identification by the tag in its parameter block.
// The caller shows the result.

#include "link/device_operations.h"
#include "link/link_state.h"
#include "params/parameter_block.h"

namespace quorvel {

inline constexpr int kPollIntervalMs = 700;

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
