/*
 * Builds the editor's block by writing the shown slider values over a copy of another block, so
 * only named values can differ from it. CompareBlocks turns DiffBlocks' list of differing values
 * into before/after rows. SetupSheetText prints the named values in aligned columns with the
 * product name, the drive mode when known and the set-up code.
 */
#include "editor/compare.h"

#include <algorithm>

#include "firmware/upgrade/firmware_file_check.h"
#include "params/named_values.h"
#include "params/setup_code.h"

namespace quorvel {

ParameterBlock EditorBlockOver(const ParameterBlock& other, const StandardSettings& shown) {
  ParameterBlock block = other;
  // The encoder overwrites only the bytes it sets; every other byte keeps the other block's value.
  EncodeStandardBlock(shown, block);
  return block;
}

ParameterBlock EditorBlockOver(const ParameterBlock& other, const ProSettings& shown) {
  ParameterBlock block = other;
  EncodeProBlock(shown, block);
  return block;
}

Comparison CompareBlocks(ServoModel model, std::string against, const ParameterBlock& other,
                         const ParameterBlock& editor) {
  Comparison comparison;
  comparison.against = std::move(against);
  // DiffBlocks is called with the other block first, so each change's a side is the other set-up's
  // and its b side the editor's.
  for (const ValueChange& change : DiffBlocks(model, other, editor).values) {
    comparison.changes.push_back({change.a.caption, change.a.shown, change.b.shown});
  }
  // An empty list gets a note so the view has something to show instead of a blank comparison.
  if (comparison.changes.empty()) comparison.note = "No named value differs.";
  return comparison;
}

std::string SetupSheetText(ServoModel model, const ParameterBlock& editor) {
  const std::vector<NamedValue> values = NamedValues(model, editor);
  std::size_t width = 0;
  // Captions are padded to the longest one plus two spaces. With a longest caption of 10
  // characters, "Boost" gets 7 spaces before its value.
  for (const NamedValue& value : values) width = std::max(width, value.caption.size());
  std::string text = "Quorvel set-up sheet\nServo: " + ProductName(model) + "\n";
  const std::string mode = DriveModeText(model, editor);
  // The mode line is left out when no drive mode text exists for this model and block.
  if (!mode.empty()) text += "Mode: " + mode + "\n";
  text += "\n";
  for (const NamedValue& value : values) {
    text += value.caption + std::string(width + 2 - value.caption.size(), ' ') + value.shown + "\n";
  }
  text += "\nSet-up code: " + SetupCodeOfBlock(model, editor) + "\n";
  return text;
}

}  // namespace quorvel
