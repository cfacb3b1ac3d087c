#pragma once
// What the page's windows hold: the model the poll identified, for the
// tests' build of the module, and the flows and journal the page's history
// and recovery run on.

#include <string_view>

#include "editor/editor_flows.h"
#include "link/memory_journal.h"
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

}  // namespace quorvel::web
