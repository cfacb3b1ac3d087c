#pragma once
// The change journal on disk: one folder per day under the user's data
// folder ($XDG_DATA_HOME/Quorvel/journal/2026-12-13/), one folder per entry
// in it, holding entry.json and the blocks before and after as plain
// settings files (before.qvm, after.qvm) that the editors' Open can load.
//
// An entry is begun whole in a hidden folder, with the block before, and
// the folder is then renamed into place; it is completed by replacing
// entry.json (a new file beside it, renamed over it) after after.qvm is in
// place. A crash leaves a whole begun or finished entry, or none, and never
// touches an older one. Nothing is ever deleted here.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/journal_store.h"

namespace quorvel {

// $XDG_DATA_HOME/Quorvel/journal, or ~/.local/share/Quorvel/journal; empty
// when neither folder is known.
std::string DefaultJournalFolder();

// The most an entry.json may hold; a few KiB is usual.
inline constexpr std::size_t kMaxEntryFileSize = std::size_t{64} * 1024;

class JournalFolder final : public JournalStore {
 public:
  explicit JournalFolder(std::string root);

  std::optional<std::string> Begin(const JournalEntry& entry, std::string& problem) override;
  bool Complete(const std::string& id, const JournalEntry& entry, std::string& problem) override;

  // Every entry, begun or finished, newest first. Hidden folders (an entry
  // a crash cut off before it was begun) are passed over; whatever else in
  // a day's folder cannot be read as an entry goes into `unreadable`, when
  // given, with the reason. entry.json is read only when it is a regular
  // file (never through a link, never a pipe) of at most kMaxEntryFileSize.
  std::vector<StoredJournalEntry> List(
      std::vector<UnreadableJournalEntry>* unreadable = nullptr) const override;
  // Writes the entry whole into its day's folder, as Begin and Complete
  // would have left it, through a hidden folder renamed into place.
  std::optional<AddedEntry> Add(const StoredJournalEntry& stored, std::string& keptId,
                                std::string& problem) override;
  std::string Where() const override { return root_; }

  const std::string& Root() const { return root_; }

  // Called after each step of writing an entry (1 to 4 begin it, 5 to 7
  // complete it); tests end the process there.
  std::function<void(int step)> afterStep;

 private:
  void Step(int step) const {
    if (afterStep) afterStep(step);
  }

  std::string root_;
};

}  // namespace quorvel
