/*
 * Presents a parameter block as the named slider values of its model, and turns NAME=VALUE text
 * back into block changes. The field tables kStandardFields and kProFields supply each slider's
 * name, caption, range, display kind and member pointer, and the templates here walk either table
 * the same way. Changes go through the codecs: the block is decoded into settings, named members
 * are overwritten and everything is encoded back. ApplyNamedValuesOnly narrows that round trip to
 * the offsets CommonValueBytes lists, and DiffBlocks uses it to separate value changes from other
 * byte changes.
 */
#include "params/named_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

#include "params/codecs.h"
#include "params/settings_fields.h"

namespace quorvel {
namespace {

// Casting through unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

template <typename Field>
NamedValue Named(const Field& field, int position, bool standardTrim) {
  NamedValue value;
  value.name = std::string(field.name);
  value.caption = std::string(field.caption);
  value.position = position;
  value.shown = ShownValue(field.shownAs, position);
  value.minimum = field.range.minimum;
  value.maximum = field.range.maximum;
  // A non-zero standard trim position gets its side and number, so -7 gives "L, position -7".
  // Otherwise the position is spelled out only when the shown text is not just the number.
  if (standardTrim && position != 0) {
    value.meaning = std::string(position < 0 ? "L" : "R") + ", position " + std::to_string(position);
  } else if (value.shown != std::to_string(position)) {
    value.meaning = "position " + std::to_string(position);
  }
  return value;
}

template <typename Settings, typename Field>
std::vector<NamedValue> Values(const Settings& settings, std::span<const Field> fields, bool standard) {
  std::vector<NamedValue> values;
  for (const Field& field : fields) {
    // The trim flag is set only for standard sliders shown as kMagnitude; pro sliders never get
    // it.
    values.push_back(
        Named(field, settings.*field.member, standard && field.shownAs == ShownAs::kMagnitude));
  }
  return values;
}

template <typename Field>
const Field* FindField(std::span<const Field> fields, std::string_view name) {
  for (const Field& field : fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

template <typename Field>
std::string Names(std::span<const Field> fields) {
  std::string names;
  for (const Field& field : fields) {
    if (!names.empty()) names += ", ";
    names += field.name;
  }
  return names;
}

// Parses VALUE for a field; direction also takes CW and CCW.
template <typename Field>
std::optional<int> ParseValue(const Field& field, std::string_view text) {
  // CW and CCW are accepted in any letter case, and only for a direction field; any other text
  // falls through to the number parse.
  if (field.shownAs == ShownAs::kDirection) {
    const std::string lower = Lower(text);
    if (lower == "cw") return 0;
    if (lower == "ccw") return 1;
  }
  // One leading '+' is dropped because std::from_chars rejects it. The whole remainder must parse,
  // so "5x", "+" and numbers beyond int's range all give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename Field, typename OtherField>
AssignmentCheck Check(std::span<const Field> fields, std::span<const OtherField> otherFields,
                      ServoModel model, const std::vector<std::string>& texts) {
  AssignmentCheck check;
  // Names the model the user did not choose, so that a name known only there can be reported as
  // belonging to it.
  const std::string_view otherName = ModelName(model == kServoStandard ? kServoPro : kServoStandard);
  // Stops at the first bad text, but check.assignments still holds the texts accepted before it,
  // so callers must test error rather than assignments.
  for (const std::string& text : texts) {
    const std::size_t equals = text.find('=');
    // A text with no '=' or with an empty name is flagged as unknownName.
    if (equals == std::string::npos || equals == 0) {
      check.error = "'" + text + "' is not NAME=VALUE";
      check.unknownName = true;
      return check;
    }
    const std::string name = Lower(std::string_view(text).substr(0, equals));
    // Everything after the first '=' is the value, so "torque=1=2" fails the number parse.
    const std::string valueText = text.substr(equals + 1);
    const Field* field = FindField(fields, name);
    if (field == nullptr) {
      if (FindField(otherFields, name) != nullptr) {
        check.error = "'" + name + "' is a setting of the " + std::string(otherName) + " servo; the " +
                      std::string(ModelName(model)) + " servo has: " + Names(fields);
        check.otherModel = true;
      } else {
        check.error = "unknown setting '" + name + "'; the " + std::string(ModelName(model)) +
                      " servo has: " + Names(fields);
        check.unknownName = true;
      }
      return check;
    }
    const std::optional<int> value = ParseValue(*field, valueText);
    const std::string range = std::to_string(field->range.minimum) + ".." +
                              std::to_string(field->range.maximum) +
                              (field->shownAs == ShownAs::kDirection ? " (or CW, CCW)" : "");
    if (!value) {
      check.error = name + " takes a whole number in " + range + ", not '" + valueText + "'";
      return check;
    }
    // Parsed values are checked against the field's own range and rejected, never clamped, when
    // outside it.
    if (*value < field->range.minimum || *value > field->range.maximum) {
      check.error = name + " must be in " + range + " on the " + std::string(ModelName(model)) +
                    " servo, not " + std::to_string(*value);
      return check;
    }
    // Duplicate names are kept in order; Apply writes them in turn, so the last one for a name
    // wins.
    check.assignments.push_back({name, *value});
  }
  return check;
}

template <typename Settings, typename Field>
void Apply(Settings& settings, std::span<const Field> fields,
           const std::vector<Assignment>& assignments) {
  for (const Assignment& assignment : assignments) {
    // Names missing from the table are skipped silently.
    if (const Field* field = FindField(fields, assignment.name)) {
      settings.*field->member = assignment.position;
    }
  }
}

std::span<const StandardField> StandardFields() { return kStandardFields; }
std::span<const ProField> ProFields() { return kProFields; }

// Where the codecs put each value, copies included (both models share the
// layout of the common values; damper-point is the standard trim curve).
struct ValueBytes {
  std::string_view name;
  std::vector<std::size_t> offsets;
};
// These offsets must match what EncodeCommon, FillCurve and EncodeProBlock write: torque and
// damper each cover four 16-bit copies, and max power includes byte 15. A name missing here gives
// ValueOffsets nothing, and ApplyNamedValuesOnly then leaves that value unwritten.
const std::vector<ValueBytes>& CommonValueBytes() {
  static const std::vector<ValueBytes> bytes = {
      {"trim", {6}},
      {"torque", {8, 9, 25, 26, 27, 28, 29, 30}},
      {"damper", {10, 11, 39, 40, 41, 42, 43, 44}},
      {"frequency", {16}},
      {"torque-curve", {24}},
      {"damper-point", {20, 21, 22, 23}},
      {"dead-band", {12}},
      {"speed-curve", {7}},
      {"max-power", {15, 17, 18, 19}},
      {"direction", {37}},
      // Pro only.
      {"intl-torque", {53}},
      {"mid-torque", {55}},
      {"max-torque", {57}},
      {"counter-assist", {58}},
  };
  return bytes;
}

}  // namespace

// kServoNone, and any value outside the two models, maps to "unknown".
std::string_view ModelName(ServoModel model) {
  switch (model) {
    case kServoStandard: return "standard";
    case kServoPro: return "pro";
    case kServoNone: break;
  }
  return "unknown";
}

std::optional<ServoModel> ModelFromName(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "standard") return kServoStandard;
  if (lower == "pro") return kServoPro;
  return std::nullopt;
}

std::string TagText(const ParameterBlock& block) {
  std::string tag;
  for (std::size_t i = 0; i < kModelTagSize; ++i) {
    const std::uint8_t byte = block[kModelTagOffset + i];
    // Bytes outside printable ASCII 0x20-0x7E show as '.', so the text is always eight characters.
    tag += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
  }
  return tag;
}

std::vector<NamedValue> NamedValues(ServoModel model, const ParameterBlock& block) {
  // kServoNone and any unlisted model give an empty list.
  if (model == kServoStandard) return Values(DecodeStandardBlock(block), StandardFields(), true);
  if (model == kServoPro) return Values(DecodeProBlock(block), ProFields(), false);
  return {};
}

std::string DriveModeText(ServoModel model, const ParameterBlock& block) {
  if (model != kServoStandard) return {};
  // Bit 6 of byte 38 is read only for standard blocks.
  return (block[kDriveModeOffset] & kZeltaModeBit) != 0 ? "ZELTA" : "STANDARD";
}

AssignmentCheck CheckAssignments(ServoModel model, const std::vector<std::string>& texts) {
  // Every model other than pro, kServoNone included, is checked against the standard sliders.
  if (model == kServoPro) return Check(ProFields(), StandardFields(), model, texts);
  return Check(StandardFields(), ProFields(), kServoStandard, texts);
}

void ApplyAssignments(ServoModel model, const std::vector<Assignment>& assignments,
                      ParameterBlock& block) {
  // kServoNone leaves the block untouched. Decoding clamps every slider, so encoding can also
  // rewrite values no assignment names. For example, byte 18 = 0 decodes to max power 1 and is
  // written back as 101 at bytes 17-19 and 81 at byte 15.
  if (model == kServoStandard) {
    StandardSettings settings = DecodeStandardBlock(block);
    Apply(settings, StandardFields(), assignments);
    EncodeStandardBlock(settings, block);
  } else if (model == kServoPro) {
    ProSettings settings = DecodeProBlock(block);
    Apply(settings, ProFields(), assignments);
    EncodeProBlock(settings, block);
  }
}

std::vector<std::size_t> ValueOffsets(ServoModel model, std::string_view name) {
  // A name counts only if the model's own table has it, so the pro-only names give no offsets for
  // a standard model even though CommonValueBytes lists them.
  const bool known = model == kServoStandard ? FindField(StandardFields(), name) != nullptr
                     : model == kServoPro    ? FindField(ProFields(), name) != nullptr
                                             : false;
  if (!known) return {};
  for (const ValueBytes& value : CommonValueBytes()) {
    if (value.name == name) return value.offsets;
  }
  return {};
}

void ApplyNamedValuesOnly(ServoModel model, const std::vector<Assignment>& assignments,
                          ParameterBlock& block) {
  // The full encode runs on a copy, and only the named values' offsets are copied back, so the
  // clamped re-encoding of other values never reaches the block.
  ParameterBlock encoded = block;
  ApplyAssignments(model, assignments, encoded);
  for (const Assignment& assignment : assignments) {
    for (const std::size_t offset : ValueOffsets(model, assignment.name)) {
      block[offset] = encoded[offset];
    }
  }
}

ParameterBlock SettingsFileBlock(ServoModel model, const ParameterBlock& servo) {
  // Starts from all zero, so the tag bytes and every byte no codec writes stay zero. For a
  // standard servo the pro-only bytes also stay zero, which is how ModelSavedIn tells an untagged
  // standard file from a pro one.
  ParameterBlock fileBlock{};
  if (model == kServoStandard) {
    EncodeStandardBlock(DecodeStandardBlock(servo), fileBlock);
  } else if (model == kServoPro) {
    EncodeProBlock(DecodeProBlock(servo), fileBlock);
  }
  return fileBlock;
}

BlockDiff DiffBlocks(ServoModel model, const ParameterBlock& a, const ParameterBlock& b) {
  BlockDiff diff;
  const std::vector<NamedValue> valuesA = NamedValues(model, a);
  const std::vector<NamedValue> valuesB = NamedValues(model, b);
  std::vector<Assignment> assignmentsB;
  // Both lists come from the same model, so they have equal length and the same order.
  for (std::size_t i = 0; i < valuesA.size(); ++i) {
    if (valuesA[i].position != valuesB[i].position) diff.values.push_back({valuesA[i], valuesB[i]});
    assignmentsB.push_back({valuesB[i].name, valuesB[i].position});
  }
  // a with b's values: what still differs is not explained by them. A byte
  // both blocks hold alike is never reported (a clamped value re-encodes
  // differently, but nothing differs there).
  ParameterBlock explained = a;
  // All of b's positions are encoded into a copy of a, so every byte that b's values account for
  // matches b.
  ApplyAssignments(model, assignmentsB, explained);
  for (std::size_t offset = 0; offset < kParameterBlockSize; ++offset) {
    // A byte no codec writes that differs between a and b keeps a's value in the copy, still
    // differs from b, and is reported.
    if (a[offset] != b[offset] && explained[offset] != b[offset]) {
      diff.otherBytes.push_back({offset, a[offset], b[offset]});
    }
  }
  return diff;
}

}  // namespace quorvel
