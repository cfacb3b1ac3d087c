#pragma once
// The bootloader's requests go below the servo session's own operations:
// the upgrade and the recovery (this folder) reach the session's link
// through here, and only they. Each journals the change it makes.

#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_session.h"

namespace quorvel {

class BootloaderAccess {
 public:
  static DeviceOperations& Device(ServoSession& session) { return session.device_; }
  static LinkState& State(ServoSession& session) { return session.state_; }
};

}  // namespace quorvel
