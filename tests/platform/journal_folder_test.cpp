#include "platform/journal_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class JournalFolderTest : public ::testing::Test {
 protected:
  JournalFolderTest() {
    char name[] = "/tmp/quorvel-journal-XXXXXX";
    base = ::mkdtemp(name);
  }
  ~JournalFolderTest() override { fs::remove_all(base); }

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

  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string base;
  std::chrono::system_clock::time_point noon = std::chrono::system_clock::from_time_t(1797163200);
};

TEST_F(JournalFolderTest, AnEntryComesBackWholeWithItsBlocksAsSettingsFiles) {
  JournalFolder journal(base + "/journal");
  JournalEntry entry = Entry(JournalOperation::kFlash, noon);
  entry.after = {std::nullopt,
                 "the servo's block could not be read: the adapter did not answer in time"};
  entry.firmwareFile = "servo-2.1.sfw";
  entry.firmwareSha256 = std::string(64, 'a');
  std::string problem;
  ASSERT_TRUE(journal.Record(entry, problem)) << problem;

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
  EXPECT_EQ(journal.Find(stored.id)->entry.outcome, "done");
  EXPECT_FALSE(journal.Find("20000101-000000-000"));
}

TEST_F(JournalFolderTest, EntriesListNewestFirstAndNeverReplaceEachOther) {
  JournalFolder journal(base);
  std::string problem;
  ASSERT_TRUE(journal.Record(Entry(JournalOperation::kWrite, noon), problem));
  ASSERT_TRUE(journal.Record(Entry(JournalOperation::kPreset, noon), problem));  // same millisecond
  ASSERT_TRUE(journal.Record(Entry(JournalOperation::kReset, noon + std::chrono::hours(30)), problem));
  const std::vector<StoredJournalEntry> listed = journal.List();
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(listed[0].entry.operation, JournalOperation::kReset);
  EXPECT_NE(listed[1].id, listed[2].id);
  EXPECT_NE(fs::path(listed[0].folder).parent_path(), fs::path(listed[1].folder).parent_path())
      << "one folder per day";
}

TEST_F(JournalFolderTest, AJournalThatCannotBeWrittenSaysWhere) {
  std::ofstream(base + "/not-a-folder") << "x";
  JournalFolder journal(base + "/not-a-folder/journal");
  std::string problem;
  EXPECT_FALSE(journal.Record(Entry(JournalOperation::kWrite, noon), problem));
  EXPECT_NE(problem.find(base + "/not-a-folder"), std::string::npos) << problem;
}

// A process killed at any point of an entry's write leaves the entry whole
// or absent, and an older entry as it was.
TEST_F(JournalFolderTest, AKillAtAnyStepLeavesAWholeEntryOrNone) {
  JournalFolder journal(base);
  std::string problem;
  ASSERT_TRUE(journal.Record(Entry(JournalOperation::kWrite, noon), problem));
  const StoredJournalEntry older = journal.List().at(0);
  for (int killAt = 1; killAt <= 5; ++killAt) {
    SCOPED_TRACE(killAt);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      JournalFolder dying(base);
      dying.afterStep = [killAt](int step) {
        if (step == killAt) ::kill(::getpid(), SIGKILL);
      };
      std::string ignored;
      dying.Record(Entry(JournalOperation::kPreset, noon + std::chrono::seconds(killAt)), ignored);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<StoredJournalEntry> listed = journal.List();
    const std::size_t expected = killAt == 5 ? 2U : 1U;
    EXPECT_EQ(listed.size(), expected);
    for (const StoredJournalEntry& stored : listed) {
      EXPECT_TRUE(stored.entry.before.block && stored.entry.after.block) << stored.id;
    }
    EXPECT_EQ(listed.back().id, older.id);
    EXPECT_EQ(listed.back().entry.after.block, older.entry.after.block);
    if (killAt == 5) {
      // Remove the one that made it, for the next round.
      fs::remove_all(listed.front().folder);
    }
  }
}

TEST_F(JournalFolderTest, TheDefaultFolderFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(DefaultJournalFolder(), "/data/home/Quorvel/journal");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", ::getenv("HOME") != nullptr ? ::getenv("HOME") : "/root", 1);
  EXPECT_EQ(DefaultJournalFolder(), std::string(::getenv("HOME")) + "/.local/share/Quorvel/journal");
  if (saved != nullptr) {
    ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace quorvel
