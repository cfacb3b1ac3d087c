#pragma once
// What the page's windows hold, for the tests' build of the module.

#include "params/servo_model.h"

namespace quorvel::web {

// The model the poll identified.
ServoModel IdentifiedServoModel();

}  // namespace quorvel::web
