// Every in-range position of every slider survives encode then decode, and
// encoding touches no byte outside its model's managed offsets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "params/codecs.h"
#include "params/parameter_block.h"

namespace quorvel {
namespace {

// Offsets each codec writes, written out here rather than taken from the
// codec so a stray write shows up.
const std::set<std::size_t> kStandardManaged = {6,  7,  8,  9,  10, 11, 12, 15, 16, 17,
                                                18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                                28, 29, 30, 37, 39, 40, 41, 42, 43, 44};
// Pro writes every standard offset plus one byte for each of its four extra sliders, so its set is
// built from the standard one.
const std::set<std::size_t> kProManaged = [] {
  std::set<std::size_t> offsets = kStandardManaged;
  offsets.insert({53, 55, 57, 58});
  return offsets;
}();

// A slider under test: its label for failure messages, a member pointer into the settings struct,
// and the inclusive range that is swept and drawn from.
template <typename Settings>
struct Slider {
  const char* name;
  int Settings::*field;
  int minimum;
  int maximum;
};

const std::vector<Slider<StandardSettings>> kStandardSliders = {
    {"cxtrNutral", &StandardSettings::cxtrNutral, -20, 20},
    {"cxtrSpeedCurve", &StandardSettings::cxtrSpeedCurve, 1, 200},
    {"cxtrTorque", &StandardSettings::cxtrTorque, 1, 35},
    {"cxtrBoost", &StandardSettings::cxtrBoost, 1, 600},
    {"cxtrDB", &StandardSettings::cxtrDB, 1, 19},
    {"cxtrMaxPower", &StandardSettings::cxtrMaxPower, 1, 120},
    {"cxtrSpeed", &StandardSettings::cxtrSpeed, 1, 6},
    {"cxtrCurve", &StandardSettings::cxtrCurve, 1, 200},
    {"cxtrTorqueCurve", &StandardSettings::cxtrTorqueCurve, 1, 250},
    {"cxtrDir", &StandardSettings::cxtrDir, 0, 1},
};

const std::vector<Slider<ProSettings>> kProSliders = {
    {"cxtrNutral", &ProSettings::cxtrNutral, -20, 20},
    {"cxtSpeedCurve_Speed", &ProSettings::cxtSpeedCurve_Speed, 1, 200},
    {"cxtTorque_sysamp", &ProSettings::cxtTorque_sysamp, 1, 35},
    {"cxtDamper_fbkamp", &ProSettings::cxtDamper_fbkamp, 1, 600},
    {"cxtDB_DeadBand", &ProSettings::cxtDB_DeadBand, 1, 20},
    {"cxtMaxSpeed_MaxPwm", &ProSettings::cxtMaxSpeed_MaxPwm, 1, 120},
    {"cxtFreqency_fbkStep", &ProSettings::cxtFreqency_fbkStep, 1, 7},
    {"cxtcxtDamperPoint_minpwm", &ProSettings::cxtcxtDamperPoint_minpwm, 1, 200},
    {"cxtTorqueCurve_boost", &ProSettings::cxtTorqueCurve_boost, 1, 250},
    {"cxtDir", &ProSettings::cxtDir, 0, 1},
    {"cxtIntTorque_pwmL1", &ProSettings::cxtIntTorque_pwmL1, 1, 60},
    {"cxtMidTorque_pwmL2", &ProSettings::cxtMidTorque_pwmL2, 1, 60},
    {"cxtMaxTorque_pwmL3", &ProSettings::cxtMaxTorque_pwmL3, 1, 60},
    {"cxtCounterAss", &ProSettings::cxtCounterAss, 1, 50},
};

// Each slider position is encoded onto this many different random blocks, so unmanaged bytes are
// compared against several backgrounds.
constexpr int kBaseBlocks = 8;

template <typename Settings, typename Encode, typename Decode>
void CheckRoundTrip(const std::vector<Slider<Settings>>& sliders, const std::set<std::size_t>& managed,
                    int Settings::*direction, Encode encode, Decode decode) {
  // The seed is fixed, so the random blocks and positions repeat on every run and a failure that
  // names a base index reproduces.
  std::mt19937 random(20240613);
  std::uniform_int_distribution<int> anyByte(0, 255);
  auto inRange = [&](const Slider<Settings>& s) {
    return std::uniform_int_distribution<int>(s.minimum, s.maximum)(random);
  };

  // For standard this is 1473 positions (41 for nutral, 600 for boost, and so on) on 8 bases,
  // which makes 11784 encode and decode cycles.
  for (int base = 0; base < kBaseBlocks; ++base) {
    ParameterBlock original;
    for (auto& byte : original) byte = static_cast<std::uint8_t>(anyByte(random));

    for (const auto& slider : sliders) {
      for (int position = slider.minimum; position <= slider.maximum; ++position) {
        Settings settings;
        // Every slider first gets a random in-range value and then the swept slider is
        // overwritten, so each position is checked alongside varied neighbours.
        for (const auto& other : sliders) settings.*(other.field) = inRange(other);
        settings.*(slider.field) = position;

        ParameterBlock block = original;
        encode(settings, block);

        const Settings decoded = decode(block);
        // On a mismatch every field is compared so the failure shows which slider came back wrong,
        // and the check stops there instead of repeating for thousands of later positions.
        if (!(decoded == settings)) {
          ADD_FAILURE() << slider.name << " = " << position << " on base block " << base
                        << " did not survive encode and decode";
          for (const auto& s : sliders) {
            EXPECT_EQ(decoded.*(s.field), settings.*(s.field)) << s.name;
          }
          return;
        }

        // The block starts as the random original, so a write to any offset outside the managed
        // set shows as a changed byte unless it happens to store the same value.
        for (std::size_t offset = 0; offset < kParameterBlockSize; ++offset) {
          if (managed.count(offset) == 0 && block[offset] != original[offset]) {
            ADD_FAILURE() << "offset " << offset << " changed while encoding " << slider.name << " = "
                          << position << " on base block " << base;
            return;
          }
        }

        // Byte 37: bits 2-7 kept, bit 1 the direction, bit 0 flipped exactly
        // when bit 1 changed.
        const std::uint8_t before = original[37];
        const std::uint8_t after = block[37];
        // For example, 0x00 encoded with direction 1 becomes 0x03: bit 1 and bit 0 both change, so
        // the check passes. 0xC2 with direction 1 stays 0xC2, with neither bit changing.
        const bool bit1Changed = ((before ^ after) & 0x02) != 0;
        const bool bit0Changed = ((before ^ after) & 0x01) != 0;
        if ((before & 0xFC) != (after & 0xFC) || ((after & 0x02) != 0) != (settings.*direction == 1) ||
            bit0Changed != bit1Changed) {
          ADD_FAILURE() << "byte 37 went from " << int{before} << " to " << int{after}
                        << " with direction " << settings.*direction;
          return;
        }

        // Encoding the same positions again changes nothing.
        ParameterBlock again = block;
        encode(settings, again);
        if (again != block) {
          ADD_FAILURE() << "a second encode of the same positions changed the block (" << slider.name
                        << " = " << position << ")";
          return;
        }
      }
    }
  }
}

// Standard sweeps its ten sliders against the standard managed offsets and takes cxtrDir as the
// source of bit 1.
TEST(CodecPropertyTest, StandardPositionsSurviveAndOtherBytesStay) {
  CheckRoundTrip(kStandardSliders, kStandardManaged, &StandardSettings::cxtrDir, EncodeStandardBlock,
                 DecodeStandardBlock);
}

// Pro runs the same sweep over fourteen sliders and the wider managed set.
TEST(CodecPropertyTest, ProPositionsSurviveAndOtherBytesStay) {
  CheckRoundTrip(kProSliders, kProManaged, &ProSettings::cxtDir, EncodeProBlock, DecodeProBlock);
}

}  // namespace
}  // namespace quorvel
