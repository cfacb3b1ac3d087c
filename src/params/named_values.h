#pragma once
// A parameter block as the named values of its model's editor, and the rules
// every front end applies to them: names and ranges of the sliders, changing
// named values, the difference of two blocks, the block a settings file
// holds. Names are the stable lower-case names of settings_fields.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

// "standard", "pro" or "unknown".
std::string_view ModelName(ServoModel model);
// The model a name stands for, in any letter case; nothing for others.
std::optional<ServoModel> ModelFromName(std::string_view name);
// "QX-MDXXX", "QX-MDPRO", or the block's own tag bytes shown printable.
std::string TagText(const ParameterBlock& block);

struct NamedValue {
  std::string name;     // "torque"
  std::string caption;  // the editor's caption, "Torque"
  int position = 0;     // the slider position
  std::string shown;    // what the editor's value label shows
  std::string meaning;  // what the shown text leaves out, e.g. "L, position -7"
  int minimum = 0;
  int maximum = 0;
};

// One entry per slider of the model's editor, in the editor's order. Empty
// for kServoNone.
std::vector<NamedValue> NamedValues(ServoModel model, const ParameterBlock& block);

// "STANDARD" or "ZELTA" for a standard block; empty for other models.
std::string DriveModeText(ServoModel model, const ParameterBlock& block);

// NAME=VALUE, checked against the model's sliders before anything is
// written. VALUE is the slider position (trim is signed; direction also
// takes CW or CCW).
struct Assignment {
  std::string name;
  int position = 0;
};
struct AssignmentCheck {
  std::vector<Assignment> assignments;
  std::string error;         // empty when every assignment is accepted
  bool otherModel = false;   // the error is a name of the other model only
  bool unknownName = false;  // the error is a name neither model has, or no NAME=VALUE
};
AssignmentCheck CheckAssignments(ServoModel model, const std::vector<std::string>& texts);

// The editor's Save or Write: decodes the block with the model's codec,
// moves the named sliders and encodes every slider back into the block.
void ApplyAssignments(ServoModel model, const std::vector<Assignment>& assignments,
                      ParameterBlock& block);

// Changes the named values only: the bytes of every other value stay as
// they are, also where the codec would write them differently (a value out
// of its slider's range is clamped when decoded).
void ApplyNamedValuesOnly(ServoModel model, const std::vector<Assignment>& assignments,
                          ParameterBlock& block);

// The block offsets the codec writes a named value to; empty for a name the
// model does not have.
std::vector<std::size_t> ValueOffsets(ServoModel model, std::string_view name);

// The named values that differ, then the bytes that differ beyond what the
// named values explain (a's bytes with b's values encoded into them,
// compared with b).
struct ValueChange {
  NamedValue a;
  NamedValue b;
};
struct ByteChange {
  std::size_t offset = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
};
struct BlockDiff {
  std::vector<ValueChange> values;
  std::vector<ByteChange> otherBytes;
  bool SameValues() const { return values.empty(); }
  bool Same() const { return values.empty() && otherBytes.empty(); }
};
BlockDiff DiffBlocks(ServoModel model, const ParameterBlock& a, const ParameterBlock& b);

// The block the editor's Save writes for a servo just read in a freshly
// started program: the servo's values, decoded and encoded again with the
// model's codec, over the editor's all-zero file block. The servo's other
// bytes, its model tag among them, never reach a settings file.
ParameterBlock SettingsFileBlock(ServoModel model, const ParameterBlock& servo);

}  // namespace quorvel
