#pragma once
// The journal as the editors' History shows it: one row per entry, newest
// first, in words a racer reads at the track (when, where from, which servo,
// what was done, whether it worked) and the named values it changed, from
// the same block diff quorvel-cli's journal show prints.

#include <optional>
#include <string>
#include <vector>

#include "link/journal_store.h"

namespace quorvel {

struct HistoryChange {
  std::string caption;  // the editor's caption, "Torque"
  std::string before;   // what the editor's label showed
  std::string after;
};

struct HistoryRow {
  std::string id;
  std::string when;      // local time, "2026-12-13 07:54:12"
  std::string frontend;  // "Quorvel", "quorvel-cli", "page"
  std::string model;     // "QX-MD", "QX-MD Pro", or "unknown"
  std::string what;      // "Write", "Preset ZELTA", "Firmware upgrade fw.sfw", ...
  std::string outcome;   // "Done", "Failed: ...", "Unfinished: ..."
  bool succeeded = false;
  bool finished = true;
  bool hasBefore = false;  // a block before is kept: it can be restored or saved
  bool hasAfter = false;
  std::vector<HistoryChange> changes;  // the named values that differ
  // Said instead of, or after, the changes: no block to compare, no named
  // value changed, other bytes changed.
  std::string changesNote;
};

HistoryRow HistoryRowOf(const StoredJournalEntry& stored);

// The rows of every entry, newest first; entries that cannot be read are
// named in `unreadable`, when given, each with why.
std::vector<HistoryRow> HistoryRows(const JournalStore& journal,
                                    std::vector<std::string>* unreadable = nullptr);

// The newest entry of the adapter `adapter` that went to a bootloader
// (flash, recover, leave-bootloader) when the servo was not seen to leave
// it: cut off, or ended without a confirmed exit. Nothing when that entry
// ended with the servo out of its bootloader, or a later change reached the
// servo (it answered), or there is no such entry.
std::optional<StoredJournalEntry> UnconfirmedUpgrade(const std::vector<StoredJournalEntry>& newestFirst,
                                                     const std::string& adapter);

}  // namespace quorvel
