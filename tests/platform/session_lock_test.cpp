// Sessions on one adapter: the lock on its device node keeps the second off
// it until the first lets go, and an adapter that cannot be locked is not
// used. A regular file stands in for the device node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "firmware/test_files.h"
#include "link/commands.h"
#include "link/servo_session.h"
#include "platform/adapter_locker.h"
#include "sim/simulated_adapter.h"

namespace quorvel {
namespace {

// Members are built in declaration order (dir, node, adapter) before the constructor body runs, so
// node already names a path inside this test's folder.
class SessionLockTest : public ::testing::Test {
 protected:
  // The node is an empty regular file that exists before any session starts, so a session can open
  // and lock it.
  SessionLockTest() { test::WriteText(node, ""); }

  ServoSession NewSession(const std::string& program, std::vector<std::string> folders) {
    // Sessions ignore the int their callback gets. Each one locks through a FileAdapterLocker
    // given the program name, which the tests expect back as the holder's name.
    return ServoSession([](int) {}, kAnswerTimeoutMs, FileAdapterLocker(program, std::move(folders)));
  }
  // By default every session of a test shares the one folder "lock". This lets a refused session
  // read who holds the adapter.
  ServoSession NewSession(const std::string& program) { return NewSession(program, {Folder("lock")}); }
  // create_directory returns false without throwing when the folder exists, so calling Folder
  // twice with one name is harmless.
  std::string Folder(const std::string& name) const {
    std::filesystem::create_directory(dir.file(name));
    return dir.file(name);
  }
  // Every session runs in this one test process, so expected holder texts differ only in the
  // program name, as in "quorvel (process 4242)".
  std::string Process(const char* program) const {
    return std::string(program) + " (process " + std::to_string(::getpid()) + ")";
  }

  test::TempDir dir;
  std::string node = dir.file("hidraw3");
  std::shared_ptr<sim::SimulatedAdapter> adapter = std::make_shared<sim::SimulatedAdapter>(node);
};

TEST_F(SessionLockTest, TheSecondSessionIsRefusedUntilTheFirstLetsGo) {
  ServoSession window = NewSession("quorvel");
  ServoSession command = NewSession("quorvel-cli");
  ASSERT_TRUE(window.TakeAdapter(adapter->Open()).ready());
  // Counting requests before the refused attempt shows that the lock is checked before anything is
  // sent to the adapter.
  const int requestsBefore = adapter->RequestsSoFar();

  const AdapterAttach refused = command.TakeAdapter(adapter->Open());
  EXPECT_EQ(refused.result, AdapterCheckResult::kInUse);
  EXPECT_EQ(refused.holder, Process("quorvel"));
  EXPECT_EQ(adapter->RequestsSoFar(), requestsBefore) << "the refused session sent nothing";
  EXPECT_FALSE(command.HoldsAdapter());

  // Once released, the lock passes to command. The window, now the second to ask, is told that
  // quorvel-cli holds it.
  window.ReleaseAdapter();
  EXPECT_TRUE(command.TakeAdapter(adapter->Open()).ready());
  EXPECT_EQ(window.TakeAdapter(adapter->Open()).holder, Process("quorvel-cli"));
}

TEST_F(SessionLockTest, ASessionEndingReleasesTheLock) {
  {
    ServoSession first = NewSession("quorvel-cli");
    ASSERT_TRUE(first.TakeAdapter(adapter->Open()).ready());
  }
  // first was destroyed at the end of the block without ReleaseAdapter, so the destructor alone
  // must free the lock for this take to succeed.
  ServoSession second = NewSession("quorvel");
  EXPECT_TRUE(second.TakeAdapter(adapter->Open()).ready());
}

// Two programs of two users, or of one user with two runtime folders, or
// where no folder is usable: the node still keeps them apart.
TEST_F(SessionLockTest, SessionsThatShareNoLockFolderStillExcludeEachOther) {
  ServoSession window = NewSession("quorvel", {dir.file("missing"), Folder("runtime-a")});
  ServoSession command = NewSession("quorvel-cli", {dir.file("missing"), Folder("runtime-b")});
  // With no folders, this session still locks the node but can leave its name nowhere.
  ServoSession nowhere = NewSession("quorvel-cli", {});
  ASSERT_TRUE(window.TakeAdapter(adapter->Open()).ready());
  const int requestsBefore = adapter->RequestsSoFar();

  for (ServoSession* other : {&command, &nowhere}) {
    const AdapterAttach refused = other->TakeAdapter(adapter->Open());
    EXPECT_EQ(refused.result, AdapterCheckResult::kInUse);
    EXPECT_EQ(refused.holder, "") << "the holder's name is in a folder it cannot see";
  }
  EXPECT_EQ(adapter->RequestsSoFar(), requestsBefore);

  window.ReleaseAdapter();
  // Even the session with no folder takes the freed adapter, so the node lock alone decides who
  // may use it.
  ASSERT_TRUE(nowhere.TakeAdapter(adapter->Open()).ready());
  EXPECT_EQ(window.TakeAdapter(adapter->Open()).result, AdapterCheckResult::kInUse);
}

TEST_F(SessionLockTest, AnAdapterWhoseNodeCannotBeLockedIsNotUsed) {
  const std::string missing = dir.file("hidraw9");
  auto gone = std::make_shared<sim::SimulatedAdapter>(missing);
  ServoSession session = NewSession("quorvel-cli");

  const AdapterAttach refused = session.TakeAdapter(gone->Open());
  EXPECT_EQ(refused.result, AdapterCheckResult::kLockFailed);
  // The expected text joins the path with the system's message for a missing file.
  EXPECT_EQ(refused.lockProblem, "opening " + missing + " failed: No such file or directory");
  EXPECT_EQ(gone->RequestsSoFar(), 0) << "nothing is sent to an adapter that is not locked";
  EXPECT_FALSE(session.HoldsAdapter());
  EXPECT_FALSE(session.State().adapterReady);
  // The lock folder stays empty: a holder's name is only written for a lock that was taken.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("lock"))) << "no name for a lock not taken";
}

}  // namespace
}  // namespace quorvel
