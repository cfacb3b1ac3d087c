#pragma once
// The servo-level flows both editors and the command-line tool run: read the
// block of a model, write settings by read-modify-write, write a preset,
// factory reset, identify the attached servo. Nothing here shows anything;
// each flow returns what happened and why, and the caller decides what the
// user sees.

#include <cstdint>
#include <functional>
#include <string_view>

#include "link/device_operations.h"
#include "link/link_state.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

enum class ServoStatus {
  kDone,
  kNotReady,           // no adapter, or it did not pass its check
  kBusy,               // a poll tick is talking to the adapter
  kNoServo,            // no servo attached to the adapter
  kWrongModel,         // the servo's block carries the other model's tag, or none
  kTransferFailed,     // a request or its answer failed; see the cause
  kRefused,            // the request names nothing to send (preset id); nothing was sent
  kResetNotConfirmed,  // the factory reset was answered, but not with 0xAA
  kVerifyMismatch,     // the block read back differs from the one written
};

struct ServoResult {
  ServoStatus status = ServoStatus::kDone;
  LinkError cause = LinkError::kNone;  // for kTransferFailed (and kNotReady)

  bool ok() const { return status == ServoStatus::kDone; }
};

// A short English text for each status, for the command-line tool.
std::string_view ServoStatusText(ServoStatus status);

// The model whose tag the block carries; kServoNone for neither.
ServoModel ModelOfBlock(const ParameterBlock& block);

// The factory reset's answer byte that confirms it.
inline constexpr std::uint8_t kFactoryResetDone = 0xAA;

class ServoOperations {
 public:
  ServoOperations(LinkState& state, DeviceOperations& device) : state_(state), device_(device) {}

  // The adapter can take a request now: it passed its check and no poll tick
  // is talking to it.
  ServoResult CheckAdapterFree() const;

  // Reads the 95-byte block and checks it carries the tag of `model`. A block
  // of another model clears servoWasPresent so the next poll tick identifies
  // the servo afresh.
  ServoResult ReadBlock(ServoModel model, ParameterBlock& block);

  // Read-modify-write: reads the block of `model`, lets `encode` change the
  // bytes it manages and writes the 95 bytes back. `written` receives the
  // block as sent.
  using Encode = std::function<void(ParameterBlock&)>;
  ServoResult WriteSettings(ServoModel model, const Encode& encode, ParameterBlock* written = nullptr);

  // Reads the block back and compares it with `expected`.
  ServoResult VerifyBlock(ServoModel model, const ParameterBlock& expected);

  // Writes the first 95 bytes of the preset of modeId (2..6). Any other id is
  // refused before anything is sent.
  ServoResult WritePreset(std::uint8_t modeId);

  // Asks the servo to restore its factory defaults; done only on 0xAA.
  ServoResult FactoryReset();

  // What a poll tick learns: is a servo attached, and which model is it.
  struct Identity {
    bool attached = false;
    ServoModel model = kServoNone;
    bool zelta = false;  // a standard servo in ZELTA mode
    ParameterBlock block{};
  };
  ServoResult Identify(Identity& identity);
  // The second half of Identify, for a servo the status answer has shown:
  // the pause, the block, its model and drive mode.
  ServoResult IdentifyAttached(Identity& identity);

 private:
  ServoResult Failed() const { return {ServoStatus::kTransferFailed, device_.LastError()}; }

  LinkState& state_;
  DeviceOperations& device_;
};

}  // namespace quorvel
