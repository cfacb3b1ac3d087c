#pragma once
// A simulated adapter held as the link's device, the link state and the
// device operations over them: what every test of the device side starts
// from. The adapter is held and ready, as after a passed adapter check; no
// servo is attached until the test attaches one.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/commands.h"
#include "link/device_operations.h"
#include "link/hid_device.h"
#include "link/link_state.h"
#include "sim/simulated_adapter.h"

namespace quorvel::test {

class SimLink {
 public:
  // Wraps the adapter's handle before the link holds it (to trace or time it).
  using Wrap = std::function<std::unique_ptr<HidDevice>(std::unique_ptr<HidDevice>)>;

  // Pauses go to `pause`, or into the adapter's log when none is given.
  explicit SimLink(DeviceOperations::Pause pause = {})
      : adapter(std::make_shared<sim::SimulatedAdapter>()),
        ops(state, pause ? std::move(pause) : RecordInLog(adapter.get()), kAnswerTimeoutMs) {
    Connect();
  }
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  // Plugs the adapter in if it is not, holds a new handle of it as the link's
  // device and marks it ready.
  void Connect(const Wrap& wrap = {}) {
    adapter->SetPlugged(true);
    std::unique_ptr<HidDevice> handle = adapter->Open();
    state.adapterDevice = wrap ? wrap(std::move(handle)) : std::move(handle);
    state.adapterReady = true;
  }

  std::shared_ptr<sim::SimulatedAdapter> adapter;
  LinkState state;
  DeviceOperations ops;

 private:
  static DeviceOperations::Pause RecordInLog(sim::SimulatedAdapter* adapter) {
    return [adapter](int ms) { adapter->RecordPause(ms); };
  }
};

// The adapter's log as a compact trace: "P25" for a pause,
// "W<command>@<address>#<count>" for a memory-framed request, "R" for an
// answer read.
inline std::vector<std::string> WireTrace(const std::vector<sim::LogEntry>& log) {
  std::vector<std::string> trace;
  for (const sim::LogEntry& e : log) {
    char text[32];
    switch (e.kind) {
      case sim::LogEntry::Kind::kPause: std::snprintf(text, sizeof text, "P%d", e.milliseconds); break;
      case sim::LogEntry::Kind::kWrite:
        std::snprintf(text, sizeof text, "W%02X@%d#%d", e.report[1], e.report[2] * 256 + e.report[3],
                      e.report[4]);
        break;
      case sim::LogEntry::Kind::kRead: std::snprintf(text, sizeof text, "R"); break;
    }
    trace.emplace_back(text);
  }
  return trace;
}

// The same as a GoogleTest fixture.
class SimLinkTest : public ::testing::Test, public SimLink {};

}  // namespace quorvel::test
