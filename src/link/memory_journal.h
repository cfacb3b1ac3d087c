#pragma once
// A journal kept in memory: the simulation's, which has nothing to keep
// between runs, and the page's, which a store of the browser mirrors. Each
// entry written (begun, completed or taken in) is handed to `keep` in the
// journal's one entry format, for a store that keeps it on.

#include <functional>
#include <string>
#include <vector>

#include "link/journal_store.h"

namespace quorvel {

class MemoryJournal final : public JournalStore {
 public:
  explicit MemoryJournal(std::string where = "this session's memory") : where_(std::move(where)) {}

  std::optional<std::string> Begin(const JournalEntry& entry, std::string& problem) override;
  bool Complete(const std::string& id, const JournalEntry& entry, std::string& problem) override;
  std::vector<StoredJournalEntry> List(
      std::vector<UnreadableJournalEntry>* unreadable = nullptr) const override;
  std::optional<AddedEntry> Add(const StoredJournalEntry& stored, std::string& keptId,
                                std::string& problem) override;
  std::string Where() const override { return where_; }

  // Takes back an entry a store kept (the entry's JSON text), as it was: a
  // text that is no entry is listed as unreadable, under `key`.
  void Load(const std::string& key, const std::string& document);

  // Called with each entry as written and its text. False, with the reason,
  // when the store could not keep it: the entry stays in memory (Begin
  // still gives its id, with the reason), and the change goes on; the
  // caller says the reason.
  std::function<bool(const StoredJournalEntry& stored, const std::string& document,
                     std::string& problem)>
      keep;

 private:
  bool Keep(const StoredJournalEntry& stored, std::string& problem) const;
  bool Has(const std::string& id) const;

  std::string where_;
  std::vector<StoredJournalEntry> entries_;  // oldest first
  std::vector<UnreadableJournalEntry> unreadable_;
};

}  // namespace quorvel
