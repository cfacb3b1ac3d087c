// Exports only the tests' build of the module has (the shipped page has
// none of them): the servo's side of the simulated adapters, faults, and
// the device side of the WebHID double the browser tests install.

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "link/hid_device.h"
#include "params/parameter_block.h"
#include "params/setup_code.h"
#include "sim/simulated_adapter.h"
#include "web/core/json.h"
#include "web/core/page_front.h"
#include "web/core/returned.h"
#include "web/core/simulation.h"

using quorvel::web::Rig;

extern "C" {

// The model the poll identified (a ServoModel).
EMSCRIPTEN_KEEPALIVE int q_servo_model() { return quorvel::web::IdentifiedServoModel(); }

EMSCRIPTEN_KEEPALIVE int q_sim_servo_attached(int rig) {
  return Rig(rig).adapter->ServoAttached() ? 1 : 0;
}

// The servo's parameter memory, as hexadecimal; and set from its bytes.
EMSCRIPTEN_KEEPALIVE const char* q_sim_memory(int rig) {
  const quorvel::ParameterBlock& memory = Rig(rig).adapter->Memory();
  return quorvel::web::Return(quorvel::web::Hex(memory.data(), memory.size()));
}
EMSCRIPTEN_KEEPALIVE void q_sim_set_memory(int rig, const std::uint8_t* bytes) {
  std::memcpy(Rig(rig).adapter->Memory().data(), bytes, quorvel::kParameterBlockSize);
}

// The firmware the simulated servo holds: [address, byte] pairs.
EMSCRIPTEN_KEEPALIVE const char* q_sim_firmware(int rig) {
  quorvel::web::Json json;
  json.BeginArray();
  for (const auto& [address, byte] : Rig(rig).bootloader->Firmware()) {
    json.BeginArray().Number(address).Number(byte).EndArray();
  }
  return quorvel::web::Return(json.EndArray().Text());
}

// A fault for the next `times` requests carrying `command` (sim::FaultKind
// order: write fails, read fails, no answer, late, short, wrong, unplug).
EMSCRIPTEN_KEEPALIVE void q_sim_fault(int rig, int kind, int command, int times) {
  Rig(rig).adapter->InjectCommandFault(static_cast<quorvel::sim::FaultKind>(kind),
                                       static_cast<std::uint8_t>(command), times,
                                       [](quorvel::Report& answer) { answer[1] = 0; });
}

// A servo left in its bootloader (an upgrade cut off after the handshake
// leaves it there): it answers the bootloader only, not the poll.
EMSCRIPTEN_KEEPALIVE void q_sim_stuck(int rig, int stuck) {
  Rig(rig).adapter->SetServoInBootloader(stuck != 0);
}
EMSCRIPTEN_KEEPALIVE int q_sim_in_bootloader(int rig) {
  return Rig(rig).adapter->ServoInBootloader() ? 1 : 0;
}

// The version bytes the simulated bootloader reports.
EMSCRIPTEN_KEEPALIVE void q_sim_boot_version(int rig, int first, int second) {
  Rig(rig).bootloader->SetVersion(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second));
}

// The device side of the double: one output report in, its answer out.
EMSCRIPTEN_KEEPALIVE int q_sim_write(int rig, const std::uint8_t* report) {
  quorvel::Report r;
  std::memcpy(r.data(), report, quorvel::kReportSize);
  return Rig(rig).adapter->HandleWrite(r) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int q_sim_read(int rig, std::uint8_t* report) {
  quorvel::Report r{};
  const int n = Rig(rig).adapter->HandleRead(r);
  if (n > 0) std::memcpy(report, r.data(), quorvel::kReportSize);
  return n;
}
EMSCRIPTEN_KEEPALIVE int q_sim_requests(int rig) { return Rig(rig).adapter->RequestsSoFar(); }

// A set-up code built from raw fields, nothing checked, for the refusals'
// tests: a version or model no code has, a value outside its range.
EMSCRIPTEN_KEEPALIVE const char* q_setup_code_fields(int version, int model, const int* positions,
                                                     int count) {
  return quorvel::web::Return(quorvel::EncodeSetupCodeFields(
      version, model, std::span(positions, static_cast<std::size_t>(count))));
}

}  // extern "C"
