// Which files an editor may open as settings, and the texts of a refusal.

#include "params/settings_file_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "params/codecs.h"

namespace quorvel {
namespace {

// Builds the bytes an editor of the given model saves: for kServoPro a block encoded from
// ProSettings with cxtCounterAss at 50, for any other model a standard block encoded from default
// StandardSettings.
std::vector<std::uint8_t> SavedBy(ServoModel model) {
  ParameterBlock block{};
  if (model == kServoPro) {
    ProSettings settings;
    settings.cxtCounterAss = 50;
    EncodeProBlock(settings, block);
  } else {
    EncodeStandardBlock(StandardSettings{}, block);
  }
  return {block.begin(), block.end()};
}

// A zeroed block of kParameterBlockSize bytes that carries only the given tag at kModelTagOffset;
// std::copy does no bounds check, so the tag must end within the block.
std::vector<std::uint8_t> Tagged(std::string_view tag) {
  std::vector<std::uint8_t> bytes(kParameterBlockSize, 0);
  std::copy(tag.begin(), tag.end(), bytes.begin() + kModelTagOffset);
  return bytes;
}

TEST(CheckSettingsFile, RefusesAnyOtherSizeAndABlockOfTheOtherModelWithTheirTexts) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t size;  // the whole file's; `bytes` are its start
    ServoModel editor;
    const char* error;  // empty: opened
  };
  // The declared size is what is judged and quoted, not bytes.size(): the 200-byte case passes
  // only 96 bytes and its refusal still says 200. A block of no known model is opened, not
  // refused.
  const Case cases[] = {
      {"10 bytes", std::vector<std::uint8_t>(10, 1), 10, kServoStandard,
       "Cannot open file f.qvm: it holds 10 bytes, a settings file holds exactly 95 bytes"},
      {"empty",
       {},
       0,
       kServoPro,
       "Cannot open file f.qvm: it holds 0 bytes, a settings file holds exactly 95 bytes"},
      {"200 bytes, of which the first 96 given", std::vector<std::uint8_t>(96, 1), 200, kServoStandard,
       "Cannot open file f.qvm: it holds 200 bytes, a settings file holds exactly 95 bytes"},
      {"a pro file in the standard editor", SavedBy(kServoPro), 95, kServoStandard,
       "Cannot open file f.qvm: it holds settings of a pro servo (saved by the pro editor: no model "
       "tag, bytes 53, 55, 57 and 58 (83 5F 47 51) hold its intl-torque, mid-torque, max-torque and "
       "counter-assist values), not of a standard servo"},
      {"a standard file in the pro editor", SavedBy(kServoStandard), 95, kServoPro,
       "Cannot open file f.qvm: it holds settings of a standard servo (saved by the standard editor: "
       "no model tag, bytes 53, 55, 57 and 58 zero), not of a pro servo"},
      {"a tagged pro image in the standard editor", Tagged(kProModelTag), 95, kServoStandard,
       "Cannot open file f.qvm: it holds settings of a pro servo (tag QX-MDPRO), not of a standard "
       "servo"},
      {"a pro file in the pro editor", SavedBy(kServoPro), 95, kServoPro, ""},
      {"a standard file in the standard editor", SavedBy(kServoStandard), 95, kServoStandard, ""},
      {"a block of no known model", Tagged("SOMEONE?"), 95, kServoPro, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsFileCheck check = CheckSettingsFile("f.qvm", c.size, c.bytes, c.editor);
    EXPECT_EQ(check.error, c.error);
    // A block is returned exactly when there is no error; ASSERT ends the test at the first case
    // that has both a block and an error, or neither.
    ASSERT_EQ(check.block.has_value(), check.error.empty());
    if (check.block) {
      // The returned block must equal the start of the given bytes, for as many bytes as the block
      // holds; each accepted case passes a whole block, so c.bytes is long enough.
      EXPECT_TRUE(std::equal(check.block->begin(), check.block->end(), c.bytes.begin()));
    }
  }
}

}  // namespace
}  // namespace quorvel
