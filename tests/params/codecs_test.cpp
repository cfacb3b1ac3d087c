/*
 * Pins both codecs between settings structs and a parameter block down to exact bytes. Decode rows
 * start from an all-zero block, set a few offsets and check one slider after its formula and
 * clamp. Encode cases start from a block filled with kUntouched and compare every offset, so both
 * the written values and the untouched ones are checked. Further tests cover the byte 37 direction
 * rule, bytes each encode leaves alone, and reading a block written by one codec with the other.
 */
#include "params/codecs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "params/block_bytes.h"
#include "params/parameter_block.h"

namespace quorvel {
namespace {

using testing_support::ByteAt;
using testing_support::FilledBlock;
using testing_support::WithBytes;

// Renders a byte as "0x" and two uppercase digits, so 165 becomes "0xA5" and EXPECT_EQ on two of
// these strings prints both sides in hex.
std::string Hex(std::uint8_t value) {
  static const char* digits = "0123456789ABCDEF";
  return std::string{"0x"} + digits[value >> 4] + digits[value & 0x0F];
}

// Compares two blocks offset by offset so a failure names the offset.
void ExpectSameBlock(const ParameterBlock& actual, const ParameterBlock& expected) {
  for (std::size_t i = 0; i < kParameterBlockSize; ++i) {
    // Each mismatching offset fails on its own, so one wrong encode can report several offsets.
    EXPECT_EQ(Hex(actual[i]), Hex(expected[i])) << "offset " << i;
  }
}

// ---------------------------------------------------------------------------
// Decoding: one row per formula and clamp edge. Each row starts from an
// all-zero block, sets a few bytes and checks one slider.

template <typename Settings>
struct DecodeCase {
  const char* what;
  // Offsets and values set in the zero block. Rows named "reads ... only" also set neighbouring
  // bytes that the encoder writes, so a decoder that read those would give a different result.
  std::vector<ByteAt> bytes;
  // Member pointer to the one slider the row checks; the other decoded fields are not looked at.
  int Settings::*field;
  int expected;
};

template <typename Settings, typename Decoder>
void RunDecodeCases(const std::vector<DecodeCase<Settings>>& cases, Decoder decode) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The block is value-initialised, so every offset the row does not list is zero.
    ParameterBlock block{};
    for (const auto& [offset, value] : c.bytes) block.at(offset) = value;
    EXPECT_EQ(decode(block).*(c.field), c.expected);
  }
}

// The rows pin each formula. Nutral is byte 6 minus 128 in -20..20, so 121 gives -7, and max power
// is byte 18 minus 100 in 1..120. Torque is the big-endian word at 8-9 minus 15 in 1..35, so
// 0x001F = 31 gives 16. Boost is the word at 10-11 minus 200 in 1..600, so 0x0244 = 580 gives 380.
// Speed is byte 16 minus 10 in 1..6 and curve is byte 20 minus 50 in 1..200. Dead band, speed
// curve and torque curve are read raw.
TEST(DecodeStandardBlockTest, FormulasAndClamping) {
  using S = StandardSettings;
  // clang-format off
  const std::vector<DecodeCase<S>> cases = {
      {"dir: bit 1 set", {{37, 0x02}}, &S::cxtrDir, 1},
      {"dir: only bit 0 set", {{37, 0x01}}, &S::cxtrDir, 0},
      {"dir: every bit but 1", {{37, 0xFD}}, &S::cxtrDir, 0},
      {"dir: 0xC2", {{37, 0xC2}}, &S::cxtrDir, 1},
      {"max power 160", {{18, 160}}, &S::cxtrMaxPower, 60},
      {"max power top", {{18, 220}}, &S::cxtrMaxPower, 120},
      {"max power above top", {{18, 221}}, &S::cxtrMaxPower, 120},
      {"max power 100 clamps", {{18, 100}}, &S::cxtrMaxPower, 1},
      {"max power reads byte 18 only", {{15, 90}, {17, 200}, {18, 150}, {19, 210}}, &S::cxtrMaxPower, 50},
      {"nutral 121", {{6, 121}}, &S::cxtrNutral, -7},
      {"nutral 128", {{6, 128}}, &S::cxtrNutral, 0},
      {"nutral 148", {{6, 148}}, &S::cxtrNutral, 20},
      {"nutral 149 clamps", {{6, 149}}, &S::cxtrNutral, 20},
      {"nutral 255 clamps", {{6, 255}}, &S::cxtrNutral, 20},
      {"nutral 108", {{6, 108}}, &S::cxtrNutral, -20},
      {"nutral 107 clamps", {{6, 107}}, &S::cxtrNutral, -20},
      {"torque 0x0032", {{8, 0x00}, {9, 0x32}}, &S::cxtrTorque, 35},
      {"torque 0x001F", {{8, 0x00}, {9, 0x1F}}, &S::cxtrTorque, 16},
      {"torque 0x0010", {{8, 0x00}, {9, 0x10}}, &S::cxtrTorque, 1},
      {"torque 0x000F clamps", {{8, 0x00}, {9, 0x0F}}, &S::cxtrTorque, 1},
      {"torque high byte counts", {{8, 0x01}, {9, 0x00}}, &S::cxtrTorque, 35},
      {"torque reads bytes 8-9 only", {{9, 0x20}, {26, 0x30}, {28, 0x30}, {30, 0x30}}, &S::cxtrTorque, 17},
      {"boost 0x0320", {{10, 0x03}, {11, 0x20}}, &S::cxtrBoost, 600},
      {"boost 0x0244", {{10, 0x02}, {11, 0x44}}, &S::cxtrBoost, 380},
      {"boost 0x0321 clamps", {{10, 0x03}, {11, 0x21}}, &S::cxtrBoost, 600},
      {"boost 0xFFFF clamps", {{10, 0xFF}, {11, 0xFF}}, &S::cxtrBoost, 600},
      {"boost 0x00C9", {{10, 0x00}, {11, 0xC9}}, &S::cxtrBoost, 1},
      {"boost 0x00C8 clamps", {{10, 0x00}, {11, 0xC8}}, &S::cxtrBoost, 1},
      {"boost reads bytes 10-11 only", {{10, 0x01}, {11, 0x2C}, {39, 0x02}, {41, 0x02}, {43, 0x02}}, &S::cxtrBoost, 100},
      {"dead band 19", {{12, 19}}, &S::cxtrDB, 19},
      {"dead band 20 clamps", {{12, 20}}, &S::cxtrDB, 19},
      {"torque curve 250", {{24, 250}}, &S::cxtrTorqueCurve, 250},
      {"torque curve 255 clamps", {{24, 255}}, &S::cxtrTorqueCurve, 250},
      {"speed curve 110", {{7, 110}}, &S::cxtrSpeedCurve, 110},
      {"speed curve 201 clamps", {{7, 201}}, &S::cxtrSpeedCurve, 200},
      {"speed 10 clamps", {{16, 10}}, &S::cxtrSpeed, 1},
      {"speed 15", {{16, 15}}, &S::cxtrSpeed, 5},
      {"speed 16", {{16, 16}}, &S::cxtrSpeed, 6},
      {"speed 17 clamps", {{16, 17}}, &S::cxtrSpeed, 6},
      {"curve 108", {{20, 108}}, &S::cxtrCurve, 58},
      {"curve 250", {{20, 250}}, &S::cxtrCurve, 200},
      {"curve 251 clamps", {{20, 251}}, &S::cxtrCurve, 200},
      {"curve 50 clamps", {{20, 50}}, &S::cxtrCurve, 1},
      {"curve reads byte 20 only", {{20, 100}, {21, 200}, {22, 200}, {23, 200}}, &S::cxtrCurve, 50},
  };
  // clang-format on
  RunDecodeCases(cases, DecodeStandardBlock);
}

// Pro shares the standard offsets, with these differences shown by the rows. Byte 7 is read minus
// 50, so 153 gives 103, while byte 20 is read raw. Dead band reaches 20 and frequency 7. Bytes 53,
// 55 and 57 are read minus 130, 94 and 70 into 1..60. Counter assist at byte 58 is reversed, 131
// minus the byte, so 103 gives 28 and both 0 and 80 clamp to 50.
TEST(DecodeProBlockTest, FormulasAndClamping) {
  using P = ProSettings;
  // clang-format off
  const std::vector<DecodeCase<P>> cases = {
      {"dir: bit 1 set", {{37, 0x02}}, &P::cxtDir, 1},
      {"dir: every bit but 1", {{37, 0xFD}}, &P::cxtDir, 0},
      {"max speed 160", {{18, 160}}, &P::cxtMaxSpeed_MaxPwm, 60},
      {"max speed above top", {{18, 221}}, &P::cxtMaxSpeed_MaxPwm, 120},
      {"max speed reads byte 18 only", {{17, 200}, {18, 150}, {19, 210}}, &P::cxtMaxSpeed_MaxPwm, 50},
      {"nutral 121", {{6, 121}}, &P::cxtrNutral, -7},
      {"nutral 107 clamps", {{6, 107}}, &P::cxtrNutral, -20},
      {"nutral 149 clamps", {{6, 149}}, &P::cxtrNutral, 20},
      {"torque 0x0032", {{8, 0x00}, {9, 0x32}}, &P::cxtTorque_sysamp, 35},
      {"torque 0x001D", {{8, 0x00}, {9, 0x1D}}, &P::cxtTorque_sysamp, 14},
      {"torque high byte counts", {{8, 0x01}, {9, 0x00}}, &P::cxtTorque_sysamp, 35},
      {"damper 0x01BA", {{10, 0x01}, {11, 0xBA}}, &P::cxtDamper_fbkamp, 242},
      {"damper 0x0321 clamps", {{10, 0x03}, {11, 0x21}}, &P::cxtDamper_fbkamp, 600},
      {"damper 0x00C8 clamps", {{10, 0x00}, {11, 0xC8}}, &P::cxtDamper_fbkamp, 1},
      {"dead band 20", {{12, 20}}, &P::cxtDB_DeadBand, 20},
      {"dead band 21 clamps", {{12, 21}}, &P::cxtDB_DeadBand, 20},
      {"torque curve 230", {{24, 230}}, &P::cxtTorqueCurve_boost, 230},
      {"torque curve 255 clamps", {{24, 255}}, &P::cxtTorqueCurve_boost, 250},
      {"frequency 10 clamps", {{16, 10}}, &P::cxtFreqency_fbkStep, 1},
      {"frequency 17", {{16, 17}}, &P::cxtFreqency_fbkStep, 7},
      {"frequency 18 clamps", {{16, 18}}, &P::cxtFreqency_fbkStep, 7},
      {"damper point 45", {{20, 45}}, &P::cxtcxtDamperPoint_minpwm, 45},
      {"damper point 200", {{20, 200}}, &P::cxtcxtDamperPoint_minpwm, 200},
      {"damper point 201 clamps", {{20, 201}}, &P::cxtcxtDamperPoint_minpwm, 200},
      {"damper point reads byte 20 only", {{20, 30}, {21, 90}, {22, 90}, {23, 90}}, &P::cxtcxtDamperPoint_minpwm, 30},
      {"speed curve 153", {{7, 153}}, &P::cxtSpeedCurve_Speed, 103},
      {"speed curve 250", {{7, 250}}, &P::cxtSpeedCurve_Speed, 200},
      {"speed curve 251 clamps", {{7, 251}}, &P::cxtSpeedCurve_Speed, 200},
      {"speed curve 50 clamps", {{7, 50}}, &P::cxtSpeedCurve_Speed, 1},
      {"int torque 152", {{53, 152}}, &P::cxtIntTorque_pwmL1, 22},
      {"int torque 190", {{53, 190}}, &P::cxtIntTorque_pwmL1, 60},
      {"int torque 191 clamps", {{53, 191}}, &P::cxtIntTorque_pwmL1, 60},
      {"int torque 130 clamps", {{53, 130}}, &P::cxtIntTorque_pwmL1, 1},
      {"mid torque 131", {{55, 131}}, &P::cxtMidTorque_pwmL2, 37},
      {"mid torque 154", {{55, 154}}, &P::cxtMidTorque_pwmL2, 60},
      {"mid torque 155 clamps", {{55, 155}}, &P::cxtMidTorque_pwmL2, 60},
      {"mid torque 94 clamps", {{55, 94}}, &P::cxtMidTorque_pwmL2, 1},
      {"max torque 73", {{57, 73}}, &P::cxtMaxTorque_pwmL3, 3},
      {"max torque 130", {{57, 130}}, &P::cxtMaxTorque_pwmL3, 60},
      {"max torque 131 clamps", {{57, 131}}, &P::cxtMaxTorque_pwmL3, 60},
      {"max torque 70 clamps", {{57, 70}}, &P::cxtMaxTorque_pwmL3, 1},
      {"counter assist 103", {{58, 103}}, &P::cxtCounterAss, 28},
      {"counter assist 130", {{58, 130}}, &P::cxtCounterAss, 1},
      {"counter assist 131 clamps", {{58, 131}}, &P::cxtCounterAss, 1},
      {"counter assist 255 clamps", {{58, 255}}, &P::cxtCounterAss, 1},
      {"counter assist 81", {{58, 81}}, &P::cxtCounterAss, 50},
      {"counter assist 80 clamps", {{58, 80}}, &P::cxtCounterAss, 50},
      {"counter assist 0 clamps", {{58, 0}}, &P::cxtCounterAss, 50},
  };
  // clang-format on
  RunDecodeCases(cases, DecodeProBlock);
}

// Every formula either subtracts an amount or reads raw, so zero bytes land at or below each range
// and clamp up: byte 6 gives -128, clamped to -20, and bytes 8-9 give -15, clamped to 1.
TEST(DecodeStandardBlockTest, AllZeroBlockGivesEveryMinimum) {
  StandardSettings expected;
  expected.cxtrNutral = -20;
  expected.cxtrSpeedCurve = 1;
  expected.cxtrTorque = 1;
  expected.cxtrBoost = 1;
  expected.cxtrDB = 1;
  expected.cxtrMaxPower = 1;
  expected.cxtrSpeed = 1;
  expected.cxtrCurve = 1;
  expected.cxtrTorqueCurve = 1;
  expected.cxtrDir = 0;
  EXPECT_EQ(DecodeStandardBlock(ParameterBlock{}), expected);
}

// Counter assist is the one reversed formula: 131 minus a zero byte gives 131, above its range, so
// it clamps to its maximum 50 while every other slider sits at its minimum.
TEST(DecodeProBlockTest, AllZeroBlockGivesMinimumsAndCounterAssistClampedTo50) {
  ProSettings expected;
  expected.cxtrNutral = -20;
  expected.cxtSpeedCurve_Speed = 1;
  expected.cxtTorque_sysamp = 1;
  expected.cxtDamper_fbkamp = 1;
  expected.cxtDB_DeadBand = 1;
  expected.cxtMaxSpeed_MaxPwm = 1;
  expected.cxtFreqency_fbkStep = 1;
  expected.cxtcxtDamperPoint_minpwm = 1;
  expected.cxtTorqueCurve_boost = 1;
  expected.cxtDir = 0;
  expected.cxtIntTorque_pwmL1 = 1;
  expected.cxtMidTorque_pwmL2 = 1;
  expected.cxtMaxTorque_pwmL3 = 1;
  expected.cxtCounterAss = 50;
  EXPECT_EQ(DecodeProBlock(ParameterBlock{}), expected);
}

// The factory STANDARD image stores speed 10, below the slider's range: the
// clamped position then writes 11, not 10.
TEST(CodecTest, SpeedByte10DecodesTo1AndReencodesAs11) {
  // Every other byte is 0x80, and byte 16 is set below the speed range: 10 minus 10 is 0, which
  // clamps to 1.
  ParameterBlock block = WithBytes(FilledBlock(0x80), {{16, 10}});

  StandardSettings standard = DecodeStandardBlock(block);
  EXPECT_EQ(standard.cxtrSpeed, 1);
  ParameterBlock standardOut = block;
  // Encode writes the position plus 10, so 1 becomes 11 and the stored 10 is lost: a decode then
  // encode with no edits can still change the block.
  EncodeStandardBlock(standard, standardOut);
  EXPECT_EQ(standardOut[16], 11);

  // Pro frequency reads the same byte with the same formula, so it takes the same path to 11.
  ProSettings pro = DecodeProBlock(block);
  EXPECT_EQ(pro.cxtFreqency_fbkStep, 1);
  ParameterBlock proOut = block;
  EncodeProBlock(pro, proOut);
  EXPECT_EQ(proOut[16], 11);
}

// ---------------------------------------------------------------------------
// Encoding: whole blocks. The base is filled with a value no codec writes, so
// every byte the codec must leave alone is checked too.

constexpr std::uint8_t kUntouched = 0xA5;

struct StandardEncodeCase {
  const char* what;
  StandardSettings settings;
  // Value placed in byte 37 before encoding, because the direction rule depends on the byte's
  // prior bits; every other offset starts at kUntouched.
  std::uint8_t directionBefore;
  // Every offset the encoder writes with its expected value; any offset not listed must still read
  // kUntouched afterwards.
  std::vector<ByteAt> changed;
};

// The third case runs the formulas in reverse. Max power 60 lands as 160 in bytes 17-19 and as 140
// in byte 15, and curve 58 as 108 in bytes 20-23. Torque 35 goes in as the word 0x0032 at 8-9 and
// again at 25-26, 27-28 and 29-30, and boost 600 as 0x0320 at 10-11 and at 39-40, 41-42 and 43-44.
// Direction 0 over 0xC3 clears bit 1 and flips bit 0, giving 0xC0.
TEST(EncodeStandardBlockTest, WritesEveryManagedByteAndNothingElse) {
  // clang-format off
  const std::vector<StandardEncodeCase> cases = {
      {"every maximum, CCW",
       {.cxtrNutral = 20, .cxtrSpeedCurve = 200, .cxtrTorque = 35, .cxtrBoost = 600, .cxtrDB = 19,
        .cxtrMaxPower = 120, .cxtrSpeed = 6, .cxtrCurve = 200, .cxtrTorqueCurve = 250, .cxtrDir = 1},
       0x00,
       {{6, 0x94}, {7, 0xC8}, {8, 0x00}, {9, 0x32}, {10, 0x03}, {11, 0x20}, {12, 0x13},
        {15, 0xC8}, {16, 0x10}, {17, 0xDC}, {18, 0xDC}, {19, 0xDC}, {20, 0xFA}, {21, 0xFA},
        {22, 0xFA}, {23, 0xFA}, {24, 0xFA}, {25, 0x00}, {26, 0x32}, {27, 0x00}, {28, 0x32},
        {29, 0x00}, {30, 0x32}, {37, 0x03}, {39, 0x03}, {40, 0x20}, {41, 0x03}, {42, 0x20},
        {43, 0x03}, {44, 0x20}}},
      {"every minimum, CW",
       {.cxtrNutral = -20, .cxtrSpeedCurve = 1, .cxtrTorque = 1, .cxtrBoost = 1, .cxtrDB = 1,
        .cxtrMaxPower = 1, .cxtrSpeed = 1, .cxtrCurve = 1, .cxtrTorqueCurve = 1, .cxtrDir = 0},
       0x00,
       {{6, 0x6C}, {7, 0x01}, {8, 0x00}, {9, 0x10}, {10, 0x00}, {11, 0xC9}, {12, 0x01},
        {15, 0x51}, {16, 0x0B}, {17, 0x65}, {18, 0x65}, {19, 0x65}, {20, 0x33}, {21, 0x33},
        {22, 0x33}, {23, 0x33}, {24, 0x01}, {25, 0x00}, {26, 0x10}, {27, 0x00}, {28, 0x10},
        {29, 0x00}, {30, 0x10}, {37, 0x00}, {39, 0x00}, {40, 0xC9}, {41, 0x00}, {42, 0xC9},
        {43, 0x00}, {44, 0xC9}}},
      {"max power 60, boost 600, torque 35",
       {.cxtrNutral = -7, .cxtrSpeedCurve = 110, .cxtrTorque = 35, .cxtrBoost = 600, .cxtrDB = 15,
        .cxtrMaxPower = 60, .cxtrSpeed = 5, .cxtrCurve = 58, .cxtrTorqueCurve = 10, .cxtrDir = 0},
       0xC3,
       {{6, 121}, {7, 110}, {8, 0x00}, {9, 0x32}, {10, 0x03}, {11, 0x20}, {12, 15},
        {15, 140}, {16, 15}, {17, 160}, {18, 160}, {19, 160}, {20, 108}, {21, 108},
        {22, 108}, {23, 108}, {24, 10}, {25, 0x00}, {26, 0x32}, {27, 0x00}, {28, 0x32},
        {29, 0x00}, {30, 0x32}, {37, 0xC0}, {39, 0x03}, {40, 0x20}, {41, 0x03}, {42, 0x20},
        {43, 0x03}, {44, 0x20}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Byte 37 takes the case's starting value so the direction rule runs from a known prior state.
    ParameterBlock block = WithBytes(FilledBlock(kUntouched), {{37, c.directionBefore}});
    ParameterBlock expected = FilledBlock(kUntouched);
    // Expected begins as the same fill, so any offset missing from the changed list must come back
    // unchanged.
    for (const auto& [offset, value] : c.changed) expected[offset] = value;
    EncodeStandardBlock(c.settings, block);
    ExpectSameBlock(block, expected);
  }
}

// Same shape as StandardEncodeCase, for the pro settings and the pro codec's extra offsets.
struct ProEncodeCase {
  const char* what;
  ProSettings settings;
  std::uint8_t directionBefore;
  std::vector<ByteAt> changed;
};

// Pro writes speed curve as byte 7 = value plus 50, so 103 gives 153, and damper point raw into
// bytes 20-23. Its extra bytes follow the same pattern: 22 plus 130 is 152, 37 plus 94 is 131, 3
// plus 70 is 73, and counter assist 28 becomes 131 minus 28, which is 103. The first case's 0xC0
// with direction 1 sets bit 1 and flips bit 0 to 0xC3; the last case starts at 0xC2, which already
// has bit 1 set, and stays.
TEST(EncodeProBlockTest, WritesEveryManagedByteAndNothingElse) {
  // clang-format off
  const std::vector<ProEncodeCase> cases = {
      {"every maximum, CCW",
       {.cxtrNutral = 20, .cxtSpeedCurve_Speed = 200, .cxtTorque_sysamp = 35, .cxtDamper_fbkamp = 600,
        .cxtDB_DeadBand = 20, .cxtMaxSpeed_MaxPwm = 120, .cxtFreqency_fbkStep = 7,
        .cxtcxtDamperPoint_minpwm = 200, .cxtTorqueCurve_boost = 250, .cxtDir = 1,
        .cxtIntTorque_pwmL1 = 60, .cxtMidTorque_pwmL2 = 60, .cxtMaxTorque_pwmL3 = 60, .cxtCounterAss = 50},
       0xC0,
       {{6, 0x94}, {7, 0xFA}, {8, 0x00}, {9, 0x32}, {10, 0x03}, {11, 0x20}, {12, 0x14},
        {15, 0xC8}, {16, 0x11}, {17, 0xDC}, {18, 0xDC}, {19, 0xDC}, {20, 0xC8}, {21, 0xC8},
        {22, 0xC8}, {23, 0xC8}, {24, 0xFA}, {25, 0x00}, {26, 0x32}, {27, 0x00}, {28, 0x32},
        {29, 0x00}, {30, 0x32}, {37, 0xC3}, {39, 0x03}, {40, 0x20}, {41, 0x03}, {42, 0x20},
        {43, 0x03}, {44, 0x20}, {53, 0xBE}, {55, 0x9A}, {57, 0x82}, {58, 0x51}}},
      {"every minimum, CW",
       {.cxtrNutral = -20, .cxtSpeedCurve_Speed = 1, .cxtTorque_sysamp = 1, .cxtDamper_fbkamp = 1,
        .cxtDB_DeadBand = 1, .cxtMaxSpeed_MaxPwm = 1, .cxtFreqency_fbkStep = 1,
        .cxtcxtDamperPoint_minpwm = 1, .cxtTorqueCurve_boost = 1, .cxtDir = 0,
        .cxtIntTorque_pwmL1 = 1, .cxtMidTorque_pwmL2 = 1, .cxtMaxTorque_pwmL3 = 1, .cxtCounterAss = 1},
       0xC3,
       {{6, 0x6C}, {7, 0x33}, {8, 0x00}, {9, 0x10}, {10, 0x00}, {11, 0xC9}, {12, 0x01},
        {15, 0x51}, {16, 0x0B}, {17, 0x65}, {18, 0x65}, {19, 0x65}, {20, 0x01}, {21, 0x01},
        {22, 0x01}, {23, 0x01}, {24, 0x01}, {25, 0x00}, {26, 0x10}, {27, 0x00}, {28, 0x10},
        {29, 0x00}, {30, 0x10}, {37, 0xC0}, {39, 0x00}, {40, 0xC9}, {41, 0x00}, {42, 0xC9},
        {43, 0x00}, {44, 0xC9}, {53, 0x83}, {55, 0x5F}, {57, 0x47}, {58, 0x82}}},
      {"max speed 60, damper 600, torque 35, counter assist 28",
       {.cxtrNutral = -7, .cxtSpeedCurve_Speed = 103, .cxtTorque_sysamp = 35, .cxtDamper_fbkamp = 600,
        .cxtDB_DeadBand = 3, .cxtMaxSpeed_MaxPwm = 60, .cxtFreqency_fbkStep = 5,
        .cxtcxtDamperPoint_minpwm = 45, .cxtTorqueCurve_boost = 230, .cxtDir = 1,
        .cxtIntTorque_pwmL1 = 22, .cxtMidTorque_pwmL2 = 37, .cxtMaxTorque_pwmL3 = 3, .cxtCounterAss = 28},
       0xC2,
       {{6, 121}, {7, 153}, {8, 0x00}, {9, 0x32}, {10, 0x03}, {11, 0x20}, {12, 3},
        {15, 140}, {16, 15}, {17, 160}, {18, 160}, {19, 160}, {20, 45}, {21, 45},
        {22, 45}, {23, 45}, {24, 230}, {25, 0x00}, {26, 0x32}, {27, 0x00}, {28, 0x32},
        {29, 0x00}, {30, 0x32}, {37, 0xC2}, {39, 0x03}, {40, 0x20}, {41, 0x03}, {42, 0x20},
        {43, 0x03}, {44, 0x20}, {53, 152}, {55, 131}, {57, 73}, {58, 103}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Same setup as the standard test: the fill, then the case's prior value in byte 37.
    ParameterBlock block = WithBytes(FilledBlock(kUntouched), {{37, c.directionBefore}});
    ParameterBlock expected = FilledBlock(kUntouched);
    for (const auto& [offset, value] : c.changed) expected[offset] = value;
    EncodeProBlock(c.settings, block);
    ExpectSameBlock(block, expected);
  }
}

// ---------------------------------------------------------------------------
// Byte 37: bit 1 follows the direction, bit 0 flips exactly when bit 1
// changes, bits 2-7 are the servo's own.

struct DirectionCase {
  std::uint8_t before;
  int direction;
  std::uint8_t after;
};

// Bit 0 toggles only when bit 1 changes. 0x02 with direction 0 clears bit 1 and flips bit 0,
// giving 0x01; 0x01 with direction 1 sets bit 1 and flips bit 0 back, giving 0x02; 0xFC with
// direction 0 changes nothing. Both codecs must give the same byte, and decoding it must return
// the direction.
TEST(CodecTest, DirectionByteRule) {
  const std::vector<DirectionCase> cases = {
      {0x00, 1, 0x03},                                    // CCW into zeros
      {0x03, 1, 0x03},                                    // CCW again
      {0x00, 0, 0x00},                                    // CW into zeros
      {0xC3, 0, 0xC0}, {0xC0, 1, 0xC3}, {0xC2, 1, 0xC2},  // already CCW: unchanged, bit 0 stays clear
      {0x02, 0, 0x01}, {0x01, 0, 0x01}, {0x01, 1, 0x02},
      {0xFF, 0, 0xFC}, {0xFD, 1, 0xFE}, {0xFC, 0, 0xFC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "before " << Hex(c.before) << ", direction " << c.direction);

    // Only byte 37 is checked, so whatever the other default-constructed fields encode to does not
    // matter.
    ParameterBlock standardBlock = WithBytes(ParameterBlock{}, {{37, c.before}});
    StandardSettings standard;
    standard.cxtrDir = c.direction;
    EncodeStandardBlock(standard, standardBlock);
    EXPECT_EQ(Hex(standardBlock[37]), Hex(c.after)) << "standard";
    EXPECT_EQ(DecodeStandardBlock(standardBlock).cxtrDir, c.direction);

    ParameterBlock proBlock = WithBytes(ParameterBlock{}, {{37, c.before}});
    ProSettings pro;
    pro.cxtDir = c.direction;
    EncodeProBlock(pro, proBlock);
    EXPECT_EQ(Hex(proBlock[37]), Hex(c.after)) << "pro";
    EXPECT_EQ(DecodeProBlock(proBlock).cxtDir, c.direction);
  }
}

// A write keeps the servo's drive-mode flag and model tag; a save keeps the
// tag of the last opened file.
TEST(CodecTest, EncodingNeverChangesDriveModeFlagOrModelTag) {
  // With three distinct fills, a codec that wrote any fixed value to these offsets would differ
  // from the fill in at least two of the runs.
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0x40}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(::testing::Message() << "fill " << Hex(fill));
    const ParameterBlock before = FilledBlock(fill);
    StandardSettings standard;
    standard.cxtrDir = 1;
    ParameterBlock standardBlock = before;
    EncodeStandardBlock(standard, standardBlock);
    ProSettings pro;
    pro.cxtDir = 1;
    ParameterBlock proBlock = before;
    EncodeProBlock(pro, proBlock);
    // Offsets 64 through 71 and offset 38 lie outside every offset the encode cases list as
    // written.
    for (std::size_t offset = 64; offset <= 71; ++offset) {
      EXPECT_EQ(standardBlock[offset], fill) << "offset " << offset;
      EXPECT_EQ(proBlock[offset], fill) << "offset " << offset;
    }
    EXPECT_EQ(standardBlock[38], fill);
    EXPECT_EQ(proBlock[38], fill);
  }
}

// ---------------------------------------------------------------------------
// Settings files carry no model check: a file saved from one editor opens in
// the other and is read with that editor's formulas.

TEST(CodecTest, StandardFileOpenedInProEditor) {
  // Every value is inside the standard ranges, so the block holds exactly what the standard
  // formulas write.
  StandardSettings saved{.cxtrNutral = -7,
                         .cxtrSpeedCurve = 110,
                         .cxtrTorque = 16,
                         .cxtrBoost = 380,
                         .cxtrDB = 15,
                         .cxtrMaxPower = 70,
                         .cxtrSpeed = 5,
                         .cxtrCurve = 58,
                         .cxtrTorqueCurve = 10,
                         .cxtrDir = 1};
  ParameterBlock file{};
  // Encoding into a zero block leaves the pro-only bytes 53, 55, 57 and 58 at zero.
  EncodeStandardBlock(saved, file);

  // Sliders that share an offset and a formula come back unchanged; only bytes 7 and 20, whose
  // formulas differ between the codecs, shift by 50 in opposite directions.
  ProSettings expected{.cxtrNutral = -7,
                       .cxtSpeedCurve_Speed = 60,  // byte 7 = 110, read as speed + 50
                       .cxtTorque_sysamp = 16,
                       .cxtDamper_fbkamp = 380,
                       .cxtDB_DeadBand = 15,
                       .cxtMaxSpeed_MaxPwm = 70,
                       .cxtFreqency_fbkStep = 5,
                       .cxtcxtDamperPoint_minpwm = 108,  // bytes 20-23 = curve + 50, read raw
                       .cxtTorqueCurve_boost = 10,
                       .cxtDir = 1,
                       .cxtIntTorque_pwmL1 = 1,  // bytes 53, 55, 57 still zero
                       .cxtMidTorque_pwmL2 = 1,
                       .cxtMaxTorque_pwmL3 = 1,
                       .cxtCounterAss = 50};  // byte 58 zero gives 131
  EXPECT_EQ(DecodeProBlock(file), expected);
}

TEST(CodecTest, ProFileOpenedInStandardEditor) {
  ProSettings saved{.cxtrNutral = 9,
                    .cxtSpeedCurve_Speed = 103,
                    .cxtTorque_sysamp = 14,
                    .cxtDamper_fbkamp = 242,
                    .cxtDB_DeadBand = 20,
                    .cxtMaxSpeed_MaxPwm = 60,
                    .cxtFreqency_fbkStep = 7,
                    .cxtcxtDamperPoint_minpwm = 45,
                    .cxtTorqueCurve_boost = 230,
                    .cxtDir = 0,
                    .cxtIntTorque_pwmL1 = 22,
                    .cxtMidTorque_pwmL2 = 37,
                    .cxtMaxTorque_pwmL3 = 3,
                    .cxtCounterAss = 28};
  ParameterBlock file{};
  // Byte 16 becomes 17 and byte 12 becomes 20; the standard codec reads 17 minus 10 and 20 raw,
  // then clamps both to its smaller maxima.
  EncodeProBlock(saved, file);

  StandardSettings expected{.cxtrNutral = 9,
                            .cxtrSpeedCurve = 153,  // byte 7 = speed + 50, read raw
                            .cxtrTorque = 14,
                            .cxtrBoost = 242,
                            .cxtrDB = 19,  // 20 is beyond the standard range
                            .cxtrMaxPower = 60,
                            .cxtrSpeed = 6,  // 7 is beyond the standard range
                            .cxtrCurve = 1,  // byte 20 = 45, minus 50, clamped
                            .cxtrTorqueCurve = 230,
                            .cxtrDir = 0};
  EXPECT_EQ(DecodeStandardBlock(file), expected);
}

}  // namespace
}  // namespace quorvel
