// ModelSavedIn: which editor saved a settings block. Checked against the
// codecs themselves: every slider at each end of its range, encoded the way
// the editors' Save does (over an all-zero block), must be recognised, and
// tagged servo images go by their tag.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/block_bytes.h"
#include "params/codecs.h"
#include "params/parameter_block.h"
#include "params/presets.h"

namespace quorvel {
namespace {

// Ties a slider's label to the settings field it drives, through a pointer to member, and to the
// editor's range, so one table serves both codecs' tests.
template <typename Settings>
struct Slider {
  const char* name;
  int Settings::*field;
  SliderRange range;
};

// The ten standard sliders, each paired with its standard_range.
const std::vector<Slider<StandardSettings>> kStandardSliders = {
    {"trim", &StandardSettings::cxtrNutral, standard_range::kNutral},
    {"speed curve", &StandardSettings::cxtrSpeedCurve, standard_range::kSpeedCurve},
    {"torque", &StandardSettings::cxtrTorque, standard_range::kTorque},
    {"boost", &StandardSettings::cxtrBoost, standard_range::kBoost},
    {"dead band", &StandardSettings::cxtrDB, standard_range::kDB},
    {"max power", &StandardSettings::cxtrMaxPower, standard_range::kMaxPower},
    {"speed", &StandardSettings::cxtrSpeed, standard_range::kSpeed},
    {"curve", &StandardSettings::cxtrCurve, standard_range::kCurve},
    {"torque curve", &StandardSettings::cxtrTorqueCurve, standard_range::kTorqueCurve},
    {"direction", &StandardSettings::cxtrDir, standard_range::kDir},
};

// The fourteen pro sliders; the last four are the pro-only ones, walked below, whose bytes decide
// the model.
const std::vector<Slider<ProSettings>> kProSliders = {
    {"trim", &ProSettings::cxtrNutral, pro_range::kNutral},
    {"speed curve", &ProSettings::cxtSpeedCurve_Speed, pro_range::kSpeedCurve},
    {"torque", &ProSettings::cxtTorque_sysamp, pro_range::kTorque},
    {"damper", &ProSettings::cxtDamper_fbkamp, pro_range::kDamper},
    {"dead band", &ProSettings::cxtDB_DeadBand, pro_range::kDeadBand},
    {"max speed", &ProSettings::cxtMaxSpeed_MaxPwm, pro_range::kMaxSpeed},
    {"frequency", &ProSettings::cxtFreqency_fbkStep, pro_range::kFrequency},
    {"damper point", &ProSettings::cxtcxtDamperPoint_minpwm, pro_range::kDamperPoint},
    {"torque curve", &ProSettings::cxtTorqueCurve_boost, pro_range::kTorqueCurve},
    {"direction", &ProSettings::cxtDir, pro_range::kDir},
    {"intl torque", &ProSettings::cxtIntTorque_pwmL1, pro_range::kIntTorque},
    {"mid torque", &ProSettings::cxtMidTorque_pwmL2, pro_range::kMidTorque},
    {"max torque", &ProSettings::cxtMaxTorque_pwmL3, pro_range::kMaxTorque},
    {"counter assist", &ProSettings::cxtCounterAss, pro_range::kCounterAssist},
};

// Every slider setting worth trying: all at their minimum, all at their
// maximum, and each one at either end with the others as the editor starts.
template <typename Settings>
std::vector<Settings> Extremes(const std::vector<Slider<Settings>>& sliders) {
  // For n sliders this holds 2n single-end settings, then all-minimum and all-maximum: 2n + 2 in
  // all.
  std::vector<Settings> all;
  // Default-initialised, so every slider starts from the settings type's defaults, the editor's
  // starting state.
  Settings lowest;
  Settings highest;
  for (const Slider<Settings>& slider : sliders) {
    lowest.*slider.field = slider.range.minimum;
    highest.*slider.field = slider.range.maximum;
    for (const int position : {slider.range.minimum, slider.range.maximum}) {
      // A fresh default copy per position, so only this slider differs from the defaults.
      Settings one;
      one.*slider.field = position;
      all.push_back(one);
    }
  }
  all.push_back(lowest);
  all.push_back(highest);
  return all;
}

ParameterBlock SavedByStandardEditor(const StandardSettings& settings) {
  // Zeroed, as the editors' Save encodes over an all-zero block, so bytes the codec skips stay
  // zero.
  ParameterBlock block{};
  EncodeStandardBlock(settings, block);
  return block;
}

ParameterBlock SavedByProEditor(const ProSettings& settings) {
  ParameterBlock block{};
  EncodeProBlock(settings, block);
  return block;
}

void PutTag(ParameterBlock& block, const char* tag) {
  // Copies kModelTagSize bytes of the text and writes no terminator, so every tag passed in must
  // be at least that long.
  std::memcpy(block.data() + kModelTagOffset, tag, kModelTagSize);
}

TEST(ModelSavedIn, EverySliderExtremeOfTheStandardEditorIsStandard) {
  const std::vector<StandardSettings> settings = Extremes(kStandardSliders);
  ASSERT_EQ(settings.size(), 2 * kStandardSliders.size() + 2);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(i);
    const ParameterBlock block = SavedByStandardEditor(settings[i]);
    EXPECT_EQ(ModelSavedIn(block), kServoStandard);
    // Saved again after Open: the same block, the same answer.
    ParameterBlock again = block;
    // Open then Save again: decode to settings and re-encode over the saved block.
    EncodeStandardBlock(DecodeStandardBlock(block), again);
    EXPECT_EQ(ModelSavedIn(again), kServoStandard);
  }
}

TEST(ModelSavedIn, EverySliderExtremeOfTheProEditorIsPro) {
  const std::vector<ProSettings> settings = Extremes(kProSliders);
  ASSERT_EQ(settings.size(), 2 * kProSliders.size() + 2);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ModelSavedIn(SavedByProEditor(settings[i])), kServoPro);
  }
}

// Every position of each pro-only slider, the others at either end.
TEST(ModelSavedIn, EveryPositionOfTheProOnlySlidersIsPro) {
  // Starts four from the end, covering intl torque, mid torque, max torque and counter assist.
  for (std::size_t s = kProSliders.size() - 4; s < kProSliders.size(); ++s) {
    const Slider<ProSettings>& slider = kProSliders[s];
    SCOPED_TRACE(slider.name);
    for (const bool high : {false, true}) {
      ProSettings settings;
      for (const Slider<ProSettings>& other : kProSliders) {
        // Every slider is first set to one end; the walked slider is then overwritten position by
        // position, so it is tried next to both extreme neighbours.
        settings.*other.field = high ? other.range.maximum : other.range.minimum;
      }
      for (int position = slider.range.minimum; position <= slider.range.maximum; ++position) {
        settings.*slider.field = position;
        // ASSERT stops at the first failing position instead of reporting the rest of the range.
        ASSERT_EQ(ModelSavedIn(SavedByProEditor(settings)), kServoPro) << position;
      }
    }
  }
}

// The claim the recognition rests on: the standard codec never writes the
// pro-only bytes and the pro codec always does, whatever the block held.
TEST(ModelSavedIn, OnlyTheProCodecWritesTheProOnlyBytes) {
  // Zero, a middle value and all ones, so a byte left alone can be told from one the codec wrote.
  for (const std::uint8_t fill : {0x00, 0x37, 0xFF}) {
    SCOPED_TRACE(int{fill});
    for (const StandardSettings& settings : Extremes(kStandardSliders)) {
      ParameterBlock block = testing_support::FilledBlock(fill);
      EncodeStandardBlock(settings, block);
      // A standard encode leaves each pro-only byte at the fill.
      for (const std::size_t offset : kProOnlyOffsets) EXPECT_EQ(block[offset], fill) << offset;
    }
    for (const ProSettings& settings : Extremes(kProSliders)) {
      ParameterBlock block = testing_support::FilledBlock(fill);
      EncodeProBlock(settings, block);
      // The pro encode derives the four bytes from positions: intl torque 1 gives 131 and 60 gives
      // 190, while counter assist runs inverted, 50 giving 81 and 1 giving 130.
      EXPECT_EQ(block[53], settings.cxtIntTorque_pwmL1 + 130);
      EXPECT_EQ(block[55], settings.cxtMidTorque_pwmL2 + 94);
      EXPECT_EQ(block[57], settings.cxtMaxTorque_pwmL3 + 70);
      EXPECT_EQ(block[58], 131 - settings.cxtCounterAss);
    }
  }
}

TEST(ModelSavedIn, ServoImagesGoByTheirTag) {
  // The model of each PRESET_BLOCKS entry, in order: two standard images, then three pro ones.
  const ServoModel presetModels[] = {kServoStandard, kServoStandard, kServoPro, kServoPro, kServoPro};
  for (std::size_t i = 0; i < PRESET_BLOCKS.size(); ++i) {
    SCOPED_TRACE(i);
    ParameterBlock image = PresetParameters(PRESET_BLOCKS[i]);
    EXPECT_EQ(ModelSavedIn(image), presetModels[i]);
    // The tag decides even against the pro-only bytes.
    ParameterBlock zeroed = image;
    // Zeroed pro-only bytes alone would read as a standard save; the tag must still decide.
    for (const std::size_t offset : kProOnlyOffsets) zeroed[offset] = 0;
    EXPECT_EQ(ModelSavedIn(zeroed), presetModels[i]);
    ParameterBlock proBytes = image;
    // Default pro settings put valid pro bytes in place; the standard images must still read as
    // standard.
    EncodeProBlock(ProSettings{}, proBytes);
    EXPECT_EQ(ModelSavedIn(proBytes), presetModels[i]);
  }
}

struct BytesCase {
  const char* what;
  const char* tag;  // nullptr: the tag bytes stay zero
  // The four pro-only bytes, kept as int and narrowed to a byte when written.
  int b53;
  int b55;
  int b57;
  int b58;
  ServoModel expected;
};

TEST(ModelSavedIn, TableOfTagsAndProOnlyBytes) {
  // Untagged blocks are judged by the four bytes: all zero is standard, and each byte within the
  // pro codec's span is pro (131-190, 95-154, 71-130, 81-130, per the boundary cases). Anything
  // else is none. A tag must match exactly, letter case included, and an unknown tag gives none
  // whatever the bytes.
  const BytesCase cases[] = {
      {"all zero", nullptr, 0, 0, 0, 0, kServoStandard},
      {"pro lowest bytes", nullptr, 131, 95, 71, 81, kServoPro},
      {"pro highest bytes", nullptr, 190, 154, 130, 130, kServoPro},
      {"intl torque byte below its range", nullptr, 130, 95, 71, 81, kServoNone},
      {"intl torque byte above its range", nullptr, 191, 154, 130, 130, kServoNone},
      {"mid torque byte below its range", nullptr, 131, 94, 71, 81, kServoNone},
      {"mid torque byte above its range", nullptr, 190, 155, 130, 130, kServoNone},
      {"max torque byte below its range", nullptr, 131, 95, 70, 81, kServoNone},
      {"max torque byte above its range", nullptr, 190, 154, 131, 130, kServoNone},
      {"counter assist byte below its range", nullptr, 131, 95, 71, 80, kServoNone},
      {"counter assist byte above its range", nullptr, 190, 154, 130, 131, kServoNone},
      {"one pro byte, the others zero", nullptr, 150, 0, 0, 0, kServoNone},
      {"three pro bytes, one zero", nullptr, 150, 120, 100, 0, kServoNone},
      {"one stray byte on a standard save", nullptr, 0, 0, 1, 0, kServoNone},
      // The standard factory image without its tag: 57 holds 0x40.
      {"untagged standard servo bytes", nullptr, 0xA0, 0x80, 0x40, 0x78, kServoNone},
      {"untagged pro servo bytes", nullptr, 0x98, 0x83, 0x49, 0x67, kServoPro},
      {"standard tag over pro bytes", "QX-MDXXX", 150, 120, 100, 100, kServoStandard},
      {"pro tag over zeros", "QX-MDPRO", 0, 0, 0, 0, kServoPro},
      {"pro tag over mixed bytes", "QX-MDPRO", 150, 0, 1, 255, kServoPro},
      {"a tag of no known model over pro bytes", "ZZ-OTHER", 150, 120, 100, 100, kServoNone},
      {"a tag of no known model over zeros", "ZZ-OTHER", 0, 0, 0, 0, kServoNone},
      {"a tag in lower case", "qx-mdpro", 150, 120, 100, 100, kServoNone},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed, so only the tag and the four bytes set below vary.
    ParameterBlock block{};
    if (c.tag != nullptr) PutTag(block, c.tag);
    block[53] = static_cast<std::uint8_t>(c.b53);
    block[55] = static_cast<std::uint8_t>(c.b55);
    block[57] = static_cast<std::uint8_t>(c.b57);
    block[58] = static_cast<std::uint8_t>(c.b58);
    // The untagged standard factory bytes fail at 57, where 0x40 = 64 is below 71. The pro factory
    // bytes 152, 131, 73 and 103 are all inside their spans.
    EXPECT_EQ(ModelSavedIn(block), c.expected);
  }
}

// Only the tag and the pro-only bytes count: a standard save with every
// other byte set is still standard, a single stray tag byte is not.
TEST(ModelSavedIn, OtherBytesDoNotCount) {
  // Every byte is 0xA5; zeroing the tag and the four pro-only bytes then leaves a standard save
  // with filler everywhere else.
  ParameterBlock block = testing_support::FilledBlock(0xA5);
  for (std::size_t i = 0; i < kModelTagSize; ++i) block[kModelTagOffset + i] = 0;
  for (const std::size_t offset : kProOnlyOffsets) block[offset] = 0;
  EXPECT_EQ(ModelSavedIn(block), kServoStandard);
  // Default pro settings write valid pro-only bytes, which turns the untagged block pro.
  EncodeProBlock(ProSettings{}, block);
  EXPECT_EQ(ModelSavedIn(block), kServoPro);
  // A single nonzero tag byte is neither a known tag nor an empty one, so no model is recognised.
  block[kModelTagOffset + kModelTagSize - 1] = 'O';
  EXPECT_EQ(ModelSavedIn(block), kServoNone);
}

}  // namespace
}  // namespace quorvel
