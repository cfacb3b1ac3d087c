#pragma once
// The decrypted firmware text: a header line, "$" lines and Intel HEX data
// records. Character positions in comments are 1-based within a line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/servo_model.h"

namespace quorvel {

// Line 0 is the header; every line, header included, goes to the upload.
using FirmwareImage = std::vector<std::string>;

// Splits text into lines: LF or CR LF ends a line and is not part of it; a
// lone CR stays in the line. A final line break adds no empty line.
FirmwareImage SplitImageLines(std::string_view text);

struct ImageHeader {
  std::array<std::uint8_t, 2> versionBytes{};  // pairs at positions 2-3 and 4-5
  std::string modelTag;                        // positions 6-13, spaces removed
  bool hasMarker = false;                      // "@" anywhere in the line
};

// Empty when a version pair is missing or not hexadecimal. A pair cut short by
// the end of the line is its one digit.
std::optional<ImageHeader> ParseImageHeader(std::string_view line0);

inline constexpr std::string_view kHeaderError104 = "Error 104:Firmware is incorrect.";
inline constexpr std::string_view kHeaderError103 = "Error 103:Firmware is incorrect.";

struct HeaderCheck {
  bool accepted = false;
  std::string_view message;  // one of the two header errors when not accepted
};

// bootVersion0/1 are bytes 4 and 5 of
// the bootloader's handshake answer.
HeaderCheck CheckImageHeader(const ImageHeader& header, std::uint8_t bootVersion0,
                             std::uint8_t bootVersion1, ServoModel servoModel);

struct DollarLine {
  std::array<std::uint8_t, 2> bytes{};
  // Both pairs read as hex; the line's end may cut the second to one digit.
  bool wellFormed = false;
};

// Record bytes are decoded into the upload's 64-byte packet buffer: byte 0 is
// the packet type ':' and record byte i sits at 1 + i. Bytes the line does not
// supply keep 0xFF.
inline constexpr std::size_t kRecordWorkSize = 64;
inline constexpr std::size_t kMaxRecordBytes = kRecordWorkSize - 1;

struct DataRecordLine {
  std::array<std::uint8_t, kRecordWorkSize> work{};
  std::size_t recordCount = 0;  // pairs the line holds: (length - 1) / 2
  bool wellFormed = false;      // every pair hex, all fit, checksum inside work

  std::uint8_t ll() const { return work[1]; }
  std::uint16_t address() const { return static_cast<std::uint16_t>((work[2] << 8) | work[3]); }
  // Record byte 4 + LL, located through LL rather than as the line's last pair.
  std::size_t checksumIndex() const { return 5 + std::size_t{ll()}; }
  std::uint8_t checksum() const {
    return checksumIndex() < work.size() ? work[checksumIndex()] : std::uint8_t{0xFF};
  }
};

struct DecodedImageLine {
  std::optional<DollarLine> dollar;      // line contains "$"
  std::optional<DataRecordLine> record;  // line contains ":" and "00" at positions 8-9
};

// The two kinds are tested independently; a line may be both or neither.
DecodedImageLine DecodeImageLine(std::string_view line);

struct ImageProblem {
  std::size_t lineNumber = 0;  // 1-based; 0 when the problem is the image as a whole
  std::string description;
};

// The one decision whether an image may go to a servo at all, made before the
// first packet: a header line with its version pairs; dollar lines with both
// pairs; data records that fit a packet whole with a correct checksum and stay
// within 0x0000-0xFFFF; other Intel HEX records well formed and never moving
// the base address away from zero; at most one stray character after any
// record (more mean two records ran together); no line that is a record
// without its ":", and no line of hexadecimal digits alone, which is never
// text; and at least one data record with data bytes. Lines of plain text are
// no problem. Returns the first problem. Whether the header names the
// attached servo and its bootloader is CheckImageHeader's business.
std::optional<ImageProblem> ValidateFirmwareImage(const FirmwareImage& image);

// The checks of one line (lineIndex 0 is the header); the image-wide ones
// (at least one data record) are ValidateFirmwareImage's.
std::optional<std::string> ValidateImageLine(std::string_view line, std::size_t lineIndex);

inline constexpr std::size_t kMaxRecordLineLength = 127;
inline constexpr std::uint8_t kMaxPacketDataBytes = 17;

}  // namespace quorvel
