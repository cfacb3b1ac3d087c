#pragma once
// The handlers of the start window and the two editors as every front end
// runs them, on one servo session: Read, Write, the mode buttons and the
// pro presets, the factory reset, the firmware upgrade, the adapter's
// arrival, recheck and unplug, and the poll's reaction. What the user sees
// goes through the EditorView; the servo is reached only through the
// session's own operations. The windows keep the handlers' names and call
// in here, one line each.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/compare.h"
#include "editor/editor_view.h"
#include "editor/history.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/hid_device.h"
#include "link/journal_restore.h"
#include "link/journal_store.h"
#include "link/servo_session.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

// What the windows remember between their handlers.
struct EditorState {
  // True while the standard editor runs a handler for the pro editor.
  bool proEditorActive = false;
  // A preset's read-back shows no success message.
  bool silentRead = false;
  // The upgrade owns the adapter, from stopping the poll until it ends.
  bool upgradeRunning = false;
};

// The adapter the device controller hands out, or why none could be opened.
struct AdapterOffer {
  std::unique_ptr<HidDevice> device;
  std::string openError;
};
// Checks the adapter out of the front end's device controller; asked only
// when the session holds none.
using AdapterCheckOut = std::function<AdapterOffer()>;

class EditorFlows {
 public:
  EditorFlows(ServoSession& session, EditorView& view, FillerSource filler = DefaultFillerSource());
  EditorFlows(const EditorFlows&) = delete;
  EditorFlows& operator=(const EditorFlows&) = delete;

  EditorState& State() { return state_; }
  const EditorState& State() const { return state_; }

  // --- the standard editor ---------------------------------------------------

  // FormCreate's part: modeId at its start value, the slider ranges.
  void FormCreate();
  void ApplySliderRanges();
  // A newly identified standard servo's block, on the standard editor.
  void LoadServoBlock(const ParameterBlock& block);

  void ReadClick();     // btnReadClick
  void WriteClick();    // btnWriteClick
  void UpgradeClick();  // btnUPFClick
  // The upgrade with a firmware file the front end had the user choose
  // before it began (the page asks with the click itself, and checks the
  // file whole first): the view is not asked for one after the handshake.
  void UpgradeClick(const std::string& chosenFile);
  void ResetClick();  // img3Click, also for the start window's reset area

  // STANDARD (kModeIdStandard) or ZELTA (kModeIdZelta); `handlerName` is
  // the trace text of the control clicked.
  void ModeButtonClick(std::uint8_t modeId, std::string_view handlerName);
  // Writes the preset of modeId with the poll stopped and says how it went;
  // an id that names no preset sends nothing.
  void WritePreset(std::uint8_t modeId);
  // A pro preset, its read-back on the pro editor's sliders.
  void ApplyProPreset(std::uint8_t modeId);

  // --- the adapter and the poll ------------------------------------------------

  // jv1Arrival: a device announced itself; only the adapter's ids count.
  void AdapterArrived(const HidDeviceInfo& announced, const AdapterCheckOut& checkOut);
  // jv1DeviceUnplug: a device went away; another adapter than the one held
  // leaves it alone.
  void DeviceUnplugged(const HidDeviceInfo& gone);
  // UpdateAdapterState: the adapter check again on the adapter held.
  void RecheckAdapter();
  // Tries again to take an adapter another program held.
  void RetryAdapterInUse(const AdapterCheckOut& checkOut);
  // ShowAdapterDisconnected: both editors without an adapter.
  void ShowAdapterDisconnected();
  // tmr1Timer: one tick of the poll, and what it found shown.
  void PollTick();

  // --- the pro editor: its own model tests, then the standard editor's
  // handler run for it -----------------------------------------------------------

  void ProReadClick();
  void ProWriteClick();
  void ProUpgradeClick();
  void ProUpgradeClick(const std::string& chosenFile);
  // Whether the upgrade of the editor of `editedModel` would get as far as
  // the handshake now: its model tests and the upgrade's own refusals
  // before anything is sent. A front end that asks for the file first asks
  // for none when the upgrade would be refused anyway.
  bool UpgradeWouldStart(ServoModel editedModel) const;
  // btnTranBasicClick: Tag 1 Basic, 2 Futaba, 3 Sanwa.
  void ProPresetClick(int tag);

  // --- the history of changes and the way back ------------------------------------

  // The journal the History lists and restores from; the session keeps
  // its entries in the same one. Null: no history.
  void SetHistory(JournalStore* journal) { history_ = journal; }
  JournalStore* History() const { return history_; }
  // Every entry, newest first; what cannot be read is named in `unreadable`.
  std::vector<HistoryRow> HistoryList(std::vector<std::string>* unreadable = nullptr) const;
  // Puts the block kept before or after entry `id` back on the servo, whole
  // and read back, with the poll stopped, and says how it went; refused for
  // a servo of the other model. The restore is journaled itself. A
  // restored block is shown in the editor of its model.
  void RestoreFromHistory(const std::string& id, JournalSide side);
  // The block kept before or after entry `id`, for Save as; nothing, with
  // the reason said, when none is kept.
  std::optional<ParameterBlock> HistoryBlock(const std::string& id, JournalSide side);

  // Recover a servo left in its bootloader as `model` (it cannot say its
  // model): the bootloader exit, with its confirmation and tries.
  void RecoverLeaveBootloader(ServoModel model);
  // Or a firmware file flashed from the handshake on: the file is chosen
  // and checked whole (key, image, the model its header names) before
  // anything is sent.
  void RecoverWithFirmware(ServoModel model);
  // The same with a file the front end had the user choose first.
  void RecoverWithFirmware(ServoModel model, const std::string& chosenFile);

  // --- compare and share -----------------------------------------------------------

  // How many named values the editor of `model` shows otherwise than the
  // servo's block last read or written; nothing when no block of that
  // model is known. Sends nothing.
  std::optional<int> ChangeCount(ServoModel model);
  // The editor's values against the servo's block, read afresh (what a
  // Write would change), shown with the view's ShowComparison.
  void CompareWithServo(ServoModel model);
  // Against a block the front end read from a settings file it accepted.
  void CompareWithBlock(ServoModel model, const std::string& name, const ParameterBlock& block);
  // Against a factory preset of the model (modeId of presets.h).
  void CompareWithPreset(ServoModel model, std::uint8_t modeId);
  // Against the block kept before or after a history entry.
  void CompareWithHistory(ServoModel model, const std::string& id, JournalSide side);

  // The set-up code of what the editor of `model` shows.
  std::string SetupCodeShown(ServoModel model);
  // A pasted code: checked whole, refused (with the reason said) when it is
  // bad or of the other model, else its values fill the sliders as Open
  // does. Nothing goes to the servo. True when the sliders were filled.
  bool PasteSetupCode(ServoModel model, std::string_view text);
  // The sheet of what the editor shows, to print or save.
  std::string SetupSheetShown(ServoModel model);

  // --- the start window -----------------------------------------------------------

  // What a model button answers; nothing when the editor of `chosen` opens.
  std::optional<std::string> StartRefusal(ServoModel chosen) const;

 private:
  class UpgradeHostOnView;

  // The refusals Read, Write and the mode buttons share, in their order: a
  // pro servo outside the pro editor, no servo; then a busy or absent adapter.
  bool PassesModelTests();
  bool PassesAdapterTest();
  bool ProPassesModelTests();
  // The model whose settings Read and Write carry: the pro editor's while it
  // borrows them.
  ServoModel EditedModel() const;
  // Runs a handler of the standard editor for the pro editor.
  void Borrowed(const std::function<void()>& handler);
  // The upgrade, with the file chosen before or, without one, the view
  // asked for it after the handshake.
  void Upgrade(const std::optional<std::string>& chosenFile);
  void ShowAdapterCheck(const AdapterAttach& attach);
  // Another program holds the adapter, or its lock cannot be taken: say so,
  // and try again every poll interval until it can be taken or it is
  // unplugged.
  void ShowAdapterRefused(const AdapterAttach& refusal);
  void ShowMessage(std::string_view text) { view_.ShowMessage(EditorWindow::kStandard, text); }
  // Once a session: the journal could not keep the entry of a change.
  void ShowJournalProblem();

  ServoSession& session_;
  EditorView& view_;
  FillerSource filler_;
  EditorState state_;
  // The refusal of the adapter the label shows, so the retries say it again
  // only when it changes.
  std::optional<std::string> shownRefusal_;
  JournalStore* history_ = nullptr;
  // The servo's block last read or written, and its model: what the
  // change count compares the sliders with.
  std::optional<ParameterBlock> servoBlock_;
  ServoModel servoBlockModel_ = kServoNone;
  void NoteServoBlock(ServoModel model, const ParameterBlock& block) {
    servoBlock_ = block;
    servoBlockModel_ = model;
  }
  // The editor's values written over `other`.
  ParameterBlock ShownOver(ServoModel model, const ParameterBlock& other);
  void ShowComparison(ServoModel model, Comparison comparison);
  // An adapter was just taken: if its first poll finds no servo and the
  // journal says an upgrade on it never saw the servo leave its bootloader,
  // recovery is offered.
  bool recoveryCheckPending_ = false;
  void OfferRecoveryIfUnconfirmed();
  // Recovery's common start: the adapter free, the poll stopped, and no
  // servo answering (one that answers is refused with the reason).
  bool RecoveryMayStart(ServoModel model);
};

// The texts the adapter's label and tool tip show.
namespace adapter_text {
inline constexpr std::string_view kNone = "USB: NONE";
inline constexpr std::string_view kConnected = "USB: Connect ";
inline constexpr std::string_view kInUse = "USB: in use";
inline constexpr std::string_view kNoLock = "USB: no lock";
}  // namespace adapter_text

}  // namespace quorvel
