// The named values of a block and the rules every front end applies to them:
// model names, tags, NAME=VALUE checks, the editor's encoding of named
// values, the block diff, the settings-file block and the evidence of a
// file's model.

#include "params/named_values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/block_bytes.h"
#include "params/codecs.h"
#include "params/presets.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using testing_support::FilledBlock;
using testing_support::WithBytes;

// Builds the parameter block of the factory preset for a mode id; the dereference relies on the id
// naming a preset, as each kModeId constant passed here does.
ParameterBlock Preset(std::uint8_t modeId) { return PresetParameters(*PresetForMode(modeId)); }

TEST(ModelNames, NamesAndTagsInAnyLetterCase) {
  EXPECT_EQ(ModelName(kServoStandard), "standard");
  EXPECT_EQ(ModelName(kServoPro), "pro");
  // kServoNone gets the name "unknown", not an empty string.
  EXPECT_EQ(ModelName(kServoNone), "unknown");
  // ModelFromName ignores letter case, as "PRO" and "Standard" show, but accepts only model names,
  // so the tag-like "qx-md" yields no model.
  EXPECT_EQ(ModelFromName("PRO"), kServoPro);
  EXPECT_EQ(ModelFromName("Standard"), kServoStandard);
  EXPECT_EQ(ModelFromName("qx-md"), std::nullopt);
  EXPECT_EQ(TagText(Preset(kModeIdZelta)), "QX-MDXXX");
  EXPECT_EQ(TagText(Preset(kModeIdSanwa)), "QX-MDPRO");
  // TagText prints the tag bytes from offset 64, keeping a printable byte such as 'A' and showing
  // 0x7F and zero bytes as dots, hence 'A' followed by seven dots.
  EXPECT_EQ(TagText(WithBytes(ParameterBlock{}, {{64, 'A'}, {65, 0x7F}})), "A.......");
  // Of the standard presets only ZELTA's block reads as "ZELTA"; for the pro model with the Basic
  // preset the drive-mode text is empty.
  EXPECT_EQ(DriveModeText(kServoStandard, Preset(kModeIdZelta)), "ZELTA");
  EXPECT_EQ(DriveModeText(kServoStandard, Preset(kModeIdStandard)), "STANDARD");
  EXPECT_EQ(DriveModeText(kServoPro, Preset(kModeIdBasic)), "");
}

TEST(NamedValuesOfABlock, OneEntryPerSliderWithTheEditorsText) {
  // Trim -7 and direction 1 are set through the standard codec, so the named values are read back
  // from the editor's own encoding.
  ParameterBlock block = Preset(kModeIdStandard);
  StandardSettings settings = DecodeStandardBlock(block);
  settings.cxtrNutral = -7;
  settings.cxtrDir = 1;
  EncodeStandardBlock(settings, block);
  // The standard model yields ten entries, trim first and direction last; the pro model yields
  // fourteen and kServoNone none.
  const std::vector<NamedValue> values = NamedValues(kServoStandard, block);
  ASSERT_EQ(values.size(), 10u);
  EXPECT_EQ(values[0].name, "trim");
  // The shown text drops the sign while the meaning carries side and signed position: trim -7
  // shows as "7", meaning "L, position -7".
  EXPECT_EQ(values[0].shown, "7");
  EXPECT_EQ(values[0].meaning, "L, position -7");
  EXPECT_EQ(values.back().name, "direction");
  // Direction position 1 is shown as CCW, the same position that "direction=ccw" parses to further
  // down.
  EXPECT_EQ(values.back().shown, "CCW");
  EXPECT_EQ(values.back().meaning, "position 1");
  EXPECT_EQ(NamedValues(kServoPro, Preset(kModeIdBasic)).size(), 14u);
  EXPECT_TRUE(NamedValues(kServoNone, block).empty());
}

TEST(Assignments, CheckedAgainstTheModelsSliders) {
  // Each case checks a list of texts together and gives the expected error fragment and whether
  // the failure flags a name of the other model or an unknown name.
  struct Case {
    ServoModel model;
    std::vector<std::string> texts;
    std::string error;  // part of it; empty when accepted
    bool otherModel;
    bool unknownName;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {kServoStandard, {"torque=5", "TRIM=-20", "direction=ccw", "dead-band=+3"}, "", false, false},
      {kServoPro, {"counter-assist=50", "direction=CW"}, "", false, false},
      {kServoStandard, {"counter-assist=5"}, "is a setting of the pro servo", true, false},
      {kServoPro, {"turbo=1"}, "unknown setting 'turbo'", false, true},
      {kServoStandard, {"torque"}, "is not NAME=VALUE", false, true},
      {kServoStandard, {"=5"}, "is not NAME=VALUE", false, true},
      {kServoStandard, {"torque=99"}, "torque must be in 1..35 on the standard servo, not 99", false, false},
      {kServoStandard, {"torque=five"}, "takes a whole number", false, false},
      {kServoPro, {"direction=2"}, "(or CW, CCW)", false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Traces the first text, which in every error case is the only one.
    SCOPED_TRACE(c.texts.front());
    const AssignmentCheck check = CheckAssignments(c.model, c.texts);
    // An accepted list yields one assignment per text and an empty error; on failure only the
    // error text is compared.
    if (c.error.empty()) {
      EXPECT_EQ(check.error, "");
      EXPECT_EQ(check.assignments.size(), c.texts.size());
    } else {
      EXPECT_THAT(check.error, HasSubstr(c.error));
    }
    // Both flags are checked in both branches: counter-assist on the standard servo sets
    // otherModel, while "turbo" and texts lacking a name or an '=' set unknownName.
    EXPECT_EQ(check.otherModel, c.otherModel);
    EXPECT_EQ(check.unknownName, c.unknownName);
  }
  // Names are folded to lower case and value words become positions: "TRIM=-20" gives trim at -20
  // and "ccw" gives direction position 1.
  const AssignmentCheck check = CheckAssignments(kServoStandard, {"TRIM=-20", "direction=ccw"});
  ASSERT_EQ(check.assignments.size(), 2u);
  EXPECT_EQ(check.assignments[0].name, "trim");
  EXPECT_EQ(check.assignments[0].position, -20);
  EXPECT_EQ(check.assignments[1].position, 1);
}

TEST(Assignments, AreEncodedAsTheEditorDoes) {
  ParameterBlock block = Preset(kModeIdFutaba);
  // The result must equal decoding the preset, changing the two fields and re-encoding with the
  // pro codec, byte for byte.
  ApplyAssignments(kServoPro, {{"torque", 9}, {"counter-assist", 12}}, block);
  ProSettings expected = DecodeProBlock(Preset(kModeIdFutaba));
  expected.cxtTorque_sysamp = 9;
  expected.cxtCounterAss = 12;
  ParameterBlock encoded = Preset(kModeIdFutaba);
  EncodeProBlock(expected, encoded);
  EXPECT_EQ(block, encoded);
  // No model: nothing changes.
  ParameterBlock untouched = FilledBlock(0x33);
  ApplyAssignments(kServoNone, {{"torque", 9}}, untouched);
  EXPECT_EQ(untouched, FilledBlock(0x33));
}

// The offsets of each value are exactly where the codec puts it: moving one
// slider across its range changes no byte outside them, and every one of
// them is written by the codec whatever the block held.
TEST(ValueBytes, AreWhereTheCodecWritesEachValue) {
  // Each model is checked over a preset of its own: Basic for pro, STANDARD for standard.
  for (const ServoModel model : {kServoStandard, kServoPro}) {
    SCOPED_TRACE(ModelName(model));
    const ParameterBlock base = Preset(model == kServoPro ? kModeIdBasic : kModeIdStandard);
    // Marks every offset claimed by any value, for the closing check that the codec writes no
    // unclaimed byte unconditionally.
    std::vector<bool> covered(kParameterBlockSize, false);
    const std::vector<NamedValue> values = NamedValues(model, base);
    for (std::size_t index = 0; index < values.size(); ++index) {
      const NamedValue& value = values[index];
      SCOPED_TRACE(value.name);
      const std::vector<std::size_t> offsets = ValueOffsets(model, value.name);
      // Every named value must report at least one offset; an empty list is only for a name the
      // model lacks.
      ASSERT_FALSE(offsets.empty());
      ParameterBlock low = base;
      ParameterBlock high = base;
      // Only this value is moved to each end of its range from the same base, so any byte that
      // differs between low and high must be one of its offsets.
      ApplyAssignments(model, {{value.name, value.minimum}}, low);
      ApplyAssignments(model, {{value.name, value.maximum}}, high);
      for (std::size_t i = 0; i < kParameterBlockSize; ++i) {
        const bool listed = std::find(offsets.begin(), offsets.end(), i) != offsets.end();
        if (low[i] != high[i]) {
          EXPECT_TRUE(listed) << i;
        }
      }
      for (const std::size_t offset : offsets) covered[offset] = true;
      // Only the named value's bytes change, even where others would clamp.
      ParameterBlock odd = FilledBlock(0xEE);
      const ParameterBlock before = odd;
      ApplyNamedValuesOnly(model, {{value.name, value.minimum}}, odd);
      for (std::size_t i = 0; i < kParameterBlockSize; ++i) {
        if (odd[i] != before[i]) {
          EXPECT_NE(std::find(offsets.begin(), offsets.end(), i), offsets.end()) << i;
        }
      }
      // Reading the value back at the same index must give the minimum, so its listed offsets hold
      // the whole value.
      EXPECT_EQ(NamedValues(model, odd)[index].position, value.minimum);
    }
    // Every byte the codec writes whatever the block held is some value's.
    ParameterBlock zeros{};
    ParameterBlock ones = FilledBlock(0xFF);
    // An empty assignment list decodes and re-encodes; a byte that comes out equal from an
    // all-zero and an all-0xFF start is written regardless of input and must belong to some value.
    ApplyAssignments(model, {}, zeros);
    ApplyAssignments(model, {}, ones);
    for (std::size_t i = 0; i < kParameterBlockSize; ++i) {
      if (zeros[i] == ones[i]) {
        EXPECT_TRUE(covered[i]) << i;
      }
    }
  }
  // No offsets for a name of the other model or a name no model has.
  EXPECT_TRUE(ValueOffsets(kServoStandard, "counter-assist").empty());
  EXPECT_TRUE(ValueOffsets(kServoPro, "turbo").empty());
}

TEST(BlockDiffs, ValuesThenBytesTheValuesDoNotExplain) {
  const ParameterBlock a = Preset(kModeIdStandard);
  ParameterBlock b = a;
  // Torque 3 changes only torque's bytes, and flipping every bit of byte 0 touches no value, so
  // that byte appears only in otherBytes.
  ApplyAssignments(kServoStandard, {{"torque", 3}}, b);
  b[0] ^= 0xFF;  // no value lives there
  const BlockDiff diff = DiffBlocks(kServoStandard, a, b);
  ASSERT_EQ(diff.values.size(), 1u);
  EXPECT_EQ(diff.values[0].a.name, "torque");
  // Each value entry pairs both sides' named values; side b carries the new position 3.
  EXPECT_EQ(diff.values[0].b.position, 3);
  ASSERT_EQ(diff.otherBytes.size(), 1u);
  EXPECT_EQ(diff.otherBytes[0].offset, 0u);
  EXPECT_FALSE(diff.Same());
  EXPECT_TRUE(DiffBlocks(kServoStandard, a, a).Same());
  // A clamped value that both hold alike is no difference.
  const ParameterBlock clamped = WithBytes(a, {{6, 0xFF}});
  EXPECT_TRUE(DiffBlocks(kServoStandard, clamped, clamped).Same());
}

TEST(SettingsFileBlocks, HoldTheValuesOverZerosWithoutTag) {
  for (const std::uint8_t mode : {kModeIdZelta, kModeIdSanwa}) {
    const ParameterBlock servo = Preset(mode);
    // ZELTA is a standard preset with the drive-mode flag set and Sanwa a pro one, so both models
    // and the flag clearing are covered.
    const ServoModel model = mode == kModeIdZelta ? kServoStandard : kServoPro;
    const ParameterBlock file = SettingsFileBlock(model, servo);
    // The file block has no tag and a cleared ZELTA flag, yet every named value matches the servo
    // block and ModelSavedIn still recovers the model from the value bytes alone.
    EXPECT_EQ(TagText(file), "........");
    EXPECT_EQ(file[kDriveModeOffset] & kZeltaModeBit, 0);
    EXPECT_TRUE(DiffBlocks(model, file, servo).values.empty());
    EXPECT_EQ(ModelSavedIn(file), model);
  }
}

TEST(SavedModelEvidence, NamesTheTagOrTheProOnlyBytes) {
  ParameterBlock pro{};
  // Basic's positions re-encoded over a zero block give an untagged pro save.
  EncodeProBlock(DecodeProBlock(Preset(kModeIdBasic)), pro);
  // A tagged block is identified by its tag alone.
  EXPECT_EQ(Evidence(Preset(kModeIdBasic), kServoPro), "tag QX-MDPRO");
  EXPECT_THAT(Evidence(pro, kServoPro),
              HasSubstr("saved by the pro editor: no model tag, bytes 53, 55, 57 and 58 (" +
                        ProOnlyBytesText(pro) + ")"));
  // An all-zero block counts as a standard save because bytes 53, 55, 57 and 58 are all zero.
  EXPECT_EQ(Evidence(ParameterBlock{}, kServoStandard),
            "saved by the standard editor: no model tag, bytes 53, 55, 57 and 58 zero");
  // One stray byte at 57 makes the block neither model's: ProOnlyBytesText lists the four bytes in
  // hex in offset order, and BytesProblem quotes them.
  const ParameterBlock odd = WithBytes(ParameterBlock{}, {{57, 0x01}});
  EXPECT_EQ(ProOnlyBytesText(odd), "00 00 01 00");
  EXPECT_EQ(TagProblem(odd), "carries no model tag");
  EXPECT_THAT(BytesProblem(odd), HasSubstr("(00 00 01 00) are neither zero"));
  // A foreign tag byte is only a tag problem; with the four pro-only bytes zero, BytesProblem
  // stays empty.
  const ParameterBlock foreign = WithBytes(ParameterBlock{}, {{64, 'Z'}});
  EXPECT_THAT(TagProblem(foreign), HasSubstr("a model tag of neither model (bytes 64-71: 'Z.......')"));
  EXPECT_EQ(BytesProblem(foreign), "");
}

}  // namespace
}  // namespace quorvel
