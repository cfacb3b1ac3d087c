// quorvel-cli show prints, for each slider, what the editor's value label
// shows for the same block: both editors, several blocks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <sstream>

#include "cli/cli.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

// For each block, loads it into an editor and compares every value label with the value column of
// quorvel-cli show for the same bytes.
class CliShowTest : public GuiFixture {
 protected:
  // The value column of `quorvel-cli show --model MODEL FILE`, by name.
  // A file of the other model (by its tag, or untagged by the bytes only
  // the pro editor writes) is refused; with the tag of the model asked for
  // it is shown as that model.
  std::map<std::string, std::string> Shown(const ParameterBlock& block, const char* model) {
    // Both runs of one block reuse this path; each save overwrites it.
    const QString path = QDir(dir.path()).filePath("block.qvm");
    auto save = [&](const ParameterBlock& bytes) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    };
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args = {"show", "--model", model, path.toStdString()};
    // ModelSavedIn decides the model from the bytes. If they name the other model, the refusal is
    // checked first and the block is then retagged as the asked model.
    const ServoModel known = ModelSavedIn(block);
    const ServoModel asked = std::string(model) == "pro" ? kServoPro : kServoStandard;
    if (known != kServoNone && known != asked) {
      save(block);
      // This RunCli overload takes the output streams directly, with no devices.
      EXPECT_EQ(cli::RunCli(args, out, err), cli::kExitWrongServo);
      EXPECT_THAT(err.str(), ::testing::HasSubstr("as --model says"));
      EXPECT_EQ(out.str(), "");
      // Only out is cleared; err keeps the refusal text, so a failure of the later run prints it
      // as well.
      out.str({});
      ParameterBlock retagged = block;
      const std::string_view tag = asked == kServoPro ? kProModelTag : kStandardModelTag;
      // The tag's bytes overwrite the block starting at offset 64.
      std::copy(tag.begin(), tag.end(), retagged.begin() + 64);
      save(retagged);
    } else {
      save(block);
    }
    EXPECT_EQ(cli::RunCli(args, out, err), cli::kExitOk) << err.str();
    std::map<std::string, std::string> values;
    std::istringstream lines(out.str());
    std::string name;
    std::string value;
    std::string rest;
    // Each line gives its first word as the name and its second as the value; the rest of the line
    // is dropped, so a value containing spaces would keep only its first word.
    while (lines >> name >> value) {
      values[name] = value;
      std::getline(lines, rest);
    }
    return values;
  }

  std::vector<ParameterBlock> Blocks(sim::ServoKind kind) {
    // Besides the factory block, the all-zero block, every preset and the odd block, an all-0xFF
    // block tests values at the top of their range.
    std::vector<ParameterBlock> blocks = {sim::FreshServoMemory(kind), ParameterBlock{}};
    for (const PresetBlock& preset : PRESET_BLOCKS) blocks.push_back(PresetParameters(preset));
    ParameterBlock odd = sim::FreshServoMemory(kind);
    odd[6] = 121;  // trim -7
    odd[37] = 0x00;
    odd[58] = 0;
    odd[16] = 200;
    blocks.push_back(odd);
    ParameterBlock high{};
    high.fill(0xFF);
    blocks.push_back(high);
    return blocks;
  }

  QTemporaryDir dir;
};

TEST_F(CliShowTest, StandardEditorLabelsMatchShow) {
  for (const ParameterBlock& block : Blocks(sim::ServoKind::kStandard)) {
    // LoadServoBlock sets the sliders, and through them the labels, from the same bytes the tool
    // reads.
    Form1->LoadServoBlock(block);
    const std::map<std::string, std::string> shown = Shown(block, "standard");
    const std::map<std::string, QLabel*> labels = {
        {"trim", Form1->cxLabel3},       {"torque", Form1->cxlblToruqe},
        {"damper", Form1->cxlblBoost},   {"frequency", Form1->cxlblSpeed},
        {"torque-curve", Form1->cxlbl3}, {"damper-point", Form1->cxlblCurve},
        {"dead-band", Form1->cxlbl5},    {"speed-curve", Form1->cxlbl4},
        {"max-power", Form1->cxLabel4},  {"direction", Form1->cxlblDir}};
    for (const auto& [name, label] : labels) {
      SCOPED_TRACE(name);
      // A name missing from the output stops this block at once.
      ASSERT_TRUE(shown.contains(name));
      EXPECT_EQ(shown.at(name), label->text().toStdString());
    }
  }
}

TEST_F(CliShowTest, ProEditorLabelsMatchShow) {
  for (const ParameterBlock& block : Blocks(sim::ServoKind::kPro)) {
    // The pro editor has fourteen labels to compare, the standard editor ten.
    Form2->LoadServoBlock(block);
    const std::map<std::string, std::string> shown = Shown(block, "pro");
    const std::map<std::string, QLabel*> labels = {
        {"trim", Form2->cxl1},        {"torque", Form2->cxl2},
        {"intl-torque", Form2->cxl3}, {"mid-torque", Form2->cxl4},
        {"max-torque", Form2->cxl5},  {"torque-curve", Form2->cxl6},
        {"damper", Form2->cxl7},      {"damper-point", Form2->cxl8},
        {"speed-curve", Form2->cxl9}, {"max-power", Form2->cxl10},
        {"frequency", Form2->cxl11},  {"dead-band", Form2->cxl12},
        {"direction", Form2->cxl13},  {"counter-assist", Form2->cxLabel1}};
    for (const auto& [name, label] : labels) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(shown.contains(name));
      EXPECT_EQ(shown.at(name), label->text().toStdString());
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
