// quorvel-cli knows which editor saved a settings file, though the file
// carries no model tag: every slider of either editor at either end, and
// the values read from factory servos, saved with the editor's Save, are
// shown as that editor's model without --model, and a servo of the other
// model refuses them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "cli/exit_codes.h"
#include "link/commands.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "ui/widgets/track_bar.h"
#include "ui/windows/cli_beside_windows.h"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

class CliSavedFileTest : public CliBesideWindows {
 protected:
  ParameterBlock FileBlock(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    ParameterBlock block{};
    EXPECT_EQ(bytes.size(), 95);
    for (int i = 0; i < bytes.size() && i < 95; ++i) block[i] = static_cast<std::uint8_t>(bytes[i]);
    return block;
  }

  // Saves with the editor's Save in a freshly started program and checks
  // what the tool makes of the file.
  void SaveAndCheck(const std::function<void()>& save, ServoModel model, const std::string& name) {
    SCOPED_TRACE(name);
    const QString path = Path(name + ".qvm");
    dialogs.saveAnswers = {path};
    save();
    const ParameterBlock saved = FileBlock(path);
    EXPECT_EQ(ModelSavedIn(saved), model);
    for (std::size_t i = 64; i < 72; ++i) EXPECT_EQ(saved[i], 0) << "no model tag";

    const std::string file = path.toStdString();
    const CliRun show = Cli({"show", file});
    EXPECT_EQ(show.status, cli::kExitOk) << show.err;
    EXPECT_THAT(show.out, HasSubstr(std::string("model           ") +
                                    (model == kServoPro ? "pro" : "standard") + "\n"));
    EXPECT_EQ(show.err, "");

    // A servo of the other model refuses it, and neither changes.
    const ParameterBlock other =
        sim::FreshServoMemory(model == kServoPro ? sim::ServoKind::kStandard : sim::ServoKind::kPro);
    adapter->AttachServo(other);
    adapter->ClearLog();
    const CliRun write = Cli({"write", file});
    EXPECT_EQ(write.status, cli::kExitWrongServo);
    EXPECT_THAT(write.err, HasSubstr(std::string("holds settings of a ") +
                                     (model == kServoPro ? "pro" : "standard") + " servo"));
    EXPECT_THAT(write.err,
                HasSubstr(std::string("the attached servo is a ") +
                          (model == kServoPro ? "standard" : "pro") + " servo. Nothing was written."));
    EXPECT_EQ(adapter->Memory(), other);
    for (const Report& report : adapter->WrittenReports()) EXPECT_NE(report[1], CMD_WRITE_MEMORY);
    EXPECT_EQ(FileBlock(path), saved);
  }
};

void MoveEverySlider(QWidget* editor, bool toMaximum, std::size_t expectedSliders) {
  const QList<TrackBar*> sliders = editor->findChildren<TrackBar*>();
  ASSERT_EQ(static_cast<std::size_t>(sliders.size()), expectedSliders);
  for (TrackBar* slider : sliders) slider->SetPosition(toMaximum ? slider->Max() : slider->Min());
}

TEST_F(CliSavedFileTest, EverySaveOfTheStandardEditorIsKnownAsStandard) {
  StartWithServo(sim::ServoKind::kStandard);
  auto save = [this] {
    Form1->fileBlock = ParameterBlock{};
    Form1->cxButton1Click();
  };
  for (const bool toMaximum : {false, true}) {
    MoveEverySlider(Form1, toMaximum, 10);
    SaveAndCheck(save, kServoStandard, toMaximum ? "std-max" : "std-min");
  }
  for (std::size_t preset = 0; preset < 2; ++preset) {
    adapter->AttachServo(PresetParameters(PRESET_BLOCKS[preset]));
    Form1->btnReadClick(Form1->btnRead);
    ASSERT_EQ(dialogs.Texts().back(), "Success read parameter!");
    SaveAndCheck(save, kServoStandard, "std-preset" + std::to_string(preset));
  }
}

TEST_F(CliSavedFileTest, EverySaveOfTheProEditorIsKnownAsPro) {
  StartWithServo(sim::ServoKind::kPro);
  auto save = [this] {
    Form2->fileBlock = ParameterBlock{};
    Form2->btnSaveClick();
  };
  for (const bool toMaximum : {false, true}) {
    MoveEverySlider(Form2, toMaximum, 14);
    SaveAndCheck(save, kServoPro, toMaximum ? "pro-max" : "pro-min");
  }
  for (std::size_t preset = 2; preset < 5; ++preset) {
    adapter->AttachServo(PresetParameters(PRESET_BLOCKS[preset]));
    Form2->btnReadClick(Form2->btnRead);
    ASSERT_EQ(dialogs.Texts().back(), "Success read parameter!");
    SaveAndCheck(save, kServoPro, "pro-preset" + std::to_string(preset));
  }
}

}  // namespace
}  // namespace quorvel::testing
