// The simulation panel's side in the module: starting, plugging and
// changing the servo of a simulated adapter.

#include "web/core/simulation.h"

#include <emscripten.h>

#include <array>

#include "web/core/json.h"
#include "web/core/page_ids.h"

namespace quorvel::web {

namespace {

// clang-format off
// Tells the page, which queues the arrival or the unplug as a handler.
EM_JS(void, js_simulated_plug, (const char* json), { Module.ui(JSON.parse(UTF8ToString(json))); });
// clang-format on

sim::ServoKind KindOf(int servo) {
  switch (servo) {
    case kSimulatedStandard: return sim::ServoKind::kStandard;
    case kSimulatedPro: return sim::ServoKind::kPro;
    case kSimulatedUnknownTag: return sim::ServoKind::kUnknownTag;
    default: return sim::ServoKind::kNone;
  }
}

void Start(int number, int servo) {
  SimulationRig& rig = Rig(number);
  rig.adapter =
      std::make_shared<sim::SimulatedAdapter>(number == kPageRig ? "sim:adapter-0" : "sim:double");
  rig.bootloader = std::make_unique<sim::SimulatedBootloader>(1);
  rig.bootloader->AttachTo(rig.adapter);
  if (servo != kSimulatedNone) rig.adapter->AttachServo(KindOf(servo));
  if (number == kPageRig) {
    // Plugging and unplugging reach the windows as the device controller's
    // notifications, after whatever runs now.
    rig.adapter->SetPlugListener([](bool plugged) {
      js_simulated_plug(
          Json().Begin().Field("ui", "simulatedPlug").Field("plugged", plugged).End().Text().c_str());
    });
  }
}

}  // namespace

SimulationRig& Rig(int number) {
  static std::array<SimulationRig, 2> rigs;
  return rigs.at(static_cast<std::size_t>(number));
}

std::unique_ptr<HidDevice> OpenSimulatedAdapter() {
  const SimulationRig& rig = Rig(kPageRig);
  return rig.adapter ? rig.adapter->Open() : nullptr;
}

}  // namespace quorvel::web

extern "C" {

// servo: a SimulatedServo; kSimulatedNone for an adapter without a servo.
EMSCRIPTEN_KEEPALIVE void q_sim_start(int rig, int servo) { quorvel::web::Start(rig, servo); }

EMSCRIPTEN_KEEPALIVE void q_sim_plug(int rig, int plugged) {
  quorvel::web::Rig(rig).adapter->SetPlugged(plugged != 0);
}
EMSCRIPTEN_KEEPALIVE int q_sim_plugged(int rig) {
  return quorvel::web::Rig(rig).adapter->Plugged() ? 1 : 0;
}

// servo: a SimulatedServo; kSimulatedNone removes the servo.
EMSCRIPTEN_KEEPALIVE void q_sim_servo(int rig, int servo) {
  quorvel::web::Rig(rig).adapter->AttachServo(quorvel::web::KindOf(servo));
}

}  // extern "C"
