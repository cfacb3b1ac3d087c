// The page's three windows as the desktop's handlers run them: the same
// servo session, editor flows, codecs and texts, shown through the page's
// view of the flows; the page's JavaScript only draws what it is told here
// and moves reports. One handler runs at a time (the page queues them), as
// on the desktop, where a handler blocks the event loop.

#include "web/core/page_front.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "editor/compare.h"
#include "editor/editor_flows.h"
#include "editor/editor_view.h"
#include "firmware/firmware_key.h"
#include "firmware/upgrade/firmware_file_check.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/commands.h"
#include "link/memory_journal.h"
#include "link/servo_messages.h"
#include "link/servo_session.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "params/settings_fields.h"
#include "params/settings_file_rules.h"
#include "web/core/adapter_rule.h"
#include "web/core/json.h"
#include "web/core/page_ids.h"
#include "web/core/returned.h"
#include "web/core/simulation.h"
#include "web/core/web_hid_device.h"

using namespace quorvel;
using namespace quorvel::web;

namespace {

// Who holds an adapter this tab may not use.
constexpr std::string_view kOtherTab = "another Quorvel tab";

// The JavaScript inside these macros is no C++ for clang-format.
// clang-format off
// The page draws these; each command is one JSON object.
EM_JS(void, js_ui, (const char* json), { Module.ui(JSON.parse(UTF8ToString(json))); });

// A modal message box; returns once the user has pressed OK.
EM_ASYNC_JS(void, js_message, (const char* text), { await Module.message(UTF8ToString(text)); });

// Lets the page paint between two packets of an upgrade.
EM_ASYNC_JS(void, js_yield, (), { await Module.yieldToPage(); });

// Whether this tab holds the Web Lock of the adapter behind a WebHID handle
// (1), or another tab of the page does (0).
EM_JS(int, js_adapter_lock_held, (int handle), { return Module.hid.lockHeld(handle) ? 1 : 0; });

// The session gave the adapter back: its Web Lock goes, so a tab waiting
// for it takes it.
EM_JS(void, js_release_adapter_lock, (int handle), { Module.hid.releaseLock(handle); });

// The firmware key byte as the user set it in the page's storage, or "".
EM_JS(int, js_key_byte_text, (char* text, int size), {
  stringToUTF8(Module.keyByteText(), text, size);
});
// clang-format on

void Ui(const Json& json) { js_ui(json.Text().c_str()); }

// The page has no command line: its own bar holds the recovery.
constexpr std::string_view kPageRecovery =
    "If it still does not answer, choose \"Recover a servo…\" in the page's bar above the "
    "windows: it leaves the bootloader, or flashes the firmware again from the handshake.";

void Message(std::string_view text) { js_message(std::string(text).c_str()); }

// The windows as the page draws them: the editor flows' view over the
// page's JavaScript.
class PageView final : public EditorView {
 public:
  // The slider positions the page handed over with a Write.
  StandardSettings standardGiven;
  ProSettings proGiven;

  void ShowMessage(EditorWindow, std::string_view text) override { Message(text); }
  void ShowSettings(const StandardSettings& settings) override {
    ShowSliders(kStandardEditor, kStandardFields, settings);
  }
  void ShowSettings(const ProSettings& settings) override {
    ShowSliders(kProEditor, kProFields, settings);
  }
  StandardSettings StandardSettingsShown() override { return standardGiven; }
  ProSettings ProSettingsShown() override { return proGiven; }
  // The page's sliders are built with the fields' ranges, which do not
  // change, and each label follows every move of its slider.
  void SetSliderRange(const StandardField&) override {}
  void ShowSliderLabel(const StandardField&) override {}
  void ShowModeLook(bool zelta) override {
    Ui(Json().Begin().Field("ui", "mode").Field("zelta", zelta).End());
  }
  void ShowServo(EditorWindow editor, bool shown, std::string_view label) override {
    if (editor == EditorWindow::kPro) {
      Ui(Json().Begin().Field("ui", "proServo").Field("shown", shown).End());
      return;
    }
    Ui(Json().Begin().Field("ui", "standardServo").Field("shown", shown).Field("label", label).End());
  }
  void EnableDeviceButtons(bool enabled) override {
    Ui(Json().Begin().Field("ui", "deviceButtons").Field("enabled", enabled).End());
  }
  void ShowProgressBars(bool visible) override {
    Ui(Json().Begin().Field("ui", "bars").Field("visible", visible).End());
  }
  // The page gets its turn to paint the new percentage.
  void SetProgress(int percent) override {
    Ui(Json().Begin().Field("ui", "progress").Field("percent", percent).End());
    js_yield();
  }
  void RunPoll(bool run) override { Ui(Json().Begin().Field("ui", "poll").Field("run", run).End()); }
  void ShowAdapter(const AdapterLook& look) override {
    Ui(Json()
           .Begin()
           .Field("ui", "adapter")
           .Field("connected", look.connected)
           .Field("label", look.label)
           .Field("toolTip", look.toolTip)
           .End());
  }
  // The page waits for the adapter's Web Lock rather than asking again and
  // again: once another tab lets the adapter go, the page hands it in
  // (q_retry_adapter).
  void RunAdapterRetry(bool run) override {
    Ui(Json().Begin().Field("ui", "adapterRetry").Field("run", run).End());
  }
  // The page shows its messages over whichever window is shown.
  void StandInForProEditor() override {}
  // The page has the user choose the file with the click itself and hands
  // it to the flows (q_upgrade_file): the flows never ask for one here.
  std::optional<std::string> ChooseFirmwareFile() override { return std::nullopt; }
  std::uint8_t FirmwareKeyByte() override {
    char text[64];
    js_key_byte_text(text, sizeof text);
    return ParseKeyByte(text).value_or(kDefaultFirmwareKeyByte);
  }
  void ShowUpgradeRunning(bool running) override {
    Ui(Json().Begin().Field("ui", "upgrade").Field("running", running).End());
  }
  // The page's recovery box opens with the model chosen; the user starts it.
  void OfferRecovery(ServoModel model, std::string_view text) override {
    Ui(Json()
           .Begin()
           .Field("ui", "offerRecovery")
           .Field("model", static_cast<int>(model))
           .Field("text", text)
           .End());
  }
  std::string_view RecoveryAdvice() override { return kPageRecovery; }
  // The page lists the differing values in its own box over the editor.
  void ShowComparison(EditorWindow window, const Comparison& comparison) override {
    Json json;
    json.Begin()
        .Field("ui", "comparison")
        .Field("editor", window == EditorWindow::kPro ? kProEditor : kStandardEditor)
        .Field("against", comparison.against)
        .Field("note", comparison.note)
        .BeginArray("changes");
    for (const HistoryChange& change : comparison.changes) {
      json.Begin()
          .Field("caption", change.caption)
          .Field("other", change.before)
          .Field("editor", change.after)
          .End();
    }
    Ui(json.EndArray().End());
  }
  // The page has no debugger output.
  void Trace(std::string_view) override {}

 private:
  template <typename Settings, std::size_t N>
  static void ShowSliders(Editor editor, const SettingField<Settings> (&fields)[N],
                          const Settings& settings) {
    Json json;
    json.Begin().Field("ui", "sliders").Field("editor", static_cast<int>(editor)).BeginArray("values");
    for (const auto& field : fields) json.Number(settings.*field.member);
    json.EndArray().BeginArray("texts");
    for (const auto& field : fields) json.String(ShownValue(field.shownAs, settings.*field.member));
    Ui(json.EndArray().End());
  }
};

// The Web Lock of an adapter this tab holds, given back with the adapter.
class TabLock {
 public:
  explicit TabLock(int handle) : handle_(handle) {}
  TabLock(const TabLock&) = delete;
  TabLock& operator=(const TabLock&) = delete;
  ~TabLock() { js_release_adapter_lock(handle_); }

 private:
  int handle_;
};

// Tabs of the page keep off each other's adapter as programs do on the
// desktop: every tab that opens the adapter receives every answer it sends,
// so one tab's poll answer would land in another's Read. The lock itself is
// the browser's (a Web Lock the page's JavaScript takes before it opens the
// adapter); here it is only asked for.
AdapterLockResult LockOfTab(const std::string& devicePath) {
  AdapterLockResult result;
  const std::optional<int> handle = WebHidHandleOf(devicePath);
  if (!handle) {
    // The page's own simulated adapter: no other tab can reach it.
    result.lock = std::make_shared<int>(0);
  } else if (js_adapter_lock_held(*handle) != 0) {
    result.lock = std::make_shared<TabLock>(*handle);
  } else {
    result.heldByAnother = true;
    result.holder = std::string(kOtherTab);
  }
  return result;
}

struct Front {
  // Kept in memory, and in the browser's storage once the page hands the
  // journal a store (q_journal_store).
  MemoryJournal journal{"this browser's journal"};
  ServoSession session{&web::Pause, kAnswerTimeoutMs, &LockOfTab};
  PageView view;
  EditorFlows flows{session, view};
  ParameterBlock fileBlock[3]{};

  Front() {
    session.SetJournal(&journal, "page");
    flows.SetHistory(&journal);
  }
};

Front& F() {
  static Front front;
  return front;
}

// The page hears only of the adapter: it announces no other device.
HidDeviceInfo PageAdapter(std::string path = {}) {
  return {std::move(path), kAdapterVendorId, kAdapterProductId};
}

// Slider positions as the page hands them over, in the order of the fields.
template <typename Settings, std::size_t N>
Settings FromValues(const SettingField<Settings> (&fields)[N], const int* values) {
  Settings settings;
  for (std::size_t i = 0; i < N; ++i) settings.*fields[i].member = values[i];
  return settings;
}

template <typename Settings, std::size_t N>
void FieldTable(Json& json, std::string_view key, const SettingField<Settings> (&fields)[N],
                const Settings& start) {
  json.BeginArray(key);
  for (const auto& field : fields) {
    json.Begin()
        .Field("name", field.name)
        .Field("caption", field.caption)
        .Field("min", field.range.minimum)
        .Field("max", field.range.maximum)
        .Field("value", start.*field.member)
        .Field("text", ShownValue(field.shownAs, start.*field.member))
        .End();
  }
  json.EndArray();
}

ServoModel ModelOf(int editor) { return editor == kProEditor ? kServoPro : kServoStandard; }

// The rules of the udev rule file, without its comments.
std::string AdapterRules() {
  std::string rules;
  std::string_view rest = kAdapterRuleFile;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty() || line.starts_with('#')) continue;
    rules += std::string(line) + "\n";
  }
  return rules;
}

// Why the browser would not open the adapter it lists. On Linux that is the
// hidraw node's access rights: the desktop's explanation, with the rule to
// save under the name its commands use. The browser's own log says more.
std::string OpenRefusedText(bool noPermission) {
  constexpr std::string_view kDeviceLog =
      "The browser's own record of the refusal is at chrome://device-log (edge://device-log in "
      "Edge).";
  if (!noPermission) {
    return "The browser could not open the adapter. Check that no other program (such as the "
           "desktop Quorvel) is using it, and that the browser may use USB devices in the "
           "system's privacy settings; then unplug the adapter and plug it in again.\n\n" +
           std::string(kDeviceLog);
  }
  return servo_text::AdapterNoPermissionText({}, kAdapterRuleFileName, false) + "\n\n" +
         "Save these lines as " + std::string(kAdapterRuleFileName) +
         " in the folder where you run the commands:\n\n" + AdapterRules() + "\n" +
         std::string(kDeviceLog);
}

// Why a firmware file chosen for the editor of `edited` is refused before
// the servo hears anything of it, as quorvel-cli's flash says it, after the
// upgrade's own message for it where it has one; nothing for a file that
// may go.
std::optional<std::string> FirmwareFileRefusal(const std::string& path, ServoModel edited) {
  FirmwareFileCheck check = CheckFirmwareFileWhole(path, F().view.FirmwareKeyByte());
  if (check.ok()) {
    const std::optional<std::string> mismatch = FirmwareModelMismatch(check.model, edited);
    if (!mismatch) return std::nullopt;
    check.why = *mismatch;
    // The upgrade's header test refuses the other model's tag so.
    check.upgradeMessage = kHeaderError104;
  }
  // The key byte is the page's "Firmware key…" setting.
  if (check.otherKey && check.why.ends_with(")"))
    check.why.insert(check.why.size() - 1, "; see \"Firmware key\xE2\x80\xA6\"");
  const std::string said = "Cannot flash '" + std::filesystem::path(path).filename().string() +
                           "': " + check.why + ". Nothing was sent to the servo.";
  if (check.upgradeMessage.empty()) return said;
  return std::string(check.upgradeMessage) + "\n\n" + said;
}

}  // namespace

web::ShownSliders::ShownSliders(int editor, const int* values)
    : standard_(F().view.standardGiven), pro_(F().view.proGiven) {
  if (editor == kProEditor) {
    F().view.proGiven = FromValues(kProFields, values);
  } else {
    F().view.standardGiven = FromValues(kStandardFields, values);
  }
}

web::ShownSliders::~ShownSliders() {
  F().view.standardGiven = standard_;
  F().view.proGiven = pro_;
}

std::optional<ParameterBlock> web::AcceptedSettingsFile(int editor, const std::uint8_t* bytes,
                                                        int count, double fileSize, const char* name) {
  const SettingsFileCheck check =
      CheckSettingsFile(name, static_cast<std::uint64_t>(fileSize),
                        std::span(bytes, static_cast<std::size_t>(std::max(count, 0))),
                        editor == kProEditor ? kServoPro : kServoStandard);
  if (!check.block) {
    // The desktop's error box ends its text with a full stop.
    Message(check.error.ends_with('.') ? check.error : check.error + ".");
    return std::nullopt;
  }
  return check.block;
}

ServoModel web::IdentifiedServoModel() { return std::as_const(F().session).State().servoModel; }
EditorFlows& web::PageFlows() { return F().flows; }
MemoryJournal& web::PageJournal() { return F().journal; }
void web::PageMessage(std::string_view text) { Message(text); }

extern "C" {

// --- tables and texts, asked once at start-up ----------------------------------

EMSCRIPTEN_KEEPALIVE const char* q_tables() {
  Json json;
  json.Begin();
  FieldTable(json, "standard", kStandardFields, StandardSettings{});
  FieldTable(json, "pro", kProFields, ProSettings{});
  json.Object("texts")
      .Field("connectAdapter", servo_text::kConnectAdapter)
      .Field("pressConnect",
             "No USB adapter has been chosen yet: press \"Connect adapter\" and choose it.")
      .Field("upgradeDone", upgrade_text::kSuccess)
      .End();
  json.Field("defaultKeyByte", static_cast<int>(kDefaultFirmwareKeyByte));
  return Return(json.End().Text());
}

// The text a value label shows for a position of slider `index` of an editor.
EMSCRIPTEN_KEEPALIVE const char* q_shown_text(int editor, int index, int position) {
  const ShownAs shownAs =
      editor == kProEditor ? kProFields[index].shownAs : kStandardFields[index].shownAs;
  return Return(ShownValue(shownAs, position));
}

// The start window's answer to a model button: a message, or "" when the
// editor opens.
EMSCRIPTEN_KEEPALIVE const char* q_start_refusal(int chosenModel) {
  const auto refusal = F().flows.StartRefusal(static_cast<ServoModel>(chosenModel));
  return Return(refusal ? std::string(*refusal) : std::string());
}

// Whether a typed firmware key byte is one (0x00-0xFF or 0-255).
EMSCRIPTEN_KEEPALIVE int q_key_byte_valid(const char* text) {
  return ParseKeyByte(text).has_value() ? 1 : 0;
}

// --- the adapter ---------------------------------------------------------------

// An adapter announced itself: `handle` names it on the page's WebHID side,
// or is an ArrivalHandle.
EMSCRIPTEN_KEEPALIVE void q_arrival(int handle) {
  F().flows.AdapterArrived(PageAdapter(), [handle] {
    AdapterOffer offer;
    if (handle >= 0) {
      offer.device = std::make_unique<web::WebHidDevice>(handle);
    } else if (handle == kArrivalSimulated) {
      offer.device = OpenSimulatedAdapter();
    } else if (handle == kArrivalNoPermission || handle == kArrivalOpenRefused) {
      offer.openError = OpenRefusedText(handle == kArrivalNoPermission);
    }
    return offer;
  });
}

// The adapter another tab held has been let go and opened here: `handle`
// names it on the page's WebHID side.
EMSCRIPTEN_KEEPALIVE void q_retry_adapter(int handle) {
  F().flows.RetryAdapterInUse([handle] {
    AdapterOffer offer;
    offer.device = std::make_unique<web::WebHidDevice>(handle);
    return offer;
  });
}

// The adapter held went away (the page is told of no other).
EMSCRIPTEN_KEEPALIVE void q_unplug() {
  F().flows.DeviceUnplugged(PageAdapter(F().session.AdapterPath()));
}
EMSCRIPTEN_KEEPALIVE void q_poll_tick() { F().flows.PollTick(); }

// --- the editors' buttons ------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void q_read(int editor) {
  if (editor == kProEditor) {
    F().flows.ProReadClick();
  } else {
    F().flows.ReadClick();
  }
}

// values: the editor's slider positions in the order of its fields.
EMSCRIPTEN_KEEPALIVE void q_write(int editor, const int* values) {
  if (editor == kProEditor) {
    F().view.proGiven = FromValues(kProFields, values);
    F().flows.ProWriteClick();
  } else {
    F().view.standardGiven = FromValues(kStandardFields, values);
    F().flows.WriteClick();
  }
}

// Whether Upgrade would get as far as the handshake: only then does the
// page ask for the file (with the click), else it runs q_upgrade, which
// refuses as the windows do. Never waits.
EMSCRIPTEN_KEEPALIVE int q_upgrade_would_start(int editor) {
  return F().flows.UpgradeWouldStart(ModelOf(editor)) ? 1 : 0;
}

// Upgrade without a file: the flows' refusal before anything is sent. Should
// the upgrade now get further (a servo arrived meanwhile), nothing happens:
// it asks for its file only with a click.
EMSCRIPTEN_KEEPALIVE void q_upgrade(int editor) {
  if (F().flows.UpgradeWouldStart(ModelOf(editor))) return;
  if (editor == kProEditor) {
    F().flows.ProUpgradeClick();
  } else {
    F().flows.UpgradeClick();
  }
}

// Upgrade with the firmware file the user chose with the click, at `path` in
// the module's file system: checked whole first (its key, image and the
// model its header names against the editor's), and refused before the
// servo hears anything when it would not do; else the upgrade, the header's
// version bytes tested after the handshake as in the windows.
EMSCRIPTEN_KEEPALIVE void q_upgrade_file(int editor, const char* path) {
  if (const std::optional<std::string> refusal = FirmwareFileRefusal(path, ModelOf(editor))) {
    Message(*refusal);
    return;
  }
  if (editor == kProEditor) {
    F().flows.ProUpgradeClick(path);
  } else {
    F().flows.UpgradeClick(path);
  }
}

// STANDARD (2) and ZELTA (3) of the standard editor.
EMSCRIPTEN_KEEPALIVE void q_mode_button(int modeId) {
  const bool zelta = modeId == kModeIdZelta;
  F().flows.ModeButtonClick(static_cast<std::uint8_t>(modeId),
                            zelta ? "vgrctnglRectangle2Click" : "vgrctnglRectangle1Click");
}
// Basic (1), Futaba (2), Sanwa (3) of the pro editor.
EMSCRIPTEN_KEEPALIVE void q_pro_preset(int tag) { F().flows.ProPresetClick(tag); }
// The reset area of the standard editor and of the start window.
EMSCRIPTEN_KEEPALIVE void q_reset() { F().flows.ResetClick(); }

// Open: a settings file of `fileSize` bytes, named `name`, whose first
// `count` bytes are `bytes`, into the editor's own file block, shown on its
// sliders. A file of another size, or one saved by the other model's editor,
// is refused as the desktop refuses a file it cannot open, and leaves the
// block and the sliders as they were.
EMSCRIPTEN_KEEPALIVE void q_open(int editor, const std::uint8_t* bytes, int count, double fileSize,
                                 const char* name) {
  const std::optional<ParameterBlock> accepted =
      AcceptedSettingsFile(editor, bytes, count, fileSize, name);
  if (!accepted) return;
  ParameterBlock& block = F().fileBlock[editor == kProEditor ? 2 : 1];
  block = *accepted;
  if (editor == kProEditor) {
    F().view.ShowSettings(DecodeProBlock(block));
  } else {
    F().view.ShowSettings(DecodeStandardBlock(block));
  }
}

// Save: the sliders encoded into the editor's file block; the 95 bytes of
// the file, as hexadecimal.
EMSCRIPTEN_KEEPALIVE const char* q_save(int editor, const int* values) {
  ParameterBlock& block = F().fileBlock[editor == kProEditor ? 2 : 1];
  if (editor == kProEditor) {
    EncodeProBlock(FromValues(kProFields, values), block);
  } else {
    EncodeStandardBlock(FromValues(kStandardFields, values), block);
  }
  return Return(Hex(block.data(), block.size()));
}

}  // extern "C"
