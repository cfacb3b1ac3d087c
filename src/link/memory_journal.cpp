/*
 * Keeps journal entries in two vectors, readable entries in insertion order and unreadable ones
 * under their keys, and offers each entry it writes to the optional keep callback as document
 * text. Begin adds a begun entry under a fresh id, Complete finishes it in place, Add takes in an
 * exported entry, and Load rebuilds the journal from texts a store kept. Has searches both
 * vectors, so an id used by either is never given out again.
 */
#include "link/memory_journal.h"

#include <algorithm>

#include "link/journal_document.h"

namespace quorvel {

bool MemoryJournal::Keep(const StoredJournalEntry& stored, std::string& problem) const {
  // With no callback set, every entry counts as kept.
  return !keep || keep(stored, EntryDocument(stored), problem);
}

bool MemoryJournal::Has(const std::string& id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const StoredJournalEntry& kept) { return kept.id == id; }) ||
         std::any_of(unreadable_.begin(), unreadable_.end(),
                     [&](const UnreadableJournalEntry& bad) { return bad.id == id; });
}

std::optional<std::string> MemoryJournal::Begin(const JournalEntry& entry, std::string& problem) {
  const JournalTimes times = JournalTimesOf(entry.time);
  StoredJournalEntry stored;
  // Tries the time's id, then -2, -3 and so on, until no readable or unreadable entry uses it. A
  // third entry made in one millisecond gets the id ending in -3.
  for (int attempt = 1; stored.id.empty() || Has(stored.id); ++attempt) {
    stored.id = JournalIdAttempt(times.id, attempt);
  }
  stored.entry = entry;
  stored.entry.state = JournalState::kBegun;
  stored.timeUtc = times.utc;
  stored.timeLocal = times.local;
  entries_.push_back(stored);
  // Kept in memory whatever the store says, and completed as any other:
  // the history of this session still has it, and the store is offered it
  // again when it is completed.
  Keep(stored, problem);
  return stored.id;
}

bool MemoryJournal::Complete(const std::string& id, const JournalEntry& entry, std::string& problem) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const StoredJournalEntry& kept) { return kept.id == id; });
  // Only a begun entry can be completed. A second Complete of the same id is refused and changes
  // nothing.
  if (found == entries_.end() || found->entry.state != JournalState::kBegun) {
    problem = "cannot complete the journal entry " + id + ": " +
              (found == entries_.end() ? std::string("there is none") : "it is finished already");
    return false;
  }
  found->entry = entry;
  found->entry.state = JournalState::kFinished;
  return Keep(*found, problem);
}

std::vector<StoredJournalEntry> MemoryJournal::List(
    std::vector<UnreadableJournalEntry>* unreadable) const {
  std::vector<StoredJournalEntry> entries(entries_.rbegin(), entries_.rend());
  // Sorted newest first by the UTC text, then by id descending, so within one millisecond an id
  // with a suffix sorts above the bare one.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const StoredJournalEntry& a, const StoredJournalEntry& b) {
                     if (a.timeUtc != b.timeUtc) return a.timeUtc > b.timeUtc;
                     return a.id > b.id;
                   });
  if (unreadable != nullptr) *unreadable = unreadable_;
  return entries;
}

std::optional<AddedEntry> MemoryJournal::Add(const StoredJournalEntry& stored, std::string& keptId,
                                             std::string& problem) {
  StoredJournalEntry taken = stored;
  taken.folder.clear();
  AddedEntry added = AddedEntry::kAdded;
  // An entry taken in before, under its own id or a new one, is found by
  // its whole text under that id.
  for (int attempt = 2; Has(taken.id); ++attempt) {
    const auto kept = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const StoredJournalEntry& k) { return k.id == taken.id; });
    if (kept != entries_.end() && EntryDocument(*kept) == EntryDocument(taken)) {
      keptId = taken.id;
      return AddedEntry::kAlreadyKept;
    }
    // Attempts start at 2, so the first new id is the entry's own id with -2. Each used id is
    // compared by its full document before the next is tried.
    taken.id = JournalIdAttempt(stored.id, attempt);
    added = AddedEntry::kAddedAsNewId;
  }
  entries_.push_back(taken);
  keptId = taken.id;
  // The entry stays in memory and keptId is set even when the store refuses it.
  if (!Keep(taken, problem)) return std::nullopt;
  return added;
}

void MemoryJournal::Load(const std::string& key, const std::string& document) {
  std::string problem;
  std::optional<StoredJournalEntry> stored = ParseEntryDocument(document, problem);
  if (!stored) {
    // The key serves as both the id and the folder of an unreadable entry.
    unreadable_.push_back({key, key, "it " + problem});
    return;
  }
  // A duplicate id is listed as unreadable instead of replacing the entry loaded first.
  if (Has(stored->id)) {
    unreadable_.push_back({key, key, "a second entry of the id " + stored->id});
    return;
  }
  entries_.push_back(std::move(*stored));
}

}  // namespace quorvel
