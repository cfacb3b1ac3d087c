#pragma once
// What the page's windows hold: the model the poll identified, for the
// tests' build of the module, the flows and journal the page's history,
// recovery, compare and share run on, and the sliders the page hands them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/editor_flows.h"
#include "link/memory_journal.h"
#include "params/codecs.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel::web {

// The model the poll identified.
ServoModel IdentifiedServoModel();
// The flows the page's handlers run.
EditorFlows& PageFlows();
// The page's journal: the session's, the history's.
MemoryJournal& PageJournal();
// The page's message box; returns once OK is pressed.
void PageMessage(std::string_view text);

// The page's sliders are its own: a handler that reads what an editor shows
// is handed its positions (in the order of its fields) for as long as it
// runs, and what was handed before is back afterwards, so a count asked for
// while a Write waits for the servo does not change what the Write sends.
class ShownSliders {
 public:
  ShownSliders(int editor, const int* values);
  ShownSliders(const ShownSliders&) = delete;
  ShownSliders& operator=(const ShownSliders&) = delete;
  ~ShownSliders();

 private:
  StandardSettings standard_;
  ProSettings pro_;
};

// A settings file chosen for the editor, taken by Open's rules: its block,
// or nothing once the refusal was said. `bytes`: its first `count` bytes.
std::optional<ParameterBlock> AcceptedSettingsFile(int editor, const std::uint8_t* bytes, int count,
                                                   double fileSize, const char* name);

}  // namespace quorvel::web
