/*
 * Holds the editor's handlers for the standard and pro windows: reads, writes, presets, upgrades,
 * adapter arrival and removal, poll ticks, comparisons, set-up codes, history restores and
 * recovery. Each handler asks ServoSession for the exchange and EditorView for what is shown.
 * Pro-window handlers reuse the standard ones by setting state_.proEditorActive for the length of
 * the call. state_.upgradeRunning keeps the poll off and the held adapter alone during an upgrade.
 * servoBlock_ remembers the servo's last known block for change counts and sheets, and
 * recoveryCheckPending_ makes the next poll tick look for an upgrade left unconfirmed.
 */
#include "editor/editor_flows.h"

#include <utility>

#include "firmware/upgrade/firmware_file_check.h"
#include "firmware/upgrade/journaled_upgrade.h"
#include "firmware/upgrade/recovery.h"
#include "link/commands.h"
#include "link/servo_messages.h"
#include "params/presets.h"
#include "params/setup_code.h"

namespace quorvel {

namespace {

// The sliders whose ranges ApplySliderRanges sets, in its order (minimum,
// then maximum); the first four then show their positions again.
constexpr int StandardSettings::*kRangeOrder[] = {
    &StandardSettings::cxtrMaxPower, &StandardSettings::cxtrTorque,      &StandardSettings::cxtrBoost,
    &StandardSettings::cxtrDB,       &StandardSettings::cxtrTorqueCurve, &StandardSettings::cxtrSpeed,
    &StandardSettings::cxtrCurve,    &StandardSettings::cxtrSpeedCurve,
};
// Only the first kRangeRefreshed entries of kRangeOrder get their labels shown again after the
// ranges are set.
constexpr std::size_t kRangeRefreshed = 4;

// The model label of an identified standard servo: the family, "QX-MD".
constexpr std::string_view kStandardServoLabel = kStandardModelTag.substr(0, 5);
// The label with no servo shown.
constexpr std::string_view kNoServoLabel = " ";

bool IsAdapter(const HidDeviceInfo& device) {
  // Both IDs must match; any other device's arrival or removal is ignored by the handlers that use
  // this test.
  return device.vendorId == kAdapterVendorId && device.productId == kAdapterProductId;
}

// Clears a flag however the handler that set it ends.
class FlagSet {
 public:
  // The flag is set in the constructor and cleared in the destructor, so it is false again after
  // the guarded call returns or throws.
  explicit FlagSet(bool& flag) : flag_(flag) { flag_ = true; }
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;
  ~FlagSet() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

// The upgrade's host: the view, with the poll and the upgrade's ownership of
// the adapter kept here.
class EditorFlows::UpgradeHostOnView final : public UpgradeHost {
 public:
  UpgradeHostOnView(EditorFlows& flows, std::optional<std::string> chosenFile)
      : flows_(flows), chosenFile_(std::move(chosenFile)) {}
  UpgradeHostOnView(const UpgradeHostOnView&) = delete;
  UpgradeHostOnView& operator=(const UpgradeHostOnView&) = delete;
  // Whatever way the upgrade ends, the adapter belongs to the poll again.
  ~UpgradeHostOnView() override {
    // Only an upgrade that reached StopPoll is undone here. The poll itself is restarted through
    // StartPoll, not by this destructor.
    if (!flows_.state_.upgradeRunning) return;
    flows_.state_.upgradeRunning = false;
    flows_.view_.ShowUpgradeRunning(false);
  }

  // A file the user chose (and that was checked) before the upgrade began
  // is the one it takes.
  std::optional<std::string> ChooseFirmwareFile() override {
    // A file chosen before the upgrade is used as it is, without asking the view.
    return chosenFile_ ? chosenFile_ : flows_.view_.ChooseFirmwareFile();
  }
  void ShowMessage(std::string_view text) override { flows_.ShowMessage(text); }
  // From here until the upgrade ends an arriving adapter neither restarts
  // the poll nor is checked.
  void StopPoll() override {
    flows_.view_.RunPoll(false);
    flows_.state_.upgradeRunning = true;
    flows_.view_.ShowUpgradeRunning(true);
  }
  void StartPoll() override { flows_.view_.RunPoll(true); }
  void ShowProgressBars(bool visible) override { flows_.view_.ShowProgressBars(visible); }
  // The bars are painted only when the percentage they show changes.
  void SetProgress(int percent) override {
    // shown_ starts at -1, so the first percentage is always painted.
    if (percent == shown_) return;
    shown_ = percent;
    flows_.view_.SetProgress(percent);
  }
  std::uint8_t FirmwareKeyByte() override { return flows_.view_.FirmwareKeyByte(); }
  bool AbortRequested() override { return flows_.view_.AbortRequested(); }
  std::string_view RecoveryAdvice() override { return flows_.view_.RecoveryAdvice(); }

 private:
  EditorFlows& flows_;
  std::optional<std::string> chosenFile_;
  int shown_ = -1;
};

EditorFlows::EditorFlows(ServoSession& session, EditorView& view, FillerSource filler)
    : session_(session), view_(view), filler_(std::move(filler)) {}

// --- the standard editor -----------------------------------------------------

void EditorFlows::FormCreate() {
  // A new window starts with the start mode id and the standard slider ranges.
  session_.SetModeId(kModeIdStart);
  ApplySliderRanges();
}

void EditorFlows::ApplySliderRanges() {
  for (int StandardSettings::*member : kRangeOrder)
    view_.SetSliderRange(FieldOf(kStandardFields, member));
  for (std::size_t i = 0; i < kRangeRefreshed; ++i)
    view_.ShowSliderLabel(FieldOf(kStandardFields, kRangeOrder[i]));
}

void EditorFlows::LoadServoBlock(const ParameterBlock& block) {
  // Ranges are set before the decoded values are shown, so each value lands in the range it
  // belongs to.
  ApplySliderRanges();
  view_.ShowSettings(DecodeStandardBlock(block));
}

bool EditorFlows::PassesModelTests() {
  // The check uses the servo model from the session's last link state and whether the pro editor
  // is borrowing this handler. A refusal is shown as a message.
  const std::optional<std::string_view> refusal =
      servo_text::ModelRefusal(std::as_const(session_).State().servoModel, kServoStandard,
                               state_.proEditorActive);
  if (refusal) ShowMessage(*refusal);
  return !refusal;
}

bool EditorFlows::PassesAdapterTest() {
  // An adapter that is missing or held elsewhere gives the same "check module" message.
  if (session_.CheckAdapterFree().ok()) return true;
  ShowMessage(servo_text::kCheckModule);
  return false;
}

ServoModel EditorFlows::EditedModel() const {
  return state_.proEditorActive ? kServoPro : kServoStandard;
}

void EditorFlows::ReadClick() {
  if (!PassesModelTests() || !PassesAdapterTest()) return;
  ParameterBlock block{};
  // A block of the other model than the one edited is not shown; the next
  // poll tick identifies the servo afresh.
  const ServoResult read = session_.ReadSettings(EditedModel(), block);
  if (!read.ok()) {
    ShowMessage(servo_text::ReadOutcome(read));
    return;
  }
  // The block read becomes the servo's known block, which change counts and set-up sheets compare
  // against.
  NoteServoBlock(EditedModel(), block);
  if (state_.proEditorActive) {
    view_.ShowSettings(DecodeProBlock(block));
  } else {
    view_.ShowSettings(DecodeStandardBlock(block));
  }
  // silentRead is set only by the preset paths, whose write already showed a message. It is
  // consumed here, so only that one read stays quiet.
  if (state_.silentRead) {
    state_.silentRead = false;
    return;
  }
  ShowMessage(servo_text::ReadOutcome(read));
}

void EditorFlows::WriteClick() {
  if (!PassesModelTests() || !PassesAdapterTest()) return;
  // The model is captured before the write, so the encoder lambda uses the same model that
  // EditedModel passed in.
  const bool forPro = state_.proEditorActive;
  ParameterBlock sent{};
  const ServoResult written = session_.WriteSettings(
      EditedModel(),
      [&](ParameterBlock& block) {
        if (forPro) {
          EncodeProBlock(view_.ProSettingsShown(), block);
        } else {
          EncodeStandardBlock(view_.StandardSettingsShown(), block);
        }
      },
      ReadBack::kNo, &sent);
  if (written.ok()) NoteServoBlock(EditedModel(), sent);
  ShowMessage(servo_text::WriteOutcome(written));
  ShowJournalProblem();
}

void EditorFlows::UpgradeClick() { Upgrade(std::nullopt); }

void EditorFlows::UpgradeClick(const std::string& chosenFile) { Upgrade(chosenFile); }

void EditorFlows::Upgrade(const std::optional<std::string>& chosenFile) {
  // The host lives exactly as long as the upgrade run. Its destructor clears upgradeRunning
  // whichever way the run returns.
  UpgradeHostOnView host(*this, chosenFile);
  RunJournaledUpgrade(session_, EditedModel(), host, filler_);
  ShowJournalProblem();
}

void EditorFlows::ResetClick() {
  // Unlike the read and write handlers, this one names the reason when one is known, falling back
  // to asking for the adapter to be connected.
  if (!session_.CheckAdapterFree().ok()) {
    // An adapter plugged in but held by another program is no missing one.
    ShowMessage(servo_text::AdapterRefusalText(session_.AdapterRefusal())
                    .value_or(std::string(servo_text::kConnectAdapter)));
    return;
  }
  // The servo's block is the factory's now; the next read tells it.
  servoBlock_.reset();
  ShowMessage(servo_text::ResetOutcome(session_.FactoryReset()));
  ShowJournalProblem();
}

void EditorFlows::ShowJournalProblem() {
  if (const std::optional<std::string> problem = session_.TakeJournalProblem()) {
    // Shown after each change the session journals, so a failed record is reported even when the
    // change itself succeeded.
    ShowMessage("The change could not be recorded in the journal of changes: " + *problem);
  }
}

// --- presets -------------------------------------------------------------------

void EditorFlows::WritePreset(std::uint8_t modeId) {
  if (!PresetForMode(modeId)) return;  // names no preset: nothing is sent
  if (!PassesAdapterTest()) return;
  // No poll tick may run between the write and its read-back, not even
  // while the result's box is open.
  view_.RunPoll(false);
  ShowMessage(servo_text::WriteOutcome(session_.WritePreset(modeId)));
  ShowJournalProblem();
  view_.RunPoll(true);
}

void EditorFlows::ModeButtonClick(std::uint8_t modeId, std::string_view handlerName) {
  if (!PassesModelTests()) return;
  // The mode look, the mode id and the slider ranges change first, even when no adapter is free
  // and nothing is written.
  view_.ShowModeLook(modeId == kModeIdZelta);
  session_.SetModeId(modeId);
  ApplySliderRanges();
  if (session_.CheckAdapterFree().ok()) {
    WritePreset(modeId);
    // silentRead is set after WritePreset, so the preset's own result stays visible and the read
    // that follows shows no second message.
    state_.silentRead = true;
    ReadClick();
  }
  view_.Trace(handlerName);
}

void EditorFlows::ApplyProPreset(std::uint8_t modeId) {
  // No model test here: ProPresetClick has done the pro one before calling.
  session_.SetModeId(modeId);
  if (session_.CheckAdapterFree().ok()) {
    WritePreset(modeId);
    state_.silentRead = true;
    // With the flag set for the read, EditedModel is the pro model and the read block is decoded
    // as pro settings.
    const FlagSet borrowed(state_.proEditorActive);
    ReadClick();
  }
  view_.Trace("STProWrite:");
}

// --- the pro editor --------------------------------------------------------------

bool EditorFlows::ProPassesModelTests() {
  const std::optional<std::string_view> refusal =
      servo_text::ModelRefusal(std::as_const(session_).State().servoModel, kServoPro);
  if (refusal) view_.ShowMessage(EditorWindow::kPro, *refusal);
  return !refusal;
}

void EditorFlows::Borrowed(const std::function<void()>& handler) {
  if (!ProPassesModelTests()) return;
  view_.StandInForProEditor();
  const FlagSet borrowed(state_.proEditorActive);
  handler();
}

void EditorFlows::ProReadClick() {
  Borrowed([this] { ReadClick(); });
}
void EditorFlows::ProWriteClick() {
  Borrowed([this] { WriteClick(); });
}
void EditorFlows::ProUpgradeClick() {
  Borrowed([this] { UpgradeClick(); });
}
void EditorFlows::ProUpgradeClick(const std::string& chosenFile) {
  Borrowed([this, &chosenFile] { UpgradeClick(chosenFile); });
}

bool EditorFlows::UpgradeWouldStart(ServoModel editedModel) const {
  const LinkState& state = std::as_const(session_).State();
  // Only the pro model gets this extra test before the common test of whether an upgrade would be
  // refused at its start.
  if (editedModel == kServoPro && servo_text::ModelRefusal(state.servoModel, kServoPro)) return false;
  return !UpgradeRefusedBeforeStart(state, editedModel);
}

void EditorFlows::ProPresetClick(int tag) {
  if (!ProPassesModelTests()) return;
  view_.StandInForProEditor();
  // Tag 1..3: Basic, Futaba, Sanwa.
  ApplyProPreset(static_cast<std::uint8_t>(kModeIdBasic + tag - 1));
}

// --- the start window ------------------------------------------------------------

std::optional<std::string> EditorFlows::StartRefusal(ServoModel chosen) const {
  const LinkState& state = std::as_const(session_).State();
  // An adapter plugged in but held by another program is no missing one.
  if (!state.adapterReady) {
    // When the adapter is not ready and its refusal has a text, that text wins over the general
    // start-window refusal.
    if (std::optional<std::string> refused =
            servo_text::AdapterRefusalText(session_.AdapterRefusal())) {
      return refused;
    }
  }
  const std::optional<std::string_view> refusal =
      servo_text::StartWindowRefusal(state.adapterReady, state.servoModel, chosen);
  // nullopt means the chosen model's window may open.
  if (!refusal) return std::nullopt;
  return std::string(*refusal);
}

// --- the adapter and the poll ------------------------------------------------------

void EditorFlows::AdapterArrived(const HidDeviceInfo& announced, const AdapterCheckOut& checkOut) {
  if (!IsAdapter(announced)) return;
  // The held adapter is talking to the bootloader: leave it alone.
  if (state_.upgradeRunning && session_.HoldsAdapter()) return;
  if (session_.HoldsAdapter()) {
    RecheckAdapter();
    return;
  }
  // checkOut is asked only when no adapter is held. Its offer carries either a device or,
  // possibly, the reason it could not be opened.
  AdapterOffer offer = checkOut();
  if (offer.device) {
    const AdapterAttach attach = session_.TakeAdapter(std::move(offer.device));
    if (attach.refused()) {
      ShowAdapterRefused(attach);
      return;
    }
    view_.RunAdapterRetry(false);
    // A fresh adapter asks the next poll tick to look for an upgrade that never saw the servo
    // leave its bootloader.
    recoveryCheckPending_ = true;
    ShowAdapterCheck(attach);
    return;
  }
  ShowAdapterDisconnected();
  // With no device the poll stops until another adapter arrives.
  view_.RunPoll(false);
  if (!offer.openError.empty()) ShowMessage(offer.openError);
}

void EditorFlows::DeviceUnplugged(const HidDeviceInfo& gone) {
  if (!IsAdapter(gone)) return;
  // Another adapter going away leaves the one in use alone.
  if (session_.HoldsAdapter() && session_.AdapterPath() != gone.path) return;
  session_.ReleaseAdapter();  // releasing it leaves none held
  // The retry timer is stopped too, so an unplugged adapter that was in use elsewhere is not tried
  // again.
  view_.RunAdapterRetry(false);
  view_.RunPoll(false);
  ShowAdapterDisconnected();
}

void EditorFlows::RecheckAdapter() { ShowAdapterCheck(session_.CheckHeldAdapter()); }

void EditorFlows::ShowAdapterCheck(const AdapterAttach& attach) {
  if (attach.ready()) {
    view_.EnableDeviceButtons(true);
    view_.ShowAdapter({true, adapter_text::kConnected, {}});
    // During a firmware upgrade the upgrade owns the adapter and restarts
    // the poll itself when it ends.
    if (!state_.upgradeRunning) view_.RunPoll(true);
    return;
  }
  view_.EnableDeviceButtons(false);
  view_.RunPoll(false);
  view_.ShowAdapter({false, adapter_text::kNone, {}});
}

void EditorFlows::ShowAdapterRefused(const AdapterAttach& refusal) {
  // The refusal text is kept so RetryAdapterInUse can repeat the message only when its reason
  // changes.
  shownRefusal_ = servo_text::AdapterRefusalText(refusal);
  ShowAdapterDisconnected();
  view_.RunPoll(false);
  view_.ShowAdapter(
      {false,
       refusal.result == AdapterCheckResult::kInUse ? adapter_text::kInUse : adapter_text::kNoLock,
       servo_text::AdapterRefusalText(refusal).value_or(std::string())});
  // Retries go on until the adapter is taken, unplugged, or an adapter becomes held some other
  // way.
  view_.RunAdapterRetry(true);
}

void EditorFlows::RetryAdapterInUse(const AdapterCheckOut& checkOut) {
  if (session_.HoldsAdapter()) {
    view_.RunAdapterRetry(false);
    return;
  }
  // Gone, or it cannot be opened just now: its unplug stops the retries.
  AdapterOffer offer = checkOut();
  if (!offer.device) return;
  const AdapterAttach attach = session_.TakeAdapter(std::move(offer.device));
  if (attach.refused()) {
    // Still refused: said again only when the reason changed.
    if (servo_text::AdapterRefusalText(attach) != shownRefusal_) ShowAdapterRefused(attach);
    return;
  }
  view_.RunAdapterRetry(false);
  recoveryCheckPending_ = true;
  ShowAdapterCheck(attach);
}

void EditorFlows::ShowAdapterDisconnected() {
  // Forgetting the servo's block means a later change count or sheet cannot compare against a
  // servo that is gone.
  servoBlock_.reset();
  view_.EnableDeviceButtons(false);
  view_.ShowAdapter({false, adapter_text::kNone, {}});
  session_.MarkAdapterLost();
  view_.ShowServo(EditorWindow::kStandard, false, kNoServoLabel);
}

void EditorFlows::PollTick() {
  const PollOutcome outcome = session_.PollTick();
  switch (outcome.action) {
    case PollOutcome::Action::kIdentified:
      // The block is recorded before the model is tested, so an identified model that is neither
      // pro nor standard is remembered but not shown.
      NoteServoBlock(outcome.model, outcome.block);
      if (outcome.model == kServoPro) {
        view_.ShowServo(EditorWindow::kPro, true, {});
        view_.ShowSettings(DecodeProBlock(outcome.block));
      } else if (outcome.model == kServoStandard) {
        view_.ShowServo(EditorWindow::kStandard, true, kStandardServoLabel);
        // The standard window shows the Zelta look only when the poll says so, then loads the
        // block with fresh ranges.
        view_.ShowModeLook(outcome.zelta);
        LoadServoBlock(outcome.block);
      }
      break;
    case PollOutcome::Action::kCleared:
      // With no servo answering, both windows go blank and the known block is forgotten.
      servoBlock_.reset();
      view_.ShowServo(EditorWindow::kStandard, false, kNoServoLabel);
      view_.ShowServo(EditorWindow::kPro, false, {});
      break;
    case PollOutcome::Action::kNone: break;
  }
  // Runs after every tick while pending; OfferRecoveryIfUnconfirmed clears the flag only once it
  // can actually look.
  if (recoveryCheckPending_) OfferRecoveryIfUnconfirmed();
}

// --- compare and share ----------------------------------------------------------------

ParameterBlock EditorFlows::ShownOver(ServoModel model, const ParameterBlock& other) {
  // The model picks which window's values are written over the other block.
  if (model == kServoPro) return EditorBlockOver(other, view_.ProSettingsShown());
  return EditorBlockOver(other, view_.StandardSettingsShown());
}

std::optional<int> EditorFlows::ChangeCount(ServoModel model) {
  // No count without a known servo block of this model. Otherwise it is the number of named values
  // that differ, 0 when the sliders match the servo.
  if (!servoBlock_ || servoBlockModel_ != model) return std::nullopt;
  return static_cast<int>(
      CompareBlocks(model, {}, *servoBlock_, ShownOver(model, *servoBlock_)).changes.size());
}

void EditorFlows::ShowComparison(ServoModel model, Comparison comparison) {
  view_.ShowComparison(model == kServoPro ? EditorWindow::kPro : EditorWindow::kStandard, comparison);
}

void EditorFlows::CompareWithServo(ServoModel model) {
  const EditorWindow window = model == kServoPro ? EditorWindow::kPro : EditorWindow::kStandard;
  const ServoModel servoModel = std::as_const(session_).State().servoModel;
  const std::optional<std::string_view> refusal =
      model == kServoPro ? servo_text::ModelRefusal(servoModel, kServoPro)
                         : servo_text::ModelRefusal(servoModel, kServoStandard, false);
  if (refusal) {
    view_.ShowMessage(window, *refusal);
    return;
  }
  if (!session_.CheckAdapterFree().ok()) {
    view_.ShowMessage(window, servo_text::kCheckModule);
    return;
  }
  ParameterBlock block{};
  const ServoResult read = session_.ReadSettings(model, block);
  if (!read.ok()) {
    view_.ShowMessage(window, servo_text::ReadOutcome(read));
    return;
  }
  NoteServoBlock(model, block);
  // The read block serves both as the other set-up and as the base of the editor's, so only named
  // values appear as changes.
  ShowComparison(model, CompareBlocks(model, "the servo", block, ShownOver(model, block)));
}

void EditorFlows::CompareWithBlock(ServoModel model, const std::string& name,
                                   const ParameterBlock& block) {
  ShowComparison(model, CompareBlocks(model, name, block, ShownOver(model, block)));
}

void EditorFlows::CompareWithPreset(ServoModel model, std::uint8_t modeId) {
  const std::optional<PresetBlock> preset = PresetForMode(modeId);
  if (!preset) return;
  const ParameterBlock block = PresetParameters(*preset);
  std::string name(PresetName(modeId));
  // Only ASCII lowercase letters are raised, so a preset named "zelta" is shown as "the preset
  // ZELTA".
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  ShowComparison(model, CompareBlocks(model, "the preset " + name, block, ShownOver(model, block)));
}

void EditorFlows::CompareWithHistory(ServoModel model, const std::string& id, JournalSide side) {
  // HistoryBlock shows its own message when the entry or its block cannot be had, so this returns
  // quietly.
  const std::optional<ParameterBlock> kept = HistoryBlock(id, side);
  if (!kept) return;
  ShowComparison(
      model, CompareBlocks(model, "the block " + std::string(JournalSideName(side)) + " entry " + id,
                           *kept, ShownOver(model, *kept)));
}

std::string EditorFlows::SetupCodeShown(ServoModel model) {
  // Over an all-zero block every byte the editor does not set is the same, so the code depends
  // only on the shown values.
  return SetupCodeOfBlock(model, ShownOver(model, ParameterBlock{}));
}

bool EditorFlows::PasteSetupCode(ServoModel model, std::string_view text) {
  const EditorWindow window = model == kServoPro ? EditorWindow::kPro : EditorWindow::kStandard;
  const SetupCodeReading reading = ReadSetupCode(text);
  // A code that cannot be read gives the reader's reason. A code for the other model is refused
  // with a pointer to the editor that takes it.
  if (!reading.code) {
    view_.ShowMessage(window, "This set-up code cannot be used: " + reading.text);
    return false;
  }
  if (reading.code->model != model) {
    view_.ShowMessage(window, "This set-up code is for the " + ProductName(reading.code->model) +
                                  " servo, not the " + ProductName(model) + ": paste it into the " +
                                  ProductName(reading.code->model) + " editor.");
    return false;
  }
  // The code's block is only shown in the editor; nothing is sent to the servo.
  const ParameterBlock block = SetupCodeBlock(*reading.code);
  if (model == kServoPro) {
    view_.ShowSettings(DecodeProBlock(block));
  } else {
    view_.ShowSettings(DecodeStandardBlock(block));
  }
  return true;
}

std::string EditorFlows::SetupSheetShown(ServoModel model) {
  return SetupSheetText(model,
                        ShownOver(model, servoBlock_ && servoBlockModel_ == model ? *servoBlock_
                                                                                  : ParameterBlock{}));
}

// --- the history of changes and the way back ---------------------------------------

std::vector<HistoryRow> EditorFlows::HistoryList(std::vector<std::string>* unreadable) const {
  // Without a history store there are no rows, and unreadable is left untouched.
  if (history_ == nullptr) return {};
  return HistoryRows(*history_, unreadable);
}

std::optional<ParameterBlock> EditorFlows::HistoryBlock(const std::string& id, JournalSide side) {
  std::string problem;
  const std::optional<StoredJournalEntry> stored =
      history_ != nullptr ? history_->Find(id, &problem) : std::nullopt;
  if (!stored) {
    // An empty problem means the lookup found no such entry. Otherwise the entry exists but could
    // not be read.
    ShowMessage(problem.empty() ? "There is no entry " + id + " in the history."
                                : "The entry " + id + " cannot be read: " + problem);
    return std::nullopt;
  }
  // KeptBlock fills problem with its reason when the chosen side has no usable block.
  std::optional<ParameterBlock> kept = KeptBlock(*stored, side, problem);
  if (!kept) ShowMessage(problem);
  return kept;
}

void EditorFlows::RestoreFromHistory(const std::string& id, JournalSide side) {
  std::string problem;
  const std::optional<StoredJournalEntry> stored =
      history_ != nullptr ? history_->Find(id, &problem) : std::nullopt;
  if (!stored) {
    ShowMessage(problem.empty() ? "There is no entry " + id + " in the history."
                                : "The entry " + id + " cannot be read: " + problem);
    return;
  }
  const std::optional<ParameterBlock> kept = KeptBlock(*stored, side, problem);
  if (!kept) {
    ShowMessage(problem);
    return;
  }
  // Every test that needs no servo exchange runs before the poll is stopped.
  if (!PassesAdapterTest()) return;
  // No poll tick between the identification, the write and its read-back.
  view_.RunPoll(false);
  // The servo says its model now: the poll's last look may be older than a
  // servo exchanged since.
  ServoOperations::Identity identity;
  const ServoResult identified = session_.Identify(identity);
  // Without an attached servo, kNoServo asks for a servo, and any other outcome reports why
  // identification failed. Every return after the poll stops restarts it.
  if (!identity.attached) {
    ShowMessage(identified.status == ServoStatus::kNoServo
                    ? std::string(servo_text::kConnectServo)
                    : "Cannot restore: the servo could not be identified: " + OutcomeText(identified));
    view_.RunPoll(true);
    return;
  }
  // A servo whose tag names no model is refused below, as the other model.
  const ServoModel servoModel = identity.model;
  if (const std::optional<std::string> refusal =
          RestoreModelRefusal(*stored, side, *kept, servoModel)) {
    ShowMessage("Cannot restore: " + *refusal);
    view_.RunPoll(true);
    return;
  }
  const ServoResult result = RestoreKeptBlock(session_, *stored, side, *kept, servoModel);
  // On success the kept block becomes the servo's known block and is shown in the window of the
  // servo's model.
  if (result.ok()) {
    NoteServoBlock(servoModel, *kept);
    if (servoModel == kServoPro) {
      view_.ShowSettings(DecodeProBlock(*kept));
    } else {
      LoadServoBlock(*kept);
    }
    ShowMessage("Restored the block " + std::string(JournalSideName(side)) + " entry " + id +
                " to the servo and read it back.");
  } else {
    ShowMessage("Cannot restore the block " + std::string(JournalSideName(side)) + " entry " + id +
                ": " + OutcomeText(result));
  }
  // The journal problem is checked whether the restore succeeded or not.
  ShowJournalProblem();
  view_.RunPoll(true);
}

bool EditorFlows::RecoveryMayStart(ServoModel model) {
  // During an upgrade no recovery starts, and nothing is shown.
  if (state_.upgradeRunning) return false;
  if (!session_.CheckAdapterFree().ok()) {
    ShowMessage(servo_text::AdapterRefusalText(session_.AdapterRefusal())
                    .value_or(std::string(servo_text::kConnectAdapter)));
    return false;
  }
  view_.RunPoll(false);
  // The poll is stopped before the servo is asked whether it needs recovery. When this returns
  // true the poll stays stopped, and each caller restarts it.
  if (const std::optional<RecoveryRefusal> refusal = CheckServoNeedsRecovery(session_)) {
    ShowMessage(RecoveryRefusalText(*refusal, model));
    view_.RunPoll(true);
    return false;
  }
  return true;
}

void EditorFlows::RecoverLeaveBootloader(ServoModel model) {
  if (!RecoveryMayStart(model)) return;
  const BootloaderExit exit = LeaveStuckBootloader(session_);
  // The message follows whether the servo confirmed leaving its bootloader, with the link error's
  // text when it did not.
  ShowMessage(exit.confirmed
                  ? std::string("The servo left its bootloader. It answers again once the poll "
                                "finds it.")
                  : "The servo did not confirm leaving its bootloader (" +
                        std::string(LinkErrorText(exit.cause)) +
                        "). Try again, or flash a firmware file from the handshake.");
  ShowJournalProblem();
  view_.RunPoll(true);
}

void EditorFlows::RecoverWithFirmware(ServoModel model) {
  if (state_.upgradeRunning) return;
  const std::optional<std::string> file = view_.ChooseFirmwareFile();
  if (file) RecoverWithFirmware(model, *file);
}

void EditorFlows::RecoverWithFirmware(ServoModel model, const std::string& chosenFile) {
  if (state_.upgradeRunning) return;
  // Wrapped as optional so it can be handed to the upgrade host as the file already chosen.
  const std::optional<std::string> file = chosenFile;
  // Checked whole before the servo hears anything.
  const FirmwareFileCheck check = CheckFirmwareFileWhole(*file, view_.FirmwareKeyByte());
  if (!check.ok()) {
    ShowMessage("Cannot recover with " + *file + ": " + check.why + ". Nothing was sent.");
    return;
  }
  // A whole, readable file for the other model is refused here, still before the servo hears
  // anything.
  if (const std::optional<std::string> mismatch = FirmwareModelMismatch(check.model, model)) {
    ShowMessage("Cannot recover with " + *file + ": " + *mismatch + ". Nothing was sent.");
    return;
  }
  // The adapter and servo tests come after the file tests, so a bad file never stops the poll.
  if (!RecoveryMayStart(model)) return;
  UpgradeHostOnView host(*this, file);
  const RecoveryRun run = RunRecovery(session_, model, host, filler_);
  // A refusal from the run itself is shown in the same words as one from RecoveryMayStart.
  if (run.refusal) ShowMessage(RecoveryRefusalText(*run.refusal, model));
  ShowJournalProblem();
  view_.RunPoll(true);
}

void EditorFlows::OfferRecoveryIfUnconfirmed() {
  const LinkState& state = std::as_const(session_).State();
  if (!state.adapterReady || state_.upgradeRunning) return;
  // The check stays pending until the adapter is ready and no upgrade runs; from then on it runs
  // once per pending flag.
  recoveryCheckPending_ = false;
  if (state.servoPresent || history_ == nullptr) return;
  const std::optional<StoredJournalEntry> upgrade =
      UnconfirmedUpgrade(history_->List(), session_.AdapterPath());
  if (!upgrade) return;
  // The file name is put in the offer only when the journal entry recorded one.
  const std::string file =
      upgrade->entry.firmwareFile.empty() ? std::string() : " with " + upgrade->entry.firmwareFile;
  view_.OfferRecovery(
      upgrade->entry.model,
      "The firmware upgrade" + file + " on " + HistoryRowOf(*upgrade).when +
          " did not see the servo leave its bootloader, and no servo answers now. It may still "
          "be in its bootloader: recover it now?");
}

}  // namespace quorvel
