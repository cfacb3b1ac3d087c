#pragma once
// One adapter held by quorvel-cli for the length of a command: chosen among
// the present ones, opened through the platform's device controller, checked
// with the adapter check, and the servo behind it identified.

#include <memory>
#include <string>

#include "cli/cli.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_operations.h"
#include "params/parameter_block.h"

namespace quorvel::cli {

struct DeviceSession {
  explicit DeviceSession(const Context& context);

  LinkState state;
  DeviceOperations device;
  ServoOperations servo;
  std::string path;
};

// Picks the adapter (--device, or the only one present), opens it and runs
// the adapter check. On failure says why and returns the exit status;
// kExitOk when the session is ready.
int OpenAdapter(Context& context, DeviceSession& session);

// The status request and the block read of the poll's identification.
// Says why and returns the exit status when there is no servo of a known
// model; sets state.servoModel on success.
int IdentifyServo(Context& context, DeviceSession& session, ServoModel& model,
                  ParameterBlock* block = nullptr);

// Says what failed and why (the link layer's cause) and returns the exit
// status that belongs to the result.
int ReportServoFailure(const Context& context, std::string_view what, const ServoResult& result);

}  // namespace quorvel::cli
