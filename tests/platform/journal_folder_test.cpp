/*
 * Exercises JournalFolder, the journal kept on disk: an entry is started with Begin and finished
 * with Complete, and it lands in a day folder holding entry.json and the before.qvm and after.qvm
 * settings files, which List and Find then read back. The fixture makes a new temporary directory
 * for each test and removes it afterwards. It also builds entries with fixed parameter blocks, so
 * the stored bytes can be compared. The tests cover round trips, ordering and unique ids, a path
 * that cannot be written, a forked child killed after each numbered write step, entries with no
 * state field, and unreadable things placed where an entry should be.
 */
#include "platform/journal_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "link/journal_document.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class JournalFolderTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so the name must be a writable array and not a string
  // literal; base then holds the path of the directory it created.
  JournalFolderTest() {
    char name[] = "/tmp/quorvel-journal-XXXXXX";
    base = ::mkdtemp(name);
  }
  // remove_all also takes whatever a test planted, such as pipes, links and sparse files.
  ~JournalFolderTest() override { fs::remove_all(base); }

  // Builds a finished, successful entry whose before block has bytes 0 and 94 set and whose after
  // block differs only in byte 6, so the two blocks compare unequal to each other and to a zeroed
  // block.
  static JournalEntry Entry(JournalOperation operation, std::chrono::system_clock::time_point time) {
    JournalEntry entry;
    entry.time = time;
    entry.operation = operation;
    entry.succeeded = true;
    entry.outcome = "done";
    entry.model = kServoPro;
    entry.tag = "QX-MDPRO";
    entry.adapter = "/dev/hidraw3";
    entry.frontend = "window";
    ParameterBlock before{};
    before[0] = 1;
    before[94] = 0xFE;
    ParameterBlock after = before;
    after[6] = 77;
    entry.before.block = before;
    entry.after.block = after;
    return entry;
  }

  // Begins the entry and completes it, as a change that ran to its end.
  static std::optional<std::string> Keep(JournalFolder& journal, const JournalEntry& entry,
                                         std::string& problem) {
    const std::optional<std::string> id = journal.Begin(entry, problem);
    // Complete runs only when Begin gave an id; if either call fails the result is nullopt, and
    // the reason is left in problem.
    if (!id || !journal.Complete(*id, entry, problem)) return std::nullopt;
    return id;
  }

  // Reads the whole file in binary mode; a file that does not exist gives an empty string.
  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string base;
  // A fixed instant, so stored time strings are predictable; the first test checks its UTC
  // rendering, which includes milliseconds.
  std::chrono::system_clock::time_point noon = std::chrono::system_clock::from_time_t(1797163200);
};

TEST_F(JournalFolderTest, AnEntryComesBackWholeWithItsBlocksAsSettingsFiles) {
  JournalFolder journal(base + "/journal");
  JournalEntry entry = Entry(JournalOperation::kFlash, noon);
  // The after block is unknown: it holds no block, only the problem text, and that text must
  // survive the round trip.
  entry.after = {std::nullopt,
                 "the servo's block could not be read: the adapter did not answer in time"};
  entry.firmwareFile = "servo-2.1.sfw";
  entry.firmwareSha256 = std::string(64, 'a');
  std::string problem;
  ASSERT_TRUE(Keep(journal, entry, problem)) << problem;

  // With no argument, List leaves out the unreadable entries without reporting them.
  const std::vector<StoredJournalEntry> listed = journal.List();
  ASSERT_EQ(listed.size(), 1U);
  const StoredJournalEntry& stored = listed[0];
  EXPECT_EQ(stored.timeUtc, "2026-12-13T12:00:00.000Z");
  EXPECT_EQ(stored.entry.operation, JournalOperation::kFlash);
  EXPECT_EQ(stored.entry.model, kServoPro);
  EXPECT_EQ(stored.entry.tag, "QX-MDPRO");
  EXPECT_EQ(stored.entry.adapter, "/dev/hidraw3");
  EXPECT_EQ(stored.entry.frontend, "window");
  EXPECT_EQ(stored.entry.before.block, entry.before.block);
  EXPECT_FALSE(stored.entry.after.block);
  EXPECT_EQ(stored.entry.after.problem, entry.after.problem);
  EXPECT_EQ(stored.entry.firmwareFile, "servo-2.1.sfw");
  EXPECT_EQ(stored.entry.firmwareSha256, entry.firmwareSha256);
  // The block before is a plain settings file of 95 bytes; no file for the unknown block after.
  const std::string before = FileBytes(stored.folder + "/before.qvm");
  EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(entry.before.block->data()), 95));
  EXPECT_FALSE(fs::exists(stored.folder + "/after.qvm"));
  // Find looks an entry up by its id; an id with no folder gives an empty optional.
  EXPECT_EQ(journal.Find(stored.id)->entry.outcome, "done");
  EXPECT_FALSE(journal.Find("20000101-000000-000"));
}

TEST_F(JournalFolderTest, EntriesListNewestFirstAndNeverReplaceEachOther) {
  JournalFolder journal(base);
  std::string problem;
  ASSERT_TRUE(Keep(journal, Entry(JournalOperation::kWrite, noon), problem));
  // Two entries at the same instant must still get distinct ids; the third comes 30 hours later,
  // so it lands in another day folder and, as the newest, is listed first.
  ASSERT_TRUE(Keep(journal, Entry(JournalOperation::kPreset, noon), problem));  // same millisecond
  ASSERT_TRUE(Keep(journal, Entry(JournalOperation::kReset, noon + std::chrono::hours(30)), problem));
  const std::vector<StoredJournalEntry> listed = journal.List();
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(listed[0].entry.operation, JournalOperation::kReset);
  EXPECT_NE(listed[1].id, listed[2].id);
  EXPECT_NE(fs::path(listed[0].folder).parent_path(), fs::path(listed[1].folder).parent_path())
      << "one folder per day";
}

TEST_F(JournalFolderTest, AJournalThatCannotBeWrittenSaysWhere) {
  // A plain file stands where a parent folder is needed, so the journal's folders cannot be
  // created.
  std::ofstream(base + "/not-a-folder") << "x";
  JournalFolder journal(base + "/not-a-folder/journal");
  std::string problem;
  EXPECT_FALSE(journal.Begin(Entry(JournalOperation::kWrite, noon), problem));
  // The problem text must name the path that is in the way.
  EXPECT_NE(problem.find(base + "/not-a-folder"), std::string::npos) << problem;
}

// A process killed at any step of an entry's two phases leaves it absent
// (before it was begun), begun with the block before (before it was
// completed) or finished with both blocks, and an older entry as it was.
TEST_F(JournalFolderTest, AKillAtAnyStepLeavesNoEntryABegunOneOrAFinishedOne) {
  JournalFolder journal(base);
  std::string problem;
  ASSERT_TRUE(Keep(journal, Entry(JournalOperation::kWrite, noon), problem));
  const StoredJournalEntry older = journal.List().at(0);
  // afterStep is called with the number of each write step of Begin and Complete; the child kills
  // itself with SIGKILL right after step killAt, so no destructor or cleanup runs.
  for (int killAt = 1; killAt <= 7; ++killAt) {
    SCOPED_TRACE(killAt);
    const JournalEntry entry = Entry(JournalOperation::kPreset, noon + std::chrono::seconds(killAt));
    // Forking means the kill ends only the child; the parent's journal then reads what was left on
    // disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      JournalFolder dying(base);
      dying.afterStep = [killAt](int step) {
        if (step == killAt) ::kill(::getpid(), SIGKILL);
      };
      std::string ignored;
      Keep(dying, entry, ignored);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<UnreadableJournalEntry> unreadable;
    const std::vector<StoredJournalEntry> listed = journal.List(&unreadable);
    EXPECT_TRUE(unreadable.empty());
    // Worked example: a kill after steps 1 to 3 leaves only the older entry, a kill after steps 4
    // to 6 leaves a begun entry, and only a kill after step 7 leaves it finished.
    ASSERT_EQ(listed.size(), killAt <= 3 ? 1U : 2U);
    // The older entry comes last because the list runs newest first and each new entry is killAt
    // seconds later.
    EXPECT_EQ(listed.back().id, older.id);
    EXPECT_EQ(listed.back().entry.state, JournalState::kFinished);
    EXPECT_EQ(listed.back().entry.after.block, older.entry.after.block);
    if (listed.size() == 2) {
      const JournalEntry& cut = listed.front().entry;
      EXPECT_EQ(cut.before.block, entry.before.block);
      if (killAt == 7) {
        EXPECT_EQ(cut.state, JournalState::kFinished);
        EXPECT_TRUE(cut.succeeded);
        EXPECT_EQ(cut.after.block, entry.after.block);
      } else {
        EXPECT_EQ(cut.state, JournalState::kBegun);
        EXPECT_FALSE(cut.succeeded);
        EXPECT_FALSE(cut.after.block);
        EXPECT_EQ(cut.after.problem, "no end of the change was recorded");
      }
      // Remove the one that made it, for the next round.
      fs::remove_all(listed.front().folder);
    }
  }
}

TEST_F(JournalFolderTest, ABegunEntrySaysSoUntilItIsCompletedOnce) {
  JournalFolder journal(base);
  JournalEntry entry = Entry(JournalOperation::kFlash, noon);
  // The detail holds bytes that are not valid UTF-8; Begin must still write the entry and Find
  // must still read it.
  entry.detail = std::string("servo-\xE9t\xE9.sfw");  // a Latin-1 file name, not UTF-8
  std::string problem;
  const std::optional<std::string> id = journal.Begin(entry, problem);
  ASSERT_TRUE(id) << problem;
  std::optional<StoredJournalEntry> begun = journal.Find(*id);
  ASSERT_TRUE(begun);
  EXPECT_EQ(begun->entry.state, JournalState::kBegun);
  // A begun entry reads back with this fixed outcome and with no after block, whatever outcome the
  // entry given to Begin had.
  EXPECT_EQ(begun->entry.outcome, "unfinished: the change began, and no end of it was recorded");
  EXPECT_EQ(begun->entry.before.block, entry.before.block);
  EXPECT_FALSE(begun->entry.after.block);
  EXPECT_FALSE(fs::exists(begun->folder + "/after.qvm"));

  // Complete takes the outcome, success flag and firmware fields from the entry passed to it, not
  // from the one given to Begin.
  entry.succeeded = false;
  entry.outcome = "the packet of image line 3 was not answered as it must be";
  entry.firmwareFile = "servo.sfw";
  ASSERT_TRUE(journal.Complete(*id, entry, problem)) << problem;
  const StoredJournalEntry finished = *journal.Find(*id);
  EXPECT_EQ(finished.entry.state, JournalState::kFinished);
  EXPECT_EQ(finished.entry.outcome, entry.outcome);
  EXPECT_EQ(finished.entry.firmwareFile, "servo.sfw");
  EXPECT_EQ(finished.entry.after.block, entry.after.block);
  // Completing keeps the time recorded at Begin.
  EXPECT_EQ(finished.timeUtc, begun->timeUtc);
  EXPECT_EQ(FileBytes(finished.folder + "/after.qvm"),
            std::string(reinterpret_cast<const char*>(entry.after.block->data()), 95));
  std::vector<std::string> names;
  // The folder must then hold exactly the three expected files.
  for (const auto& file : fs::directory_iterator(finished.folder)) {
    names.push_back(file.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"after.qvm", "before.qvm", "entry.json"}))
      << "no temporary file is left";

  // A second Complete on the same id fails and says the entry is finished already.
  EXPECT_FALSE(journal.Complete(*id, entry, problem)) << "a finished entry stays as it is";
  EXPECT_NE(problem.find("finished already"), std::string::npos) << problem;
  // An id that climbs out of the journal with .. is refused.
  EXPECT_FALSE(journal.Complete("../../etc", entry, problem));
}

TEST_F(JournalFolderTest, AnEntryOfAnOlderVersionWithoutStateIsFinished) {
  JournalFolder journal(base);
  // Written by hand in the journal's layout: a day folder holding a folder named by the id.
  const std::string folder = base + "/2026-12-13/20261213-130000-000";
  fs::create_directories(folder);
  // The document has no state field, so the reader must treat the entry as finished; both blocks
  // are null and problems are given in their place.
  std::ofstream(folder + "/entry.json") << R"({"id": "20261213-130000-000",
    "time": "2026-12-13T12:00:00.000Z", "local_time": "2026-12-13T13:00:00.000+01:00",
    "operation": "preset", "outcome": "done", "succeeded": true, "model": "standard",
    "tag": "QX-MDXXX", "adapter": "/dev/hidraw0", "frontend": "window", "detail": "",
    "before": null, "before_problem": "the adapter did not answer in time",
    "after": null, "after_problem": "the adapter did not answer in time", "firmware": null})";
  const std::vector<StoredJournalEntry> listed = journal.List();
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].entry.state, JournalState::kFinished);
  EXPECT_TRUE(listed[0].entry.succeeded);
  EXPECT_EQ(listed[0].entry.operation, JournalOperation::kPreset);
}

// Whatever sits where an entry should be, the listing names it with the
// reason and lists every other entry; nothing is followed, waited on or read
// beyond the bound.
TEST_F(JournalFolderTest, AnEntryThatCannotBeReadIsNamedAndTheRestAreListed) {
  JournalFolder journal(base);
  std::string problem;
  ASSERT_TRUE(Keep(journal, Entry(JournalOperation::kWrite, noon), problem));
  const StoredJournalEntry good = journal.List().at(0);
  const std::string day = fs::path(good.folder).parent_path().string();
  // A valid entry.json outside the journal, which the symbolic link case points at.
  const std::string outside = base + "/outside.json";
  fs::copy_file(good.folder + "/entry.json", outside);

  struct Case {
    const char* name;
    std::function<void(const std::string& json)> plant;  // given the entry.json path
    const char* reason;
  };
  // Each case plants something at the entry.json path, and reason is a substring the reported
  // problem must contain.
  const Case cases[] = {
      {"folder", [](const std::string& json) { fs::create_directory(json); }, "entry.json is a folder"},
      {"named pipe", [](const std::string& json) { ::mkfifo(json.c_str(), 0644); },
       "entry.json is a named pipe"},
      {"symbolic link", [&](const std::string& json) { fs::create_symlink(outside, json); },
       "entry.json is a symbolic link"},
      {"huge",
       [](const std::string& json) {
         std::ofstream(json) << "{\"id\": \"";
         // Extends the file to 50 MiB, far past the 65536-byte bound; the listing must report it
         // without reading it all.
         fs::resize_file(json, 50 * 1024 * 1024);  // sparse: takes no room
       },
       "more than the 65536"},
      {"garbage",
       [](const std::string& json) {
         // The opening bytes of a binary executable, which are not JSON.
         std::ofstream(json) << "\x7f"
                                "ELF\x02\x01";
       },
       "entry.json is not a journal entry"},
      {"empty", [](const std::string& json) { std::ofstream{json}; }, "entry.json is empty"},
      {"missing", [](const std::string&) {}, "it holds no entry.json"},
      {"another entry's",
       [&](const std::string& json) { fs::copy_file(good.folder + "/entry.json", json); },
       "not this folder's"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked example: n 0 gives "20261213-130010-000" and the last case, n 7, gives
    // "20261213-130017-000"; each case gets its own folder, removed at the end of the loop.
    const std::string id = "20261213-1300" + std::to_string(10 + n++) + "-000";
    fs::create_directory(day + "/" + id);
    c.plant(day + "/" + id + "/entry.json");
    std::vector<UnreadableJournalEntry> unreadable;
    const std::vector<StoredJournalEntry> listed = journal.List(&unreadable);
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].id, good.id);
    ASSERT_EQ(unreadable.size(), 1U);
    EXPECT_EQ(unreadable[0].id, id);
    EXPECT_EQ(unreadable[0].folder, day + "/" + id);
    EXPECT_NE(unreadable[0].problem.find(c.reason), std::string::npos) << unreadable[0].problem;
    std::string why;
    // Find reports, through its second argument, the same problem that List gave.
    EXPECT_FALSE(journal.Find(id, &why));
    EXPECT_EQ(why, unreadable[0].problem);
    fs::remove_all(day + "/" + id);
  }

  // Where the entry's folder should be: a link to a real entry, or a file.
  fs::create_directory_symlink(good.folder, day + "/20261213-140000-000");
  // A plain file where an entry's folder should be.
  std::ofstream(day + "/20261213-140000-001") << "x";
  std::vector<UnreadableJournalEntry> unreadable;
  EXPECT_EQ(journal.List(&unreadable).size(), 1U);
  ASSERT_EQ(unreadable.size(), 2U);
  // Newest first, as the entries.
  EXPECT_NE(unreadable[0].problem.find("no entry's folder"), std::string::npos);
  EXPECT_NE(unreadable[1].problem.find("symbolic link"), std::string::npos);
}

TEST_F(JournalFolderTest, TheDefaultFolderFollowsXdgDataHome) {
  // setenv may invalidate the pointer getenv returned, so the value is copied into keep first.
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(DefaultJournalFolder(), "/data/home/Quorvel/journal");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", ::getenv("HOME") != nullptr ? ::getenv("HOME") : "/root", 1);
  EXPECT_EQ(DefaultJournalFolder(), std::string(::getenv("HOME")) + "/.local/share/Quorvel/journal");
  // Puts XDG_DATA_HOME back as it was, so later tests see the same environment.
  if (saved != nullptr) {
    ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace quorvel
