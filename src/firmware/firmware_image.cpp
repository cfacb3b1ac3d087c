#include "firmware/firmware_image.h"

#include <algorithm>

namespace quorvel {
namespace {

int hexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHex(char c) { return hexNibble(c) >= 0; }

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

// Positions 2-5 as two full pairs, as the header and dollar lines need them.
bool fourHexDigitsAt2(std::string_view line) {
  return line.size() >= 5 && std::all_of(line.begin() + 1, line.begin() + 5, isHex);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return fold(x) == fold(y);
         });
}

std::string hexByte(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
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
    record.wellFormed = allHex && record.recordCount <= kMaxRecordBytes &&
                        record.checksumIndex() < record.work.size();
    decoded.record = record;
  }
  return decoded;
}

std::optional<std::string> ValidateImageLine(std::string_view line, std::size_t lineIndex) {
  if (lineIndex == 0 && !fourHexDigitsAt2(line)) {
    return "header line needs its two version bytes as hexadecimal pairs at positions 2-5";
  }
  const DecodedImageLine decoded = DecodeImageLine(line);
  if (decoded.dollar && !fourHexDigitsAt2(line)) {
    return "\"$\" line needs two hexadecimal pairs at positions 2-5";
  }
  if (!decoded.record) return std::nullopt;

  if (line.size() > kMaxRecordLineLength) {
    return "data record line has " + std::to_string(line.size()) + " characters; at most " +
           std::to_string(kMaxRecordLineLength) + " fit the upload buffer";
  }
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (!isHex(line[i])) {
      return "data record line has a character other than a hexadecimal digit at position " +
             std::to_string(i + 1);
    }
  }
  if (line.size() % 2 == 0) return std::string("data record line ends with an unpaired digit");

  const DataRecordLine& record = *decoded.record;
  const unsigned ll = record.ll();
  if (ll > kMaxPacketDataBytes) {
    return "data record has " + std::to_string(ll) + " data bytes; at most " +
           std::to_string(kMaxPacketDataBytes) + " fit in one packet";
  }
  if (record.recordCount < 5 + ll) {
    return "data record line is too short for its " + std::to_string(ll) +
           " data bytes and checksum: it needs " + std::to_string(11 + 2 * ll) +
           " characters, it has " + std::to_string(line.size());
  }
  unsigned sum = 0;
  for (std::size_t i = 1; i < record.checksumIndex(); ++i) sum += record.work[i];
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  if (record.checksum() != expected) {
    return "data record checksum is " + hexByte(record.checksum()) + ", its bytes give " +
           hexByte(expected);
  }
  return std::nullopt;
}

std::optional<ImageProblem> ValidateFirmwareImage(const FirmwareImage& image) {
  if (image.empty()) return ImageProblem{0, "the image has no lines, so no header line"};
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (auto problem = ValidateImageLine(image[i], i)) {
      return ImageProblem{i + 1, std::move(*problem)};
    }
  }
  return std::nullopt;
}

}  // namespace quorvel
