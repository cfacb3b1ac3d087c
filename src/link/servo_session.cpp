/*
 * The session owns the LinkState and builds the device and servo operations on it, so every flow
 * and poll tick sees one state. TakeAdapter locks and checks an adapter; ReleaseAdapter, also run
 * by the destructor, gives both back. Each changing flow makes a PendingChange through NewChange
 * or BeginChange, begins its journal entry before the first write, runs the ServoOperations flow
 * and completes the entry with the block after. Journal failures never stop a flow: the first
 * problem is kept for TakeJournalProblem and the change goes on without its entry.
 */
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
  // A null device is reported as not answering, and any adapter already held stays held.
  if (!device) return {AdapterCheckResult::kNotAnswering, LinkError::kNoDevice, {}, {}};
  // Releasing first also resets refusal_ to kReady, so the test below sees only the refusal from
  // this lock attempt.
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
    // A refused device is never moved into the state, so it is given back when `device` goes out
    // of scope.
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
  // Ready is raised before the check and lowered again if the check fails; either way the servo
  // flags are cleared, so the next poll tick identifies the servo afresh.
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

// The device and its lock stay held; only ReleaseAdapter gives them back.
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
    // Only a definite no-servo answer clears what is known of the servo; a failed transfer leaves
    // the state as it was.
    if (result.status == ServoStatus::kNoServo) {
      state_.servoPresent = false;
      state_.servoWasPresent = false;
      state_.servoModel = kServoNone;
    }
    return result;
  }
  state_.servoModel = identity.model;
  state_.servoPresent = true;
  // Both flags are set, so the next poll tick sees a servo already known and does not identify it
  // again.
  state_.servoWasPresent = true;
  if (identity.model == kServoStandard) state_.modeId = identity.zelta ? kModeIdZelta : kModeIdStandard;
  return result;
}

std::string OutcomeText(const ServoResult& result) {
  if (result.ok()) return "done";
  std::string text(ServoStatusText(result.status));
  // Example: a failed transfer reads as the status text followed by the link cause in parentheses.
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
  // Only the first problem is ever kept, and once it has been told it is never given again, even
  // after later problems.
  if (!journalProblem_ || journalProblemTold_) return std::nullopt;
  journalProblemTold_ = true;
  return journalProblem_;
}

std::optional<std::string> ServoSession::TakeEntryId() { return std::exchange(entryId_, std::nullopt); }

void ServoSession::NoteJournalProblem(const std::string& problem) {
  if (!journalProblem_) journalProblem_ = problem;
}

JournalBlock ServoSession::ReadForJournal() {
  JournalBlock read;
  ParameterBlock block{};
  // A failed read leaves part of the block filled: only a whole one is kept.
  if (device_.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kParameterBlockSize)) {
    read.block = block;
  } else {
    read.problem =
        "the servo's block could not be read: " + std::string(LinkErrorText(device_.LastError()));
  }
  return read;
}

JournalBlock ServoSession::BlockAfter(const ServoResult& readBack, const ParameterBlock& block) {
  if (readBack.ok() || readBack.status == ServoStatus::kWrongModel) return {block, {}};
  return ReadForJournal();
}

ServoSession::PendingChange ServoSession::NewChange(JournalOperation operation, std::string detail) {
  // Cleared even without a journal, so TakeEntryId never returns the id of an earlier change.
  entryId_.reset();
  PendingChange change;
  if (journal_ == nullptr) return change;
  change.active = true;
  JournalEntry& entry = change.entry;
  entry.time = std::chrono::system_clock::now();
  entry.operation = operation;
  // The model known now; BeginEntry replaces it with the before-block's tag when that tag names a
  // model.
  entry.model = state_.servoModel;
  entry.adapter = AdapterPath();
  entry.frontend = frontend_;
  entry.detail = std::move(detail);
  return change;
}

void ServoSession::BeginEntry(PendingChange& change) {
  // An entry already begun is left alone, which lets CompleteEntry call this unconditionally.
  if (!change.active || change.id) return;
  JournalEntry& entry = change.entry;
  entry.state = JournalState::kBegun;
  entry.tag = TagOf(entry.before);
  if (entry.before.block && ModelOfBlock(*entry.before.block) != kServoNone) {
    entry.model = ModelOfBlock(*entry.before.block);
  }
  std::string problem;
  change.id = journal_->Begin(entry, problem);
  if (!problem.empty()) NoteJournalProblem(problem);  // said once
  // Without an id the change goes on without its entry.
  if (!change.id) change.active = false;
  // entryId_ takes the id, or nothing when Begin kept no entry.
  entryId_ = change.id;
}

void ServoSession::CompleteEntry(PendingChange& change, bool succeeded, std::string outcome,
                                 JournalBlock after) {
  BeginEntry(change);  // a change that sent nothing is begun only now
  if (!change.active) return;
  // Cleared first, so the same entry cannot be completed twice.
  change.active = false;
  JournalEntry& entry = change.entry;
  entry.state = JournalState::kFinished;
  entry.succeeded = succeeded;
  entry.outcome = std::move(outcome);
  entry.after = std::move(after);
  std::string problem;
  if (!journal_->Complete(*change.id, entry, problem)) NoteJournalProblem(problem);
}

ServoSession::PendingChange ServoSession::BeginChange(JournalOperation operation, std::string detail) {
  PendingChange change = NewChange(operation, std::move(detail));
  if (!change.active) return change;
  // The extra read is made only when a journal is set; without one the flow sends only its own
  // requests.
  change.entry.before = ReadForJournal();
  BeginEntry(change);
  return change;
}

void ServoSession::FinishChange(PendingChange& change, bool succeeded, std::string outcome) {
  if (!change.active) return;
  CompleteEntry(change, succeeded, std::move(outcome), ReadForJournal());
}

ServoResult ServoSession::WriteSettings(ServoModel model, const ServoOperations::Encode& encode,
                                        ReadBack readBack, ParameterBlock* written,
                                        JournalOperation operation, std::string detail) {
  PendingChange change = NewChange(operation, std::move(detail));
  // `encoded` tells whether the read-modify-write's read succeeded with the right model, since
  // only then does the callback run.
  bool encoded = false;
  ParameterBlock sent{};
  ServoResult result = servo_.WriteSettings(
      model,
      [&](ParameterBlock& block) {
        // The read-modify-write's own read is the block before; the entry
        // is begun before the write goes out.
        encoded = true;
        change.entry.before = {block, {}};
        BeginEntry(change);
        encode(block);
      },
      &sent);
  // `sent` holds the encoded block even when the write failed, and stays all zero when nothing was
  // encoded.
  if (written != nullptr) *written = sent;
  if (!encoded) {
    // The read failed or found another servo: nothing was written.
    change.entry.before.problem = OutcomeText(result);
    const JournalBlock unchanged = change.entry.before;
    CompleteEntry(change, false, OutcomeText(result) + "; nothing was written", unchanged);
    return result;
  }
  // The verify read's result replaces the write's, so a read-back finding another model is
  // reported as kWrongModel, not kVerifyMismatch.
  if (result.ok() && readBack == ReadBack::kVerify) {
    ParameterBlock actual{};
    const ServoResult read = servo_.ReadBlock(model, actual);
    result = read;
    if (result.ok() && actual != sent) result = {ServoStatus::kVerifyMismatch, LinkError::kNone};
    if (change.active)
      CompleteEntry(change, result.ok(), OutcomeText(result), BlockAfter(read, actual));
    return result;
  }
  // Without verify, the block after comes from a read of its own, made only for an active entry.
  if (change.active) CompleteEntry(change, result.ok(), OutcomeText(result), ReadForJournal());
  return result;
}

ServoResult ServoSession::WritePreset(std::uint8_t modeId, ReadBack readBack, ServoModel model,
                                      std::string detail) {
  const std::optional<PresetBlock> preset = PresetForMode(modeId);
  // An unknown id is refused by ServoOperations before any journal entry or extra read is made.
  if (!preset) return servo_.WritePreset(modeId);  // refused: nothing is sent
  if (detail.empty()) detail = PresetName(modeId);
  PendingChange change = BeginChange(JournalOperation::kPreset, std::move(detail));
  ServoResult result = servo_.WritePreset(modeId);
  if (result.ok() && readBack == ReadBack::kVerify) {
    ParameterBlock actual{};
    const ServoResult read = servo_.ReadBlock(model, actual);
    result = read;
    // The read-back is compared with the preset's parameters, since WritePreset sends only the
    // first kParameterBlockSize bytes of the preset.
    if (result.ok() && actual != PresetParameters(*preset)) {
      result = {ServoStatus::kVerifyMismatch, LinkError::kNone};
    }
    if (change.active)
      CompleteEntry(change, result.ok(), OutcomeText(result), BlockAfter(read, actual));
    return result;
  }
  FinishChange(change, result.ok(), OutcomeText(result));
  return result;
}

ServoResult ServoSession::FactoryReset() {
  // The entry holds the block before and after the reset, each from a read of its own.
  PendingChange change = BeginChange(JournalOperation::kReset);
  const ServoResult result = servo_.FactoryReset();
  FinishChange(change, result.ok(), OutcomeText(result));
  return result;
}

ServoResult ServoSession::WriteWholeBlock(const ParameterBlock& block, ServoModel model,
                                          std::string detail) {
  PendingChange change = BeginChange(JournalOperation::kRestore, std::move(detail));
  // Written directly through the device, with no read first and no model test before the write.
  if (!device_.WriteServoMemory(CMD_WRITE_MEMORY, 0, block.data(), kParameterBlockSize)) {
    const ServoResult failed{ServoStatus::kTransferFailed, device_.LastError()};
    FinishChange(change, false, OutcomeText(failed));
    return failed;
  }
  ParameterBlock actual{};
  // The read-back always runs and is the only model test here, so a block of another model is
  // reported only after it has been written.
  const ServoResult read = servo_.ReadBlock(model, actual);
  ServoResult result = read;
  if (result.ok() && actual != block) result = {ServoStatus::kVerifyMismatch, LinkError::kNone};
  if (change.active) CompleteEntry(change, result.ok(), OutcomeText(result), BlockAfter(read, actual));
  return result;
}

}  // namespace quorvel
