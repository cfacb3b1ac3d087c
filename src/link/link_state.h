#pragma once
// The connection state every window reads.

#include <cstdint>
#include <memory>

#include "link/hid_device.h"
#include "params/servo_model.h"

namespace quorvel {

struct LinkState {
  // The adapter handed out by the device controller; releasing it (reset)
  // gives it back.
  std::unique_ptr<HidDevice> adapterDevice;
  bool adapterReady = false;
  ServoModel servoModel = kServoNone;
  std::uint8_t modeId = 1;
  bool proEditorActive = false;
  bool pollBusy = false;
  bool servoPresent = false;
  bool servoWasPresent = false;
  bool silentRead = false;
};

}  // namespace quorvel
