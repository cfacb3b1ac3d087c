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

#include "link/change_journal.h"

namespace quorvel {

// $XDG_DATA_HOME/Quorvel/journal, or ~/.local/share/Quorvel/journal; empty
// when neither folder is known.
std::string DefaultJournalFolder();

// The most an entry.json may hold; a few KiB is usual.
inline constexpr std::size_t kMaxEntryFileSize = std::size_t{64} * 1024;

struct StoredJournalEntry {
  std::string id;         // "20261213-065412-123", unique in the journal
  std::string folder;     // the entry's folder
  JournalEntry entry;     // state kBegun: the change began and no end of it was recorded
  std::string timeUtc;    // 2026-12-13T06:54:12.123Z
  std::string timeLocal;  // 2026-12-13T07:54:12.123+01:00
};

// Something in a day's folder that should be an entry and cannot be read.
struct UnreadableJournalEntry {
  std::string id;       // the name it has in the day's folder
  std::string folder;   // its path
  std::string problem;  // why: "entry.json is a named pipe", ...
};

class JournalFolder final : public ChangeJournal {
 public:
  explicit JournalFolder(std::string root);

  std::optional<std::string> Begin(const JournalEntry& entry, std::string& problem) override;
  bool Complete(const std::string& id, const JournalEntry& entry, std::string& problem) override;

  // Every entry, begun or finished, newest first. Hidden folders (an entry
  // a crash cut off before it was begun) are passed over; whatever else in
  // a day's folder cannot be read as an entry goes into `unreadable`, when
  // given, with the reason. entry.json is read only when it is a regular
  // file (never through a link, never a pipe) of at most kMaxEntryFileSize.
  std::vector<StoredJournalEntry> List(std::vector<UnreadableJournalEntry>* unreadable = nullptr) const;
  // The entry of this id; nothing when there is none or it cannot be read
  // (`problem`, when given, then says why, or stays empty for none).
  std::optional<StoredJournalEntry> Find(const std::string& id, std::string* problem = nullptr) const;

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

// Hexadecimal text of a block (190 digits), and back.
std::string BlockHex(const ParameterBlock& block);
std::optional<ParameterBlock> BlockFromHex(const std::string& text);

}  // namespace quorvel
