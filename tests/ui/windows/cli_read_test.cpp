// quorvel-cli read FILE writes the very bytes the editor's Save writes after
// "Read Parameter" in a freshly started program, for the same servo: both
// editors, servos whose bytes no codec manages are set, and values the
// sliders clamp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <sstream>
#include <vector>

#include "cli/cli.h"
#include "params/presets.h"
#include "ui/windows/gui_fixture.h"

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

class CliReadTest : public GuiFixture {
 protected:
  // `quorvel-cli read FILE` in-process against the fixture's simulated
  // adapter, with the servo the windows see. The windows hold the adapter,
  // so the tool reaches it through a controller of its own, as another
  // program would.
  QByteArray CliRead(const QString& path) {
    if (cliDevices.Adapters().empty()) cliDevices.AddAdapter(adapter);
    std::ostringstream out;
    std::ostringstream err;
    cli::Environment env{out, err};
    env.devices = &cliDevices;
    env.answerTimeoutMs = 5;
    env.pause = [this](int ms) { adapter->RecordPause(ms); };
    const std::vector<std::string> args = {"read", path.toStdString()};
    EXPECT_EQ(cli::RunCli(args, env), cli::kExitOk) << err.str();
    return Contents(path);
  }

  QString Path(const char* name) const { return QDir(dir.path()).filePath(name); }

  SimulatedDeviceController cliDevices;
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
      const QString guiFile = Path(("gui" + std::to_string(round) + ".qvm").c_str());
      dialogs.saveAnswers = {guiFile};
      saveInEditor();
      const QByteArray saved = Contents(guiFile);
      ASSERT_EQ(saved.size(), 95);
      const QByteArray read = CliRead(Path(("cli" + std::to_string(round) + ".qvm").c_str()));
      EXPECT_EQ(read.toHex(' ').toStdString(), saved.toHex(' ').toStdString());
      EXPECT_EQ(read.mid(64, 8), QByteArray(8, '\0')) << "no model tag";
      EXPECT_EQ(adapter->Memory(), servo) << "read changes nothing";
      ++round;
    }
  }

  QTemporaryDir dir;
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
  clamped[16] = 10;   // speed 0, clamped to 1
  clamped[6] = 250;   // trim far right, clamped to 20
  servos.push_back(clamped);
  ExpectSaveAfterReadEqualsCliRead(servos, [] { Form1->btnReadClick(Form1->btnRead); },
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
  ExpectSaveAfterReadEqualsCliRead(servos, [] { Form2->btnReadClick(Form2->btnRead); },
                                   [] {
                                     Form2->fileBlock = ParameterBlock{};
                                     Form2->btnSaveClick();
                                   });
}

}  // namespace
}  // namespace quorvel::testing
