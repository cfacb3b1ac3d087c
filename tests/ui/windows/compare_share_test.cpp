// Compare, the change count beside Write, set-up codes through the
// clipboard and the set-up sheet, in both editors on the simulated adapter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "link/commands.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "params/settings_fields.h"
#include "platform/settings_file.h"
#include "ui/widgets/track_bar.h"
#include "ui/windows/cli_beside_windows.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One editor as the tests drive it.
struct Editor {
  const char* name;
  sim::ServoKind kind;
  QWidget* window;
  QLabel* count;
  TrackBar* slider;       // a slider the tests move
  TrackBar* otherSlider;  // and another
  QLabel* sliderLabel;    // the first one's value label
  const char* caption;    // its caption in a comparison
  std::function<void()> read;
  std::function<void()> write;
  std::function<void()> open;
  std::function<void()> save;
  std::function<void()> compare;
  std::function<void()> copyCode;
  std::function<void()> pasteCode;
  std::function<void()> sheet;
  std::function<ParameterBlock()> shown;  // the sliders as a block over the servo's
  std::function<void(const ParameterBlock&)> showBlock;
  std::vector<QString> presets;  // the menu entries of its presets
  std::vector<std::uint8_t> presetIds;
};

class CompareShareTest : public CliBesideWindows, public ::testing::WithParamInterface<bool> {
 protected:
  // The editor of the test's parameter: the pro editor for true.
  Editor E() { return GetParam() ? Pro() : Standard(); }
  Editor Standard() {
    return {"standard",
            sim::ServoKind::kStandard,
            Form1,
            Form1->lblChanges,
            Form1->cxtrTorque,
            Form1->cxtrBoost,
            Form1->cxlblToruqe,
            "Torque",
            [] { Form1->btnReadClick(Form1->btnRead); },
            [] { Form1->btnWriteClick(Form1->btnWrite); },
            [] { Form1->cxButton2Click(); },
            [] { Form1->cxButton1Click(); },
            [] { Form1->btnCompare->click(); },
            [] { Form1->btnCopyCode->click(); },
            [] { Form1->btnPasteCode->click(); },
            [] { Form1->btnSheet->click(); },
            [this] {
              ParameterBlock block = adapter->Memory();
              EncodeStandardBlock(Form1->CurrentSettings(), block);
              return block;
            },
            [](const ParameterBlock& block) { Form1->ShowSettings(DecodeStandardBlock(block)); },
            {"The preset STANDARD", "The preset ZELTA"},
            {kModeIdStandard, kModeIdZelta}};
  }
  Editor Pro() {
    return {"pro",
            sim::ServoKind::kPro,
            Form2,
            Form2->lblChanges,
            Form2->cxtTorque_sysamp,
            Form2->cxtDamper_fbkamp,
            Form2->cxl2,
            "TORQUE",
            [] { Form2->btnReadClick(Form2->btnRead); },
            [] { Form2->btnWriteClick(Form2->btnWrite); },
            [] { Form2->btnOpenClick(); },
            [] { Form2->btnSaveClick(); },
            [] { Form2->btnCompare->click(); },
            [] { Form2->btnCopyCode->click(); },
            [] { Form2->btnPasteCode->click(); },
            [] { Form2->btnSheet->click(); },
            [this] {
              ParameterBlock block = adapter->Memory();
              EncodeProBlock(Form2->CurrentSettings(), block);
              return block;
            },
            [](const ParameterBlock& block) { Form2->ShowSettings(DecodeProBlock(block)); },
            {"The preset Basic", "The preset Futaba", "The preset Sanwa"},
            {kModeIdBasic, kModeIdFutaba, kModeIdSanwa}};
  }

  static void Nudge(TrackBar* slider) {
    slider->SetPosition(slider->Position() == slider->Max() ? slider->Min() : slider->Max());
  }

  bool WroteMemory() const {
    for (const Report& r : adapter->WrittenReports()) {
      if (r[1] == CMD_WRITE_MEMORY) return true;
    }
    return false;
  }

  // A settings file of the servo's block with two named values moved.
  QString FileWithTwoChanges(const Editor& editor, const std::string& name) {
    const ParameterBlock before = editor.shown();
    Nudge(editor.slider);
    Nudge(editor.otherSlider);
    const ParameterBlock changed = editor.shown();
    editor.showBlock(before);
    const QString path = Path(name);
    EXPECT_TRUE(WriteSettingsFile(path, changed).ok);
    return path;
  }
};

TEST_P(CompareShareTest, TheCountFollowsReadSliderMovesWriteAndOpen) {
  const Editor editor = E();
  EXPECT_EQ(editor.count->text(), "") << "no servo block known yet";
  StartWithServo(editor.kind);
  EXPECT_EQ(editor.count->text(), "No changes") << "the poll's identification reads the block";

  Nudge(editor.slider);
  EXPECT_EQ(editor.count->text(), "1 change");
  Nudge(editor.otherSlider);
  EXPECT_EQ(editor.count->text(), "2 changes");

  editor.write();
  EXPECT_EQ(editor.count->text(), "No changes");
  EXPECT_TRUE(WroteMemory());

  Nudge(editor.slider);
  adapter->ClearLog();
  editor.read();
  EXPECT_EQ(editor.count->text(), "No changes") << "Read brings the sliders back to the servo";

  dialogs.openAnswers = {FileWithTwoChanges(editor, "two.qvm")};
  EXPECT_EQ(editor.count->text(), "No changes");
  editor.open();
  EXPECT_EQ(editor.count->text(), "2 changes");
  EXPECT_FALSE(WroteMemory()) << "the count sends nothing";
}

INSTANTIATE_TEST_SUITE_P(BothEditors, CompareShareTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Pro" : "Standard";
                         });

}  // namespace
}  // namespace quorvel::testing
