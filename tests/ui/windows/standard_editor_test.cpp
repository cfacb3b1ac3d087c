/*
 * Checks the standard editor (Form1) and its settings files against a simulated adapter. Read and
 * Write first run through fixed refusal checks: the servo model, then the adapter and poll state.
 * A read fetches the 95-byte block in two reports of 59 and 36 bytes and decodes it into the
 * sliders. A write re-reads the block, encodes the shown settings over it and sends it back in two
 * reports, without moving any slider. The silentRead flag suppresses one success message.
 * SettingsFileTest covers the .qvm suffix, overwrite prompts, size checks, named pipes and
 * cancelled dialogs through the fixture's scripted dialogs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include "link/commands.h"
#include "params/presets.h"
#include "ui/windows/gui_fixture.h"
#include "ui/windows/settings_file_actions.h"

namespace quorvel::testing {
namespace {

using sim::FaultKind;
using sim::ServoKind;
using ::testing::ElementsAre;

class StandardEditorTest : public GuiFixture {};

// Each case sets the link state directly and calls both handlers. A refusal must always name Form1
// and send no report.
TEST_F(StandardEditorTest, ReadAndWriteRefusalsInTheirOrder) {
  struct Case {
    const char* name;
    ServoModel model;
    bool ready;
    bool busy;
    bool fromProEditor;
    const char* message;  // same for Read and Write
  };
  // The first three cases fix the order of the checks. A pro servo is refused even when the
  // adapter is not ready or is busy, and a missing servo is reported before a missing adapter.
  const Case cases[] = {
      {"pro servo", kServoPro, true, false, false, "Please use QX-MD Pro version!"},
      {"pro servo beats no adapter", kServoPro, false, true, false, "Please use QX-MD Pro version!"},
      {"no servo beats no adapter", kServoNone, false, false, false, "Please connect Servo!"},
      {"no servo from pro editor", kServoNone, true, false, true, "Please connect Servo!"},
      {"adapter not ready", kServoStandard, false, false, false, "Please check connect of module!"},
      {"poll busy", kServoStandard, true, true, false, "Please check connect of module!"},
  };
  StartWithServo(ServoKind::kStandard);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto handler : {&TForm1::btnReadClick, &TForm1::btnWriteClick}) {
      dialogs.shown.clear();
      adapter->ClearLog();
      State().servoModel = c.model;
      State().adapterReady = c.ready;
      State().pollBusy = c.busy;
      // Even when the call comes from the pro editor, no servo still gives the connect message.
      Controller().proEditorActive = c.fromProEditor;
      (Form1->*handler)(nullptr);
      EXPECT_THAT(dialogs.Texts(), ElementsAre(QString::fromLatin1(c.message)));
      EXPECT_EQ(dialogs.shown.at(0).window, Form1);
      EXPECT_TRUE(adapter->WrittenReports().empty());
    }
  }
}

TEST_F(StandardEditorTest, ReadShowsTheBlockAndReportsSuccessPlacedFromTheEditor) {
  StartWithServo(ServoKind::kStandard);
  ParameterBlock memory = adapter->Memory();
  memory[6] = 121;    // neutral -7, label "7"
  memory[37] = 0x02;  // CCW
  memory[16] = 14;    // frequency 4
  adapter->Memory() = memory;
  Form1->move(40, 30);
  Form1->btnReadClick(Form1->btnRead);

  EXPECT_THAT(dialogs.Texts(), ElementsAre("Success read parameter!"));
  // The message is placed from Form1's (40, 30): (40, 30) + (350, 350) = (390, 380).
  EXPECT_EQ(dialogs.shown[0].Position(), QPoint(390, 380));
  EXPECT_EQ(Form1->cxtrNutral->Position(), -7);
  EXPECT_EQ(Form1->cxLabel3->text(), "7");
  EXPECT_EQ(Form1->cxlblDir->text(), "CCW");
  EXPECT_EQ(Form1->cxlblSpeed->text(), "4");
  EXPECT_EQ(Form1->CurrentSettings(), DecodeStandardBlock(memory));
  const auto reports = adapter->WrittenReports();
  // A read sends two 0xCD reports. Report byte 0 is 4, and bytes 3 and 4 hold an offset and a
  // length: 0/59 and then 59/36, which together cover bytes 0 to 94.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_THAT(std::vector<std::uint8_t>(reports[0].begin(), reports[0].begin() + 5),
              ElementsAre(4, 0xCD, 0, 0, 59));
  EXPECT_THAT(std::vector<std::uint8_t>(reports[1].begin(), reports[1].begin() + 5),
              ElementsAre(4, 0xCD, 0, 59, 36));
}

TEST_F(StandardEditorTest, FailedReadLeavesSlidersAndSilentReadAlone) {
  StartWithServo(ServoKind::kStandard);
  Form1->cxtrTorque->SetPosition(30);
  Controller().silentRead = true;
  // With the fault active the read shows only the failure message, and neither the sliders nor the
  // silentRead flag may change.
  adapter->InjectFault({FaultKind::kNoAnswer, 2, {}});
  Form1->btnReadClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't read parameter!"));
  EXPECT_EQ(Form1->cxtrTorque->Position(), 30);
  EXPECT_TRUE(Controller().silentRead);
}

// silentRead hides the message of one successful read and is then cleared, so the next read
// reports again.
TEST_F(StandardEditorTest, SilentReadSuppressesOneSuccessMessage) {
  StartWithServo(ServoKind::kStandard);
  Controller().silentRead = true;
  Form1->btnReadClick(nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(Controller().silentRead);
  Form1->btnReadClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Success read parameter!"));
}

TEST_F(StandardEditorTest, WriteIsReadModifyWriteAndNeverMovesASlider) {
  StartWithServo(ServoKind::kStandard);
  ParameterBlock memory = adapter->Memory();
  memory[16] = 10;  // decodes to 0, shown as 1
  // Bytes 72 to 94 get distinct values so the test can show that the write keeps bytes the codec
  // does not set.
  for (std::size_t i = 72; i < 95; ++i) memory[i] = static_cast<std::uint8_t>(i);
  adapter->Memory() = memory;
  Form1->btnReadClick(nullptr);
  Form1->cxtrTorque->SetPosition(35);
  const StandardSettings shown = Form1->CurrentSettings();
  adapter->ClearLog();
  dialogs.shown.clear();

  Form1->btnWriteClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Success write parameter!"));
  EXPECT_EQ(Form1->CurrentSettings(), shown);
  // The write first sends two read reports (0xCD) and then two write reports (0xCB), in that
  // order.
  EXPECT_THAT(Commands(), ElementsAre(0xCD, 0xCD, 0xCB, 0xCB));
  ParameterBlock expected = memory;
  EncodeStandardBlock(shown, expected);
  EXPECT_EQ(adapter->Memory(), expected);
  // Byte 16 held 10, shown as speed 1. It is written back as 10 + 1 = 11, not as the 10 that was
  // read.
  EXPECT_EQ(adapter->Memory()[16], 11);
  EXPECT_EQ(adapter->Memory()[8], 0x00);
  EXPECT_EQ(adapter->Memory()[9], 0x32);
  // The two write reports carry exactly the encoded block.
  const auto reports = adapter->WrittenReports();
  EXPECT_THAT(std::vector<std::uint8_t>(reports[2].begin(), reports[2].begin() + 5),
              ElementsAre(4, 0xCB, 0, 0, 59));
  EXPECT_THAT(std::vector<std::uint8_t>(reports[3].begin(), reports[3].begin() + 5),
              ElementsAre(4, 0xCB, 0, 59, 36));
  // After the five header bytes, the first write report carries expected[0..58] and the second
  // carries expected[59..94].
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 59, reports[2].begin() + 5));
  EXPECT_TRUE(std::equal(expected.begin() + 59, expected.end(), reports[3].begin() + 5));
}

TEST_F(StandardEditorTest, WriteFailures) {
  StartWithServo(ServoKind::kStandard);
  const ParameterBlock before = adapter->Memory();
  Form1->cxtrBoost->SetPosition(600);

  // The preliminary read fails: nothing is written.
  adapter->InjectFault({FaultKind::kReadFails, 1, {}});
  Form1->btnWriteClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't write parameter!"));
  EXPECT_EQ(adapter->Memory(), before);

  // The second write report fails: addresses 59..94 keep their values.
  dialogs.shown.clear();
  // Fault number 4 is the fourth report: two reads and then the second write.
  adapter->InjectFault({FaultKind::kWriteFails, 4, {}});
  Form1->btnWriteClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't write parameter!"));
  // The first write report did go through, so bytes 10 and 11 already hold the new boost encoding.
  EXPECT_EQ(adapter->Memory()[10], 0x03);
  EXPECT_EQ(adapter->Memory()[11], 0x20);
  // Only the failed second report covered bytes 59 to 94, so they keep their earlier values.
  EXPECT_TRUE(std::equal(before.begin() + 59, before.end(), adapter->Memory().begin() + 59));
  // A failed write does not reset the slider the user set.
  EXPECT_EQ(Form1->cxtrBoost->Position(), 600);
}

TEST_F(StandardEditorTest, ABlockOfTheOtherModelIsNeitherShownNorWritten) {
  StartWithServo(ServoKind::kStandard);
  // Exchanged for a pro servo within one poll interval.
  adapter->AttachServo(ServoKind::kPro);
  const ParameterBlock proMemory = adapter->Memory();
  Form1->cxtrTorque->SetPosition(20);

  Form1->btnReadClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't read parameter!"));
  EXPECT_EQ(Form1->cxtrTorque->Position(), 20);
  // Once the read sees a block of the other model, the link state no longer counts the servo as
  // present.
  EXPECT_FALSE(State().servoWasPresent);

  dialogs.shown.clear();
  Form1->btnWriteClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't write parameter!"));
  EXPECT_EQ(adapter->Memory(), proMemory);
  // The write stops after its preliminary read (0xCD), so no write report (0xCB) is sent to the
  // pro servo.
  EXPECT_THAT(Commands(), ::testing::Each(0xCD));

  // The next tick identifies the pro servo afresh.
  Form1->tmr1Timer();
  EXPECT_EQ(State().servoModel, kServoPro);
}

TEST_F(StandardEditorTest, LabelsFollowEverySliderAndRangesMatch) {
  EXPECT_EQ(Form1->cxlblDir->text(), "CW");
  Form1->cxtrNutral->SetPosition(-7);
  EXPECT_EQ(Form1->cxLabel3->text(), "7");
  Form1->cxtrNutral->SetPosition(25);
  // Positions above the range are clamped to the maximum of 20.
  EXPECT_EQ(Form1->cxtrNutral->Position(), 20);
  Form1->cxtrDir->SetPosition(1);
  EXPECT_EQ(Form1->cxlblDir->text(), "CCW");
  const std::pair<TrackBar*, QLabel*> pairs[] = {
      {Form1->cxtrTorque, Form1->cxlblToruqe}, {Form1->cxtrBoost, Form1->cxlblBoost},
      {Form1->cxtrSpeed, Form1->cxlblSpeed},   {Form1->cxtrTorqueCurve, Form1->cxlbl3},
      {Form1->cxtrCurve, Form1->cxlblCurve},   {Form1->cxtrDB, Form1->cxlbl5},
      {Form1->cxtrSpeedCurve, Form1->cxlbl4},  {Form1->cxtrMaxPower, Form1->cxLabel4},
  };
  for (const auto& [slider, label] : pairs) {
    // Each slider is pushed 5 past its maximum, so the label must show the clamped maximum, not
    // the requested value.
    slider->SetPosition(slider->Max() + 5);
    EXPECT_EQ(label->text(), QString::number(slider->Max())) << slider->objectName().toStdString();
  }
  EXPECT_EQ(Form1->cxtrSpeed->Max(), 6);
  EXPECT_EQ(Form1->cxtrDB->Max(), 19);
  EXPECT_EQ(Form1->cxtrBoost->Frequency(), 60);
  // With no servo attached, the link state starts at mode 1 and model kServoNone.
  EXPECT_EQ(State().modeId, 1);
  EXPECT_EQ(State().servoModel, kServoNone);
}

TEST_F(StandardEditorTest, ButtonsShareOneColourSetAndBoxesOneStyle) {
  const ButtonColours colours = Form1->btnRead->Colours();
  EXPECT_EQ(colours.hot, QColor(0x45, 0x44, 0x4A));
  EXPECT_EQ(colours.hotText, QColor(0xF0, 0xF0, 0xF0));
  for (SkinButton* b : {Form1->btnWrite, Form1->btnUPF, Form1->cxButton1, Form1->cxButton2}) {
    EXPECT_EQ(b->Colours(), colours);
  }
  EXPECT_EQ(Form1->cxgrpbx11->Style().borderColor, QColor(0xCF, 0x24, 0x1C));
  // The standard editor is 995 by 720. The start window and a shown pro editor use the same size.
  EXPECT_EQ(Form1->size(), QSize(995, 720));
  EXPECT_EQ(Form1->cxgrpbx9->geometry(), QRect(683, 472, 289, 80));
  EXPECT_EQ(Form1->btnUPF->geometry(), QRect(591, 607, 159, 40));
  EXPECT_EQ(Form1->btnRead->text(), "Read Parameter");
  EXPECT_EQ(Form1->btnWrite->text(), "Write parameter");
}

// Adds a temporary directory per test and Path(), which builds file names inside it.
class SettingsFileTest : public StandardEditorTest {
 protected:
  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QTemporaryDir dir;
};

TEST_F(SettingsFileTest, SaveAppendsTheSuffixOnceAndOpenRoundTrips) {
  Form1->cxtrTorque->SetPosition(35);
  Form1->cxtrDir->SetPosition(1);
  // The scripted dialog returns these answers in turn, one for each of the two saves.
  dialogs.saveAnswers = {Path("race"), Path("wet.QVM")};
  Form1->cxButton1Click();
  Form1->cxButton1Click();
  ASSERT_EQ(dialogs.saveRequests.size(), 2u);
  EXPECT_EQ(dialogs.saveRequests[0].filter, "Quorvel Servo Config(*.qvm)|*.qvm");
  EXPECT_EQ(dialogs.saveRequests[0].title, "Quorvel Servo Program");
  EXPECT_EQ(dialogs.saveRequests[0].filterIndex, 1);
  EXPECT_TRUE(QFile::exists(Path("race.qvm")));
  EXPECT_TRUE(QFile::exists(Path("wet.QVM")));
  // A suffix of ".QVM" in any case counts as present, so ".qvm" is not appended again.
  EXPECT_FALSE(QFile::exists(Path("wet.QVM.qvm")));
  EXPECT_TRUE(dialogs.shown.empty()) << "nothing is reported on success";

  QFile file(Path("race.qvm"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size(), 95);
  // Byte 37 is checked for CCW over an all-zero file block; the read test earlier put 0x02 there
  // to decode as CCW.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[37]), 0x03) << "CCW over an all-zero block";
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[9]), 0x32);

  Form1->cxtrTorque->SetPosition(1);
  Form1->cxtrDir->SetPosition(0);
  dialogs.openAnswers = {Path("race.qvm")};
  Form1->cxButton2Click();
  EXPECT_EQ(dialogs.openRequests.at(0).filter,
            "Quorvel Servo Config(*.qvm)|*.qvm|Servo Firmware file(*.sfw)|*.sfw");
  EXPECT_EQ(dialogs.openRequests.at(0).filterIndex, 1);
  EXPECT_EQ(Form1->cxtrTorque->Position(), 35);
  EXPECT_EQ(Form1->cxlblDir->text(), "CCW");
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "Open sends nothing";
}

TEST_F(SettingsFileTest, SaveAsksBeforeOverwritingJudgedOnTheFinalName) {
  QFile existing(Path("x.qvm"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write(QByteArray(95, '\x11'));
  existing.close();
  dialogs.overwriteAnswer = false;
  dialogs.saveAnswers = {Path("x")};
  Form1->cxButton1Click();
  // The overwrite question names "x.qvm", the name after the suffix is added, not "x" as typed.
  EXPECT_THAT(dialogs.overwriteQuestions, ElementsAre(Path("x.qvm")));
  QFile check(Path("x.qvm"));
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), QByteArray(95, '\x11'));
  // A declined overwrite leaves both the old file and Form1's file block unchanged.
  EXPECT_EQ(Form1->fileBlock, ParameterBlock{});
}

TEST_F(SettingsFileTest, FailedSaveKeepsFileBlockAndShowsTheError) {
  dialogs.saveAnswers = {Path("no-such-folder/x")};
  Form1->cxtrTorque->SetPosition(35);
  Form1->cxButton1Click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].error);
  // The error message names the final file name, with the suffix added.
  EXPECT_TRUE(dialogs.shown[0].text.contains("x.qvm"));
  EXPECT_EQ(Form1->fileBlock, ParameterBlock{});
}

TEST_F(SettingsFileTest, OpenRefusesAnythingButExactly95BytesAndKeepsEverything) {
  Form1->fileBlock[7] = 77;
  Form1->cxtrSpeedCurve->SetPosition(77);
  // Empty, short, one byte short, one byte long and large files are each refused. The error names
  // the file, and the file block and sliders keep the marker values set above.
  for (int size : {0, 10, 94, 96, 4096}) {
    SCOPED_TRACE(size);
    QFile file(Path("f.sfw"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, '\x01'));
    file.close();
    dialogs.shown.clear();
    dialogs.openAnswers = {Path("f.sfw")};
    Form1->cxButton2Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains("f.sfw"));
    EXPECT_EQ(Form1->fileBlock[7], 77);
    EXPECT_EQ(Form1->cxtrSpeedCurve->Position(), 77);
  }
  dialogs.shown.clear();
  dialogs.openAnswers = {Path("missing.qvm")};
  Form1->cxButton2Click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // A missing file is also refused, with its name in the message.
  EXPECT_TRUE(dialogs.shown[0].text.contains("missing.qvm"));
}

TEST_F(SettingsFileTest, OpenRefusesANamedPipeWithoutWaitingInEitherEditor) {
  const QString fifo = Path("pipe.qvm");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  Form1->fileBlock[7] = 77;
  Form1->cxtrSpeedCurve->SetPosition(77);
  Form2->fileBlock[7] = 66;
  Form2->cxtSpeedCurve_Speed->SetPosition(66);
  // Both editors must show this same text, each placed against its own window.
  const QString expected = "Cannot open file " + fifo + ": it is a named pipe, not a settings file";
  for (const bool pro : {false, true}) {
    SCOPED_TRACE(pro ? "pro editor" : "standard editor");
    dialogs.shown.clear();
    dialogs.openAnswers = {fifo};
    // The watchdog is stopped right after the call; Fired() then tells whether the open waited on
    // the pipe.
    PipeWatchdog watchdog(fifo);
    if (pro) {
      Form2->btnOpenClick();
    } else {
      Form1->cxButton2Click();
    }
    watchdog.Stop();
    EXPECT_FALSE(watchdog.Fired()) << "Open waited on the pipe";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].error);
    EXPECT_EQ(dialogs.shown[0].text, expected);
    EXPECT_EQ(dialogs.shown[0].window, pro ? static_cast<QWidget*>(Form2) : Form1);
  }
  EXPECT_EQ(Form1->fileBlock[7], 77);
  EXPECT_EQ(Form1->cxtrSpeedCurve->Position(), 77);
  EXPECT_EQ(Form2->fileBlock[7], 66);
  EXPECT_EQ(Form2->cxtSpeedCurve_Speed->Position(), 66);
  // Refusing the pipe sends nothing to the adapter.
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

TEST_F(SettingsFileTest, SaveOverANamedPipeRefusesAndKeepsThePipe) {
  const QString fifo = Path("pipe.qvm");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  dialogs.saveAnswers = {fifo};
  Form1->cxtrTorque->SetPosition(35);
  {
    PipeWatchdog watchdog(fifo);
    Form1->cxButton1Click();
    watchdog.Stop();
    EXPECT_FALSE(watchdog.Fired()) << "Save waited on the pipe";
  }
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].error);
  EXPECT_EQ(dialogs.shown[0].text,
            "Cannot create file " + fifo + ": it is a named pipe, not a settings file");
  // The refused save leaves the pipe in place instead of replacing it with a regular file.
  EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << "the pipe is kept";
  EXPECT_EQ(Form1->fileBlock, ParameterBlock{});
}

TEST_F(SettingsFileTest, CancelledDialogsDoNothing) {
  // std::nullopt stands for a dialog the user cancelled.
  dialogs.saveAnswers = {std::nullopt};
  dialogs.openAnswers = {std::nullopt};
  Form1->cxButton1Click();
  Form1->cxButton2Click();
  EXPECT_TRUE(dialogs.shown.empty());
  // A cancelled save creates no file in the temporary directory.
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
}  // namespace quorvel::testing
