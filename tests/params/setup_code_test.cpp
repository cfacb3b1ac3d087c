// Set-up codes: what a code holds, that it reads back whole, and that every
// damaged or foreign code is refused with its reason.
#include "params/setup_code.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/named_values.h"
#include "params/presets.h"
#include "params/settings_fields.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;

// Every slider at its minimum, its maximum and in between.
std::vector<std::vector<int>> PositionSets(ServoModel model) {
  // One list per kind of position, each with one entry per named value of the model, in
  // NamedValues order.
  std::vector<int> low;
  std::vector<int> high;
  std::vector<int> middle;
  // A zero block serves only to list the values and their ranges.
  for (const NamedValue& value : NamedValues(model, ParameterBlock{})) {
    low.push_back(value.minimum);
    high.push_back(value.maximum);
    // Just above the midpoint: a range 1..35 gives (1 + 35) / 2 + 1 = 19.
    middle.push_back((value.minimum + value.maximum) / 2 + 1);
  }
  return {low, high, middle};
}

// The positions of a read code, in its values' order, for comparison with the lists that were
// written.
std::vector<int> Positions(const SetupCode& code) {
  std::vector<int> positions;
  for (const Assignment& value : code.values) positions.push_back(value.position);
  return positions;
}

TEST(SetupCode, EveryValueOfEitherModelReadsBackAsWritten) {
  for (const ServoModel model : {kServoStandard, kServoPro}) {
    for (const std::vector<int>& positions : PositionSets(model)) {
      const std::string text = EncodeSetupCode(model, positions);
      const SetupCodeReading reading = ReadSetupCode(text);
      // reading.text is streamed to say why a code was refused.
      ASSERT_TRUE(reading.code) << text << ": " << reading.text;
      EXPECT_EQ(reading.code->model, model);
      EXPECT_EQ(Positions(*reading.code), positions);
      EXPECT_LE(text.size(), 32u) << "short enough to type from a pit sheet";
    }
  }
}

// The format is kept: a code written today is read by every later Quorvel.
TEST(SetupCode, TheFactorySetUpsHaveTheirKnownCodes) {
  const ParameterBlock standard = PresetParameters(*PresetForMode(kModeIdStandard));
  const ParameterBlock sanwa = PresetParameters(*PresetForMode(kModeIdSanwa));
  const std::string standardCode = SetupCodeOfBlock(kServoStandard, standard);
  const std::string sanwaCode = SetupCodeOfBlock(kServoPro, sanwa);
  // Fixed strings, so any change to how a block is encoded fails here; the pro code is one group
  // longer than the standard one.
  EXPECT_EQ(standardCode, "QV-040N1-XFC0J-EBKDH-C95FG");
  EXPECT_EQ(sanwaCode, "QV-04151-NB51E-AEAAV-6DQE1-SDJK");
  // And they stand for the values the editor shows.
  const SetupCodeReading reading = ReadSetupCode(standardCode);
  ASSERT_TRUE(reading.code);
  std::vector<int> shown;
  for (const NamedValue& value : NamedValues(kServoStandard, standard)) shown.push_back(value.position);
  // The read code must give the same positions that NamedValues shows for the preset block.
  EXPECT_EQ(Positions(*reading.code), shown);
  // Turning the code back into a block must yield as many named values; only the count is compared
  // here.
  EXPECT_EQ(NamedValues(kServoStandard, SetupCodeBlock(*reading.code)).size(), shown.size());
}

TEST(SetupCode, APastedCodeIsReadWhateverItsCaseHyphensSpacesAndLookAlikes) {
  // Index 2 is the set just above each midpoint.
  const std::string text = EncodeSetupCode(kServoPro, PositionSets(kServoPro)[2]);
  std::string loose;
  // The loose form drops every hyphen, writes 0 as o and 1 as l, and lowercases the rest; the "QV"
  // prefix holds neither digit, so it becomes "qv".
  for (const char c : text) {
    if (c == '-') continue;
    if (c == '0') {
      loose += 'o';
    } else if (c == '1') {
      loose += 'l';
    } else {
      loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // The prefix hyphen was dropped with the others, so it is put back at index 2.
  loose.insert(2, "-");  // "qv-..."
  // Leading spaces, a space inside at index 10 and a trailing newline must all be ignored.
  const SetupCodeReading reading =
      ReadSetupCode("  " + loose.substr(0, 10) + " " + loose.substr(10) + "\n");
  ASSERT_TRUE(reading.code) << loose << ": " << reading.text;
  EXPECT_EQ(Positions(*reading.code), PositionSets(kServoPro)[2]);
}

// Any one character changed into any other is caught by the check.
TEST(SetupCode, EveryOneCharacterChangeIsRefused) {
  // The 32 characters a code may hold; I, L, O and U are not among them.
  constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  for (const ServoModel model : {kServoStandard, kServoPro}) {
    const std::string text = EncodeSetupCode(model, PositionSets(model)[2]);
    // Only characters past the prefix are changed, and hyphens are left alone, so each change hits
    // a character the check covers.
    for (std::size_t at = kSetupCodePrefix.size(); at < text.size(); ++at) {
      if (text[at] == '-') continue;
      for (const char other : kAlphabet) {
        if (other == text[at]) continue;
        std::string changed = text;
        changed[at] = other;
        EXPECT_FALSE(ReadSetupCode(changed).code) << text << " -> " << changed;
      }
    }
  }
}

TEST(SetupCode, DamagedAndForeignCodesAreRefusedWithTheirReason) {
  const std::vector<int> standard = PositionSets(kServoStandard)[2];
  const std::string good = EncodeSetupCode(kServoStandard, standard);
  std::vector<int> outOfRange = standard;
  outOfRange[1] = 63;  // torque: 1..35, in a 6-bit field
  std::string oneChanged = good;
  // Any character other than the original will do: A, or B where it already was A.
  oneChanged[5] = oneChanged[5] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string text;
    SetupCodeProblem problem;
    const char* says;
  };
  // clang-format off
  const Case cases[] = {
      {"empty", "", SetupCodeProblem::kEmpty, "empty"},
      {"spaces only", "   ", SetupCodeProblem::kEmpty, "empty"},
      {"very long", "QV-" + std::string(200, 'A'), SetupCodeProblem::kTooLong, "too long"},
      {"not a code", "torque=3", SetupCodeProblem::kNotACode, "starts with \"QV-\""},
      {"non-ASCII", "QV-AB\xC3\x84" "CD", SetupCodeProblem::kBadCharacter, "a character that no code has"},
      {"a letter no code has", "QV-ABUDE", SetupCodeProblem::kBadCharacter, "'U'"},
      {"cut", good.substr(0, good.size() - 3), SetupCodeProblem::kCut, "cut: a standard code has 3 more characters"},
      {"cut to its prefix", "QV-", SetupCodeProblem::kCut, "cut"},
      {"one character changed", oneChanged, SetupCodeProblem::kCheck, "mistyped or changed"},
      {"characters added", good + "7", SetupCodeProblem::kTooMany, "1 character too many"},
      {"value out of range", EncodeSetupCodeFields(1, 1, outOfRange), SetupCodeProblem::kRange, "torque is 63, outside its range 1..35"},
      {"unknown version", EncodeSetupCodeFields(2, 1, standard), SetupCodeProblem::kVersion, "format version 2"},
      {"unknown model", EncodeSetupCodeFields(1, 3, {}), SetupCodeProblem::kModel, "no servo model"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each damaged code must yield no code, the expected kind of problem and a text containing the
    // expected words.
    const SetupCodeReading reading = ReadSetupCode(c.text);
    EXPECT_FALSE(reading.code);
    EXPECT_EQ(reading.problem, c.problem);
    EXPECT_THAT(reading.text, HasSubstr(c.says));
  }
}

TEST(SetupCode, ACodeIsToldFromAFileName) {
  // The "QV-" prefix is recognised in either case, while "QV" alone or a file name is not.
  EXPECT_TRUE(LooksLikeSetupCode("QV-ABCDE"));
  EXPECT_TRUE(LooksLikeSetupCode("qv-abcde"));
  EXPECT_FALSE(LooksLikeSetupCode("setup.qvm"));
  EXPECT_FALSE(LooksLikeSetupCode("QV"));
}

}  // namespace
}  // namespace quorvel
