#pragma once
// A rescan clock the test ticks itself, so the periodic listing runs exactly
// when the test says and no test waits on wall time.

#include <memory>

#include "platform/hid_device_controller.h"

namespace quorvel::testing {

class ManualRescanClock final : public RescanClock {
 public:
  void Start() override { started_ = true; }
  bool Started() const { return started_; }
  // One interval passes: the controller lists the devices, if it started
  // the clock.
  void Advance() {
    if (started_) emit Tick();
  }

 private:
  bool started_ = false;
};

// Gives the controller a manual clock and returns it; the controller owns it.
inline ManualRescanClock& UseManualRescanClock(HidDeviceController& controller) {
  auto clock = std::make_unique<ManualRescanClock>();
  ManualRescanClock& handle = *clock;
  controller.SetRescanClock(std::move(clock));
  return handle;
}

}  // namespace quorvel::testing
