// The page's journal and History: the entries kept in the browser's storage
// (the page hands each written entry to it and gives them back at start-up),
// the History's rows, restore and save of a kept block, export and import in
// the desktop's export format, and the recovery of a servo left in its
// bootloader. Each handler is one call into the editor flows.

#include <emscripten.h>

#include <string>
#include <string_view>

#include "editor/editor_flows.h"
#include "editor/history.h"
#include "firmware/upgrade/firmware_file_check.h"
#include "link/journal_document.h"
#include "link/journal_restore.h"
#include "link/memory_journal.h"
#include "web/core/json.h"
#include "web/core/page_front.h"
#include "web/core/returned.h"

using namespace quorvel;
using namespace quorvel::web;

namespace {

// clang-format off
// The page puts the entry into its store under its id; "" when kept, else
// why not.
EM_ASYNC_JS(int, js_journal_keep, (const char* id, const char* document, char* problem, int size), {
  const why = await Module.journalKeep(UTF8ToString(id), UTF8ToString(document));
  if (!why) return 1;
  stringToUTF8(why, problem, size);
  return 0;
});
// clang-format on

JournalSide SideOf(int side) { return side == 1 ? JournalSide::kAfter : JournalSide::kBefore; }

// Whether `model` names a servo model the page can recover.
bool Recoverable(int model) { return model == kServoStandard || model == kServoPro; }

void RowJson(Json& json, const HistoryRow& row) {
  json.Begin()
      .Field("id", row.id)
      .Field("when", row.when)
      .Field("frontend", row.frontend)
      .Field("model", row.model)
      .Field("what", row.what)
      .Field("outcome", row.outcome)
      .Field("succeeded", row.succeeded)
      .Field("finished", row.finished)
      .Field("hasBefore", row.hasBefore)
      .Field("hasAfter", row.hasAfter)
      .Field("changesNote", row.changesNote)
      .BeginArray("changes");
  for (const HistoryChange& change : row.changes) {
    json.Begin()
        .Field("caption", change.caption)
        .Field("before", change.before)
        .Field("after", change.after)
        .End();
  }
  json.EndArray().End();
}

}  // namespace

extern "C" {

// The numbers the History and the recovery box pass back: the sides of an
// entry and the models a servo can be recovered as, with their names.
EMSCRIPTEN_KEEPALIVE const char* q_history_constants() {
  Json json;
  json.Begin()
      .Field("maxImportSize", static_cast<int>(kMaxExportFileSize))
      .Object("sides")
      .Field("before", 0)
      .Field("after", 1)
      .End()
      .BeginArray("models");
  for (const ServoModel model : {kServoStandard, kServoPro}) {
    json.Begin().Field("model", static_cast<int>(model)).Field("name", ProductName(model)).End();
  }
  return Return(json.EndArray().End().Text());
}

// An entry the page's store kept, given back at start-up under its key.
EMSCRIPTEN_KEEPALIVE void q_journal_load(const char* key, const char* document) {
  PageJournal().Load(key, document);
}

// From now on each entry written goes to the page's store as well.
EMSCRIPTEN_KEEPALIVE void q_journal_store() {
  PageJournal().keep = [](const StoredJournalEntry& stored, const std::string& document,
                          std::string& problem) {
    char why[512];
    if (js_journal_keep(stored.id.c_str(), document.c_str(), why, sizeof why) != 0) return true;
    // A begun entry is written again, whole, when its change ends: only a
    // finished entry the store refuses is one it lacks. The journal in
    // memory has every entry either way.
    if (stored.entry.state == JournalState::kBegun) return true;
    problem = why;
    return false;
  };
}

// The History: every entry, newest first, and what could not be read.
EMSCRIPTEN_KEEPALIVE const char* q_history() {
  std::vector<std::string> unreadable;
  const std::vector<HistoryRow> rows = PageFlows().HistoryList(&unreadable);
  Json json;
  json.Begin().BeginArray("rows");
  for (const HistoryRow& row : rows) RowJson(json, row);
  json.EndArray().BeginArray("unreadable");
  for (const std::string& problem : unreadable) json.String(problem);
  return Return(json.EndArray().End().Text());
}

// "Restore before" (side 0) and "Restore after" (1).
EMSCRIPTEN_KEEPALIVE void q_history_restore(const char* id, int side) {
  PageFlows().RestoreFromHistory(id, SideOf(side));
}

// The block kept on that side of the entry as hexadecimal, for Save as; ""
// when none is (the reason was said).
EMSCRIPTEN_KEEPALIVE const char* q_history_block(const char* id, int side) {
  const std::optional<ParameterBlock> block = PageFlows().HistoryBlock(id, SideOf(side));
  return Return(block ? BlockHex(*block) : std::string());
}

// Export history: every entry in one file the desktop's journal takes in.
EMSCRIPTEN_KEEPALIVE const char* q_history_export() {
  return Return(ExportDocument(PageJournal().List()));
}

// Import history…: a file of the desktop's (or a page's) export, taken in
// with ids kept unique; says what it came to. The page reads one byte more
// than an export may hold, so a larger file is refused as such.
EMSCRIPTEN_KEEPALIVE void q_history_import(const char* text, const char* name) {
  std::string problem;
  const std::optional<ParsedExport> parsed = ParseExportDocument(text, problem);
  if (!parsed) {
    PageMessage(std::string("Cannot import ") + name + ": " + problem + ".");
    return;
  }
  PageMessage(ImportSummaryText(ImportEntries(PageJournal(), *parsed), PageJournal().Where()));
}

// "Recover a servo…": the servo taken as `model`, then the bootloader left
// (no firmware file) or the firmware file the user chose, in the module's
// file system, flashed from the handshake.
EMSCRIPTEN_KEEPALIVE void q_recover(int model, const char* firmwarePath) {
  if (!Recoverable(model)) return;
  if (firmwarePath != nullptr && firmwarePath[0] != '\0') {
    PageFlows().RecoverWithFirmware(static_cast<ServoModel>(model), firmwarePath);
  } else {
    PageFlows().RecoverLeaveBootloader(static_cast<ServoModel>(model));
  }
}

}  // extern "C"
