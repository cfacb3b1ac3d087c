#include "link/servo_session.h"

#include <utility>

#include "params/presets.h"

namespace quorvel {

ServoSession::ServoSession(DeviceOperations::Pause pause, int answerTimeoutMs, AdapterLocker locker)
    : device_(state_, std::move(pause), answerTimeoutMs),
      servo_(state_, device_),
      locker_(std::move(locker)) {}

ServoSession::~ServoSession() { ReleaseAdapter(); }

AdapterAttach ServoSession::TakeAdapter(std::unique_ptr<HidDevice> device) {
  if (!device) return {AdapterCheckResult::kNotAnswering, LinkError::kNoDevice, {}};
  ReleaseAdapter();
  if (locker_) {
    AdapterLockResult locked = locker_(device->Info().path);
    if (locked.heldByAnother) {
      state_.adapterReady = false;
      return {AdapterCheckResult::kInUse, LinkError::kNone, std::move(locked.holder)};
    }
    lock_ = std::move(locked.lock);
  }
  state_.adapterDevice = std::move(device);
  return CheckHeldAdapter();
}

AdapterAttach ServoSession::CheckHeldAdapter() {
  AdapterAttach attach;
  state_.adapterReady = true;
  if (!device_.CheckAdapter()) {
    state_.adapterReady = false;
    attach = {AdapterCheckResult::kNotAnswering, device_.LastError(), {}};
  }
  state_.servoWasPresent = false;
  state_.servoPresent = false;
  return attach;
}

void ServoSession::ReleaseAdapter() {
  state_.adapterDevice.reset();
  lock_.reset();
}

void ServoSession::MarkAdapterLost() {
  state_.adapterReady = false;
  state_.servoWasPresent = false;
  state_.servoPresent = false;
}

std::string ServoSession::AdapterPath() const {
  return state_.adapterDevice ? state_.adapterDevice->Info().path : std::string();
}

ServoResult ServoSession::Identify(ServoOperations::Identity& identity) {
  const ServoResult result = servo_.Identify(identity);
  if (!result.ok()) {
    if (result.status == ServoStatus::kNoServo) {
      state_.servoPresent = false;
      state_.servoWasPresent = false;
      state_.servoModel = kServoNone;
    }
    return result;
  }
  state_.servoModel = identity.model;
  state_.servoPresent = true;
  state_.servoWasPresent = true;
  if (identity.model == kServoStandard) state_.modeId = identity.zelta ? kModeIdZelta : kModeIdStandard;
  return result;
}

ServoResult ServoSession::WriteSettings(ServoModel model, const ServoOperations::Encode& encode,
                                        ReadBack readBack, ParameterBlock* written) {
  ParameterBlock sent{};
  const ServoResult result = servo_.WriteSettings(model, encode, &sent);
  if (written != nullptr) *written = sent;
  if (!result.ok() || readBack == ReadBack::kNo) return result;
  return servo_.VerifyBlock(model, sent);
}

ServoResult ServoSession::WritePreset(std::uint8_t modeId, ReadBack readBack, ServoModel model) {
  const ServoResult result = servo_.WritePreset(modeId);
  if (!result.ok() || readBack == ReadBack::kNo) return result;
  return servo_.VerifyBlock(model, PresetParameters(*PresetForMode(modeId)));
}

}  // namespace quorvel
