/*
 * Checks the pro editor (Form2) end to end against a simulated adapter and servo, built on
 * GuiFixture. Read, Write and Firmware Upgrade are refused with a message when the servo is not a
 * pro model; a refusal leaves the editor state and the poll timer untouched. A successful read or
 * write moves bytes between the simulated memory and the pro sliders through the pro codec. Fixed
 * slider ranges and labels are checked, along with the settings file block Form2 keeps apart from
 * the standard editor's.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::ServoKind;
using ::testing::ElementsAre;

class ProEditorTest : public GuiFixture {};

// All three Form2 handlers are run against a standard servo and then against no servo. Each
// handler must show exactly one refusal, placed relative to Form2. None may send a report, move
// Form1 or leave the pro editor flagged active.
TEST_F(ProEditorTest, ForwardedReadAndWriteRefusalsArePlacedFromTheProEditor) {
  struct Case {
    ServoModel model;
    const char* message;
  };
  StartWithServo(ServoKind::kStandard);
  for (const Case& c :
       {Case{kServoStandard, "Please use QX-MD version!"}, Case{kServoNone, "Please connect Servo!"}}) {
    SCOPED_TRACE(c.message);
    State().servoModel = c.model;
    for (auto handler : {&TForm2::btnReadClick, &TForm2::btnWriteClick, &TForm2::btnFirmUpgradeClick}) {
      dialogs.shown.clear();
      Form2->move(210, 110);  // as after a drag
      Form1->move(3, 4);
      (Form2->*handler)(nullptr);
      ASSERT_THAT(dialogs.Texts(), ElementsAre(QString::fromLatin1(c.message)));
      EXPECT_EQ(dialogs.shown[0].window, Form2);
      // The message sits 350 pixels right of and below Form2: (210, 110) + (350, 350) = (560,
      // 460).
      EXPECT_EQ(dialogs.shown[0].Position(), QPoint(560, 460));
      // Form1 is placed away from Form2 so that any copying of the pro editor's position onto the
      // standard editor would show.
      EXPECT_EQ(Form1->pos(), QPoint(3, 4)) << "a refusal changes nothing";
      EXPECT_FALSE(Controller().proEditorActive);
      EXPECT_TRUE(adapter->WrittenReports().empty());
      EXPECT_TRUE(Form1->tmr1->isActive()) << "the poll keeps running";
    }
  }
}

TEST_F(ProEditorTest, ReadFillsTheProSlidersAtTheProEditorsPlace) {
  StartWithServo(ServoKind::kPro);
  ParameterBlock memory = adapter->Memory();
  // The write test below shows byte 58 is stored as 131 minus the counter-assist position, so 103
  // decodes to 28.
  memory[58] = 103;
  // Byte 6 holds 121, which the pro editor shows as a neutral of -7 with the sign kept in its
  // label.
  memory[6] = 121;
  adapter->Memory() = memory;
  const StandardSettings standardBefore = Form1->CurrentSettings();
  Form2->move(150, 60);
  Form1->move(700, 500);
  Form2->btnReadClick(Form2->btnRead);
  ASSERT_THAT(dialogs.Texts(), ElementsAre("Success read parameter!"));
  EXPECT_EQ(dialogs.shown[0].window, Form1);
  // The success message belongs to Form1, yet it is placed from Form2's (150, 60), not from
  // Form1's (700, 500): (150, 60) + 350 = (500, 410).
  EXPECT_EQ(dialogs.shown[0].Position(), QPoint(500, 410));
  EXPECT_EQ(Form2->CurrentSettings(), DecodeProBlock(memory));
  EXPECT_EQ(Form2->cxtCounterAss->Position(), 28);
  EXPECT_EQ(Form2->cxLabel1->text(), "28");
  EXPECT_EQ(Form2->cxl1->text(), "-7");
  // A pro read must fill only the pro sliders and leave the standard editor's settings as they
  // were.
  EXPECT_EQ(Form1->CurrentSettings(), standardBefore);
  EXPECT_FALSE(Controller().proEditorActive);
}

TEST_F(ProEditorTest, WriteEncodesTheProSlidersIntoTheBlockReadBack) {
  StartWithServo(ServoKind::kPro);
  const ParameterBlock before = adapter->Memory();
  Form2->cxtCounterAss->SetPosition(1);
  Form2->cxtIntTorque_pwmL1->SetPosition(60);
  Form2->cxtFreqency_fbkStep->SetPosition(7);
  Form2->cxtDB_DeadBand->SetPosition(20);
  Form2->btnWriteClick(nullptr);
  ASSERT_THAT(dialogs.Texts(), ElementsAre("Success write parameter!"));
  ParameterBlock expected = before;
  EncodeProBlock(Form2->CurrentSettings(), expected);
  EXPECT_EQ(adapter->Memory(), expected);
  // Counter assist 1 is stored as 131 - 1 = 130.
  EXPECT_EQ(adapter->Memory()[58], 130);
  // Torque level 60 is stored as 130 + 60 = 190.
  EXPECT_EQ(adapter->Memory()[53], 190);
  // Frequency 7 is stored as 10 + 7 = 17, the same offset the standard codec uses for byte 16.
  EXPECT_EQ(adapter->Memory()[16], 17);
  EXPECT_EQ(adapter->Memory()[12], 20);
  EXPECT_FALSE(Controller().proEditorActive);
}

TEST_F(ProEditorTest, TheStandardEditorRefusesAProServoButForwardsProceed) {
  StartWithServo(ServoKind::kPro);
  Form1->btnReadClick(nullptr);
  // The standard editor's own Read refuses a pro servo before any report goes to the adapter.
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Please use QX-MD Pro version!"));
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

TEST_F(ProEditorTest, SlidersRangesLabelsAndLook) {
  EXPECT_EQ(Form2->cxtFreqency_fbkStep->Max(), 7);
  EXPECT_EQ(Form2->cxtDB_DeadBand->Max(), 20);
  EXPECT_EQ(Form2->cxtDamper_fbkamp->Max(), 600);
  EXPECT_EQ(Form2->cxtDamper_fbkamp->Frequency(), 60);
  EXPECT_EQ(Form2->cxtCounterAss->Min(), 1);
  EXPECT_EQ(Form2->cxtCounterAss->Max(), 50);
  EXPECT_EQ(Form2->cxtCounterAss->Frequency(), 4);
  EXPECT_EQ(Form2->cxtrNutral->Min(), -20);
  EXPECT_EQ(Form2->cxtrNutral->width(), 505);
  EXPECT_EQ(Form2->cxtDir->pos(), QPoint(672, 488));
  EXPECT_EQ(Form2->cxl13->text(), "CW");
  EXPECT_EQ(Form2->cxl7->pos(), QPoint(483, 304));
  Form2->cxtDir->SetPosition(1);
  EXPECT_EQ(Form2->cxl13->text(), "CCW");
  Form2->cxtrNutral->SetPosition(-7);
  // The pro neutral label keeps the minus sign.
  EXPECT_EQ(Form2->cxl1->text(), "-7");
  Form1->cxtrNutral->SetPosition(-7);
  // The standard editor shows the same neutral without a sign.
  EXPECT_EQ(Form1->cxLabel3->text(), "7");
  Form2->cxtcxtDamperPoint_minpwm->SetPosition(150);
  EXPECT_EQ(Form2->cxl8->text(), "150");
  for (SkinButton* b : {Form2->btnOpen, Form2->btnRead, Form2->btnTranSanwa, Form2->btnFirmUpgrade}) {
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b->Colours().hot, QColor(0x70, 0x30, 0xA0));
    EXPECT_EQ(b->Colours().normal, QColor(Qt::white));
  }
  EXPECT_TRUE(Form2->btnOpen->font().italic());
  EXPECT_TRUE(Form2->btnRead->font().bold());
  // The pro button reads "Write Parameter", with a capital P.
  EXPECT_EQ(Form2->btnWrite->text(), "Write Parameter");
  EXPECT_EQ(Form2->imgSTPic->geometry(), QRect(658, 117, 290, 127));
  EXPECT_EQ(Form2->cxprgrsbr1->geometry().topLeft(), QPoint(184, 596));
  EXPECT_TRUE(Form2->cxprgrsbr1->isHidden());
}

TEST_F(ProEditorTest, DecodingClampsCounterAssist) {
  ParameterBlock block = sim::FreshServoMemory(ServoKind::kPro);
  block[58] = 0;
  Form2->LoadServoBlock(block);
  // A zero byte would decode to 131 - 0 = 131, beyond the slider maximum of 50, so it is clamped
  // to 50.
  EXPECT_EQ(Form2->cxtCounterAss->Position(), 50);
}

TEST_F(ProEditorTest, EachEditorHasItsOwnFileBlock) {
  QTemporaryDir dir;
  const QString standardFile = QDir(dir.path()).filePath("standard.qvm");
  const QString proFile = QDir(dir.path()).filePath("pro.qvm");
  // A file with distinctive unmanaged bytes, opened in the standard editor.
  ParameterBlock marked{};
  // Only bytes 0 and 94 are marked, the first and last of the 95 bytes. Any leak of this block
  // into the pro editor's save would show there.
  marked[0] = 0xAB;
  marked[94] = 0xCD;
  {
    QFile f(standardFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(marked.data()), 95);
  }
  dialogs.openAnswers = {standardFile};
  Form1->cxButton2Click();
  EXPECT_EQ(Form1->fileBlock[0], 0xAB);
  // Opening a file in Form1 fills only Form1's file block; Form2's block stays all zero.
  EXPECT_EQ(Form2->fileBlock, ParameterBlock{});
  // Three '|' separators mean two description and pattern pairs, settings and firmware, for the
  // standard editor.
  EXPECT_EQ(dialogs.openRequests.at(0).filter.count('|'), 3) << "standard editor: both filters";

  dialogs.saveAnswers = {proFile};
  Form2->cxtCounterAss->SetPosition(50);
  Form2->btnSaveClick();
  QFile saved(proFile);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  ASSERT_EQ(bytes.size(), 95);
  // The pro save encodes over Form2's own all-zero block, so the marked bytes from Form1's file
  // must not appear.
  EXPECT_EQ(bytes[0], 0) << "no byte of the standard editor's file";
  EXPECT_EQ(bytes[94], 0);
  // Counter assist 50 is stored as 131 - 50 = 81.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[58]), 81);
  EXPECT_EQ(dialogs.saveRequests.at(0).filter, "Quorvel Servo Config(*.qvm)|*.qvm");

  // A standard file opened in the pro editor decodes with the pro codec.
  dialogs.openAnswers = {standardFile};
  // The pro open dialog offers only the settings filter, with no firmware entry.
  Form2->btnOpenClick();
  EXPECT_EQ(dialogs.openRequests.at(1).filter, "Quorvel Servo Config(*.qvm)|*.qvm");
  EXPECT_EQ(Form2->fileBlock[0], 0xAB);
  // The marked file has 0 in byte 58, so the pro codec clamps counter assist to 50 as in the
  // clamping test.
  EXPECT_EQ(Form2->cxtCounterAss->Position(), 50);
  // That same file's torque byte is 0, which the pro codec shows as 1.
  EXPECT_EQ(Form2->cxtIntTorque_pwmL1->Position(), 1);
}

}  // namespace
}  // namespace quorvel::testing
