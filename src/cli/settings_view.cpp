/*
 * Renders a servo model and its parameter block for the read, show and diff commands, as aligned
 * text or as ordered JSON. It also builds a name-to-position JSON of the values and a help listing
 * of each model's fields with their ranges. Every view takes its names, shown texts and positions
 * from NamedValues or from a BlockDiff, and text views align names in a 16-character column.
 */
#include "cli/settings_view.h"

#include <nlohmann/json.hpp>

#include "firmware/hex_digits.h"
#include "params/settings_fields.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// Two hex digits per byte, high nibble first.
std::string Hex(std::uint8_t byte) { return {kHexDigits[byte >> 4], kHexDigits[byte & 0xF]}; }

Json ValueJson(const NamedValue& value) {
  Json json;
  json["name"] = value.name;
  json["caption"] = value.caption;
  json["position"] = value.position;
  json["shown"] = value.shown;
  json["minimum"] = value.minimum;
  json["maximum"] = value.maximum;
  return json;
}

// Padding only lengthens the text, so text at or past the width is returned unchanged and a long
// name runs straight into its value.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

std::string ShowText(ServoModel model, const ParameterBlock& block) {
  std::string text = Padded("model", 16) + std::string(ModelName(model)) + "\n";
  text += Padded("tag", 16) + TagText(block) + "\n";
  // The drive-mode line appears only when the model gives a non-empty text for the block.
  if (const std::string mode = DriveModeText(model, block); !mode.empty()) {
    text += Padded("drive-mode", 16) + mode + "\n";
  }
  for (const NamedValue& value : NamedValues(model, block)) {
    std::string line = Padded(value.name, 16) + value.shown;
    // The meaning starts at column 24, or directly after a longer line. For example, a 16-column
    // name plus a 3-character value gives 19 characters, padded to 24 before "(".
    if (!value.meaning.empty()) line = Padded(line, 24) + "(" + value.meaning + ")";
    text += line + "\n";
  }
  return text;
}

Json ShowDocument(ServoModel model, const ParameterBlock& block) {
  Json json;
  json["model"] = ModelName(model);
  json["tag"] = TagText(block);
  const std::string mode = DriveModeText(model, block);
  // An empty drive mode becomes null, so the key is present in every document.
  json["drive_mode"] = mode.empty() ? Json(nullptr) : Json(mode);
  json["values"] = Json::array();
  for (const NamedValue& value : NamedValues(model, block)) json["values"].push_back(ValueJson(value));
  return json;
}

Json ValuesDocument(ServoModel model, const ParameterBlock& block) {
  Json json = Json::object();
  // Only positions are kept, keyed by name; a repeated name keeps its last position.
  for (const NamedValue& value : NamedValues(model, block)) json[value.name] = value.position;
  return json;
}

std::string DiffText(ServoModel model, const BlockDiff& diff, std::string_view nameA,
                     std::string_view nameB, bool bytes) {
  std::string text;
  // When nothing that counts differs the text is empty, so identical blocks print nothing. Other
  // bytes count only with --bytes.
  if (diff.values.empty() && (!bytes || diff.otherBytes.empty())) return text;
  text += "--- " + std::string(nameA) + "\n+++ " + std::string(nameB) + "\n";
  text += "values (" + std::string(ModelName(model)) + "):\n";
  // This line appears when only other bytes differ and --bytes is on.
  if (diff.values.empty()) text += "  none differ\n";
  for (const ValueChange& change : diff.values) {
    text += "  " + Padded(change.a.name, 16) + change.a.shown + " -> " + change.b.shown + "\n";
  }
  if (!bytes) return text;
  // The header is printed only when some byte differs; offsets are printed in decimal and the
  // bytes in hex.
  if (!diff.otherBytes.empty())
    text += "other bytes (offset: " + std::string(nameA) + " -> " + std::string(nameB) + "):\n";
  for (const ByteChange& change : diff.otherBytes) {
    text += "  " + std::to_string(change.offset) + ": " + Hex(change.a) + " -> " + Hex(change.b) + "\n";
  }
  return text;
}

Json DiffDocument(ServoModel model, const BlockDiff& diff, std::string_view nameA,
                  std::string_view nameB, bool bytes) {
  Json json;
  json["a"] = nameA;
  json["b"] = nameB;
  json["model"] = ModelName(model);
  // "same" follows the same rule as the diff command's exit status.
  json["same"] = bytes ? diff.Same() : diff.SameValues();
  json["values"] = Json::array();
  for (const ValueChange& change : diff.values) {
    Json value;
    value["name"] = change.a.name;
    value["a"] = {{"position", change.a.position}, {"shown", change.a.shown}};
    value["b"] = {{"position", change.b.position}, {"shown", change.b.shown}};
    json["values"].push_back(value);
  }
  // "other_bytes" is present only with --bytes, and its offsets and bytes are plain numbers.
  if (!bytes) return json;
  json["other_bytes"] = Json::array();
  for (const ByteChange& change : diff.otherBytes) {
    json["other_bytes"].push_back({{"offset", change.offset}, {"a", change.a}, {"b", change.b}});
  }
  return json;
}

std::string SettingsHelp() {
  // Each field is listed as its name padded to 16, its minimum..maximum, and its caption in
  // parentheses.
  std::string text = "Settings of the standard servo (NAME: range):\n";
  for (const StandardField& field : kStandardFields) {
    text += "  " + Padded(std::string(field.name), 16) + std::to_string(field.range.minimum) + ".." +
            std::to_string(field.range.maximum) + "  (" + std::string(field.caption) + ")\n";
  }
  text += "Settings of the pro servo:\n";
  for (const ProField& field : kProFields) {
    text += "  " + Padded(std::string(field.name), 16) + std::to_string(field.range.minimum) + ".." +
            std::to_string(field.range.maximum) + "  (" + std::string(field.caption) + ")\n";
  }
  return text;
}

}  // namespace quorvel::cli
