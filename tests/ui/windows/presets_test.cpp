/*
 * Tests the preset buttons, mode look, refusals and factory reset of the windows against the
 * simulated adapter, checking message texts, their owning window and position, the poll timer and
 * the controller state. DebugOutput installs a Qt message handler that collects debug messages
 * into one static list while an object lives, and restores the previous handler when it goes.
 * PresetsTest picks the two memory-write reports out of the adapter log, checks their header bytes
 * and joins their payloads into the 95-byte image compared with PRESET_BLOCKS, which mode ids
 * index from 2.
 */
#include "params/presets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include "link/commands.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::FaultKind;
using sim::ServoKind;
using ::testing::ElementsAre;

// Collects what the program writes to the debug output.
class DebugOutput {
 public:
  DebugOutput() {
    lines().clear();
    // The handler lambda captures nothing so it can convert to a plain QtMessageHandler pointer;
    // that is why the collected lines sit in static storage rather than in the object.
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          // Only debug-level messages are kept; warnings and others are dropped, not passed to the
          // previous handler.
          if (type == QtDebugMsg) lines() << text;
        });
  }
  // Restores whatever handler was current at construction, so objects must be destroyed in reverse
  // order of creation.
  ~DebugOutput() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList collected;
    return collected;
  }

 private:
  QtMessageHandler previous_;
};

class PresetsTest : public GuiFixture {
 protected:
  // The 95 bytes the write reports carried, checking their framing.
  std::vector<std::uint8_t> WrittenPresetBytes() const {
    std::vector<Report> writes;
    for (const Report& r : adapter->WrittenReports()) {
      // Byte 1 of a report holds its command, so this keeps only memory writes and skips the
      // read-back.
      if (r[1] == CMD_WRITE_MEMORY) writes.push_back(r);
    }
    EXPECT_EQ(writes.size(), 2u);
    std::vector<std::uint8_t> bytes;
    // Returns empty on a wrong count so the caller's comparison fails instead of indexing a
    // missing report.
    if (writes.size() != 2) return bytes;
    EXPECT_THAT(std::vector<int>(writes[0].begin() + 2, writes[0].begin() + 5), ElementsAre(0, 0, 59));
    EXPECT_THAT(std::vector<int>(writes[1].begin() + 2, writes[1].begin() + 5), ElementsAre(0, 59, 36));
    // Bytes 5 to 63 of the first report give 59 bytes and bytes 5 to 40 of the second give 36,
    // matching the header lengths: 59 + 36 = 95.
    bytes.insert(bytes.end(), writes[0].begin() + 5, writes[0].begin() + 64);
    bytes.insert(bytes.end(), writes[1].begin() + 5, writes[1].begin() + 41);
    return bytes;
  }
};

TEST_F(PresetsTest, StandardAndZeltaWriteTheirImageAndShowItOnTheSliders) {
  struct Case {
    void (TForm1::*click)();
    const char* trace;
    std::uint8_t modeId;
    StandardSettings shown;
  };
  // clang-format off
  const Case cases[] = {
      {&TForm1::vgrctnglRectangle1Click, "vgrctnglRectangle1Click", 2, {0, 110, 16, 380, 15, 70, 1, 58, 10, 1}},
      {&TForm1::vgtxtText1Click, "vgtxtText1Click", 2, {0, 110, 16, 380, 15, 70, 1, 58, 10, 1}},
      {&TForm1::vgrctnglRectangle2Click, "vgrctnglRectangle2Click", 3, {0, 160, 11, 440, 3, 38, 5, 40, 80, 1}},
      {&TForm1::vgtxtText2Click, "vgtxtText2Click", 3, {0, 160, 11, 440, 3, 38, 5, 40, 80, 1}},
  };
  // clang-format on
  StartWithServo(ServoKind::kStandard);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    DebugOutput debug;
    adapter->ClearLog();
    dialogs.shown.clear();
    bool pollStoppedWhileBoxOpen = false;
    // Records whether the poll timer was stopped while the success box was up; after the flow it
    // must be running again.
    dialogs.whileBoxOpen = [&](const ShownBox&) { pollStoppedWhileBoxOpen = !Form1->tmr1->isActive(); };
    (Form1->*c.click)();
    EXPECT_THAT(dialogs.Texts(), ElementsAre("Success write parameter!")) << "the read-back is silent";
    EXPECT_TRUE(pollStoppedWhileBoxOpen);
    EXPECT_TRUE(Form1->tmr1->isActive());
    EXPECT_THAT(Commands(), ElementsAre(0xCB, 0xCB, 0xCD, 0xCD));
    // Mode ids start at 2 for the first preset block: STANDARD, mode 2, is index 0 and ZELTA, mode
    // 3, is index 1.
    const PresetBlock& preset = PRESET_BLOCKS[c.modeId - 2];
    EXPECT_EQ(WrittenPresetBytes(), std::vector<std::uint8_t>(preset.begin(), preset.begin() + 95));
    EXPECT_EQ(Form1->CurrentSettings(), c.shown);
    EXPECT_EQ(State().modeId, c.modeId);
    // The read-back after a successful preset write must clear the silent-read flag, unlike a
    // failed read-back.
    EXPECT_FALSE(Controller().silentRead);
    const bool zelta = c.modeId == 3;
    EXPECT_EQ(Form1->vgrctnglRectangle2->Fill(), zelta ? "#FFF0F0F0" : "#FFFC0301");
    EXPECT_EQ(Form1->vgrctnglRectangle1->Fill(), zelta ? "#FFFC0301" : "#FFF0F0F0");
    EXPECT_EQ(Form1->vgtxtText1->Fill(), zelta ? "#FFFFFFFF" : "#FF424242");
    // Each click handler logs its own name, so the trace string doubles as the expected debug
    // line.
    EXPECT_TRUE(debug.lines().contains(QString::fromLatin1(c.trace)));
  }
}

TEST_F(PresetsTest, AZeltaServoIsRecognisedAsZeltaWhenNextAttached) {
  StartWithServo(ServoKind::kStandard);
  Form1->vgrctnglRectangle2Click();
  // The ZELTA image written to the servo has bit 0x40 of byte 38 set.
  EXPECT_EQ(adapter->Memory()[38] & 0x40, 0x40);
  Form1->vgrctnglRectangle1Click();  // look back to STANDARD, then ZELTA again
  Form1->vgtxtText2Click();
  // Forcing the look and mode id back to non-ZELTA by hand means only the reattached block can
  // bring mode 3 back.
  Form1->SelectModeLook(false);
  State().modeId = 1;
  adapter->RemoveServo();
  Form1->tmr1Timer();
  Form1->tmr1Timer();
  // The same bytes are reattached after two ticks without a servo, so recognition has to come from
  // the block and not from the earlier mode.
  adapter->AttachServo(ParameterBlock(adapter->Memory()));
  Form1->tmr1Timer();
  EXPECT_EQ(State().modeId, 3);
  EXPECT_EQ(Form1->vgrctnglRectangle2->Fill(), "#FFF0F0F0");
}

TEST_F(PresetsTest, ProPresetsWriteTheirImageAndFillTheProSlidersAtTheProEditor) {
  struct Case {
    // A pointer to the window's button member; all three presets go through the one
    // btnTranBasicClick handler, which is told apart by the button it is given.
    SkinButton* TForm2::*button;
    std::uint8_t modeId;
    int damper, damperPoint, speedCurve, torqueCurve, midTorque, deadBand;
  };
  const Case cases[] = {
      {&TForm2::btnTranBasic, 4, 242, 45, 103, 230, 37, 3},
      {&TForm2::btnTranFutaba, 5, 240, 44, 104, 228, 36, 3},
      {&TForm2::btnTranSanwa, 6, 230, 44, 103, 230, 38, 4},
  };
  StartWithServo(ServoKind::kPro);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.modeId));
    DebugOutput debug;
    adapter->ClearLog();
    dialogs.shown.clear();
    // Fixed window positions make the box position below deterministic.
    Form2->move(120, 40);
    Form1->move(0, 0);
    const StandardSettings standardBefore = Form1->CurrentSettings();
    Form2->btnTranBasicClick(Form2->*c.button);
    ASSERT_THAT(dialogs.Texts(), ElementsAre("Success write parameter!"));
    EXPECT_EQ(dialogs.shown[0].Position(), QPoint(470, 390));
    const PresetBlock& preset = PRESET_BLOCKS[c.modeId - 2];
    EXPECT_EQ(WrittenPresetBytes(), std::vector<std::uint8_t>(preset.begin(), preset.begin() + 95));
    const ProSettings s = Form2->CurrentSettings();
    EXPECT_EQ(s.cxtDamper_fbkamp, c.damper);
    EXPECT_EQ(s.cxtcxtDamperPoint_minpwm, c.damperPoint);
    EXPECT_EQ(s.cxtSpeedCurve_Speed, c.speedCurve);
    EXPECT_EQ(s.cxtTorqueCurve_boost, c.torqueCurve);
    EXPECT_EQ(s.cxtMidTorque_pwmL2, c.midTorque);
    EXPECT_EQ(s.cxtDB_DeadBand, c.deadBand);
    EXPECT_EQ(s.cxtTorque_sysamp, 14);
    EXPECT_EQ(s.cxtIntTorque_pwmL1, 22);
    EXPECT_EQ(s.cxtMaxTorque_pwmL3, 3);
    EXPECT_EQ(s.cxtMaxSpeed_MaxPwm, 60);
    EXPECT_EQ(s.cxtFreqency_fbkStep, 5);
    EXPECT_EQ(s.cxtCounterAss, 28);
    // A Pro preset must leave the standard editor's sliders untouched.
    EXPECT_EQ(Form1->CurrentSettings(), standardBefore);
    EXPECT_EQ(State().modeId, c.modeId);
    // The flow must not leave the Pro editor flagged active or the next read silent.
    EXPECT_FALSE(Controller().proEditorActive);
    EXPECT_FALSE(Controller().silentRead);
    EXPECT_TRUE(debug.lines().contains("STProWrite:"));
  }
}

// A Pro servo refuses the standard button; with no servo both windows ask for one; a standard
// servo refuses the Pro button. Each box belongs to the window clicked, nothing is written, and
// mode 1 and its look stay.
TEST_F(PresetsTest, RefusalsArePlacedFromTheWindowTheUserWorksIn) {
  StartWithServo(ServoKind::kPro);
  Form1->move(10, 20);
  Form2->move(300, 200);
  Form1->vgrctnglRectangle1Click();
  State().servoModel = kServoNone;
  Form1->vgtxtText2Click();
  Form2->btnTranBasicClick(Form2->btnTranFutaba);
  State().servoModel = kServoStandard;
  Form2->btnTranBasicClick(Form2->btnTranSanwa);
  ASSERT_THAT(dialogs.Texts(), ElementsAre("Please use QX-MD Pro version!", "Please connect Servo!",
                                           "Please connect Servo!", "Please use QX-MD version!"));
  EXPECT_EQ(dialogs.shown[0].window, Form1);
  EXPECT_EQ(dialogs.shown[1].window, Form1);
  EXPECT_EQ(dialogs.shown[2].window, Form2);
  EXPECT_EQ(dialogs.shown[3].window, Form2);
  EXPECT_EQ(dialogs.shown[3].Position(), QPoint(650, 550));
  EXPECT_TRUE(adapter->WrittenReports().empty());
  EXPECT_EQ(State().modeId, 1) << "a refused button changes nothing";
  EXPECT_EQ(Form1->vgrctnglRectangle1->Fill(), "#FFFC0301");
}

TEST_F(PresetsTest, ModeButtonWithoutAReadyAdapterOnlyChangesTheLook) {
  StartWithServo(ServoKind::kStandard);
  // Pass 0 has the adapter not ready; pass 1 has it ready but a poll busy. In both, the mode
  // buttons only switch the look and mode id, with no box and no write.
  for (int blocker = 0; blocker < 2; ++blocker) {
    State().adapterReady = blocker != 0;
    State().pollBusy = blocker != 0;
    dialogs.shown.clear();
    Form1->vgtxtText2Click();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(State().modeId, 3);
    EXPECT_EQ(Form1->vgrctnglRectangle2->Fill(), "#FFF0F0F0");
    EXPECT_TRUE(adapter->WrittenReports().empty());
    Form1->vgtxtText1Click();
    EXPECT_EQ(State().modeId, 2);
  }
  // WritePreset itself refuses while the adapter is not ready.
  State().adapterReady = false;
  State().pollBusy = false;
  Form1->WritePreset(2);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Please check connect of module!"));
}

TEST_F(PresetsTest, AModeIdThatNamesNoPresetIsNeverWritten) {
  StartWithServo(ServoKind::kStandard);
  // Mode ids 0, 1, 7 and 255 lie outside the 2 to 6 used by the presets; Each also passes on an
  // empty command list.
  for (std::uint8_t modeId : {0, 1, 7, 255}) {
    Form1->WritePreset(modeId);
    Form1->ApplyProPreset(modeId);
  }
  EXPECT_THAT(Commands(), ::testing::Each(CMD_READ_MEMORY)) << "read-backs only, no write";
}

TEST_F(PresetsTest, FailedPresetWriteStillReadsBackAndRestartsThePoll) {
  StartWithServo(ServoKind::kStandard);
  const ParameterBlock before = adapter->Memory();
  // The second report fails, so the first 59-byte chunk lands and the last 36 bytes stay as they
  // were.
  adapter->InjectFault({FaultKind::kWriteFails, 2, {}});
  Form1->vgrctnglRectangle2Click();
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Can't write parameter!"));
  EXPECT_TRUE(Form1->tmr1->isActive());
  // The servo holds the preset's first 59 bytes and its own last 36.
  const PresetBlock& zelta = PRESET_BLOCKS[1];
  EXPECT_TRUE(std::equal(zelta.begin(), zelta.begin() + 59, adapter->Memory().begin()));
  EXPECT_TRUE(std::equal(before.begin() + 59, before.end(), adapter->Memory().begin() + 59));
  // The sliders show what was read back, not the preset that was asked for.
  EXPECT_EQ(Form1->CurrentSettings(), DecodeStandardBlock(adapter->Memory()));
}

TEST_F(PresetsTest, AFailedReadBackKeepsSilentReadForTheNextRead) {
  StartWithServo(ServoKind::kStandard);
  adapter->InjectFault({FaultKind::kNoAnswer, 4, {}});  // second report of the read-back
  Form1->vgrctnglRectangle1Click();
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Success write parameter!", "Can't read parameter!"));
  EXPECT_TRUE(Controller().silentRead);
  dialogs.shown.clear();
  // The Pro window refuses a standard servo without using the pending silent read; the first
  // standard read then consumes it silently, and only the second shows its box.
  Form2->btnReadClick(nullptr);  // refused: standard servo
  Form1->btnReadClick(nullptr);
  Form1->btnReadClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Please use QX-MD version!", "Success read parameter!"));
}

TEST_F(PresetsTest, NoPollTickRunsBetweenThePresetWriteAndItsReadBack) {
  StartWithServo(ServoKind::kStandard);
  int ticksWhileBoxOpen = 0;
  dialogs.whileBoxOpen = [&](const ShownBox&) {
    // A modal box runs the event loop; a running poll timer would tick here.
    QObject::connect(Form1->tmr1, &QTimer::timeout, Form1, [&] { ++ticksWhileBoxOpen; });
    Form1->tmr1->setInterval(1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30) QCoreApplication::processEvents();
  };
  Form1->vgrctnglRectangle1Click();
  EXPECT_EQ(ticksWhileBoxOpen, 0);
  EXPECT_THAT(Commands(), ElementsAre(0xCB, 0xCB, 0xCD, 0xCD));
}

TEST_F(PresetsTest, FactoryResetAnswers) {
  struct Case {
    const char* name;
    std::uint8_t answer;
    std::optional<FaultKind> fault;
    const char* message;
  };
  // Only the answer 0xAA with no fault counts as done; a refusal, any other byte, a failed
  // transfer or a time-out all give the same error.
  const Case cases[] = {
      {"done", 0xAA, std::nullopt, "Success to default!"},
      {"refused", 0x00, std::nullopt, "Error! Can't set default!"},
      {"other byte", 0xAB, std::nullopt, "Error! Can't set default!"},
      {"failed transfer", 0xAA, FaultKind::kWriteFails, "Error! Can't set default!"},
      {"time-out", 0xAA, FaultKind::kNoAnswer, "Error! Can't set default!"},
  };
  StartWithServo(ServoKind::kStandard);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.shown.clear();
    adapter->ClearLog();
    adapter->SetResetAnswer(c.answer);
    if (c.fault) adapter->InjectFault({*c.fault, 1, {}});
    const StandardSettings before = Form1->CurrentSettings();
    Form1->img3Click(Form1->img3);
    EXPECT_THAT(dialogs.Texts(), ElementsAre(QString::fromLatin1(c.message)));
    EXPECT_EQ(dialogs.shown[0].window, Form1);
    const auto reports = adapter->WrittenReports();
    // A failed transfer leaves no written report, while a time-out still has its report sent.
    ASSERT_EQ(reports.size(), c.fault == FaultKind::kWriteFails ? 0u : 1u);
    if (!reports.empty()) {
      EXPECT_THAT(std::vector<int>(reports[0].begin(), reports[0].begin() + 5),
                  ElementsAre(4, 0x5A, 0, 0, 1));
    }
    // The adapter pauses before the reset is sent.
    EXPECT_EQ(adapter->Log().front().kind, sim::LogEntry::Kind::kPause);
    EXPECT_TRUE(Form1->tmr1->isActive()) << "the reset leaves the poll running";
    // A reset does not reread the servo, so the sliders keep their values.
    EXPECT_EQ(Form1->CurrentSettings(), before);
  }
}

TEST_F(PresetsTest, ResetFromTheStartWindowIsSentWithoutAnIdentifiedServo) {
  StartWithServo(ServoKind::kNone);
  ASSERT_EQ(State().servoModel, kServoNone);
  adapter->AttachServo(ServoKind::kStandard);  // attached, but no tick has seen it yet
  Form3->move(60, 70);
  Form1->move(0, 0);
  Form2->move(1, 1);
  // Sent from the start window before any tick has identified the servo; the result box is placed
  // from that window, and both editor windows are moved to its position.
  Form3->imgSetDefauClick(Form3->imgSetDefau);
  ASSERT_THAT(dialogs.Texts(), ElementsAre("Success to default!"));
  EXPECT_EQ(dialogs.shown[0].Position(), QPoint(410, 420));
  EXPECT_EQ(Form1->pos(), QPoint(60, 70));
  EXPECT_EQ(Form2->pos(), QPoint(60, 70));

  // Adapter not ready, or a poll running: refused.
  dialogs.shown.clear();
  // A busy poll and an adapter that is not ready are each refused with the same message, from
  // either window.
  State().pollBusy = true;
  Form3->imgSetDefauClick(nullptr);
  State().pollBusy = false;
  State().adapterReady = false;
  Form1->img3Click(nullptr);
  EXPECT_THAT(dialogs.Texts(),
              ElementsAre("Error! Please connect USB adapter!", "Error! Please connect USB adapter!"));
}

}  // namespace
}  // namespace quorvel::testing
