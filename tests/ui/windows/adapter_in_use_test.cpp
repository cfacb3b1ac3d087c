// The windows and quorvel-cli never talk to one adapter at once: whoever
// holds it first keeps it, the other says who has it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/commands.h"
#include "platform/adapter_lock_file.h"
#include "platform/adapter_locker.h"
#include "ui/windows/cli_beside_windows.h"

namespace quorvel::testing {
namespace {

class AdapterInUse : public CliBesideWindows {
 protected:
  AdapterInUse() {
    char name[] = "/tmp/quorvel-in-use-XXXXXX";
    lockFolder = ::mkdtemp(name);
    // The windows as the real program builds them: with the lock.
    form2.reset();
    form1 = std::make_unique<TForm1>(
        controller, dialogs, [this](int ms) { adapter->RecordPause(ms); },
        FileAdapterLocker("quorvel", {lockFolder}));
    Form1 = form1.get();
    form2 = std::make_unique<TForm2>(form1->controller, dialogs);
    Form2 = form2.get();
  }
  ~AdapterInUse() override { std::filesystem::remove_all(lockFolder); }

  CliRun LockedCli(const std::vector<std::string>& args) {
    if (cliDevices.Adapters().empty()) cliDevices.AddAdapter(adapter);
    std::ostringstream out;
    std::ostringstream err;
    cli::Environment env{out, err};
    env.devices = &cliDevices;
    env.answerTimeoutMs = 5;
    env.pause = [this](int ms) { adapter->RecordPause(ms); };
    env.locker = FileAdapterLocker("quorvel-cli", {lockFolder});
    const int status = cli::RunCli(args, env);
    return {status, out.str(), err.str()};
  }

  std::string Process(const char* program) const {
    return std::string(program) + " (process " + std::to_string(::getpid()) + ")";
  }

  std::string lockFolder;
};

TEST_F(AdapterInUse, ACommandLineWriteWhileTheWindowHoldsTheAdapterIsRefused) {
  StartWithServo(sim::ServoKind::kStandard);
  ASSERT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: Connect "));
  const ParameterBlock before = adapter->Memory();
  ParameterBlock file{};
  file[6] = 200;
  QFile out(Path("setup.qvm"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
  out.close();

  const CliRun run = LockedCli({"write", Path("setup.qvm").toStdString()});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("in use by " + Process("quorvel")), std::string::npos) << run.err;
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "the command sent nothing";
  EXPECT_EQ(adapter->Memory(), before);

  // The window still has it.
  Form1->tmr1Timer();
  EXPECT_TRUE(State().adapterReady);
}

TEST_F(AdapterInUse, TheWindowWaitsForTheCommandLineToletGo) {
  std::optional<AdapterLockFile> held;
  {
    AdapterLockAttempt attempt = LockAdapter(adapter->Open()->Info().path, "quorvel-cli", {lockFolder});
    ASSERT_TRUE(attempt.lock);
    held.emplace(std::move(*attempt.lock));
  }
  adapter->AttachServo(sim::ServoKind::kStandard);
  controller.AddAdapter(adapter);
  controller.Start();
  Pump();
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: in use"));
  EXPECT_NE(Form1->cxlblHID->toolTip().toStdString().find(Process("quorvel-cli")), std::string::npos);
  EXPECT_FALSE(State().adapterReady);
  EXPECT_FALSE(Form1->btnRead->isEnabled());
  EXPECT_FALSE(Form1->tmr1->isActive());
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "nothing is sent to an adapter in use";
  EXPECT_TRUE(dialogs.shown.empty()) << "no box: the label says it";

  // Still held: the retry leaves it alone.
  Form1->RetryAdapterInUse();
  EXPECT_TRUE(adapter->WrittenReports().empty());

  held.reset();
  Form1->RetryAdapterInUse();
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: Connect "));
  EXPECT_TRUE(State().adapterReady);
  EXPECT_TRUE(Form1->tmr1->isActive());
  EXPECT_TRUE(Form2->btnRead->isEnabled());
  ASSERT_EQ(Commands().size(), 1U);
  EXPECT_EQ(Commands()[0], CMD_ADAPTER_CHECK);
}

// Once the other program lets go, the adapter may still fail its check: the
// label then says there is none, and the tool tip no longer names a holder.
TEST_F(AdapterInUse, AnAdapterThatFailsItsCheckOnceLetGoNoLongerSaysWhoHeldIt) {
  std::optional<AdapterLockFile> held;
  {
    AdapterLockAttempt attempt = LockAdapter(adapter->Open()->Info().path, "quorvel-cli", {lockFolder});
    ASSERT_TRUE(attempt.lock);
    held.emplace(std::move(*attempt.lock));
  }
  adapter->SetAdapterCheckPasses(false);
  controller.AddAdapter(adapter);
  controller.Start();
  Pump();
  ASSERT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: in use"));
  ASSERT_FALSE(Form1->cxlblHID->toolTip().isEmpty());

  held.reset();
  Form1->RetryAdapterInUse();
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: NONE"));
  EXPECT_TRUE(Form1->cxlblHID->toolTip().isEmpty()) << Form1->cxlblHID->toolTip().toStdString();
  EXPECT_FALSE(State().adapterReady);
  EXPECT_FALSE(Form1->btnRead->isEnabled());
}

}  // namespace
}  // namespace quorvel::testing
