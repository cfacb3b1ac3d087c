#pragma once
// The link part of the connection state: the adapter held, whether it
// answers, the servo the poll identified and the poll's own flags. What a
// window remembers between its handlers is the window's own.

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
  bool pollBusy = false;
  bool servoPresent = false;
  bool servoWasPresent = false;
};

}  // namespace quorvel
