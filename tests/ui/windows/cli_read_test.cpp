// quorvel-cli read FILE writes the very bytes the editor's Save writes after
// "Read Parameter" in a freshly started program, for the same servo: both
// editors, servos whose bytes no codec manages are set, and values the
// sliders clamp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <vector>

#include "params/presets.h"
#include "ui/windows/cli_beside_windows.h"

namespace quorvel::testing {
namespace {

QByteArray Contents(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// A servo block whose every byte is set, the model tag included: nothing but
// the codec's bytes may reach a settings file.
ParameterBlock Marked(sim::ServoKind kind, std::uint8_t seed) {
  ParameterBlock block = sim::FreshServoMemory(kind);
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i >= 64 && i < 72) continue;  // the tag identifies the servo
    if (block[i] == 0) block[i] = static_cast<std::uint8_t>(seed + 7 * i);
  }
  return block;
}

class CliReadTest : public CliBesideWindows {
 protected:
  // `quorvel-cli read FILE`, with the servo the windows see.
  QByteArray CliRead(const QString& path) {
    const CliRun run = Cli({"read", path.toStdString()});
    EXPECT_EQ(run.status, cli::kExitOk) << run.err;
    return Contents(path);
  }

  // For each servo: the editor reads it and saves it to a file, and the
  // command-line tool reads it into another; both files hold the same bytes.
  void ExpectSaveAfterReadEqualsCliRead(const std::vector<ParameterBlock>& servos,
                                        const std::function<void()>& readInEditor,
                                        const std::function<void()>& saveInEditor) {
    adapter->AttachServo(servos.front());
    StartWithServo(sim::ServoKind::kNone);
    int round = 0;
    for (const ParameterBlock& servo : servos) {
      SCOPED_TRACE(round);
      adapter->AttachServo(servo);
      readInEditor();
      ASSERT_EQ(dialogs.Texts().back(), "Success read parameter!");
      const QString guiFile = Path("gui" + std::to_string(round) + ".qvm");
      dialogs.saveAnswers = {guiFile};
      saveInEditor();
      const QByteArray saved = Contents(guiFile);
      ASSERT_EQ(saved.size(), 95);
      const QByteArray read = CliRead(Path("cli" + std::to_string(round) + ".qvm"));
      EXPECT_EQ(read.toHex(' ').toStdString(), saved.toHex(' ').toStdString());
      EXPECT_EQ(read.mid(64, 8), QByteArray(8, '\0')) << "no model tag";
      EXPECT_EQ(adapter->Memory(), servo) << "read changes nothing";
      ++round;
    }
  }
};

TEST_F(CliReadTest, StandardEditorSaveAfterReadWritesWhatReadWrites) {
  std::vector<ParameterBlock> servos = {sim::FreshServoMemory(sim::ServoKind::kStandard),
                                        Marked(sim::ServoKind::kStandard, 3),
                                        PresetParameters(PRESET_BLOCKS[0]),
                                        PresetParameters(PRESET_BLOCKS[1])};
  ParameterBlock ccw = Marked(sim::ServoKind::kStandard, 90);
  ccw[37] = 0xC2;  // CCW with bit 0 clear: the save starts from zero
  servos.push_back(ccw);
  ParameterBlock clamped = Marked(sim::ServoKind::kStandard, 200);
  clamped[16] = 10;  // speed 0, clamped to 1
  clamped[6] = 250;  // trim far right, clamped to 20
  servos.push_back(clamped);
  ExpectSaveAfterReadEqualsCliRead(
      servos, [] { Form1->btnReadClick(Form1->btnRead); },
      [] {
        // A fresh program: the editor's file block is all zero.
        Form1->fileBlock = ParameterBlock{};
        Form1->cxButton1Click();
      });
}

TEST_F(CliReadTest, ProEditorSaveAfterReadWritesWhatReadWrites) {
  std::vector<ParameterBlock> servos = {sim::FreshServoMemory(sim::ServoKind::kPro),
                                        Marked(sim::ServoKind::kPro, 5),
                                        PresetParameters(PRESET_BLOCKS[2]),
                                        PresetParameters(PRESET_BLOCKS[3]),
                                        PresetParameters(PRESET_BLOCKS[4])};
  ParameterBlock clamped = Marked(sim::ServoKind::kPro, 77);
  clamped[58] = 0;    // counter assist 131, clamped to 50
  clamped[53] = 255;  // intl torque 125, clamped to 60
  servos.push_back(clamped);
  ExpectSaveAfterReadEqualsCliRead(
      servos, [] { Form2->btnReadClick(Form2->btnRead); },
      [] {
        Form2->fileBlock = ParameterBlock{};
        Form2->btnSaveClick();
      });
}

}  // namespace
}  // namespace quorvel::testing
