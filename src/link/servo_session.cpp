#include "link/servo_session.h"

#include <utility>

#include "link/commands.h"
#include "params/named_values.h"
#include "params/presets.h"

namespace quorvel {

ServoSession::ServoSession(DeviceOperations::Pause pause, int answerTimeoutMs, AdapterLocker locker,
                           ChangeJournal* journal, std::string frontend)
    : device_(state_, std::move(pause), answerTimeoutMs),
      servo_(state_, device_),
      locker_(std::move(locker)),
      journal_(journal),
      frontend_(std::move(frontend)) {}

ServoSession::~ServoSession() { ReleaseAdapter(); }

AdapterAttach ServoSession::TakeAdapter(std::unique_ptr<HidDevice> device) {
  if (!device) return {AdapterCheckResult::kNotAnswering, LinkError::kNoDevice, {}, {}};
  ReleaseAdapter();
  if (locker_) {
    AdapterLockResult locked = locker_(device->Info().path);
    if (locked.heldByAnother) {
      refusal_ = {AdapterCheckResult::kInUse, LinkError::kNone, std::move(locked.holder), {}};
    } else if (!locked.lock) {
      // Unlocked, nothing would keep another program's answers out of ours.
      if (locked.problem.empty()) locked.problem = "no lock was given";
      refusal_ = {AdapterCheckResult::kLockFailed, LinkError::kNone, {}, std::move(locked.problem)};
    }
    if (refusal_.result != AdapterCheckResult::kReady) {
      state_.adapterReady = false;
      return refusal_;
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
    attach = {AdapterCheckResult::kNotAnswering, device_.LastError(), {}, {}};
  }
  state_.servoWasPresent = false;
  state_.servoPresent = false;
  return attach;
}

void ServoSession::ReleaseAdapter() {
  state_.adapterDevice.reset();
  lock_.reset();
  refusal_ = {};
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

std::string OutcomeText(const ServoResult& result) {
  if (result.ok()) return "done";
  std::string text(ServoStatusText(result.status));
  if (result.cause != LinkError::kNone) text += " (" + std::string(LinkErrorText(result.cause)) + ")";
  return text;
}

namespace {

std::string TagOf(const JournalBlock& before) {
  return before.block ? TagText(*before.block) : std::string();
}

}  // namespace

void ServoSession::SetJournal(ChangeJournal* journal, std::string frontend) {
  journal_ = journal;
  frontend_ = std::move(frontend);
}

std::optional<std::string> ServoSession::TakeJournalProblem() {
  if (!journalProblem_ || journalProblemTold_) return std::nullopt;
  journalProblemTold_ = true;
  return journalProblem_;
}

JournalBlock ServoSession::ReadForJournal() {
  JournalBlock read;
  ParameterBlock block{};
  if (device_.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kParameterBlockSize)) {
    read.block = block;
  } else {
    read.problem =
        "the servo's block could not be read: " + std::string(LinkErrorText(device_.LastError()));
  }
  return read;
}

JournalEntry ServoSession::NewEntry(JournalOperation operation, std::string detail) const {
  JournalEntry entry;
  entry.time = std::chrono::system_clock::now();
  entry.operation = operation;
  entry.model = state_.servoModel;
  entry.adapter = AdapterPath();
  entry.frontend = frontend_;
  entry.detail = std::move(detail);
  return entry;
}

void ServoSession::Record(JournalEntry& entry) {
  if (journal_ == nullptr) return;
  entry.tag = TagOf(entry.before);
  if (entry.before.block && ModelOfBlock(*entry.before.block) != kServoNone) {
    entry.model = ModelOfBlock(*entry.before.block);
  }
  std::string problem;
  if (!journal_->Record(entry, problem) && !journalProblem_) journalProblem_ = problem;
}

ServoSession::PendingChange ServoSession::BeginChange(JournalOperation operation, std::string detail) {
  PendingChange change;
  if (journal_ == nullptr) return change;
  change.active = true;
  change.entry = NewEntry(operation, std::move(detail));
  change.entry.before = ReadForJournal();
  return change;
}

void ServoSession::FinishChange(PendingChange& change, bool succeeded, std::string outcome) {
  if (!change.active) return;
  change.active = false;
  change.entry.succeeded = succeeded;
  change.entry.outcome = std::move(outcome);
  change.entry.after = ReadForJournal();
  Record(change.entry);
}

ServoResult ServoSession::WriteSettings(ServoModel model, const ServoOperations::Encode& encode,
                                        ReadBack readBack, ParameterBlock* written,
                                        JournalOperation operation, std::string detail) {
  JournalEntry entry = NewEntry(operation, std::move(detail));
  entry.before.problem = "the servo's block could not be read";
  ParameterBlock sent{};
  ServoResult result = servo_.WriteSettings(
      model,
      [&](ParameterBlock& block) {
        // The read-modify-write's own read is the block before.
        entry.before = {block, {}};
        encode(block);
      },
      &sent);
  if (written != nullptr) *written = sent;
  const bool sentAnything = entry.before.block.has_value() && result.status != ServoStatus::kWrongModel;
  if (result.ok() && readBack == ReadBack::kVerify) {
    ParameterBlock actual{};
    result = servo_.ReadBlock(model, actual);
    if (result.ok() || result.status == ServoStatus::kWrongModel) entry.after = {actual, {}};
    if (result.ok() && actual != sent) result = {ServoStatus::kVerifyMismatch, LinkError::kNone};
    if (!entry.after.block) entry.after.problem = OutcomeText(result);
  } else if (journal_ != nullptr && sentAnything) {
    entry.after = ReadForJournal();
  } else {
    entry.after = entry.before;  // nothing was written
  }
  entry.succeeded = result.ok();
  entry.outcome = OutcomeText(result);
  if (!sentAnything) entry.outcome += "; nothing was written";
  Record(entry);
  return result;
}

ServoResult ServoSession::WritePreset(std::uint8_t modeId, ReadBack readBack, ServoModel model,
                                      std::string detail) {
  if (!PresetForMode(modeId)) return servo_.WritePreset(modeId);  // refused: nothing is sent
  PendingChange change = BeginChange(JournalOperation::kPreset, std::move(detail));
  ServoResult result = servo_.WritePreset(modeId);
  if (result.ok() && readBack == ReadBack::kVerify) {
    const ParameterBlock expected = PresetParameters(*PresetForMode(modeId));
    ParameterBlock actual{};
    result = servo_.ReadBlock(model, actual);
    if (result.ok() && actual != expected) result = {ServoStatus::kVerifyMismatch, LinkError::kNone};
    if (change.active) {
      // The read-back is the block after.
      change.active = false;
      change.entry.after = {actual, {}};
      change.entry.succeeded = result.ok();
      change.entry.outcome = OutcomeText(result);
      Record(change.entry);
    }
    return result;
  }
  FinishChange(change, result.ok(), OutcomeText(result));
  return result;
}

ServoResult ServoSession::FactoryReset() {
  PendingChange change = BeginChange(JournalOperation::kReset);
  const ServoResult result = servo_.FactoryReset();
  FinishChange(change, result.ok(), OutcomeText(result));
  return result;
}

ServoResult ServoSession::WriteWholeBlock(const ParameterBlock& block, ServoModel model,
                                          std::string detail) {
  PendingChange change = BeginChange(JournalOperation::kRestore, std::move(detail));
  ServoResult result{};
  if (!device_.WriteServoMemory(CMD_WRITE_MEMORY, 0, block.data(), kParameterBlockSize)) {
    result = {ServoStatus::kTransferFailed, device_.LastError()};
  }
  ParameterBlock actual{};
  bool readBack = false;
  if (result.ok()) {
    result = servo_.ReadBlock(model, actual);
    readBack = result.ok() || result.status == ServoStatus::kWrongModel;
    if (result.ok() && actual != block) result = {ServoStatus::kVerifyMismatch, LinkError::kNone};
  }
  if (change.active) {
    change.active = false;
    change.entry.succeeded = result.ok();
    change.entry.outcome = OutcomeText(result);
    change.entry.after = readBack ? JournalBlock{actual, {}} : ReadForJournal();
    Record(change.entry);
  }
  return result;
}

}  // namespace quorvel
