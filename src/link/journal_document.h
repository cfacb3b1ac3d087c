#pragma once
// The journal's one entry format, wherever an entry is kept: entry.json in
// the desktop's journal folder, a record in the page's browser storage, and
// an entry of an export file. One JSON object per entry; the blocks are
// hexadecimal text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/journal_store.h"
#include "params/parameter_block.h"

namespace quorvel {

// The times an entry is named and dated by.
struct JournalTimes {
  std::string day;    // local date, 2026-12-13
  std::string id;     // local time, 20261213-075412-123
  std::string utc;    // 2026-12-13T06:54:12.123Z
  std::string local;  // 2026-12-13T07:54:12.123+01:00
};
JournalTimes JournalTimesOf(std::chrono::system_clock::time_point time);

// The id of the `attempt`th entry made in one millisecond: the time's id,
// then with a suffix -2, -3...
std::string JournalIdAttempt(const std::string& timeId, int attempt);
// Whether `id` has the form JournalIdAttempt makes; the day it names.
std::optional<std::string> JournalDayOfId(const std::string& id);

// The entry as its JSON object's text: begun (no outcome and no block after
// yet) or finished, as stored.entry.state says.
std::string EntryDocument(const StoredJournalEntry& stored);
// An entry from its JSON text; nothing, with the reason, for text that is
// no entry. The reason has no subject ("is empty", "names no known
// operation ('x')"), for the caller to name what it read. `folder` is left
// empty.
std::optional<StoredJournalEntry> ParseEntryDocument(std::string_view text, std::string& problem);

// One file holding entries of a journal, to be taken into another: the
// page's history into the desktop's journal, and back.
std::string ExportDocument(const std::vector<StoredJournalEntry>& entries);
struct ParsedExport {
  std::vector<StoredJournalEntry> entries;
  std::vector<std::string> problems;  // entries that could not be read, each with why
};
// Nothing, with the reason, for a file that is no export at all.
std::optional<ParsedExport> ParseExportDocument(std::string_view text, std::string& problem);
// The most an export file may hold.
inline constexpr std::size_t kMaxExportFileSize = std::size_t{64} * 1024 * 1024;

// Takes an export's entries into `journal`.
struct ImportSummary {
  int added = 0;                      // kept under their own ids
  int alreadyKept = 0;                // equal entries were there
  int renamed = 0;                    // kept under new ids
  std::vector<std::string> problems;  // unread or not kept, each with why
};
ImportSummary ImportEntries(JournalStore& journal, const ParsedExport& parsed);
// "Took 3 entries into the journal (1 already there)." and the problems.
std::string ImportSummaryText(const ImportSummary& summary, const std::string& where);

// Hexadecimal text of a block (190 digits), and back.
std::string BlockHex(const ParameterBlock& block);
std::optional<ParameterBlock> BlockFromHex(std::string_view text);

}  // namespace quorvel
