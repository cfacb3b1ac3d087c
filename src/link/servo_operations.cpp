/*
 * Each flow returns a ServoResult built from the device operations' answers, and Failed() pairs
 * kTransferFailed with the device's last error. WriteSettings and VerifyBlock read through
 * ReadBlock, so a servo of another model stops them before anything is written or compared. The
 * poll tick calls IdentifyAttached on its own, after making its own status request. ReadBlock's
 * clearing of servoWasPresent is the only write these flows make to the shared LinkState.
 */
#include "link/servo_operations.h"

#include "link/commands.h"
#include "params/presets.h"

namespace quorvel {

std::string_view ServoStatusText(ServoStatus status) {
  switch (status) {
    case ServoStatus::kDone: return "done";
    case ServoStatus::kNotReady: return "the adapter is not ready";
    case ServoStatus::kBusy: return "the adapter is busy";
    case ServoStatus::kNoServo: return "no servo is attached";
    case ServoStatus::kWrongModel: return "the servo is of another model";
    case ServoStatus::kTransferFailed: return "the transfer failed";
    case ServoStatus::kRefused: return "the request was refused";
    case ServoStatus::kResetNotConfirmed: return "the servo did not confirm the factory reset";
    case ServoStatus::kVerifyMismatch: return "the servo holds other bytes than were written";
  }
  return "unknown result";
}

ServoModel ModelOfBlock(const ParameterBlock& block) {
  // The pro tag is tested first, so a block carrying both tags counts as pro.
  if (BlockHasTag(block, kProModelTag)) return kServoPro;
  if (BlockHasTag(block, kStandardModelTag)) return kServoStandard;
  return kServoNone;
}

ServoResult ServoOperations::CheckAdapterFree() const {
  if (!state_.adapterReady) {
    // A held device that failed its check gives kNotReady as the cause; no device held at all
    // gives kNoDevice.
    return {ServoStatus::kNotReady, state_.adapterDevice ? LinkError::kNotReady : LinkError::kNoDevice};
  }
  if (state_.pollBusy) return {ServoStatus::kBusy, LinkError::kNone};
  return {};
}

ServoResult ServoOperations::ReadBlock(ServoModel model, ParameterBlock& block) {
  if (!device_.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kParameterBlockSize)) {
    return Failed();
  }
  // kServoNone never matches, so a read for it always ends in kWrongModel; an untagged block does
  // the same for any model.
  if (model != kServoNone && ModelOfBlock(block) == model) return {};
  // Another servo than the one identified: let the next poll tick look again.
  state_.servoWasPresent = false;
  return {ServoStatus::kWrongModel, LinkError::kNone};
}

ServoResult ServoOperations::WriteSettings(ServoModel model, const Encode& encode,
                                           ParameterBlock* written) {
  ParameterBlock block{};
  if (const ServoResult read = ReadBlock(model, block); !read.ok()) return read;
  encode(block);
  // `written` is filled before the write goes out, so it holds the encoded block even when the
  // write then fails.
  if (written != nullptr) *written = block;
  if (!device_.WriteServoMemory(CMD_WRITE_MEMORY, 0, block.data(), kParameterBlockSize)) {
    return Failed();
  }
  return {};
}

ServoResult ServoOperations::VerifyBlock(ServoModel model, const ParameterBlock& expected) {
  ParameterBlock actual{};
  if (const ServoResult read = ReadBlock(model, actual); !read.ok()) return read;
  if (actual != expected) return {ServoStatus::kVerifyMismatch, LinkError::kNone};
  return {};
}

ServoResult ServoOperations::WritePreset(std::uint8_t modeId) {
  const std::optional<PresetBlock> preset = PresetForMode(modeId);
  if (!preset) return {ServoStatus::kRefused, LinkError::kNone};
  // Only the first kParameterBlockSize bytes of the preset are sent; nothing is read first, so no
  // model test is made here.
  if (!device_.WriteServoMemory(CMD_WRITE_MEMORY, 0, preset->data(),
                                static_cast<std::uint16_t>(kParameterBlockSize))) {
    return Failed();
  }
  return {};
}

ServoResult ServoOperations::FactoryReset() {
  std::uint8_t answer = 0;
  // The reset is requested through ReadServoMemory with a single answer byte, which must equal
  // kFactoryResetDone.
  if (!device_.ReadServoMemory(CMD_FACTORY_RESET, 0, &answer, 1)) return Failed();
  if (answer != kFactoryResetDone) return {ServoStatus::kResetNotConfirmed, LinkError::kNone};
  return {};
}

ServoResult ServoOperations::Identify(Identity& identity) {
  identity = Identity{};
  const StatusAnswer status = device_.RequestStatus();
  if (status == StatusAnswer::kFailed) return Failed();
  if (status == StatusAnswer::kNoServo) return {ServoStatus::kNoServo, LinkError::kNone};
  return IdentifyAttached(identity);
}

ServoResult ServoOperations::IdentifyAttached(Identity& identity) {
  // Set before the read, so a failed read still leaves attached true with a partly filled block.
  identity.attached = true;
  device_.PauseFor(kMemoryReportPauseMs);
  if (!device_.ReadServoMemory(CMD_READ_MEMORY, 0, identity.block.data(), kParameterBlockSize)) {
    return Failed();
  }
  identity.model = ModelOfBlock(identity.block);
  // ZELTA is recognised only on a standard servo; the mode bit of a pro block is ignored.
  identity.zelta =
      identity.model == kServoStandard && (identity.block[kDriveModeOffset] & kZeltaModeBit) != 0;
  return {};
}

}  // namespace quorvel
