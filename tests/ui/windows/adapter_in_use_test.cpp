// The windows and quorvel-cli never talk to one adapter at once: whoever
// holds it first keeps it, the other says who has it. An adapter that cannot
// be locked is not used at all. A regular file stands in for the adapter's
// device node.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <filesystem>
#include <optional>
#include <string>

#include "firmware/test_files.h"
#include "link/commands.h"
#include "platform/adapter_lock_file.h"
#include "platform/adapter_locker.h"
#include "ui/windows/cli_beside_windows.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

class AdapterInUse : public CliBesideWindows {
 protected:
  AdapterInUse() {
    std::filesystem::create_directory(lockFolder);
    test::WriteText(node, "");
    adapter = std::make_shared<sim::SimulatedAdapter>(node);
    // The windows as the real program builds them: with the lock.
    form2.reset();
    form1 = std::make_unique<TForm1>(
        controller, dialogs, [this](int ms) { adapter->RecordPause(ms); },
        FileAdapterLocker("quorvel", {lockFolder}));
    Form1 = form1.get();
    form2 = std::make_unique<TForm2>(form1->controller, dialogs);
    Form2 = form2.get();
  }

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

  // Held as quorvel-cli holds it, until reset.
  std::optional<AdapterLock> HeldByTheCommandLine() {
    AdapterLockAttempt attempt = LockAdapter(node, "quorvel-cli", {lockFolder});
    if (!attempt.lock) return std::nullopt;
    return std::move(*attempt.lock);
  }

  std::string Process(const char* program) const {
    return std::string(program) + " (process " + std::to_string(::getpid()) + ")";
  }

  // What each button of the start window that needs the adapter answers.
  std::vector<QString> StartWindowAnswers() {
    std::vector<QString> answers;
    for (HitArea* button : {Form3->imgST, Form3->imgSTPro}) {
      dialogs.shown.clear();
      Form3->imgSTClick(button);
      answers.push_back(dialogs.shown.size() == 1 ? dialogs.shown[0].text : QStringLiteral("?"));
    }
    dialogs.shown.clear();
    Form3->imgSetDefauClick(Form3->imgSetDefau);
    answers.push_back(dialogs.shown.size() == 1 ? dialogs.shown[0].text : QStringLiteral("?"));
    dialogs.shown.clear();
    return answers;
  }

  test::TempDir scratch;
  std::string lockFolder = scratch.file("lock");
  std::string node = scratch.file("hidraw3");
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
  std::optional<AdapterLock> held = HeldByTheCommandLine();
  ASSERT_TRUE(held);
  adapter->AttachServo(sim::ServoKind::kStandard);
  controller.AddAdapter(adapter);
  controller.Start();
  Pump();
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: in use"));
  EXPECT_EQ(Form1->cxlblHID->toolTip().toStdString(),
            "The adapter is in use by " + Process("quorvel-cli") +
                ". Quorvel takes it as soon as that program lets it go.");
  EXPECT_FALSE(State().adapterReady);
  EXPECT_FALSE(Form1->btnRead->isEnabled());
  EXPECT_FALSE(Form1->tmr1->isActive());
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "nothing is sent to an adapter in use";
  EXPECT_TRUE(dialogs.shown.empty()) << "no box: the label says it";

  // Still held: the retry leaves it alone.
  Form1->RetryAdapterInUse();
  EXPECT_TRUE(adapter->WrittenReports().empty());
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: in use"));

  held.reset();
  Form1->RetryAdapterInUse();
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: Connect "));
  EXPECT_TRUE(Form1->cxlblHID->toolTip().isEmpty());
  EXPECT_TRUE(State().adapterReady);
  EXPECT_TRUE(Form1->tmr1->isActive());
  EXPECT_TRUE(Form2->btnRead->isEnabled());
  ASSERT_EQ(Commands().size(), 1U);
  EXPECT_EQ(Commands()[0], CMD_ADAPTER_CHECK);
}

// The start window names the holder as the editors do, instead of asking
// for an adapter that is plugged in.
TEST_F(AdapterInUse, TheStartWindowSaysWhoHoldsTheAdapter) {
  std::optional<AdapterLock> held = HeldByTheCommandLine();
  ASSERT_TRUE(held);
  StartWithServo(sim::ServoKind::kStandard);
  Form3->show();
  const QString inUse =
      QString::fromStdString("The adapter is in use by " + Process("quorvel-cli") +
                             ". Quorvel takes it as soon as that program lets it go.");
  EXPECT_THAT(StartWindowAnswers(), ElementsAre(inUse, inUse, inUse));
  EXPECT_TRUE(adapter->WrittenReports().empty());

  // Unplugged, it is missing again, whoever held it.
  adapter->SetPlugged(false);
  Pump();
  const QString missing = QStringLiteral("Error! Please connect USB adapter!");
  EXPECT_THAT(StartWindowAnswers(), ElementsAre(missing, missing, missing));

  held.reset();
  adapter->SetPlugged(true);
  Pump();
  Form1->tmr1Timer();
  Form3->imgSTClick(Form3->imgST);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(Form1->isVisible()) << "the standard editor opens";
}

TEST_F(AdapterInUse, AnAdapterThatCannotBeLockedIsNotUsedAndTheWindowsSayWhy) {
  std::filesystem::remove(node);  // the node is gone: nothing to lock
  StartWithServo(sim::ServoKind::kStandard);
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: no lock"));
  const std::string why = "Quorvel cannot lock the adapter, so it leaves it alone (opening " + node +
                          " failed: No such file or directory). It tries again while the adapter "
                          "is plugged in.";
  EXPECT_EQ(Form1->cxlblHID->toolTip().toStdString(), why);
  EXPECT_FALSE(State().adapterReady);
  EXPECT_FALSE(Form1->btnRead->isEnabled());
  EXPECT_TRUE(dialogs.shown.empty()) << "no box: the label says it";
  Form3->show();
  EXPECT_THAT(StartWindowAnswers(),
              ElementsAre(QString::fromStdString(why), QString::fromStdString(why),
                          QString::fromStdString(why)));
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "nothing is sent to an adapter not locked";

  test::WriteText(node, "");
  Form1->RetryAdapterInUse();
  EXPECT_EQ(Form1->cxlblHID->text(), QStringLiteral("USB: Connect "));
  EXPECT_TRUE(State().adapterReady);
}

// Once the other program lets go, the adapter may still fail its check: the
// label then says there is none, and the tool tip no longer names a holder.
TEST_F(AdapterInUse, AnAdapterThatFailsItsCheckOnceLetGoNoLongerSaysWhoHeldIt) {
  std::optional<AdapterLock> held = HeldByTheCommandLine();
  ASSERT_TRUE(held);
  adapter->SetAdapterCheckPasses(false);
  StartWithServo(sim::ServoKind::kStandard);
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
