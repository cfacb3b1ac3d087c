/*
 * Converts between a 95-byte parameter block and the two editors' slider settings, and works out
 * which model's editor saved a block. Decoding reads one copy of each value, removes its byte
 * offset and clamps it into the slider's range. Encoding writes the shared bytes through
 * EncodeCommon and then the model's own bytes, leaving every other byte of the block as it was.
 * ModelSavedIn trusts a model tag first and otherwise judges the four pro-only bytes, and the text
 * helpers at the end put that judgement into words.
 */
#include "params/codecs.h"

#include <algorithm>
#include <cstdint>

#include "params/named_values.h"

namespace quorvel {

namespace {

// Byte 37 holds the direction in bit 1 and a companion bit 0; EncodeDirection leaves its other
// bits as they were.
constexpr std::size_t kDirectionOffset = 37;
constexpr std::uint8_t kDirectionBit = 0x02;
constexpr std::uint8_t kDirectionToggleBit = 0x01;

// The pro-only bytes and how the pro codec writes them.
constexpr std::size_t kIntTorqueOffset = 53;
constexpr std::size_t kMidTorqueOffset = 55;
constexpr std::size_t kMaxTorqueOffset = 57;
constexpr std::size_t kCounterAssistOffset = 58;
// Keeps the header's kProOnlyOffsets in step with the bytes the pro codec writes; ModelSavedIn
// pairs that array by index with its written[] ranges, so the order matters.
static_assert(kProOnlyOffsets[0] == kIntTorqueOffset && kProOnlyOffsets[1] == kMidTorqueOffset &&
              kProOnlyOffsets[2] == kMaxTorqueOffset && kProOnlyOffsets[3] == kCounterAssistOffset);
// Worked values: intl-torque position 1 is written as 131 and 60 as 190. Counter assist runs
// downwards, 1 as 130 and 50 as 81, which is why DecodeProBlock undoes it as 131 minus the byte.
constexpr int IntTorqueByte(int position) { return position + 130; }
constexpr int MidTorqueByte(int position) { return position + 94; }
constexpr int MaxTorqueByte(int position) { return position + 70; }
constexpr int CounterAssistByte(int position) { return 131 - position; }

// std::clamp needs minimum <= maximum, which every range in codecs.h satisfies.
int Clamp(int value, SliderRange range) { return std::clamp(value, range.minimum, range.maximum); }

// Big-endian 16-bit read: bytes 0x03, 0x20 give 800, which decodes to boost 600.
int Word(const ParameterBlock& block, std::size_t offset) {
  return block[offset] * 256 + block[offset + 1];
}

// Inverse of Word: boost 600 plus 200 is 800, stored as 0x03 then 0x20; only the low 16 bits
// survive.
void PutWord(ParameterBlock& block, std::size_t offset, int value) {
  block[offset] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  block[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Keeps only the low 8 bits, so a sum above 255 wraps instead of saturating.
void PutByte(ParameterBlock& block, std::size_t offset, int value) {
  block[offset] = static_cast<std::uint8_t>(value & 0xFF);
}

// Bit 1 follows the direction; bit 0 flips whenever bit 1 changes.
void EncodeDirection(int direction, ParameterBlock& block) {
  std::uint8_t& flags = block[kDirectionOffset];
  // Only a change of direction touches the byte. With flags 0x00, direction 1 gives
  // (0x00|0x02)^0x01 = 0x03, and going back to 0 gives (0x03&~0x02)^0x01 = 0x00. Repeating the
  // current direction, or any value other than 0 or 1, leaves the byte alone.
  const bool set = (flags & kDirectionBit) != 0;
  if (direction == 1 && !set) {
    flags = static_cast<std::uint8_t>((flags | kDirectionBit) ^ kDirectionToggleBit);
  } else if (direction == 0 && set) {
    flags = static_cast<std::uint8_t>((flags & ~kDirectionBit) ^ kDirectionToggleBit);
  }
}

// The bytes both models share: neutral, torque, boost/damper, dead band,
// max power, frequency, torque curve and their copies.
void EncodeCommon(int nutral, int torque, int boost, int deadBand, int maxPower, int frequency,
                  int torqueCurve, int direction, ParameterBlock& block) {
  // Max power goes to bytes 17-19 and, with a smaller offset, to byte 15; torque and boost each go
  // to four word copies. Decoders read only byte 18, word 8 and word 10, so the copies are kept in
  // step only here.
  EncodeDirection(direction, block);
  PutByte(block, 17, maxPower + 100);
  PutByte(block, 18, maxPower + 100);
  PutByte(block, 19, maxPower + 100);
  PutByte(block, 15, maxPower + 80);
  PutByte(block, 6, nutral + 128);
  for (std::size_t offset : {8u, 25u, 27u, 29u}) PutWord(block, offset, torque + 15);
  for (std::size_t offset : {10u, 39u, 41u, 43u}) PutWord(block, offset, boost + 200);
  PutByte(block, 12, deadBand);
  PutByte(block, 24, torqueCurve);
  PutByte(block, 16, frequency + 10);
}

// Writes the same value to bytes 20-23; both decoders read only byte 20.
void FillCurve(ParameterBlock& block, int value) {
  for (std::size_t offset = 20; offset <= 23; ++offset) PutByte(block, offset, value);
}

}  // namespace

StandardSettings DecodeStandardBlock(const ParameterBlock& block) {
  namespace r = standard_range;
  StandardSettings s;
  // Decoding never fails, because each value is clamped to the nearest end of its range. For
  // example, byte 18 = 0 gives 0-100 = -100, which is clamped to max power 1. Encoding that writes
  // 101, so decoding and then encoding can change the bytes.
  s.cxtrDir = Clamp((block[kDirectionOffset] & kDirectionBit) != 0 ? 1 : 0, r::kDir);
  s.cxtrMaxPower = Clamp(block[18] - 100, r::kMaxPower);
  s.cxtrNutral = Clamp(block[6] - 128, r::kNutral);
  s.cxtrTorque = Clamp(Word(block, 8) - 15, r::kTorque);
  s.cxtrBoost = Clamp(Word(block, 10) - 200, r::kBoost);
  s.cxtrDB = Clamp(block[12], r::kDB);
  s.cxtrTorqueCurve = Clamp(block[24], r::kTorqueCurve);
  // The standard speed curve is stored as the raw position; the pro codec adds 50 at the same
  // byte.
  s.cxtrSpeedCurve = Clamp(block[7], r::kSpeedCurve);
  s.cxtrSpeed = Clamp(block[16] - 10, r::kSpeed);
  // The standard curve sits at bytes 20-23 with 50 added, while the pro codec stores its damper
  // point there without an offset.
  s.cxtrCurve = Clamp(block[20] - 50, r::kCurve);
  return s;
}

void EncodeStandardBlock(const StandardSettings& s, ParameterBlock& block) {
  EncodeCommon(s.cxtrNutral, s.cxtrTorque, s.cxtrBoost, s.cxtrDB, s.cxtrMaxPower, s.cxtrSpeed,
               s.cxtrTorqueCurve, s.cxtrDir, block);
  FillCurve(block, s.cxtrCurve + 50);
  PutByte(block, 7, s.cxtrSpeedCurve);
}

ProSettings DecodeProBlock(const ParameterBlock& block) {
  namespace r = pro_range;
  ProSettings s;
  s.cxtDir = Clamp((block[kDirectionOffset] & kDirectionBit) != 0 ? 1 : 0, r::kDir);
  s.cxtMaxSpeed_MaxPwm = Clamp(block[18] - 100, r::kMaxSpeed);
  s.cxtrNutral = Clamp(block[6] - 128, r::kNutral);
  s.cxtTorque_sysamp = Clamp(Word(block, 8) - 15, r::kTorque);
  s.cxtDamper_fbkamp = Clamp(Word(block, 10) - 200, r::kDamper);
  s.cxtDB_DeadBand = Clamp(block[12], r::kDeadBand);
  s.cxtTorqueCurve_boost = Clamp(block[24], r::kTorqueCurve);
  s.cxtFreqency_fbkStep = Clamp(block[16] - 10, r::kFrequency);
  s.cxtcxtDamperPoint_minpwm = Clamp(block[20], r::kDamperPoint);
  s.cxtSpeedCurve_Speed = Clamp(block[7] - 50, r::kSpeedCurve);
  s.cxtIntTorque_pwmL1 = Clamp(block[kIntTorqueOffset] - 130, r::kIntTorque);
  s.cxtMidTorque_pwmL2 = Clamp(block[kMidTorqueOffset] - 94, r::kMidTorque);
  s.cxtMaxTorque_pwmL3 = Clamp(block[kMaxTorqueOffset] - 70, r::kMaxTorque);
  s.cxtCounterAss = Clamp(131 - block[kCounterAssistOffset], r::kCounterAssist);
  return s;
}

void EncodeProBlock(const ProSettings& s, ParameterBlock& block) {
  EncodeCommon(s.cxtrNutral, s.cxtTorque_sysamp, s.cxtDamper_fbkamp, s.cxtDB_DeadBand,
               s.cxtMaxSpeed_MaxPwm, s.cxtFreqency_fbkStep, s.cxtTorqueCurve_boost, s.cxtDir, block);
  FillCurve(block, s.cxtcxtDamperPoint_minpwm);
  PutByte(block, 7, s.cxtSpeedCurve_Speed + 50);
  PutByte(block, kIntTorqueOffset, IntTorqueByte(s.cxtIntTorque_pwmL1));
  PutByte(block, kMidTorqueOffset, MidTorqueByte(s.cxtMidTorque_pwmL2));
  PutByte(block, kMaxTorqueOffset, MaxTorqueByte(s.cxtMaxTorque_pwmL3));
  PutByte(block, kCounterAssistOffset, CounterAssistByte(s.cxtCounterAss));
}

ServoModel ModelSavedIn(const ParameterBlock& block) {
  // A tag decides outright; it has to match all eight bytes at 64-71.
  if (BlockHasTag(block, kProModelTag)) return kServoPro;
  if (BlockHasTag(block, kStandardModelTag)) return kServoStandard;
  // Non-zero tag bytes that match neither tag rule out any guess from the other bytes.
  for (std::size_t i = 0; i < kModelTagSize; ++i) {
    if (block[kModelTagOffset + i] != 0) return kServoNone;
  }
  namespace r = pro_range;
  // What the pro codec writes for every position of each slider (the
  // counter assist runs backwards).
  const SliderRange written[] = {
      {IntTorqueByte(r::kIntTorque.minimum), IntTorqueByte(r::kIntTorque.maximum)},
      {MidTorqueByte(r::kMidTorque.minimum), MidTorqueByte(r::kMidTorque.maximum)},
      {MaxTorqueByte(r::kMaxTorque.minimum), MaxTorqueByte(r::kMaxTorque.maximum)},
      {CounterAssistByte(r::kCounterAssist.maximum), CounterAssistByte(r::kCounterAssist.minimum)},
  };
  // Pro needs every pro-only byte inside its own written range: intl 131-190, mid 95-154, max
  // 71-130 and counter assist 81-130. All four zero reads as standard, and any mix gives none.
  bool allPro = true;
  bool allZero = true;
  for (std::size_t i = 0; i < kProOnlyOffsets.size(); ++i) {
    const int value = block[kProOnlyOffsets[i]];
    allPro = allPro && value >= written[i].minimum && value <= written[i].maximum;
    allZero = allZero && value == 0;
  }
  if (allPro) return kServoPro;
  if (allZero) return kServoStandard;
  return kServoNone;
}

namespace {
// Tells an untagged block apart from one whose tag bytes hold something unrecognised; TagProblem
// and BytesProblem both branch on it.
bool TagBytesZero(const ParameterBlock& block) {
  for (std::size_t i = 0; i < kModelTagSize; ++i) {
    if (block[kModelTagOffset + i] != 0) return false;
  }
  return true;
}
}  // namespace

// Upper-case hexadecimal, two digits per byte, space-separated in kProOnlyOffsets order; byte 0x82
// shows as "82".
std::string ProOnlyBytesText(const ParameterBlock& block) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (const std::size_t offset : kProOnlyOffsets) {
    if (!text.empty()) text += ' ';
    text += digits[block[offset] >> 4];
    text += digits[block[offset] & 0x0F];
  }
  return text;
}

// For an untagged block the model only chooses between the two wordings: any model other than
// kServoPro gets the standard sentence.
std::string Evidence(const ParameterBlock& block, ServoModel model) {
  if (BlockHasTag(block, kProModelTag) || BlockHasTag(block, kStandardModelTag)) {
    return "tag " + TagText(block);
  }
  if (model == kServoPro) {
    return "saved by the pro editor: no model tag, bytes 53, 55, 57 and 58 (" +
           ProOnlyBytesText(block) +
           ") hold its intl-torque, mid-torque, max-torque and counter-assist values";
  }
  return "saved by the standard editor: no model tag, bytes 53, 55, 57 and 58 zero";
}

// Covers two cases: tag bytes that hold something unrecognised, shown through TagText, or all
// eight bytes zero.
std::string TagProblem(const ParameterBlock& block) {
  if (!TagBytesZero(block)) {
    return "carries a model tag of neither model (bytes 64-71: '" + TagText(block) + "')";
  }
  return "carries no model tag";
}

// Returns empty when the tag bytes are non-zero, because TagProblem's message already explains
// that block.
std::string BytesProblem(const ParameterBlock& block) {
  if (!TagBytesZero(block)) return "";
  return "its bytes 53, 55, 57 and 58 (" + ProOnlyBytesText(block) +
         ") are neither zero, as the standard editor saves them, nor the pro editor's values";
}

}  // namespace quorvel
