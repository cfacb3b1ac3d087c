// Compare and share in the page: the change count beside Write, Compare
// against the servo, a settings file, a factory preset or a history entry,
// the set-up code copied, pasted or opened from a link, and the set-up
// sheet. Each is one call into the editor flows with the sliders the page
// hands over; what the flows show comes back as the page's ui commands and
// messages.

#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_flows.h"
#include "firmware/upgrade/firmware_file_check.h"
#include "link/journal_restore.h"
#include "params/presets.h"
#include "params/setup_code.h"
#include "web/core/json.h"
#include "web/core/page_front.h"
#include "web/core/page_ids.h"
#include "web/core/returned.h"

using namespace quorvel;
using namespace quorvel::web;

namespace {

ServoModel ModelOf(int editor) { return editor == kProEditor ? kServoPro : kServoStandard; }

// The presets of each editor, named as its buttons name them.
struct PagePreset {
  std::uint8_t modeId;
  const char* name;
};
constexpr PagePreset kStandardPresets[] = {{kModeIdStandard, "STANDARD"}, {kModeIdZelta, "ZELTA"}};
constexpr PagePreset kProPresets[] = {{kModeIdBasic, "Basic"},
                                      {kModeIdFutaba, "Futaba"},
                                      {kModeIdSanwa, "Sanwa"}};

template <std::size_t N>
void PresetList(Json& json, int editor, const PagePreset (&presets)[N]) {
  json.Begin()
      .Field("editor", editor)
      .Field("model", ProductName(ModelOf(editor)))
      .BeginArray("presets");
  for (const PagePreset& preset : presets) {
    json.Begin().Field("modeId", static_cast<int>(preset.modeId)).Field("name", preset.name).End();
  }
  json.EndArray().End();
}

std::string ChangeCountText(int count) {
  if (count == 0) return "No changes";
  return std::to_string(count) + (count == 1 ? " change" : " changes");
}

}  // namespace

extern "C" {

// What the Compare box offers each editor: its model's name (as the
// History's rows name it) and its factory presets.
EMSCRIPTEN_KEEPALIVE const char* q_compare_constants() {
  Json json;
  json.Begin().BeginArray("editors");
  PresetList(json, kStandardEditor, kStandardPresets);
  PresetList(json, kProEditor, kProPresets);
  json.EndArray().Field("codePrefix", kSetupCodePrefix);
  return Return(json.End().Text());
}

// How many named values the sliders `values` differ in from the servo's
// block last read or written, and the text beside Write ("3 changes"); a
// count of -1 and no text when no block of the editor's model is known.
// Sends nothing and never waits.
EMSCRIPTEN_KEEPALIVE const char* q_change_count(int editor, const int* values) {
  const ShownSliders shown(editor, values);
  const std::optional<int> count = PageFlows().ChangeCount(ModelOf(editor));
  return Return(Json()
                    .Begin()
                    .Field("count", count.value_or(-1))
                    .Field("text", count ? ChangeCountText(*count) : std::string())
                    .End()
                    .Text());
}

EMSCRIPTEN_KEEPALIVE void q_compare_servo(int editor, const int* values) {
  const ShownSliders shown(editor, values);
  PageFlows().CompareWithServo(ModelOf(editor));
}

EMSCRIPTEN_KEEPALIVE void q_compare_preset(int editor, const int* values, int modeId) {
  const ShownSliders shown(editor, values);
  PageFlows().CompareWithPreset(ModelOf(editor), static_cast<std::uint8_t>(modeId));
}

// side: 0 the block before the entry's change, 1 after it.
EMSCRIPTEN_KEEPALIVE void q_compare_history(int editor, const int* values, const char* id, int side) {
  const ShownSliders shown(editor, values);
  PageFlows().CompareWithHistory(ModelOf(editor), id,
                                 side == 1 ? JournalSide::kAfter : JournalSide::kBefore);
}

// A settings file, taken by Open's rules (a refused one is said so and
// compared with nothing): its first `count` bytes, its size and name.
EMSCRIPTEN_KEEPALIVE void q_compare_file(int editor, const int* values, const std::uint8_t* bytes,
                                         int count, double fileSize, const char* name) {
  const std::optional<ParameterBlock> block =
      AcceptedSettingsFile(editor, bytes, count, fileSize, name);
  if (!block) return;
  const ShownSliders shown(editor, values);
  PageFlows().CompareWithBlock(ModelOf(editor), name, *block);
}

// The set-up code of the sliders `values`.
EMSCRIPTEN_KEEPALIVE const char* q_setup_code(int editor, const int* values) {
  const ShownSliders shown(editor, values);
  return Return(PageFlows().SetupCodeShown(ModelOf(editor)));
}

// A pasted code onto the editor's sliders, or refused with the reason said
// and the sliders left as they were: 1 when the sliders were filled.
EMSCRIPTEN_KEEPALIVE int q_paste_code(int editor, const char* text) {
  return PageFlows().PasteSetupCode(ModelOf(editor), text) ? 1 : 0;
}

// A code the page was opened with (#setup=CODE): the editor of its model,
// or 0 once the refusal was said.
EMSCRIPTEN_KEEPALIVE int q_link_code(const char* text) {
  const SetupCodeReading reading = ReadSetupCode(text);
  if (!reading.code) {
    // A bad code is refused before its model counts: the paste says why in
    // its own words, and fills nothing.
    PageFlows().PasteSetupCode(kServoStandard, text);
    return 0;
  }
  return reading.code->model == kServoPro ? kProEditor : kStandardEditor;
}

// The set-up sheet of the sliders `values`, as text.
EMSCRIPTEN_KEEPALIVE const char* q_setup_sheet(int editor, const int* values) {
  const ShownSliders shown(editor, values);
  return Return(PageFlows().SetupSheetShown(ModelOf(editor)));
}

}  // extern "C"
