#pragma once
// The change journal on disk: one folder per day under the user's data
// folder ($XDG_DATA_HOME/Quorvel/journal/2026-12-13/), one folder per entry
// in it, holding entry.json and the blocks before and after as plain
// settings files (before.qvm, after.qvm) that the editors' Open can load.
// An entry is written whole into a hidden folder and then renamed into
// place, so a crash leaves a whole entry or none, and never touches an older
// one. Nothing is ever deleted here.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/change_journal.h"

namespace quorvel {

// $XDG_DATA_HOME/Quorvel/journal, or ~/.local/share/Quorvel/journal; empty
// when neither folder is known.
std::string DefaultJournalFolder();

struct StoredJournalEntry {
  std::string id;      // "20261213-065412-123", unique in the journal
  std::string folder;  // the entry's folder
  JournalEntry entry;
  std::string timeUtc;    // 2026-12-13T06:54:12.123Z
  std::string timeLocal;  // 2026-12-13T07:54:12.123+01:00
};

class JournalFolder final : public ChangeJournal {
 public:
  explicit JournalFolder(std::string root);

  bool Record(const JournalEntry& entry, std::string& problem) override;

  // Every whole entry, newest first. Unfinished entries (a crash while one
  // was written) and anything else in the folders are skipped.
  std::vector<StoredJournalEntry> List() const;
  std::optional<StoredJournalEntry> Find(const std::string& id) const;

  const std::string& Root() const { return root_; }

  // Called after each step of writing an entry; tests end the process there.
  std::function<void(int step)> afterStep;

 private:
  std::string root_;
};

// Hexadecimal text of a block (190 digits), and back.
std::string BlockHex(const ParameterBlock& block);
std::optional<ParameterBlock> BlockFromHex(const std::string& text);

}  // namespace quorvel
