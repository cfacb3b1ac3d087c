#pragma once
// Slider positions of the two editors and the codecs between them and a
// parameter block. Encoding changes only the bytes a model's editor manages;
// every other byte keeps what the block already held.

#include <array>
#include <cstddef>
#include <string>

#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

struct SliderRange {
  int minimum;
  int maximum;
};

struct StandardSettings {
  int cxtrNutral = 0;
  int cxtrSpeedCurve = 1;
  int cxtrTorque = 1;
  int cxtrBoost = 1;
  int cxtrDB = 1;
  int cxtrMaxPower = 1;
  int cxtrSpeed = 1;
  int cxtrCurve = 1;
  int cxtrTorqueCurve = 1;
  int cxtrDir = 0;  // 0 = CW, 1 = CCW
  bool operator==(const StandardSettings&) const = default;
};

struct ProSettings {
  int cxtrNutral = 0;
  int cxtSpeedCurve_Speed = 1;
  int cxtTorque_sysamp = 1;
  int cxtDamper_fbkamp = 1;
  int cxtDB_DeadBand = 1;
  int cxtMaxSpeed_MaxPwm = 1;
  int cxtFreqency_fbkStep = 1;
  int cxtcxtDamperPoint_minpwm = 1;
  int cxtTorqueCurve_boost = 1;
  int cxtDir = 0;  // 0 = CW, 1 = CCW
  int cxtIntTorque_pwmL1 = 1;
  int cxtMidTorque_pwmL2 = 1;
  int cxtMaxTorque_pwmL3 = 1;
  int cxtCounterAss = 1;
  bool operator==(const ProSettings&) const = default;
};

namespace standard_range {
inline constexpr SliderRange kNutral{-20, 20};
inline constexpr SliderRange kSpeedCurve{1, 200};
inline constexpr SliderRange kTorque{1, 35};
inline constexpr SliderRange kBoost{1, 600};
inline constexpr SliderRange kDB{1, 19};
inline constexpr SliderRange kMaxPower{1, 120};
inline constexpr SliderRange kSpeed{1, 6};
inline constexpr SliderRange kCurve{1, 200};
inline constexpr SliderRange kTorqueCurve{1, 250};
inline constexpr SliderRange kDir{0, 1};
}  // namespace standard_range

namespace pro_range {
inline constexpr SliderRange kNutral{-20, 20};
inline constexpr SliderRange kSpeedCurve{1, 200};
inline constexpr SliderRange kTorque{1, 35};
inline constexpr SliderRange kDamper{1, 600};
inline constexpr SliderRange kDeadBand{1, 20};
inline constexpr SliderRange kMaxSpeed{1, 120};
inline constexpr SliderRange kFrequency{1, 7};
inline constexpr SliderRange kDamperPoint{1, 200};
inline constexpr SliderRange kTorqueCurve{1, 250};
inline constexpr SliderRange kDir{0, 1};
inline constexpr SliderRange kIntTorque{1, 60};
inline constexpr SliderRange kMidTorque{1, 60};
inline constexpr SliderRange kMaxTorque{1, 60};
inline constexpr SliderRange kCounterAssist{1, 50};
}  // namespace pro_range

StandardSettings DecodeStandardBlock(const ParameterBlock& block);
void EncodeStandardBlock(const StandardSettings& settings, ParameterBlock& block);
ProSettings DecodeProBlock(const ParameterBlock& block);
void EncodeProBlock(const ProSettings& settings, ParameterBlock& block);

// The bytes only the pro codec writes (intl, mid and max torque, counter
// assist); the standard codec never touches them.
inline constexpr std::array<std::size_t, 4> kProOnlyOffsets = {53, 55, 57, 58};

// The model whose editor saved a block. Settings files carry no model tag:
// the editors' Save encodes the sliders into a block that starts all zero,
// so the pro-only bytes tell the two apart.
//   - a model tag at 64-71 decides;
//   - any other non-zero bytes at 64-71 are a tag of no known model: none;
//   - every pro-only byte within what the pro codec writes for its sliders'
//     ranges: pro;
//   - every pro-only byte zero: standard;
//   - anything else (some bytes set, others not, or out of range): none.
ServoModel ModelSavedIn(const ParameterBlock& block);

// The pro-only bytes in hexadecimal, "82 5E 46 83".
std::string ProOnlyBytesText(const ParameterBlock& block);
// Why a block is taken as the model ModelSavedIn found in it: its tag, or
// the pro-only bytes of an untagged block.
std::string Evidence(const ParameterBlock& block, ServoModel model);
// Why no model could be found in a block: what its tag bytes hold ...
std::string TagProblem(const ParameterBlock& block);
// ... and, for an untagged block, what its pro-only bytes hold; empty for a
// block with tag bytes.
std::string BytesProblem(const ParameterBlock& block);

}  // namespace quorvel
