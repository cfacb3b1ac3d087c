// The page's three windows as the desktop's handlers run them: the same
// servo session, flows, codecs and texts; the page's JavaScript only draws
// what it is told here and moves reports. One handler runs at a time (the
// page queues them), as on the desktop, where a handler blocks the event loop.

#include "web/core/page_front.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "firmware/firmware_key.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/commands.h"
#include "link/servo_messages.h"
#include "link/servo_session.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "params/settings_fields.h"
#include "web/core/json.h"
#include "web/core/page_ids.h"
#include "web/core/returned.h"
#include "web/core/simulation.h"
#include "web/core/web_hid_device.h"

using namespace quorvel;
using namespace quorvel::web;

namespace {

// The JavaScript inside these macros is no C++ for clang-format.
// clang-format off
// The page draws these; each command is one JSON object.
EM_JS(void, js_ui, (const char* json), { Module.ui(JSON.parse(UTF8ToString(json))); });

// A modal message box; returns once the user has pressed OK.
EM_ASYNC_JS(void, js_message, (const char* text), { await Module.message(UTF8ToString(text)); });

// The firmware file the user picks, copied into the module's file system;
// 0 when the picker was cancelled.
EM_ASYNC_JS(int, js_choose_firmware, (char* path, int size), {
  const chosen = await Module.chooseFirmware();
  if (!chosen) return 0;
  stringToUTF8(chosen, path, size);
  return 1;
});

// Lets the page paint between two packets of an upgrade.
EM_ASYNC_JS(void, js_yield, (), { await Module.yieldToPage(); });

// The firmware key byte as the user set it in the page's storage, or "".
EM_JS(int, js_key_byte_text, (char* text, int size), {
  stringToUTF8(Module.keyByteText(), text, size);
});
// clang-format on

void Ui(const Json& json) { js_ui(json.Text().c_str()); }

void Message(std::string_view text) { js_message(std::string(text).c_str()); }

class Front {
 public:
  ServoSession session{&web::Pause, kAnswerTimeoutMs};
  LinkState& state = session.State();
  bool silentRead = false;
  bool proEditorActive = false;
  bool upgradeRunning = false;
  ParameterBlock fileBlock[3]{};

  // --- what the windows show ------------------------------------------------

  template <typename Settings, std::size_t N>
  void ShowSliders(Editor editor, const SettingField<Settings> (&fields)[N], const Settings& settings) {
    Json json;
    json.Begin().Field("ui", "sliders").Field("editor", static_cast<int>(editor)).BeginArray("values");
    for (const auto& field : fields) json.Number(settings.*field.member);
    json.EndArray().BeginArray("texts");
    for (const auto& field : fields) json.String(ShownValue(field.shownAs, settings.*field.member));
    Ui(json.EndArray().End());
  }
  void ShowStandard(const StandardSettings& s) { ShowSliders(kStandardEditor, kStandardFields, s); }
  void ShowPro(const ProSettings& s) { ShowSliders(kProEditor, kProFields, s); }

  void ShowAdapter(bool connected, std::string_view label) {
    Ui(Json().Begin().Field("ui", "adapter").Field("connected", connected).Field("label", label).End());
  }
  void ShowDeviceButtons(bool enabled) {
    Ui(Json().Begin().Field("ui", "deviceButtons").Field("enabled", enabled).End());
  }
  void ShowStandardServo(bool shown) {
    Ui(Json()
           .Begin()
           .Field("ui", "standardServo")
           .Field("shown", shown)
           .Field("label", shown ? std::string(kStandardModelTag.substr(0, 5)) : std::string(" "))
           .End());
  }
  void ShowProServo(bool shown) {
    Ui(Json().Begin().Field("ui", "proServo").Field("shown", shown).End());
  }
  void SelectModeLook(bool zelta) {
    Ui(Json().Begin().Field("ui", "mode").Field("zelta", zelta).End());
  }
  void RunPoll(bool run) { Ui(Json().Begin().Field("ui", "poll").Field("run", run).End()); }
  void ShowBars(bool visible) {
    Ui(Json().Begin().Field("ui", "bars").Field("visible", visible).End());
  }
  void ShowProgress(int percent) {
    Ui(Json().Begin().Field("ui", "progress").Field("percent", percent).End());
  }

  // --- adapter attach, unplug and the poll -----------------------------------

  void Arrival(std::unique_ptr<HidDevice> device) {
    // The held adapter is talking to the bootloader: leave it alone.
    if (upgradeRunning && session.HoldsAdapter()) return;
    if (session.HoldsAdapter()) {
      ShowAdapterCheck(session.CheckHeldAdapter());
      return;
    }
    if (device) {
      ShowAdapterCheck(session.TakeAdapter(std::move(device)));
      return;
    }
    ShowAdapterDisconnected();
    RunPoll(false);
  }

  void Unplug() {
    session.ReleaseAdapter();
    RunPoll(false);
    ShowAdapterDisconnected();
  }

  void ShowAdapterCheck(const AdapterAttach& attach) {
    if (attach.ready()) {
      ShowDeviceButtons(true);
      ShowAdapter(true, "USB: Connect ");
      // During an upgrade the upgrade restarts the poll when it ends.
      if (!upgradeRunning) RunPoll(true);
      return;
    }
    ShowDeviceButtons(false);
    RunPoll(false);
    ShowAdapter(false, "USB: NONE");
  }

  void ShowAdapterDisconnected() {
    ShowDeviceButtons(false);
    ShowAdapter(false, "USB: NONE");
    session.MarkAdapterLost();
    ShowStandardServo(false);
  }

  void PollTick() {
    const PollOutcome outcome = session.PollTick();
    switch (outcome.action) {
      case PollOutcome::Action::kIdentified:
        if (outcome.model == kServoPro) {
          ShowProServo(true);
          ShowPro(DecodeProBlock(outcome.block));
        } else if (outcome.model == kServoStandard) {
          ShowStandardServo(true);
          SelectModeLook(outcome.zelta);
          ShowStandard(DecodeStandardBlock(outcome.block));
        }
        break;
      case PollOutcome::Action::kCleared:
        ShowStandardServo(false);
        ShowProServo(false);
        break;
      case PollOutcome::Action::kNone: break;
    }
  }

  // --- the standard editor's handlers, which the pro editor borrows ----------

  ServoModel EditedModel() const { return proEditorActive ? kServoPro : kServoStandard; }

  bool PassesModelTests() {
    const auto refusal = servo_text::ModelRefusal(state.servoModel, kServoStandard, proEditorActive);
    if (refusal) Message(*refusal);
    return !refusal;
  }
  bool PassesAdapterTest() {
    if (session.CheckAdapterFree().ok()) return true;
    Message(servo_text::kCheckModule);
    return false;
  }

  void ReadClick() {
    if (!PassesModelTests() || !PassesAdapterTest()) return;
    ParameterBlock block{};
    const ServoResult read = session.ReadSettings(EditedModel(), block);
    if (!read.ok()) {
      Message(servo_text::ReadOutcome(read));
      return;
    }
    if (proEditorActive) {
      ShowPro(DecodeProBlock(block));
    } else {
      ShowStandard(DecodeStandardBlock(block));
    }
    if (silentRead) {
      silentRead = false;
      return;
    }
    Message(servo_text::ReadOutcome(read));
  }

  void WriteClick(const StandardSettings& standard, const ProSettings& pro) {
    if (!PassesModelTests() || !PassesAdapterTest()) return;
    const bool forPro = proEditorActive;
    const ServoResult written = session.WriteSettings(
        EditedModel(),
        [&](ParameterBlock& block) {
          if (forPro) {
            EncodeProBlock(pro, block);
          } else {
            EncodeStandardBlock(standard, block);
          }
        },
        ReadBack::kNo);
    Message(servo_text::WriteOutcome(written));
  }

  void WritePreset(std::uint8_t modeId) {
    if (!PresetForMode(modeId)) return;
    if (!PassesAdapterTest()) return;
    RunPoll(false);
    Message(servo_text::WriteOutcome(session.WritePreset(modeId)));
    RunPoll(true);
  }

  void ModeButtonClick(std::uint8_t modeId) {
    if (!PassesModelTests()) return;
    SelectModeLook(modeId == kModeIdZelta);
    state.modeId = modeId;
    if (state.adapterReady && !state.pollBusy) {
      WritePreset(state.modeId);
      silentRead = true;
      ReadClick();
    }
  }

  void ResetClick() {
    if (!session.CheckAdapterFree().ok()) {
      Message(servo_text::kConnectAdapter);
      return;
    }
    Message(servo_text::ResetOutcome(session.FactoryReset()));
  }

  void UpgradeClick();

  // --- the pro editor ----------------------------------------------------------

  bool ProPassesModelTests() {
    const auto refusal = servo_text::ModelRefusal(state.servoModel, kServoPro);
    if (refusal) Message(*refusal);
    return !refusal;
  }

  template <typename Handler>
  void Borrowed(Handler handler) {
    if (!ProPassesModelTests()) return;
    proEditorActive = true;
    handler();
    proEditorActive = false;
  }

  void ProPresetClick(int tag) {
    if (!ProPassesModelTests()) return;
    const auto modeId = static_cast<std::uint8_t>(tag + 3);  // 1..3: Basic, Futaba, Sanwa
    state.modeId = modeId;
    if (state.adapterReady && !state.pollBusy) {
      WritePreset(modeId);
      silentRead = true;
      proEditorActive = true;
      ReadClick();
      proEditorActive = false;
    }
  }
};

Front& F() {
  static Front front;
  return front;
}

class PageUpgradeHost final : public UpgradeHost {
 public:
  std::optional<std::string> ChooseFirmwareFile() override {
    char path[512];
    if (js_choose_firmware(path, sizeof path) == 0) return std::nullopt;
    return std::string(path);
  }
  void ShowMessage(std::string_view text) override { Message(text); }
  void StopPoll() override {
    F().RunPoll(false);
    F().upgradeRunning = true;
  }
  void StartPoll() override { F().RunPoll(true); }
  void ShowProgressBars(bool visible) override { F().ShowBars(visible); }
  // Paints only when the percentage changes; the page gets its turn then.
  void SetProgress(int percent) override {
    if (percent == shown_) return;
    shown_ = percent;
    F().ShowProgress(percent);
    js_yield();
  }
  std::uint8_t FirmwareKeyByte() override {
    char text[64];
    js_key_byte_text(text, sizeof text);
    return ParseKeyByte(text).value_or(kDefaultFirmwareKeyByte);
  }

 private:
  int shown_ = -1;
};

void Front::UpgradeClick() {
  PageUpgradeHost host;
  RunFirmwareUpgrade(session, EditedModel(), host, DefaultFillerSource());
  upgradeRunning = false;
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

}  // namespace

ServoModel web::IdentifiedServoModel() { return F().state.servoModel; }

extern "C" {

// --- tables and texts, asked once at start-up ----------------------------------

EMSCRIPTEN_KEEPALIVE const char* q_tables() {
  Json json;
  json.Begin();
  FieldTable(json, "standard", kStandardFields, StandardSettings{});
  FieldTable(json, "pro", kProFields, ProSettings{});
  json.Object("texts")
      .Field("connectAdapter", servo_text::kConnectAdapter)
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
  const LinkState& state = F().state;
  const auto refusal = servo_text::StartWindowRefusal(state.adapterReady, state.servoModel,
                                                      static_cast<ServoModel>(chosenModel));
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
  std::unique_ptr<HidDevice> device;
  if (handle >= 0) {
    device = std::make_unique<web::WebHidDevice>(handle);
  } else if (handle == kArrivalSimulated) {
    device = OpenSimulatedAdapter();
  }
  F().Arrival(std::move(device));
}

EMSCRIPTEN_KEEPALIVE void q_unplug() { F().Unplug(); }
EMSCRIPTEN_KEEPALIVE void q_poll_tick() { F().PollTick(); }

// --- the editors' buttons ------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void q_read(int editor) {
  if (editor == kProEditor) {
    F().Borrowed([] { F().ReadClick(); });
  } else {
    F().ReadClick();
  }
}

// values: the editor's slider positions in the order of its fields.
EMSCRIPTEN_KEEPALIVE void q_write(int editor, const int* values) {
  if (editor == kProEditor) {
    const ProSettings pro = FromValues(kProFields, values);
    F().Borrowed([&] { F().WriteClick({}, pro); });
  } else {
    F().WriteClick(FromValues(kStandardFields, values), {});
  }
}

EMSCRIPTEN_KEEPALIVE void q_upgrade(int editor) {
  if (editor == kProEditor) {
    F().Borrowed([] { F().UpgradeClick(); });
  } else {
    F().UpgradeClick();
  }
}

// STANDARD (2) and ZELTA (3) of the standard editor.
EMSCRIPTEN_KEEPALIVE void q_mode_button(int modeId) {
  F().ModeButtonClick(static_cast<std::uint8_t>(modeId));
}
// Basic (1), Futaba (2), Sanwa (3) of the pro editor.
EMSCRIPTEN_KEEPALIVE void q_pro_preset(int tag) { F().ProPresetClick(tag); }
// The reset area of the standard editor and of the start window.
EMSCRIPTEN_KEEPALIVE void q_reset() { F().ResetClick(); }

// Open: up to 95 bytes of the file into the editor's own file block, shown
// on its sliders.
EMSCRIPTEN_KEEPALIVE void q_open(int editor, const std::uint8_t* bytes, int count) {
  ParameterBlock& block = F().fileBlock[editor == kProEditor ? 2 : 1];
  std::memcpy(block.data(), bytes, static_cast<std::size_t>(std::min<int>(count, kParameterBlockSize)));
  if (editor == kProEditor) {
    F().ShowPro(DecodeProBlock(block));
  } else {
    F().ShowStandard(DecodeStandardBlock(block));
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
