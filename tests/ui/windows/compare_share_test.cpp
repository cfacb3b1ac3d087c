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
#include "link/memory_journal.h"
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
  // The servo kind StartWithServo attaches, so the simulated servo is the model this editor edits.
  sim::ServoKind kind;
  // The window every box, table and text from this editor is expected to be placed from, as the
  // dialogs record it.
  QWidget* window;
  // The label beside Write, read as "No changes", "1 change" or "2 changes" after each step.
  QLabel* count;
  TrackBar* slider;       // a slider the tests move
  TrackBar* otherSlider;  // and another
  QLabel* sliderLabel;    // the first one's value label
  const char* caption;    // its caption in a comparison
  // Each action drives one button, either through the window's click handler or through the
  // button's own click().
  std::function<void()> read;
  std::function<void()> write;
  std::function<void()> open;
  std::function<void()> save;
  std::function<void()> compare;
  std::function<void()> copyCode;
  std::function<void()> pasteCode;
  std::function<void()> sheet;
  std::function<ParameterBlock()> shown;  // the sliders as a block over the servo's
  // Decodes a block into settings and puts them in this editor's sliders; the compare test checks
  // that no report is sent while it is used.
  std::function<void(const ParameterBlock&)> showBlock;
  // The presets by their text in the Compare menu, matched by index with presetIds.
  std::vector<QString> presets;  // the menu entries of its presets
  std::vector<std::uint8_t> presetIds;
};

// Runs each TEST_P once per editor: the bool parameter picks the pro editor for true and the
// standard one for false, and the suite names below label the two runs.
class CompareShareTest : public CliBesideWindows, public ::testing::WithParamInterface<bool> {
 protected:
  // The editor of the test's parameter: the pro editor for true.
  Editor E() { return GetParam() ? Pro() : Standard(); }
  // The braced list fills Editor's fields in declaration order, so a field added to Editor must be
  // added at the same place here and in Pro().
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
              // Starting from the simulated servo's memory means any byte the encoder leaves alone
              // keeps the servo's value.
              ParameterBlock block = adapter->Memory();
              EncodeStandardBlock(Form1->CurrentSettings(), block);
              return block;
            },
            [](const ParameterBlock& block) { Form1->ShowSettings(DecodeStandardBlock(block)); },
            {"The preset STANDARD", "The preset ZELTA"},
            {kModeIdStandard, kModeIdZelta}};
  }
  // Laid out as Standard(), with the pro window's controls and its three presets.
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

  // Moves the slider to the end it is not at: from Max to Min, from anywhere else to Max. Each
  // call changes the value whenever Min differs from Max, and the same starting position always
  // gives the same result.
  static void Nudge(TrackBar* slider) {
    slider->SetPosition(slider->Position() == slider->Max() ? slider->Min() : slider->Max());
  }

  // Scans every report since the adapter's last ClearLog; byte 1 holds the command, as Commands()
  // also reads it.
  bool WroteMemory() const {
    for (const Report& r : adapter->WrittenReports()) {
      if (r[1] == CMD_WRITE_MEMORY) return true;
    }
    return false;
  }

  // A settings file of the servo's block with two named values moved.
  QString FileWithTwoChanges(const Editor& editor, const std::string& name) {
    // Takes the sliders as a block, moves both sliders, takes the block again, then shows the
    // first block, so the editor ends where it started and only the file holds the two moved
    // values.
    const ParameterBlock before = editor.shown();
    Nudge(editor.slider);
    Nudge(editor.otherSlider);
    const ParameterBlock changed = editor.shown();
    editor.showBlock(before);
    QString path = Path(name);
    // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(WriteSettingsFile(path, changed).ok);
    return path;
  }
};

TEST_P(CompareShareTest, TheCountFollowsReadSliderMovesWriteAndOpen) {
  const Editor editor = E();
  // Before StartWithServo no servo block is known, so the label is empty rather than "No changes".
  EXPECT_EQ(editor.count->text(), "") << "no servo block known yet";
  StartWithServo(editor.kind);
  EXPECT_EQ(editor.count->text(), "No changes") << "the poll's identification reads the block";

  Nudge(editor.slider);
  EXPECT_EQ(editor.count->text(), "1 change");
  Nudge(editor.otherSlider);
  EXPECT_EQ(editor.count->text(), "2 changes");

  // After Write the sliders match the servo again, so the count falls back to "No changes", and
  // WroteMemory confirms a memory write went out.
  editor.write();
  EXPECT_EQ(editor.count->text(), "No changes");
  EXPECT_TRUE(WroteMemory());

  Nudge(editor.slider);
  // Clearing here means the WroteMemory check at the end covers only Read, the file set-up and
  // Open.
  adapter->ClearLog();
  editor.read();
  EXPECT_EQ(editor.count->text(), "No changes") << "Read brings the sliders back to the servo";

  // FileWithTwoChanges restores the sliders, which is why the count still reads "No changes" until
  // Open loads the file's two moved values.
  dialogs.openAnswers = {FileWithTwoChanges(editor, "two.qvm")};
  EXPECT_EQ(editor.count->text(), "No changes");
  editor.open();
  EXPECT_EQ(editor.count->text(), "2 changes");
  EXPECT_FALSE(WroteMemory()) << "the count sends nothing";
}

TEST_P(CompareShareTest, CompareListsOnlyTheDifferingValuesOfEachSource) {
  const Editor editor = E();
  StartWithServo(editor.kind);
  // The first slider's label before and after one move: the servo's value and the editor's value
  // of the one differing row.
  const QString servoValue = editor.sliderLabel->text();
  Nudge(editor.slider);
  const QString editorValue = editor.sliderLabel->text();

  // The servo: read afresh, nothing written.
  dialogs.menuAnswers = {QStringLiteral("The servo (what Write would change)")};
  editor.compare();
  ASSERT_EQ(dialogs.tables.size(), 1U);
  EXPECT_EQ(dialogs.tables[0].window, editor.window);
  EXPECT_EQ(dialogs.tables[0].table.heading,
            "The editor compared with the servo: 1 named value differs.");
  EXPECT_THAT(dialogs.tables[0].table.rows,
              ElementsAre(QStringList{editor.caption, servoValue, editorValue}));
  // Each together with the non-empty check means comparing with the servo sent at least one memory
  // read and no other command.
  EXPECT_THAT(Commands(), ::testing::Each(CMD_READ_MEMORY));
  EXPECT_FALSE(Commands().empty());

  // A settings file: two values apart from the servo, so one from the editor.
  dialogs.openAnswers = {FileWithTwoChanges(editor, "two.qvm")};
  Nudge(editor.slider);
  adapter->ClearLog();
  dialogs.menuAnswers = {QStringLiteral("A settings file…")};
  editor.compare();
  ASSERT_EQ(dialogs.tables.size(), 2U);
  EXPECT_THAT(dialogs.tables[1].table.heading.toStdString(),
              HasSubstr("two.qvm: 1 named value differs."));
  ASSERT_EQ(dialogs.tables[1].table.rows.size(), 1);
  EXPECT_NE(dialogs.tables[1].table.rows[0][0], editor.caption);

  // Every preset: none differs while the sliders show it, one after a move.
  for (std::size_t i = 0; i < editor.presets.size(); ++i) {
    SCOPED_TRACE(editor.presets[i].toStdString());
    // Showing the preset's own block leaves no differing row. After one Nudge, the single row is
    // the first slider, with the editor's value in column 2.
    editor.showBlock(PresetParameters(*PresetForMode(editor.presetIds[i])));
    // Cleared on every pass so each pass's two tables sit at indices 0 and 1.
    dialogs.tables.clear();
    dialogs.menuAnswers = {editor.presets[i]};
    editor.compare();
    ASSERT_EQ(dialogs.tables.size(), 1U);
    EXPECT_THAT(dialogs.tables[0].table.rows, IsEmpty());
    EXPECT_EQ(dialogs.tables[0].table.note, "No named value differs.");
    Nudge(editor.slider);
    dialogs.menuAnswers = {editor.presets[i]};
    editor.compare();
    ASSERT_EQ(dialogs.tables.size(), 2U);
    ASSERT_EQ(dialogs.tables[1].table.rows.size(), 1);
    EXPECT_EQ(dialogs.tables[1].table.rows[0][0], editor.caption);
    EXPECT_EQ(dialogs.tables[1].table.rows[0][2], editor.sliderLabel->text());
  }
  // Covers every report since the ClearLog before the file comparison.
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "files and presets send nothing";

  EXPECT_THAT(dialogs.menus.back(),
              ::testing::Contains(QStringLiteral("The servo (what Write would change)")));
  // The streamed message is only evaluated when the check fails, so shown[0] is read only when a
  // box exists.
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text.toStdString();
  // A history entry: the block after a Write, against a slider moved since.
  MemoryJournal journal;
  // Setting the journal on Form1's controller also covers the pro editor, since the fixture builds
  // Form2 on that same controller.
  Form1->controller.SetJournal(&journal);
  editor.write();
  Nudge(editor.slider);
  // The value the slider shows after the move; column 2 of the row holds the editor's side, so it
  // must equal this.
  const QString written = editor.sliderLabel->text();
  dialogs.tables.clear();
  // Row 0 is taken as the Write just made. The second menu answer is built from its when and what,
  // and ", after" picks the block after that change.
  const std::vector<HistoryRow> rows = Form1->flows.HistoryList();
  ASSERT_FALSE(rows.empty());
  dialogs.menuAnswers = {QStringLiteral("A history entry…"),
                         QStringLiteral("%1  %2, after")
                             .arg(QString::fromStdString(rows[0].when),
                                  QString::fromStdString(rows[0].what))};
  editor.compare();
  ASSERT_EQ(dialogs.tables.size(), 1U);
  EXPECT_THAT(dialogs.tables[0].table.heading.toStdString(),
              HasSubstr("entry " + rows[0].id + ": 1 named value differs."));
  ASSERT_EQ(dialogs.tables[0].table.rows.size(), 1);
  EXPECT_EQ(dialogs.tables[0].table.rows[0][2], written);
}

TEST_P(CompareShareTest, ACopiedCodeIsTheToolsCodeAndPastesBack) {
  const Editor editor = E();
  StartWithServo(editor.kind);
  Nudge(editor.slider);
  // The block the copied code should bring back: the servo's block with one slider moved.
  const ParameterBlock copied = editor.shown();
  editor.copyCode();
  const QString code = QGuiApplication::clipboard()->text();
  // The only box shown carries the code itself after a fixed lead-in.
  ASSERT_THAT(dialogs.Texts(), ElementsAre("The set-up code is on the clipboard:\n\n" + code));

  dialogs.saveAnswers = {Path("same.qvm")};
  editor.save();
  // The command-line tool must print the same code for the saved file, followed by a newline, so
  // the window and the tool encode a block alike.
  const CliRun cli = Cli({"code", Path("same.qvm").toStdString()});
  ASSERT_EQ(cli.status, 0) << cli.err;
  EXPECT_EQ(cli.out, code.toStdString() + "\n");

  // Both sliders are moved away from the copied state; pasting must give back the copied block,
  // which differs from the servo in one slider, hence "1 change".
  Nudge(editor.slider);
  Nudge(editor.otherSlider);
  adapter->ClearLog();
  editor.pasteCode();
  EXPECT_EQ(editor.shown(), copied);
  EXPECT_EQ(editor.count->text(), "1 change");
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "a pasted code is written only by Write";
}

TEST_P(CompareShareTest, ACodeOfTheOtherModelOrABadOneLeavesTheSlidersAlone) {
  const Editor editor = E();
  const Editor other = GetParam() ? Standard() : Pro();
  StartWithServo(editor.kind);
  // The other editor copies a code from its own settings while the servo of this editor's kind is
  // attached, so the clipboard holds a code of the other model.
  other.copyCode();
  const QString otherCode = QGuiApplication::clipboard()->text();
  editor.copyCode();
  const QString ownCode = QGuiApplication::clipboard()->text();
  Nudge(editor.slider);
  const ParameterBlock before = editor.shown();

  // Three inputs: the other model's code, this editor's code with its last three characters cut
  // off, and an empty clipboard. An empty reason matches any text under HasSubstr.
  struct Case {
    QString text;
    const char* reason;
  };
  for (const Case& c : {Case{otherCode, "paste it into the"},
                        Case{ownCode.left(ownCode.size() - 3), ""}, Case{QString(), ""}}) {
    SCOPED_TRACE(c.text.toStdString());
    dialogs.shown.clear();
    QGuiApplication::clipboard()->setText(c.text);
    editor.pasteCode();
    // Each refusal shows exactly one box, from this editor's window, and leaves the sliders as
    // they were.
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0].window, editor.window);
    EXPECT_THAT(dialogs.shown[0].text.toStdString(), HasSubstr(c.reason));
    EXPECT_EQ(editor.shown(), before);
  }
}

TEST_P(CompareShareTest, TheSheetIsShownAndSavedAsText) {
  const Editor editor = E();
  StartWithServo(editor.kind);
  editor.copyCode();
  const QString code = QGuiApplication::clipboard()->text();
  dialogs.saveAnswers = {Path("sheet")};
  // Presses the sheet's save-as while its text box is open. The save answer has no extension, and
  // the file is expected at "sheet.txt".
  dialogs.whileTextOpen = [](const TextContent& content) { content.saveAs(); };
  editor.sheet();
  ASSERT_EQ(dialogs.texts.size(), 1U);
  EXPECT_EQ(dialogs.texts[0].window, editor.window);
  EXPECT_EQ(dialogs.texts[0].title, "Set-up sheet");
  EXPECT_THAT(dialogs.texts[0].text.toStdString(), HasSubstr(code.toStdString()));
  EXPECT_THAT(dialogs.texts[0].text.toStdString(), HasSubstr(editor.caption));
  QFile saved(Path("sheet.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), dialogs.texts[0].text);
}

TEST_P(CompareShareTest, TheKeysClickTheButtons) {
  const Editor editor = E();
  StartWithServo(editor.kind);
  // Shown, active and with events processed, so the key clicks reach the window's shortcuts.
  editor.window->show();
  editor.window->activateWindow();
  Pump();
  // Ctrl+C copies and shows the code's box. Ctrl+V pastes that code over the moved slider, giving
  // "No changes" again. Ctrl+D opens the Compare menu, which gets no answer. Ctrl+P shows the
  // sheet.
  QTest::keyClick(editor.window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(dialogs.shown.size(), 1U) << "copy";
  Nudge(editor.slider);
  QTest::keyClick(editor.window, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor.count->text(), "No changes") << "paste";
  QTest::keyClick(editor.window, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(dialogs.menus.size(), 1U) << "compare";
  QTest::keyClick(editor.window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(dialogs.texts.size(), 1U) << "sheet";
}

// Names the two runs by editor, so a failure reads as Pro or Standard rather than a parameter
// number.
INSTANTIATE_TEST_SUITE_P(BothEditors, CompareShareTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Pro" : "Standard";
                         });

}  // namespace
}  // namespace quorvel::testing
