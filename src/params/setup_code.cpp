/*
 * Turns one model's slider positions into a "QV-" text and reads such a text back. Build packs an
 * 8-bit version, an 8-bit model number and each slider's offset from its minimum in the fewest
 * bits its range needs, then a big-endian CRC-16. Text writes those bits as base-32 characters in
 * hyphenated groups of five. ReadSetupCode undoes this step by step: it trims the text and checks
 * its length and prefix, maps each character to 5 bits and rebuilds the bytes. It then tests
 * version, model, length, padding, check and every range before it returns named values. Field
 * widths and order come from the editors' field tables, so those tables fix the format.
 */
#include "params/setup_code.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "params/settings_fields.h"

namespace quorvel {
namespace {

// Crockford's base 32: digits and capitals without I, L, O and U, so a code
// read aloud or typed from paper is not misread; upper case and '-' are also
// what a QR code's compact alphanumeric mode holds.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// The hyphens are only for the reader; ReadSetupCode skips them.
constexpr std::size_t kGroup = 5;  // characters between hyphens
// The version byte and the model byte.
constexpr std::size_t kHeaderBytes = 2;
// The CRC-16, high byte first.
constexpr std::size_t kCheckBytes = 2;

// A slider's name and range, and how many bits its offset takes in the code.
struct FieldSpec {
  std::string_view name;
  int minimum;
  int maximum;
  int bits;
};

// The fewest bits whose count of values covers the range: 0..100 has 101 positions, so 7 bits
// (128); a range of one value needs 0 bits.
int BitsFor(int minimum, int maximum) {
  int bits = 0;
  while ((1 << bits) < maximum - minimum + 1) ++bits;
  return bits;
}

// One spec per field in the table's order, which is the order values take in the code.
template <typename Field>
std::vector<FieldSpec> SpecsOf(std::span<const Field> fields) {
  std::vector<FieldSpec> specs;
  for (const Field& field : fields) {
    specs.push_back({field.name, field.range.minimum, field.range.maximum,
                     BitsFor(field.range.minimum, field.range.maximum)});
  }
  return specs;
}

std::vector<FieldSpec> FieldsOf(ServoModel model) {
  if (model == kServoStandard) return SpecsOf(std::span<const StandardField>(kStandardFields));
  if (model == kServoPro) return SpecsOf(std::span<const ProField>(kProFields));
  // An unknown model has no fields; ReadSetupCode takes an empty list as an unknown model.
  return {};
}

// Fields are packed without byte alignment and only the total is rounded up: 7 + 7 + 3 = 17 bits
// take 3 bytes.
std::size_t ValueBytes(const std::vector<FieldSpec>& fields) {
  int bits = 0;
  for (const FieldSpec& field : fields) bits += field.bits;
  return static_cast<std::size_t>((bits + 7) / 8);
}

// Characters needed at 5 bits each, rounded up: 2 bytes are 16 bits, so 4 characters carry 20 bits
// with 4 bits of padding.
std::size_t CharactersFor(std::size_t bytes) { return (bytes * 8 + 4) / 5; }

// CRC-16/CCITT-FALSE: every error of up to 16 bits in a row is caught, so
// any one character mistyped (5 bits) or two next to each other are.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  // Starts at 0xFFFF and shifts each byte in from its top bit with polynomial 0x1021; nothing is
  // applied at the end.
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Appends bits from the top bit of each byte down, starting a zero byte whenever the count reaches
// a byte boundary, so unused low bits of the last byte stay zero.
class BitWriter {
 public:
  void Put(unsigned value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if (((value >> bit) & 1U) != 0) bytes_.back() |= static_cast<std::uint8_t>(0x80U >> (used_ % 8));
      ++used_;
    }
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  // Bits written so far; used_ % 8 is the position of the next bit within the last byte.
  std::size_t used_ = 0;
};

// Reads `bits` bits from bit `at`, top bit first, and advances `at`; the caller keeps them within
// `bytes`.
unsigned GetBits(std::span<const std::uint8_t> bytes, std::size_t& at, int bits) {
  unsigned value = 0;
  for (int i = 0; i < bits; ++i, ++at) {
    const unsigned bit = (bytes[at / 8] >> (7 - at % 8)) & 1U;
    value = (value << 1) | bit;
  }
  return value;
}

// Reads 5 bits at a time; a last group that runs past the bytes is padded with zero bits, e.g. 6
// bytes (48 bits) give 10 characters with 2 padding bits.
std::string Text(const std::vector<std::uint8_t>& bytes) {
  std::string characters;
  std::size_t at = 0;
  const std::size_t total = bytes.size() * 8;
  while (at < total) {
    unsigned value = 0;
    for (int i = 0; i < 5; ++i, ++at) {
      value <<= 1;
      if (at < total) value |= (bytes[at / 8] >> (7 - at % 8)) & 1U;
    }
    characters += kAlphabet[value];
  }
  std::string grouped(kSetupCodePrefix);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    // A hyphen goes before every fifth character after the first: 12 characters read
    // "QV-xxxxx-xxxxx-xx".
    if (i > 0 && i % kGroup == 0) grouped += '-';
    grouped += characters[i];
  }
  return grouped;
}

std::string Build(int version, int model, std::span<const int> positions,
                  const std::vector<FieldSpec>& fields) {
  BitWriter writer;
  // Only the low 8 bits of the version and of the model number are stored.
  writer.Put(static_cast<unsigned>(version) & 0xFFU, 8);
  writer.Put(static_cast<unsigned>(model) & 0xFFU, 8);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A missing position takes the field's minimum, stored as offset 0.
    const int position = i < positions.size() ? positions[i] : fields[i].minimum;
    // The offset is masked to the field's width, so an out-of-range position wraps rather than
    // spilling into the next field; a 0-bit field writes nothing.
    writer.Put(static_cast<unsigned>(position - fields[i].minimum) & ((1U << fields[i].bits) - 1U),
               fields[i].bits);
  }
  std::vector<std::uint8_t>& bytes = writer.Bytes();
  // The check covers the header, the values and the zero padding bits of the last value byte.
  const std::uint16_t check = Crc16(bytes);
  bytes.push_back(static_cast<std::uint8_t>(check >> 8));
  bytes.push_back(static_cast<std::uint8_t>(check & 0xFF));
  return Text(bytes);
}

int DigitValue(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The letters a reader takes for digits.
  if (c == 'O') return 0;
  if (c == 'I' || c == 'L') return 1;
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

SetupCodeReading Refused(SetupCodeProblem problem, std::string text) {
  SetupCodeReading reading;
  reading.problem = problem;
  reading.text = std::move(text);
  return reading;
}

std::string Plural(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

}  // namespace

// Positions past the field count are ignored, and missing ones take the minimum before clamping.
// An unknown model has no fields, so its code holds only the header and the check.
std::string EncodeSetupCode(ServoModel model, std::span<const int> positions) {
  const std::vector<FieldSpec> fields = FieldsOf(model);
  std::vector<int> clamped;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int position = i < positions.size() ? positions[i] : fields[i].minimum;
    clamped.push_back(std::clamp(position, fields[i].minimum, fields[i].maximum));
  }
  return Build(kSetupCodeVersion, static_cast<int>(model), clamped, fields);
}

// Positions are matched by index to the field table, in the order NamedValues gives them.
std::string SetupCodeOfBlock(ServoModel model, const ParameterBlock& block) {
  std::vector<int> positions;
  for (const NamedValue& value : NamedValues(model, block)) positions.push_back(value.position);
  return EncodeSetupCode(model, positions);
}

// The model number is cast unchecked; an unknown number gets no fields, giving a code that
// ReadSetupCode refuses as kModel.
std::string EncodeSetupCodeFields(int version, int model, std::span<const int> positions) {
  return Build(version, model, positions, FieldsOf(static_cast<ServoModel>(model)));
}

// Only the prefix is compared, case-insensitively; the rest is left to ReadSetupCode.
bool LooksLikeSetupCode(std::string_view text) {
  if (text.size() < kSetupCodePrefix.size()) return false;
  for (std::size_t i = 0; i < kSetupCodePrefix.size(); ++i) {
    const char c = text[i];
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != kSetupCodePrefix[i]) return false;
  }
  return true;
}

SetupCodeReading ReadSetupCode(std::string_view text) {
  // Spaces and line breaks around a pasted code are no part of it.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return Refused(SetupCodeProblem::kEmpty, "the set-up code is empty");
  // Checked on the trimmed text, prefix and hyphens included, before any other work.
  if (text.size() > kSetupCodeMaxLength) {
    return Refused(SetupCodeProblem::kTooLong,
                   "the set-up code is too long (" + Plural(text.size(), "character") +
                       "; a code has at most " + std::to_string(kSetupCodeMaxLength) + ")");
  }
  if (!LooksLikeSetupCode(text)) {
    return Refused(SetupCodeProblem::kNotACode, "this is not a set-up code: a code starts with \"" +
                                                    std::string(kSetupCodePrefix) + "\"");
  }
  std::vector<int> digits;
  for (const char c : text.substr(kSetupCodePrefix.size())) {
    // Hyphens and spaces anywhere after the prefix are skipped, so a regrouped code still reads.
    if (c == '-' || c == ' ') continue;
    const unsigned char byte = static_cast<unsigned char>(c);
    // A control or non-ASCII byte is not quoted back, as it may not print.
    if (byte < 0x20 || byte > 0x7E) {
      return Refused(SetupCodeProblem::kBadCharacter,
                     "the set-up code holds a character that no code has (only letters, digits "
                     "and '-' are used)");
    }
    const int value = DigitValue(c);
    if (value < 0) {
      return Refused(SetupCodeProblem::kBadCharacter,
                     "the set-up code holds '" + std::string(1, c) + "', a character that no code has");
    }
    digits.push_back(value);
  }
  // Only whole bytes are kept: 12 characters are 60 bits, so 7 bytes, with 4 bits left over that
  // the padding check below looks at.
  std::vector<std::uint8_t> bytes(digits.size() * 5 / 8, 0);
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    const unsigned value = (static_cast<unsigned>(digits[bit / 5]) >> (4 - bit % 5)) & 1U;
    if (value != 0) bytes[bit / 8] |= static_cast<std::uint8_t>(0x80U >> (bit % 8));
  }
  // The last two bytes must equal the CRC of all bytes before them, high byte first; fewer than
  // three bytes never hold.
  const auto checkHolds = [&bytes] {
    if (bytes.size() < kCheckBytes + 1) return false;
    const std::size_t body = bytes.size() - kCheckBytes;
    const std::uint16_t check = Crc16(std::span<const std::uint8_t>(bytes.data(), body));
    return bytes[body] == (check >> 8) && bytes[body + 1] == (check & 0xFF);
  };
  constexpr std::string_view kMistyped =
      "the set-up code's check does not match: a character was mistyped or changed";
  // Header and check need 4 bytes, so at least 7 characters (35 bits); 6 characters give only 3
  // bytes.
  if (bytes.size() < kHeaderBytes + kCheckBytes) {
    return Refused(SetupCodeProblem::kCut, "the set-up code is cut: too few characters are left");
  }
  const int version = bytes[0];
  const int modelNumber = bytes[1];
  if (version != kSetupCodeVersion) {
    // An unknown version is reported only when the whole text's check holds, so a mistyped version
    // character reads as a mistyped code.
    if (!checkHolds()) return Refused(SetupCodeProblem::kCheck, std::string(kMistyped));
    return Refused(SetupCodeProblem::kVersion,
                   "the set-up code is of format version " + std::to_string(version) +
                       ", which this Quorvel does not read (it reads version " +
                       std::to_string(kSetupCodeVersion) + "); a newer Quorvel may");
  }
  const auto model = static_cast<ServoModel>(modelNumber);
  const std::vector<FieldSpec> fields = FieldsOf(model);
  if (fields.empty()) {
    // Likewise, an unknown model number counts only when the check holds.
    if (!checkHolds()) return Refused(SetupCodeProblem::kCheck, std::string(kMistyped));
    return Refused(SetupCodeProblem::kModel, "the set-up code names no servo model Quorvel knows (" +
                                                 std::to_string(modelNumber) + ")");
  }
  // For example, if a model's values take 40 bits (5 bytes), the code holds 9 bytes, i.e. 72 bits,
  // so 15 characters.
  const std::size_t expectedBytes = kHeaderBytes + ValueBytes(fields) + kCheckBytes;
  const std::size_t expected = CharactersFor(expectedBytes);
  if (digits.size() < expected) {
    return Refused(SetupCodeProblem::kCut, "the set-up code is cut: a " +
                                               std::string(ModelName(model)) + " code has " +
                                               Plural(expected - digits.size(), "more character"));
  }
  if (digits.size() > expected) {
    return Refused(SetupCodeProblem::kTooMany,
                   "the set-up code has " + Plural(digits.size() - expected, "character") +
                       " too many for a " + std::string(ModelName(model)) + " code");
  }
  bytes.resize(expectedBytes);
  // The last character's bits past the check are zero; with them the check
  // covers every bit of every character.
  for (std::size_t bit = expectedBytes * 8; bit < digits.size() * 5; ++bit) {
    if (((static_cast<unsigned>(digits[bit / 5]) >> (4 - bit % 5)) & 1U) != 0) {
      return Refused(SetupCodeProblem::kCheck, std::string(kMistyped));
    }
  }
  if (!checkHolds()) return Refused(SetupCodeProblem::kCheck, std::string(kMistyped));
  SetupCode code;
  code.model = model;
  // Values start after the two header bytes.
  std::size_t at = kHeaderBytes * 8;
  for (const FieldSpec& field : fields) {
    const int position = field.minimum + static_cast<int>(GetBits(bytes, at, field.bits));
    // The offset is unsigned, so only the maximum can be passed: a 0..100 field in 7 bits can
    // carry up to 127.
    if (position > field.maximum) {
      return Refused(SetupCodeProblem::kRange, "the set-up code's " + std::string(field.name) + " is " +
                                                   std::to_string(position) + ", outside its range " +
                                                   std::to_string(field.minimum) + ".." +
                                                   std::to_string(field.maximum));
    }
    code.values.push_back({std::string(field.name), position});
  }
  SetupCodeReading reading;
  reading.code = std::move(code);
  return reading;
}

ParameterBlock SetupCodeBlock(const SetupCode& code) {
  // Zero-initialized, so anything the code does not set stays zero.
  ParameterBlock block{};
  ApplySetupCode(code, block);
  return block;
}

void ApplySetupCode(const SetupCode& code, ParameterBlock& block) {
  ApplyAssignments(code.model, code.values, block);
}

}  // namespace quorvel
