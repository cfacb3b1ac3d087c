// The two journals a front end keeps, files on the desktop and memory in a
// simulation or the page, behave alike: the same entries in the same format,
// and an export of one taken into the other whole, with ids kept unique.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/journal_document.h"
#include "link/memory_journal.h"
#include "platform/journal_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Builds a finished entry a given number of seconds after a fixed instant; value goes into byte 6
// of before and value + 1 into byte 7 of after, so entries differ, and flash entries also carry
// firmware fields.
JournalEntry Entry(JournalOperation operation, int seconds, std::uint8_t value) {
  JournalEntry entry;
  entry.time = std::chrono::system_clock::from_time_t(1797163200 + seconds);
  entry.operation = operation;
  entry.succeeded = true;
  entry.outcome = "done";
  entry.model = kServoStandard;
  entry.tag = "QX-MDXXX";
  entry.adapter = "sim:adapter-0";
  entry.frontend = "page";
  ParameterBlock before{};
  before[6] = value;
  ParameterBlock after = before;
  after[7] = static_cast<std::uint8_t>(value + 1);
  entry.before.block = before;
  entry.after.block = after;
  if (operation == JournalOperation::kFlash) {
    entry.firmwareFile = "fw.sfw";
    entry.firmwareSha256 = std::string(64, 'a');
    entry.bootloaderLeft = false;
  }
  return entry;
}

// The entries' documents without where they are kept, for comparing
// journals of different kinds.
std::vector<std::string> Documents(const JournalStore& journal) {
  std::vector<std::string> documents;
  // Taken by value, so clearing the folder does not touch the journal's own listing.
  for (StoredJournalEntry stored : journal.List()) {
    stored.folder.clear();
    documents.push_back(EntryDocument(stored));
  }
  return documents;
}

class JournalStoreTest : public ::testing::TestWithParam<bool> {
 protected:
  JournalStoreTest() {
    char name[] = "/tmp/quorvel-store-XXXXXX";
    base = ::mkdtemp(name);
  }
  ~JournalStoreTest() override { fs::remove_all(base); }

  std::unique_ptr<JournalStore> NewStore(const std::string& name) {
    // A true parameter picks a folder journal under base and a false one picks a memory journal,
    // so each test runs against both kinds.
    if (GetParam()) return std::make_unique<JournalFolder>(base + "/" + name);
    return std::make_unique<MemoryJournal>();
  }

  // Returns the new id, or an empty string when Begin fails; failures are recorded without
  // stopping the test.
  static std::string Keep(JournalStore& journal, const JournalEntry& entry) {
    std::string problem;
    const std::optional<std::string> id = journal.Begin(entry, problem);
    EXPECT_TRUE(id) << problem;
    if (!id) return {};
    EXPECT_TRUE(journal.Complete(*id, entry, problem)) << problem;
    return *id;
  }

  std::string base;
};

TEST_P(JournalStoreTest, AnExportTakenInGivesTheSameEntriesAndIdsStayUnique) {
  MemoryJournal page;
  Keep(page, Entry(JournalOperation::kWrite, 0, 10));
  Keep(page, Entry(JournalOperation::kPreset, 1, 20));
  Keep(page, Entry(JournalOperation::kFlash, 2, 30));
  std::string problem;
  // An upgrade cut off: begun only.
  ASSERT_TRUE(page.Begin(Entry(JournalOperation::kFlash, 3, 40), problem));
  // The export holds four entries, one of them only begun.
  const std::string exported = ExportDocument(page.List());

  std::unique_ptr<JournalStore> desktop = NewStore("desktop");
  // An entry of its own that has one of the page's ids, and is another.
  const std::string clash = page.List()[1].id;
  // A copy of the page's second listed entry with a changed detail: the same id with different
  // content.
  StoredJournalEntry other = page.List()[1];
  other.entry.detail = "another change in the same millisecond";
  std::string keptId;
  // Add keeps a stored entry as given, and keptId receives the id it was kept under.
  ASSERT_TRUE(desktop->Add(other, keptId, problem)) << problem;

  const std::optional<ParsedExport> parsed = ParseExportDocument(exported, problem);
  ASSERT_TRUE(parsed) << problem;
  // Worked example: of the page's four entries, the one whose id clashes with the desktop's
  // differing entry is renamed and the other three are added, giving 3 + 1 and five entries in
  // all.
  const ImportSummary first = ImportEntries(*desktop, *parsed);
  EXPECT_EQ(first.added, 3);
  EXPECT_EQ(first.renamed, 1);
  EXPECT_TRUE(first.problems.empty());
  EXPECT_EQ(desktop->List().size(), 5U);
  std::string renamed;
  for (const StoredJournalEntry& stored : desktop->List()) {
    if (stored.id.starts_with(clash) && stored.id != clash) renamed = stored.id;
  }
  // The renamed entry gets "-2" appended to the clashing id.
  EXPECT_EQ(renamed, clash + "-2");

  // Taken in twice, nothing is doubled.
  const ImportSummary again = ImportEntries(*desktop, *parsed);
  EXPECT_EQ(again.added + again.renamed, 0);
  // On the second import all four exported entries are recognised, including the one that was
  // renamed.
  EXPECT_EQ(again.alreadyKept, 4);
  EXPECT_EQ(desktop->List().size(), 5U);

  // Back into an empty journal of the other kind: the same documents.
  MemoryJournal back;
  const std::optional<ParsedExport> round =
      ParseExportDocument(ExportDocument(desktop->List()), problem);
  ASSERT_TRUE(round) << problem;
  ImportEntries(back, *round);
  // With the folders cleared, the folder journal and the memory journal must give identical
  // documents.
  EXPECT_EQ(Documents(back), Documents(*desktop));
  // Newest first, so the begun flash at 3 seconds is at the front.
  const StoredJournalEntry cut = back.List().front();
  EXPECT_EQ(cut.entry.state, JournalState::kBegun);
  // The next flash entry keeps its bootloaderLeft value and its checksum through both exports.
  EXPECT_EQ(back.List()[1].entry.bootloaderLeft, false);
  EXPECT_EQ(back.List()[1].entry.firmwareSha256, std::string(64, 'a'));
}

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, JournalStoreTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the instances Folder and Memory.
                           return info.param ? "Folder" : "Memory";
                         });

TEST(JournalExport, AFileThatIsNoExportIsRefusedWholeAndABadEntryIsNamed) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  // Each of these texts is refused whole, with the given text in the problem.
  const std::vector<Case> cases = {
      {"empty", "", "it is no Quorvel history export"},
      {"not JSON", "hello", "it is no Quorvel history export"},
      {"another JSON", R"({"entries": []})", "it is no Quorvel history export"},
      {"a settings file", std::string(95, '\0'), "it is no Quorvel history export"},
      {"unknown version", R"({"format": "quorvel-journal", "version": 9, "entries": []})",
       "of a version this Quorvel does not know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    EXPECT_FALSE(ParseExportDocument(c.text, problem));
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
  MemoryJournal page;
  std::string problem;
  const std::optional<std::string> id = page.Begin(Entry(JournalOperation::kReset, 0, 1), problem);
  ASSERT_TRUE(id);
  std::string text = ExportDocument(page.List());
  // 12 is the length of "entries": [, so the bad entry is inserted as the first in the array.
  text.insert(text.find("\"entries\": [") + 12, R"({"operation": "dance", "id": "x"}, )");
  const std::optional<ParsedExport> parsed = ParseExportDocument(text, problem);
  ASSERT_TRUE(parsed) << problem;
  EXPECT_EQ(parsed->entries.size(), 1U);
  ASSERT_EQ(parsed->problems.size(), 1U);
  // Entries are counted from 1; the bad one is named with its operation, while the good one is
  // still parsed.
  EXPECT_EQ(parsed->problems[0], "entry 1 cannot be read: it names no known operation ('dance')");
}

TEST(MemoryJournalTest, AStoreThatRefusesIsSaidAndTheEntryStaysInTheHistory) {
  MemoryJournal journal;
  std::vector<std::string> kept;
  bool full = false;
  // The keep hook is offered each entry's document; returning false with a problem stands for the
  // store refusing it.
  journal.keep = [&](const StoredJournalEntry&, const std::string& document, std::string& problem) {
    if (full) {
      problem = "the browser's storage is full";
      return false;
    }
    kept.push_back(document);
    return true;
  };
  std::string problem;
  ASSERT_TRUE(journal.Begin(Entry(JournalOperation::kWrite, 0, 1), problem));
  full = true;
  const std::optional<std::string> refused =
      journal.Begin(Entry(JournalOperation::kWrite, 1, 2), problem);
  EXPECT_EQ(problem, "the browser's storage is full");
  // Begin still returns an id when the store refuses: memory keeps the entry and problem carries
  // the refusal.
  ASSERT_TRUE(refused) << "kept in memory all the same";
  problem.clear();
  full = false;
  EXPECT_TRUE(journal.Complete(*refused, Entry(JournalOperation::kWrite, 1, 2), problem)) << problem;
  EXPECT_EQ(journal.List().front().entry.state, JournalState::kFinished);
  EXPECT_EQ(journal.List().size(), 2U);
  // Two documents were kept: the first begun entry and the completed second one; the refused Begin
  // is not among them.
  ASSERT_EQ(kept.size(), 2U) << "the store was offered the finished entry";

  // What the store kept comes back as it was; what it kept damaged is named.
  MemoryJournal reloaded;
  // Load takes a key and a stored document; a damaged document is listed as unreadable under its
  // key.
  reloaded.Load("entry-1", kept[0]);
  reloaded.Load("entry-2", "{not json");
  std::vector<UnreadableJournalEntry> unreadable;
  ASSERT_EQ(reloaded.List(&unreadable).size(), 1U);
  EXPECT_EQ(EntryDocument(reloaded.List()[0]), kept[0]);
  ASSERT_EQ(unreadable.size(), 1U);
  EXPECT_EQ(unreadable[0].id, "entry-2");
}

}  // namespace
}  // namespace quorvel
