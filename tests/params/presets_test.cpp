/*
 * Checks the factory preset images in PRESET_BLOCKS against a hex table listed in the same order,
 * mode ids 2 to 6. It then checks the rules other code relies on: the model tag at bytes 64-71 and
 * a zero byte 95, the ZELTA drive-mode flag, and the parameter block as the image's leading bytes.
 * It also covers PresetForMode lookup by id, and the positions the codecs decode from each image
 * and write back over it.
 */
#include "params/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "params/block_bytes.h"
#include "params/codecs.h"
#include "params/parameter_block.h"

namespace quorvel {
namespace {

using testing_support::HexBytes;

// The factory images as the servo maker lists them, 16 bytes a row.
struct PresetImage {
  // The id PresetForMode must map to this image.
  std::uint8_t modeId;
  const char* name;
  // Six rows of sixteen hex bytes, so the parse must give exactly kPresetBlockSize bytes.
  const char* hex;
  // The expected text of bytes 64-71.
  std::string_view tag;
  // Whether the drive-mode byte carries kZeltaModeBit; only the ZELTA entry sets it.
  bool zeltaFlag;
};

// Entry i is compared with PRESET_BLOCKS[i], so the order fixes indices 0-1 as the standard images
// and 2-4 as the pro ones, which later tests index directly.
const std::vector<PresetImage> kImages = {
    {2, "STANDARD",
     "3B D0 0B F6 D2 D2 80 6E 00 1F 02 44 0F 00 00 96 "   // 0
     "0A AA AA AA 6C 6C 6C 6C 0A 00 1F 00 1F 00 1F 00 "   // 16
     "00 00 00 01 01 C3 00 02 44 02 44 02 44 00 00 00 "   // 32
     "0D 04 14 00 00 A0 32 80 50 40 78 23 E3 00 00 00 "   // 48
     "51 58 2D 4D 44 58 58 58 00 00 00 00 00 00 00 00 "   // 64
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 ",  // 80
     "QX-MDXXX", false},
    {3, "ZELTA",
     "3B D0 0B F6 D2 D2 80 A0 00 1A 02 80 03 00 00 76 "   // 0
     "0F 8A 8A 8A 5A 5A 5A 5A 50 00 1A 00 1A 00 1A 00 "   // 16
     "00 00 00 01 01 C3 40 02 80 02 80 02 80 00 00 00 "   // 32
     "02 08 16 00 00 E1 38 80 50 40 78 23 E3 00 00 00 "   // 48
     "51 58 2D 4D 44 58 58 58 00 00 00 00 00 00 00 00 "   // 64
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 ",  // 80
     "QX-MDXXX", true},
    {4, "Basic",
     "3B D0 0B F6 F0 F0 80 99 00 1D 01 BA 03 00 00 A0 "   // 0
     "0F A0 A0 A0 2D 2D 2D 2D E6 00 1D 00 1D 00 1D 00 "   // 16
     "00 00 00 01 01 C2 00 01 BA 01 BA 01 BA 00 00 00 "   // 32
     "12 0C 18 00 00 98 32 83 52 49 67 23 E3 00 00 00 "   // 48
     "51 58 2D 4D 44 50 52 4F 00 00 00 00 00 00 00 00 "   // 64
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 ",  // 80
     "QX-MDPRO", false},
    {5, "Futaba",
     "3B D0 0B F6 F0 F0 80 9A 00 1D 01 B8 03 00 00 A0 "   // 0
     "0F A0 A0 A0 2C 2C 2C 2C E4 00 1D 00 1D 00 1D 00 "   // 16
     "00 00 00 01 01 C2 00 01 B8 01 B8 01 B8 00 00 00 "   // 32
     "12 0C 18 00 00 98 32 82 52 49 67 23 E3 00 00 00 "   // 48
     "51 58 2D 4D 44 50 52 4F 00 00 00 00 00 00 00 00 "   // 64
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 ",  // 80
     "QX-MDPRO", false},
    {6, "Sanwa",
     "3B D0 0B F6 F0 F0 80 99 00 1D 01 AE 04 00 00 A0 "   // 0
     "0F A0 A0 A0 2C 2C 2C 2C E6 00 1D 00 1D 00 1D 00 "   // 16
     "00 00 00 01 01 C2 00 01 AE 01 AE 01 AE 00 00 00 "   // 32
     "12 0C 18 00 00 98 32 84 52 49 67 23 E3 00 00 00 "   // 48
     "51 58 2D 4D 44 50 52 4F 00 00 00 00 00 00 00 00 "   // 64
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 ",  // 80
     "QX-MDPRO", false},
};

TEST(PresetsTest, ImagesMatchByteForByte) {
  // Sizes are checked first so that indexing PRESET_BLOCKS by kImages' indices stays in bounds.
  ASSERT_EQ(PRESET_BLOCKS.size(), kImages.size());
  for (std::size_t i = 0; i < kImages.size(); ++i) {
    const PresetImage& image = kImages[i];
    SCOPED_TRACE(image.name);
    const std::vector<std::uint8_t> expected = HexBytes(image.hex);
    ASSERT_EQ(expected.size(), kPresetBlockSize);

    const PresetBlock& actual = PRESET_BLOCKS[i];
    for (std::size_t offset = 0; offset < kPresetBlockSize; ++offset) {
      // Bytes are widened to int so a mismatch prints as a number rather than a character.
      EXPECT_EQ(int{actual[offset]}, int{expected[offset]}) << "offset " << offset;
    }

    // Lookup by id must return the same image as lookup by position.
    const auto byMode = PresetForMode(image.modeId);
    ASSERT_TRUE(byMode.has_value());
    EXPECT_EQ(*byMode, actual);
  }
}

TEST(PresetsTest, TagTerminatorAndDriveModeFlag) {
  for (std::size_t i = 0; i < kImages.size(); ++i) {
    const PresetImage& image = kImages[i];
    SCOPED_TRACE(image.name);
    const PresetBlock& preset = PRESET_BLOCKS[i];
    // Byte 95 lies past the parameter block and is zero in every image.
    EXPECT_EQ(preset[95], 0x00);
    EXPECT_EQ(std::string(preset.begin() + 64, preset.begin() + 72), image.tag);
    const ParameterBlock block = PresetParameters(preset);
    EXPECT_TRUE(BlockHasTag(block, image.tag));
    // Each image carries only its own tag: the tag of the other model must be absent.
    EXPECT_FALSE(BlockHasTag(block, image.tag == kStandardModelTag ? kProModelTag : kStandardModelTag));
    EXPECT_EQ((block[kDriveModeOffset] & kZeltaModeBit) != 0, image.zeltaFlag);
  }
}

TEST(PresetsTest, ParametersAreTheFirst95Bytes) {
  for (const PresetBlock& preset : PRESET_BLOCKS) {
    const ParameterBlock block = PresetParameters(preset);
    // std::equal walks the parameter block's length over the preset, so the block must be the
    // image's leading bytes, everything but byte 95.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), preset.begin()));
  }
}

// Only these bytes tell the three transmitter presets apart.
TEST(PresetsTest, ProPresetsDifferOnlyInTransmitterBytes) {
  // Offsets where Basic, Futaba and Sanwa (PRESET_BLOCKS 2-4) differ. The check runs both ways, so
  // a listed offset must differ somewhere and every other offset must agree in all three.
  const std::vector<std::size_t> differing = {7, 11, 12, 20, 21, 22, 23, 24, 40, 42, 44, 55};
  for (std::size_t offset = 0; offset < kPresetBlockSize; ++offset) {
    const bool allSame = PRESET_BLOCKS[2][offset] == PRESET_BLOCKS[3][offset] &&
                         PRESET_BLOCKS[2][offset] == PRESET_BLOCKS[4][offset];
    const bool listed = std::find(differing.begin(), differing.end(), offset) != differing.end();
    EXPECT_EQ(allSame, !listed) << "offset " << offset;
  }
}

TEST(PresetsTest, PresetForModeRefusesIdsThatNameNoPreset) {
  // Ids outside 2-6, including the ends 0 and 255, name no preset.
  for (int modeId : {0, 1, 7, 8, 100, 255}) {
    EXPECT_FALSE(PresetForMode(static_cast<std::uint8_t>(modeId)).has_value()) << "modeId " << modeId;
  }
}

TEST(PresetsTest, StandardPresetsDecodeToFactoryPositions) {
  const StandardSettings standard{.cxtrNutral = 0,
                                  .cxtrSpeedCurve = 110,
                                  .cxtrTorque = 16,
                                  .cxtrBoost = 380,
                                  .cxtrDB = 15,
                                  .cxtrMaxPower = 70,
                                  .cxtrSpeed = 1,  // byte 16 = 10 is below the range
                                  .cxtrCurve = 58,
                                  .cxtrTorqueCurve = 10,
                                  .cxtrDir = 1};
  // ZELTA's positions, all within range, so no clamping shows in its decode.
  const StandardSettings zelta{.cxtrNutral = 0,
                               .cxtrSpeedCurve = 160,
                               .cxtrTorque = 11,
                               .cxtrBoost = 440,
                               .cxtrDB = 3,
                               .cxtrMaxPower = 38,
                               .cxtrSpeed = 5,
                               .cxtrCurve = 40,
                               .cxtrTorqueCurve = 80,
                               .cxtrDir = 1};
  EXPECT_EQ(DecodeStandardBlock(PresetParameters(*PresetForMode(2))), standard);
  EXPECT_EQ(DecodeStandardBlock(PresetParameters(*PresetForMode(3))), zelta);
}

TEST(PresetsTest, ProPresetsDecodeToFactoryPositions) {
  struct Row {
    std::uint8_t modeId;
    ProSettings expected;
    // clang-format off
  };
  // Expected positions per pro image; the four pro-only fields follow from bytes 53, 55, 57 and 58
  // by the codec's offsets. For example, Basic's intl torque 22 is stored as 22 + 130 = 152.
  const std::vector<Row> rows = {
      {4, {.cxtrNutral = 0, .cxtSpeedCurve_Speed = 103, .cxtTorque_sysamp = 14, .cxtDamper_fbkamp = 242,
           .cxtDB_DeadBand = 3, .cxtMaxSpeed_MaxPwm = 60, .cxtFreqency_fbkStep = 5,
           .cxtcxtDamperPoint_minpwm = 45, .cxtTorqueCurve_boost = 230, .cxtDir = 1,
           .cxtIntTorque_pwmL1 = 22, .cxtMidTorque_pwmL2 = 37, .cxtMaxTorque_pwmL3 = 3, .cxtCounterAss = 28}},
      {5, {.cxtrNutral = 0, .cxtSpeedCurve_Speed = 104, .cxtTorque_sysamp = 14, .cxtDamper_fbkamp = 240,
           .cxtDB_DeadBand = 3, .cxtMaxSpeed_MaxPwm = 60, .cxtFreqency_fbkStep = 5,
           .cxtcxtDamperPoint_minpwm = 44, .cxtTorqueCurve_boost = 228, .cxtDir = 1,
           .cxtIntTorque_pwmL1 = 22, .cxtMidTorque_pwmL2 = 36, .cxtMaxTorque_pwmL3 = 3, .cxtCounterAss = 28}},
      {6, {.cxtrNutral = 0, .cxtSpeedCurve_Speed = 103, .cxtTorque_sysamp = 14, .cxtDamper_fbkamp = 230,
           .cxtDB_DeadBand = 4, .cxtMaxSpeed_MaxPwm = 60, .cxtFreqency_fbkStep = 5,
           .cxtcxtDamperPoint_minpwm = 44, .cxtTorqueCurve_boost = 230, .cxtDir = 1,
           .cxtIntTorque_pwmL1 = 22, .cxtMidTorque_pwmL2 = 38, .cxtMaxTorque_pwmL3 = 3, .cxtCounterAss = 28}},
      // clang-format on
  };
  for (const Row& row : rows) {
    // The mode id is widened so it prints as a number.
    EXPECT_EQ(DecodeProBlock(PresetParameters(*PresetForMode(row.modeId))), row.expected)
        << "modeId " << int{row.modeId};
  }
}

// Writing the decoded factory positions back over a factory image reproduces
// it, except STANDARD's speed byte, which comes back as 11, and the pro
// images' byte 15: they store it equal to bytes 17-19, while an encode
// always writes it 20 lower.
TEST(PresetsTest, ReencodingDecodedPresetKeepsTheImage) {
  // The ids run 2 to 6; ids up to 3 go through the standard codec, the rest through the pro codec.
  for (std::uint8_t modeId = 2; modeId <= 6; ++modeId) {
    SCOPED_TRACE(::testing::Message() << "modeId " << int{modeId});
    const ParameterBlock factory = PresetParameters(*PresetForMode(modeId));
    ParameterBlock expected = factory;
    // Decoding clamps the stored 10 to position 1, and position 1 encodes as 11, just as ZELTA's
    // position 5 sits at 15.
    if (modeId == 2) expected[16] = 11;
    // Each pro image holds 160 at bytes 15 and 17-19, so the byte 15 the encode writes, 20 lower,
    // is 140.
    if (modeId >= 4) expected[15] = 140;

    // Decoding and re-encoding over the factory block itself leaves bytes the codec does not write
    // at their factory values.
    ParameterBlock block = factory;
    if (modeId <= 3) {
      EncodeStandardBlock(DecodeStandardBlock(block), block);
    } else {
      EncodeProBlock(DecodeProBlock(block), block);
    }
    for (std::size_t offset = 0; offset < kParameterBlockSize; ++offset) {
      EXPECT_EQ(int{block[offset]}, int{expected[offset]}) << "offset " << offset;
    }
  }
}

}  // namespace
}  // namespace quorvel
