#pragma once
// The simulated adapters of the page's module: the page's own, which its
// simulation panel (?simulate=) plugs and fills, and, in the tests' build,
// the one behind the tests' WebHID double.

#include <memory>

#include "link/hid_device.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"

namespace quorvel::web {

// A simulated adapter with a servo and its bootloader.
struct SimulationRig {
  std::shared_ptr<sim::SimulatedAdapter> adapter;
  std::unique_ptr<sim::SimulatedBootloader> bootloader;
};

// The exported functions name a rig by its number.
enum RigNumber : int { kPageRig = 0, kDoubleRig = 1 };

SimulationRig& Rig(int number);

// A handle to the page's simulated adapter; none when the page simulates
// nothing or the adapter is unplugged.
std::unique_ptr<HidDevice> OpenSimulatedAdapter();

}  // namespace quorvel::web
