/*
 * Turns stored journal entries into History rows of display text, and separately searches a
 * newest-first entry list for a bootloader change that was never seen to end. HistoryRowOf builds
 * each row from the unnamed-namespace helpers and from a diff of the before and after blocks.
 * HistoryRows applies it to every listed entry and reports the unreadable ones as text.
 */
#include "editor/history.h"

#include "firmware/upgrade/firmware_file_check.h"
#include "params/named_values.h"

namespace quorvel {

namespace {

// Known frontend keys get display names; any other nonempty key is shown unchanged, and an empty
// one shows as "unknown".
std::string FrontendText(const std::string& frontend) {
  if (frontend == "window") return "Quorvel";
  if (frontend == "command") return "quorvel-cli";
  if (frontend == "page") return "page";
  return frontend.empty() ? std::string("unknown") : frontend;
}

std::string WhatText(const JournalEntry& entry) {
  // Adds the extra text after a space only when there is some, so a Set with empty detail reads
  // just "Set".
  const auto with = [&](std::string text, const std::string& more) {
    return more.empty() ? text : text + " " + more;
  };
  switch (entry.operation) {
    case JournalOperation::kWrite: return with("Write", entry.detail);
    case JournalOperation::kSet: return with("Set", entry.detail);
    case JournalOperation::kPreset: return with("Preset", entry.detail);
    case JournalOperation::kReset: return "Factory reset";
    case JournalOperation::kFlash: return with("Firmware upgrade", entry.firmwareFile);
    case JournalOperation::kRestore: return with("Restore", entry.detail);
    case JournalOperation::kRecover: return with("Recovery", entry.firmwareFile);
    case JournalOperation::kLeaveBootloader: return "Leave bootloader";
  }
  // Reached only for an operation value outside the cases above, which then shows its journal
  // name.
  return std::string(JournalOperationName(entry.operation));
}

std::string OutcomeText(const JournalEntry& entry) {
  // A begun entry is unfinished whatever its succeeded flag says; only a finished one is Done or
  // Failed.
  if (entry.state == JournalState::kBegun)
    return "Unfinished: the change began, and no end of it was recorded";
  if (entry.succeeded) return "Done";
  return "Failed: " + entry.outcome;
}

std::string WhenText(const std::string& timeLocal) {
  // Keeps the first 19 characters, the date and the time to the second, and turns a "T" at index
  // 10 into a space; shorter text comes back as it is.
  std::string when = timeLocal.substr(0, 19);
  if (when.size() > 10 && when[10] == 'T') when[10] = ' ';
  return when;
}

bool TouchesBootloader(JournalOperation operation) {
  return operation == JournalOperation::kFlash || operation == JournalOperation::kRecover ||
         operation == JournalOperation::kLeaveBootloader;
}

}  // namespace

HistoryRow HistoryRowOf(const StoredJournalEntry& stored) {
  const JournalEntry& entry = stored.entry;
  HistoryRow row;
  row.id = stored.id;
  row.when = WhenText(stored.timeLocal);
  row.frontend = FrontendText(entry.frontend);
  row.model = entry.model == kServoNone ? std::string("unknown") : ProductName(entry.model);
  row.what = WhatText(entry);
  row.outcome = OutcomeText(entry);
  row.succeeded = entry.state == JournalState::kFinished && entry.succeeded;
  row.finished = entry.state == JournalState::kFinished;
  row.hasBefore = entry.before.block.has_value();
  // An after block counts only for a finished entry, so a cut-off change never shows a diff.
  row.hasAfter = row.finished && entry.after.block.has_value();
  // The note names the first thing that blocks a diff: no before block, then no usable after
  // block, then an unknown model.
  if (!entry.before.block) {
    row.changesNote = "No block before the change is known (" + entry.before.problem + ").";
  } else if (!row.hasAfter) {
    row.changesNote = "No block after the change is known (" + entry.after.problem + ").";
  } else if (entry.model == kServoNone) {
    row.changesNote = "The servo's model was unknown, so its values cannot be named.";
  } else {
    const BlockDiff diff = DiffBlocks(entry.model, *entry.before.block, *entry.after.block);
    for (const ValueChange& change : diff.values) {
      row.changes.push_back({change.a.caption, change.a.shown, change.b.shown});
    }
    // When values differ and no other bytes changed, the note stays empty and the change list
    // stands alone; three other bytes give "3 bytes beyond the named values changed."
    if (diff.Same()) {
      row.changesNote = "Nothing changed.";
    } else if (!diff.otherBytes.empty()) {
      const std::size_t count = diff.otherBytes.size();
      row.changesNote = std::to_string(count) + (count == 1 ? " byte" : " bytes") +
                        " beyond the named values changed.";
    }
  }
  return row;
}

std::vector<HistoryRow> HistoryRows(const JournalStore& journal, std::vector<std::string>* unreadable) {
  std::vector<UnreadableJournalEntry> bad;
  const std::vector<StoredJournalEntry> entries = journal.List(&bad);
  std::vector<HistoryRow> rows;
  rows.reserve(entries.size());
  for (const StoredJournalEntry& stored : entries) rows.push_back(HistoryRowOf(stored));
  if (unreadable != nullptr) {
    // Cleared even when every entry reads, so a reused vector keeps no stale names.
    unreadable->clear();
    for (const UnreadableJournalEntry& entry : bad) {
      unreadable->push_back(entry.folder + ": " + entry.problem);
    }
  }
  return rows;
}

std::optional<StoredJournalEntry> UnconfirmedUpgrade(const std::vector<StoredJournalEntry>& newestFirst,
                                                     const std::string& adapter) {
  for (const StoredJournalEntry& stored : newestFirst) {
    const JournalEntry& entry = stored.entry;
    // The first entry of this adapter that settles the question decides; a failed or unfinished
    // ordinary change is passed over.
    if (entry.adapter != adapter) continue;
    // A later change that reached the servo's own block says it answered.
    if (!TouchesBootloader(entry.operation)) {
      if (entry.state == JournalState::kFinished && entry.succeeded) return std::nullopt;
      continue;
    }
    // A bootloader change that began and has no recorded end is the unconfirmed one.
    if (entry.state == JournalState::kBegun) return stored;
    // An upgrade refused before the bootloader was entered left it alone.
    if (!entry.bootloaderLeft) continue;
    if (*entry.bootloaderLeft) return std::nullopt;
    return stored;
  }
  return std::nullopt;
}

}  // namespace quorvel
