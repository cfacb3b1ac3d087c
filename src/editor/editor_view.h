#pragma once
// What the editor flows ask of a front end's windows: the desktop's three
// windows implement it in Qt, the web page over its JavaScript. Everything
// the user sees goes through here; the flows decide what and when.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/compare.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "params/codecs.h"
#include "params/servo_model.h"
#include "params/settings_fields.h"

namespace quorvel {

// The window a message is placed from: the standard editor, which runs the
// device handlers for both editors, or the pro editor, for its own refusals.
enum class EditorWindow { kStandard, kPro };

// The adapter's state as the editors show it: the standard editor's label
// (with its tool tip) and the pro editor's connected or disconnected icon.
struct AdapterLook {
  bool connected = false;
  std::string_view label;
  std::string toolTip;
};

class EditorView {
 public:
  virtual ~EditorView() = default;

  // A modal message box placed from `window`; returns once the user has
  // pressed OK.
  virtual void ShowMessage(EditorWindow window, std::string_view text) = 0;

  // Moves an editor's sliders to `settings`, each label following.
  virtual void ShowSettings(const StandardSettings& settings) = 0;
  virtual void ShowSettings(const ProSettings& settings) = 0;
  // The positions an editor's sliders stand at, for Write.
  virtual StandardSettings StandardSettingsShown() = 0;
  virtual ProSettings ProSettingsShown() = 0;
  // The standard editor's ApplySliderRanges, one slider at a time: its range
  // (minimum, then maximum), and its label showing its position again.
  virtual void SetSliderRange(const StandardField& field) = 0;
  virtual void ShowSliderLabel(const StandardField& field) = 0;

  // The STANDARD or ZELTA button selected.
  virtual void ShowModeLook(bool zelta) = 0;
  virtual void ShowAdapter(const AdapterLook& look) = 0;
  // An editor's servo picture (and the standard editor's model label).
  virtual void ShowServo(EditorWindow editor, bool shown, std::string_view label) = 0;
  // Read, Write and the upgrade in both editors.
  virtual void EnableDeviceButtons(bool enabled) = 0;
  // Both editors' progress bars, shown or hidden, and set to `percent` and
  // painted at once (the upgrade does not return to the event loop).
  virtual void ShowProgressBars(bool visible) = 0;
  virtual void SetProgress(int percent) = 0;

  // The 700 ms poll, and the retry of an adapter another program holds.
  virtual void RunPoll(bool run) = 0;
  virtual void RunAdapterRetry(bool run) = 0;

  // The standard editor runs one of its handlers for the pro editor: it
  // takes the pro editor's place, so the handler's messages appear there.
  virtual void StandInForProEditor() = 0;

  // The firmware file the user picks; nothing when the dialog is cancelled.
  virtual std::optional<std::string> ChooseFirmwareFile() = 0;
  // The key byte of firmware files, as the user set it.
  virtual std::uint8_t FirmwareKeyByte() = 0;

  // A handler's fixed trace text for the debugger output.
  virtual void Trace(std::string_view text) = 0;

  // Whether the program was asked to end (a signal): an upgrade under way
  // stops before its next packet and leaves the bootloader.
  virtual bool AbortRequested() { return false; }
  // An upgrade holds the servo from stopping the poll (before the
  // bootloader is entered) until it has ended: a front end the user could
  // end by accident meanwhile guards against it. The windows' handler
  // blocks their event loop, so they need none.
  virtual void ShowUpgradeRunning(bool) {}
  // An adapter was taken and no servo answers, and the journal says the last
  // upgrade on it did not see the servo leave its bootloader: the front end
  // offers its recovery for `model` (the box says `text`).
  virtual void OfferRecovery(ServoModel /*model*/, std::string_view /*text*/) {}
  // The editor's values against another set-up, placed from `window`.
  virtual void ShowComparison(EditorWindow /*window*/, const Comparison& /*comparison*/) {}
  // What the user can do about a servo left in its bootloader, from here.
  virtual std::string_view RecoveryAdvice() { return upgrade_text::kCommandLineRecovery; }
};

}  // namespace quorvel
