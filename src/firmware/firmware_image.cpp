#include "firmware/firmware_image.h"

#include <algorithm>

#include "firmware/hex_digits.h"

namespace quorvel {
namespace {

constexpr auto hexNibble = HexDigitValue;
constexpr auto isHex = IsHexDigit;

// The pair at 1-based positions pos and pos + 1. A pair cut short by the end
// of the line is its one digit; no digit at all, or a non-digit, is no pair.
std::optional<std::uint8_t> pairAt(std::string_view line, std::size_t pos) {
  const std::size_t i = pos - 1;
  if (i >= line.size()) return std::nullopt;
  const int hi = hexNibble(line[i]);
  if (hi < 0) return std::nullopt;
  if (i + 1 >= line.size()) return static_cast<std::uint8_t>(hi);
  const int lo = hexNibble(line[i + 1]);
  if (lo < 0) return std::nullopt;
  return static_cast<std::uint8_t>(hi * 16 + lo);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

std::string hexByte(unsigned value) { return HexText(value, 2); }

// Intel HEX record types other than data, and the data length each must have.
constexpr std::uint8_t kEndOfFileRecord = 0x01;
constexpr std::uint8_t kSegmentAddressRecord = 0x02;
constexpr std::uint8_t kStartSegmentRecord = 0x03;
constexpr std::uint8_t kLinearAddressRecord = 0x04;
constexpr std::uint8_t kStartLinearRecord = 0x05;

std::optional<unsigned> requiredLength(std::uint8_t type) {
  switch (type) {
    case kEndOfFileRecord: return 0;
    case kSegmentAddressRecord:
    case kLinearAddressRecord: return 2;
    case kStartSegmentRecord:
    case kStartLinearRecord: return 4;
    default: return std::nullopt;
  }
}

// A record read as the upload reads it, pair by pair, up to and including the
// checksum that LL announces; what follows the checksum is not read.
struct RecordPairs {
  std::vector<std::uint8_t> bytes;  // the pairs up to the checksum, when every one is hex
  std::size_t badPosition = 0;      // 1-based position of the first non-hex digit; 0 if none
  std::size_t end = 0;              // 0-based index just past the last pair read

  unsigned ll() const { return bytes.empty() ? 0 : bytes[0]; }
  bool complete() const { return bytes.size() >= 5 + std::size_t{ll()}; }
  std::uint8_t type() const { return bytes[3]; }
  // The two's complement of the sum of every byte before the checksum.
  bool checksumRight() const {
    unsigned sum = 0;
    for (std::size_t i = 0; i <= 4 + std::size_t{ll()}; ++i) sum += bytes[i];
    return (sum & 0xFF) == 0;
  }
  std::uint8_t checksum() const { return bytes[4 + std::size_t{ll()}]; }
  std::uint8_t expectedChecksum() const {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 4 + std::size_t{ll()}; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
  }
};

// The record whose LL pair is at 1-based position `from`: 2 behind a ":" (or
// whatever character stands in position 1), 1 for a line that lost its ":".
RecordPairs readPairs(std::string_view line, std::size_t from = 2) {
  RecordPairs pairs;
  pairs.end = from - 1;
  while (pairs.end + 2 <= line.size() && !pairs.complete()) {
    const int hi = hexNibble(line[pairs.end]);
    const int lo = hexNibble(line[pairs.end + 1]);
    if (hi < 0 || lo < 0) {
      pairs.badPosition = hi < 0 ? pairs.end + 1 : pairs.end + 2;
      pairs.bytes.clear();
      return pairs;
    }
    pairs.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    pairs.end += 2;
  }
  return pairs;
}

std::string nonHexProblem(std::string_view what, std::size_t position) {
  return std::string(what) + " has a character other than a hexadecimal digit at position " +
         std::to_string(position);
}

std::string shortProblem(std::string_view what, unsigned ll, std::size_t length) {
  return std::string(what) + " is too short for its " + std::to_string(ll) +
         " data bytes and checksum: it needs " + std::to_string(11 + 2 * ll) + " characters, it has " +
         std::to_string(length);
}

// One stray character after a record is harmless, the upload ignores it; more
// mean a lost line break ran a second record into this line, and that record
// would never be written.
std::optional<std::string> strayProblem(std::string_view what, const RecordPairs& pairs,
                                        std::size_t length) {
  const std::size_t after = length - pairs.end;
  if (after <= 1) return std::nullopt;
  return std::string(what) + " has " + std::to_string(after) +
         " characters after its checksum; one stray character may follow a record, more mean "
         "that two records ran together on one line";
}

std::string checksumProblem(std::string_view what, const RecordPairs& pairs) {
  return std::string(what) + " checksum is " + hexByte(pairs.checksum()) + ", its bytes give " +
         hexByte(pairs.expectedChecksum());
}

std::optional<std::string> validateDataRecord(std::string_view line) {
  if (line.size() > kMaxRecordLineLength) {
    return "data record line has " + std::to_string(line.size()) + " characters; at most " +
           std::to_string(kMaxRecordLineLength) + " fit the upload buffer";
  }
  const RecordPairs pairs = readPairs(line);
  if (pairs.badPosition != 0) return nonHexProblem("data record line", pairs.badPosition);
  const unsigned ll = pairs.ll();
  if (ll > kMaxPacketDataBytes) {
    return "data record has " + std::to_string(ll) + " data bytes; at most " +
           std::to_string(kMaxPacketDataBytes) + " fit in one packet";
  }
  if (!pairs.complete()) return shortProblem("data record line", ll, line.size());
  if (auto stray = strayProblem("data record line", pairs, line.size())) return stray;
  if (!pairs.checksumRight()) return checksumProblem("data record", pairs);
  const unsigned address = (unsigned{pairs.bytes[1]} << 8) | pairs.bytes[2];
  if (ll > 0 && address + ll - 1 > 0xFFFF) {
    return "data record at " + HexText(address, 4) + " with " + std::to_string(ll) +
           " data bytes runs past address 0xFFFF";
  }
  return std::nullopt;
}

// A line that begins with ":" but is no data record: another Intel HEX record.
std::optional<std::string> validateOtherRecord(std::string_view line) {
  const RecordPairs pairs = readPairs(line);
  if (pairs.badPosition != 0) return nonHexProblem("Intel HEX record", pairs.badPosition);
  if (pairs.bytes.size() < 5 || !pairs.complete()) {
    return shortProblem("Intel HEX record", pairs.ll(), line.size());
  }
  if (auto stray = strayProblem("Intel HEX record line", pairs, line.size())) return stray;
  const std::uint8_t type = pairs.type();
  const std::optional<unsigned> length = requiredLength(type);
  if (!length) return "Intel HEX record has the unknown record type " + hexByte(type);
  if (pairs.ll() != *length) {
    return "Intel HEX record of type " + hexByte(type) + " has " + std::to_string(pairs.ll()) +
           " data bytes instead of " + std::to_string(*length);
  }
  if (!pairs.checksumRight()) return checksumProblem("Intel HEX record", pairs);
  if ((type == kSegmentAddressRecord || type == kLinearAddressRecord) &&
      (pairs.bytes[4] != 0 || pairs.bytes[5] != 0)) {
    return "extended address record " + HexText((unsigned{pairs.bytes[4]} << 8) | pairs.bytes[5], 4) +
           " moves the base address away from 0; the servo's flash is addressed 0x0000-0xFFFF";
  }
  return std::nullopt;
}

bool wholeRecord(const RecordPairs& pairs) {
  return pairs.badPosition == 0 && pairs.complete() && pairs.checksumRight();
}

// A record that lost its ":" is skipped by the upload as text and leaves a
// hole in the flash. Hexadecimal digits alone are never text, whatever they
// read as. A ":" turned into another character, or deleted from a record with
// something after it, shows as a whole record with a right checksum from
// position 2 or from position 1. A line holding "$" is a dollar line and is
// judged as one, whatever else it holds.
bool isRecordWithoutColon(std::string_view line) {
  if (line.empty() || line.find_first_of(":$") != std::string_view::npos) return false;
  if (std::all_of(line.begin(), line.end(), isHex)) return true;
  return wholeRecord(readPairs(line, 2)) || wholeRecord(readPairs(line, 1));
}

}  // namespace

FirmwareImage SplitImageLines(std::string_view text) {
  FirmwareImage lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::optional<ImageHeader> ParseImageHeader(std::string_view line0) {
  const auto first = pairAt(line0, 2);
  const auto second = pairAt(line0, 4);
  if (!first || !second) return std::nullopt;
  ImageHeader header;
  header.versionBytes = {*first, *second};
  if (line0.size() > 5) {
    for (const char c : line0.substr(5, 8)) {
      if (c != ' ') header.modelTag.push_back(c);
    }
  }
  header.hasMarker = line0.find('@') != std::string_view::npos;
  return header;
}

HeaderCheck CheckImageHeader(const ImageHeader& header, std::uint8_t bootVersion0,
                             std::uint8_t bootVersion1, ServoModel servoModel) {
  if (!header.hasMarker) return {false, kHeaderError104};
  if (header.versionBytes[0] != bootVersion0 || header.versionBytes[1] != bootVersion1 ||
      servoModel == kServoNone) {
    return {false, kHeaderError103};
  }
  if (servoModel == kServoPro && !equalsIgnoringAsciiCase(header.modelTag, kProModelTag)) {
    return {false, kHeaderError104};
  }
  if (servoModel == kServoStandard && !equalsIgnoringAsciiCase(header.modelTag, kStandardModelTag)) {
    return {false, kHeaderError104};
  }
  return {true, {}};
}

DecodedImageLine DecodeImageLine(std::string_view line) {
  DecodedImageLine decoded;
  if (line.find('$') != std::string_view::npos) {
    DollarLine dollar;
    const auto first = pairAt(line, 2);
    const auto second = pairAt(line, 4);
    dollar.wellFormed = first.has_value() && second.has_value();
    dollar.bytes = {first.value_or(0xFF), second.value_or(0xFF)};
    decoded.dollar = dollar;
  }
  if (line.find(':') != std::string_view::npos && line.size() >= 9 && line.substr(7, 2) == "00") {
    DataRecordLine record;
    record.work.fill(0xFF);
    record.work[0] = ':';
    record.recordCount = (line.size() - 1) / 2;
    bool allHex = true;
    const std::size_t fit = std::min(record.recordCount, kMaxRecordBytes);
    for (std::size_t i = 0; i < fit; ++i) {
      const int hi = hexNibble(line[1 + 2 * i]);
      const int lo = hexNibble(line[2 + 2 * i]);
      if (hi < 0 || lo < 0) {
        allHex = false;
        continue;
      }
      record.work[1 + i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    record.wellFormed =
        allHex && record.recordCount <= kMaxRecordBytes && record.checksumIndex() < record.work.size();
    decoded.record = record;
  }
  return decoded;
}

std::optional<std::string> ValidateImageLine(std::string_view line, std::size_t lineIndex) {
  if (lineIndex == 0 && !ParseImageHeader(line)) {
    return "header line needs its two version bytes as hexadecimal pairs at positions 2-5";
  }
  const DecodedImageLine decoded = DecodeImageLine(line);
  // The bytes of "$123" are 0x12 and 0x03: a pair cut short by the line's end
  // is its one digit.
  if (decoded.dollar && !decoded.dollar->wellFormed) {
    return "\"$\" line needs two hexadecimal pairs at positions 2-5 (the second may be cut "
           "short by the line's end)";
  }
  if (decoded.record) return validateDataRecord(line);
  if (!line.empty() && line.front() == ':') return validateOtherRecord(line);
  if (isRecordWithoutColon(line)) {
    return "line holds an Intel HEX record without its \":\"; it would be skipped and leave a "
           "gap in the firmware";
  }
  return std::nullopt;
}

std::optional<ImageProblem> ValidateFirmwareImage(const FirmwareImage& image) {
  if (image.empty()) return ImageProblem{0, "the image has no lines, so no header line"};
  bool anyData = false;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (auto problem = ValidateImageLine(image[i], i)) {
      return ImageProblem{i + 1, std::move(*problem)};
    }
    // A record with LL = 0 writes nothing.
    const auto record = DecodeImageLine(image[i]).record;
    anyData = anyData || (record && record->ll() > 0);
  }
  if (!anyData) {
    return ImageProblem{0,
                        "the image has no data record with data bytes, so nothing would be "
                        "written to the servo"};
  }
  return std::nullopt;
}

}  // namespace quorvel
