#pragma once
// A set-up as one short line of text that travels where a file cannot: a
// chat message, a forum post, a link's fragment, a QR code. It carries the
// named values of one model's editor (never the raw block, so nothing the
// editor does not set goes along), the model, a format version and a check
// that catches a mistyped or cut code. docs/setup-code.md describes the
// format.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/named_values.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

inline constexpr std::string_view kSetupCodePrefix = "QV-";
inline constexpr int kSetupCodeVersion = 1;
// Anything longer is refused before it is looked at.
inline constexpr std::size_t kSetupCodeMaxLength = 80;

struct SetupCode {
  ServoModel model = kServoNone;
  // One per slider of the model's editor, in the editor's order.
  std::vector<Assignment> values;
};

// The code of slider positions given in the editor's order (one per slider;
// a position outside its slider's range is clamped into it, as the slider
// would hold it).
std::string EncodeSetupCode(ServoModel model, std::span<const int> positions);
// The code of a block's named values, as the editor would show them.
std::string SetupCodeOfBlock(ServoModel model, const ParameterBlock& block);

// Whether a text is meant as a set-up code (it starts with the prefix, in
// any letter case), so a command line can take it where a file goes.
bool LooksLikeSetupCode(std::string_view text);

enum class SetupCodeProblem {
  kNone,
  kEmpty,
  kTooLong,
  kNotACode,      // no "QV-" prefix
  kBadCharacter,  // a character no code holds (non-ASCII among them)
  kCut,           // shorter than its model's code
  kTooMany,       // longer than its model's code
  kCheck,         // the check does not match: mistyped or changed
  kVersion,       // a version this program does not know
  kModel,         // no known model
  kRange,         // a value outside its slider's range
};

struct SetupCodeReading {
  std::optional<SetupCode> code;
  SetupCodeProblem problem = SetupCodeProblem::kNone;
  std::string text;  // why it was refused, for the user; empty when read
};

// Checks the whole code (characters, length, check, version, model, every
// value's range) before anything uses it.
SetupCodeReading ReadSetupCode(std::string_view text);

// The block a code stands for: its values over an all-zero block, as the
// editor's Save writes them after the code was pasted.
ParameterBlock SetupCodeBlock(const SetupCode& code);

// The code's values over `block`: the rest of the block stays as it is.
void ApplySetupCode(const SetupCode& code, ParameterBlock& block);

// For tests of the refusals: a code built from raw fields, no value checked
// or clamped (positions are stored as they come, modulo their width).
std::string EncodeSetupCodeFields(int version, int model, std::span<const int> positions);

}  // namespace quorvel
