#pragma once
// A change journal that can be read back: the entries it keeps, newest
// first, and entries taken in from another journal's export. The desktop
// keeps it in files, the page in the browser's storage, a simulation in
// memory; the history, restore and recovery read it the same way.

#include <optional>
#include <string>
#include <vector>

#include "link/change_journal.h"

namespace quorvel {

struct StoredJournalEntry {
  std::string id;         // "20261213-065412-123", unique in the journal
  std::string folder;     // where the entry is kept, when it is a folder
  JournalEntry entry;     // state kBegun: the change began and no end of it was recorded
  std::string timeUtc;    // 2026-12-13T06:54:12.123Z
  std::string timeLocal;  // 2026-12-13T07:54:12.123+01:00
};

// Something that should be an entry and cannot be read.
struct UnreadableJournalEntry {
  std::string id;       // the name it is kept under
  std::string folder;   // its path, or the id again where entries have none
  std::string problem;  // why: "entry.json is a named pipe", ...
};

// What taking in one entry of an export came to.
enum class AddedEntry {
  kAdded,         // kept under its own id
  kAlreadyKept,   // an equal entry of that id was there already
  kAddedAsNewId,  // another entry had its id: kept under a new one
};

class JournalStore : public ChangeJournal {
 public:
  // Every entry, begun or finished, newest first; what cannot be read as an
  // entry goes into `unreadable`, when given, with the reason.
  virtual std::vector<StoredJournalEntry> List(
      std::vector<UnreadableJournalEntry>* unreadable = nullptr) const = 0;
  // The entry of this id; nothing when there is none or it cannot be read
  // (`problem`, when given, then says why, or stays empty for none).
  virtual std::optional<StoredJournalEntry> Find(const std::string& id,
                                                 std::string* problem = nullptr) const;
  // Takes in an entry of another journal whole, times and blocks as they
  // are. Ids stay unique: an entry equal to one kept is not taken twice, an
  // id already used by another entry gets a suffix. Nothing, with the
  // reason, when it could not be kept. `keptId` receives the id it has here.
  virtual std::optional<AddedEntry> Add(const StoredJournalEntry& stored, std::string& keptId,
                                        std::string& problem) = 0;
  // Where the journal is kept, for messages: a folder, "this browser".
  virtual std::string Where() const = 0;
};

}  // namespace quorvel
