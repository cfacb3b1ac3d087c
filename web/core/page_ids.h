#pragma once
// The numbers the page and its module pass each other: which editor a
// handler is for, what an arrival without a WebHID handle means, and which
// servo the simulated adapter holds. The page learns them from q_constants.

#include <cstdint>

#include "params/presets.h"
#include "params/servo_model.h"

namespace quorvel::web {

// An editor is named by the model it edits, so the start window's model
// buttons and the editors' buttons pass the same number.
enum Editor : int { kStandardEditor = kServoStandard, kProEditor = kServoPro };

// q_arrival's handle when no WebHID handle names the adapter.
enum ArrivalHandle : int {
  // The page's simulated adapter arrived.
  kArrivalSimulated = -1,
  // An adapter arrived that the page did not open (another one beside the
  // adapter held, or one the browser would not open): an arrival whose
  // check-out hands out nothing, so only the adapter held is checked again.
  kArrivalNotOpened = -2,
  // The browser would not open the adapter it lists: on Linux that is the
  // missing udev rule; elsewhere another program, or the system, refused it.
  kArrivalNoPermission = -3,
  kArrivalOpenRefused = -4,
};

// The servo the simulated adapter holds, as the simulation panel asks for it.
enum SimulatedServo : int {
  kSimulatedNone = 0,
  kSimulatedStandard = 1,
  kSimulatedPro = 2,
  kSimulatedUnknownTag = 3,
};

// The pro editor's transmitter buttons carry Tag 1 (Basic), 2 (Futaba) and
// 3 (Sanwa); a Tag writes the preset of mode id Tag + 3.
constexpr int ProPresetTag(std::uint8_t modeId) { return modeId - kModeIdBasic + 1; }

}  // namespace quorvel::web
