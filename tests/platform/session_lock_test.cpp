// Two sessions on one adapter: the lock file keeps the second off it until
// the first lets go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "link/commands.h"
#include "link/servo_session.h"
#include "platform/adapter_locker.h"
#include "sim/simulated_adapter.h"

namespace quorvel {
namespace {

class SessionLockTest : public ::testing::Test {
 protected:
  SessionLockTest() {
    char name[] = "/tmp/quorvel-session-lock-XXXXXX";
    folder = ::mkdtemp(name);
  }
  ~SessionLockTest() override { std::filesystem::remove_all(folder); }

  ServoSession NewSession(const std::string& program) {
    return ServoSession([](int) {}, kAnswerTimeoutMs, FileAdapterLocker(program, {folder}));
  }

  std::string folder;
  std::shared_ptr<sim::SimulatedAdapter> adapter = std::make_shared<sim::SimulatedAdapter>();
};

TEST_F(SessionLockTest, TheSecondSessionIsRefusedUntilTheFirstLetsGo) {
  ServoSession window = NewSession("quorvel");
  ServoSession command = NewSession("quorvel-cli");
  ASSERT_TRUE(window.TakeAdapter(adapter->Open()).ready());
  const int requestsBefore = adapter->RequestsSoFar();

  const AdapterAttach refused = command.TakeAdapter(adapter->Open());
  EXPECT_EQ(refused.result, AdapterCheckResult::kInUse);
  EXPECT_EQ(refused.holder, "quorvel (process " + std::to_string(::getpid()) + ")");
  EXPECT_EQ(adapter->RequestsSoFar(), requestsBefore) << "the refused session sent nothing";
  EXPECT_FALSE(command.HoldsAdapter());

  window.ReleaseAdapter();
  EXPECT_TRUE(command.TakeAdapter(adapter->Open()).ready());
  EXPECT_EQ(window.TakeAdapter(adapter->Open()).holder,
            "quorvel-cli (process " + std::to_string(::getpid()) + ")");
}

TEST_F(SessionLockTest, ASessionEndingReleasesTheLock) {
  {
    ServoSession first = NewSession("quorvel-cli");
    ASSERT_TRUE(first.TakeAdapter(adapter->Open()).ready());
  }
  ServoSession second = NewSession("quorvel");
  EXPECT_TRUE(second.TakeAdapter(adapter->Open()).ready());
}

TEST_F(SessionLockTest, WithoutAUsableLockFolderTheAdapterIsStillTaken) {
  ServoSession session([](int) {}, kAnswerTimeoutMs,
                       FileAdapterLocker("quorvel", {folder + "/missing"}));
  EXPECT_TRUE(session.TakeAdapter(adapter->Open()).ready());
}

}  // namespace
}  // namespace quorvel
