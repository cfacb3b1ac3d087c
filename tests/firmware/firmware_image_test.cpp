// Header line, line kinds, record decoding and the upload's image validator.

#include "firmware/firmware_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::HasSubstr;

// A data record line with a correct checksum.
std::string Record(std::uint8_t ll, std::uint16_t address, std::uint8_t fill = 0x5A,
                   int checksumDelta = 0) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::vector<std::uint8_t> bytes = {ll, static_cast<std::uint8_t>(address >> 8),
                                     static_cast<std::uint8_t>(address), 0x00};
  for (int i = 0; i < ll; ++i) bytes.push_back(static_cast<std::uint8_t>(fill + i));
  unsigned sum = 0;
  for (auto b : bytes) sum += b;
  bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF) + checksumDelta));
  std::string line = ":";
  for (auto b : bytes) {
    line.push_back(kDigits[b >> 4]);
    line.push_back(kDigits[b & 0xF]);
  }
  return line;
}

// The usual Intel HEX example record: 16 bytes at 0x0100, checksum 0x40.
const std::string kExample = ":10010000214601360121470136007EFE09D2190140";

TEST(SplitImageLines, LfAndCrLfEndLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\rb\n", {"a\rb"}},
      {"a\r", {"a\r"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitImageLines(c.text), c.lines) << ::testing::PrintToString(c.text);
  }
}

TEST(ParseImageHeader, FieldsFromTheirPositions) {
  struct Case {
    std::string line;
    bool parsed;
    std::uint8_t v0, v1;
    std::string tag;
    bool marker;
  };
  const Case cases[] = {
      {"@0102QX-MDPRO", true, 0x01, 0x02, "QX-MDPRO", true},
      {"X0a0BQX-MDPRO@", true, 0x0A, 0x0B, "QX-MDPRO", true},
      {"XFFfeQX-MDXXXtrailing text", true, 0xFF, 0xFE, "QX-MDXXX", false},
      {"X0102QX MD RO", true, 0x01, 0x02, "QXMDRO", false},  // every space removed
      {"X0102  QX-MD", true, 0x01, 0x02, "QX-MD", false},
      {"X0102QX", true, 0x01, 0x02, "QX", false},
      {"X0102", true, 0x01, 0x02, "", false},
      {"X010", true, 0x01, 0x00, "", false},  // pair cut short by the line end
      {"@01", false, 0, 0, "", true},         // second pair missing
      {"", false, 0, 0, "", false},
      {"XG102QX-MDPRO@", false, 0, 0, "", true},
      {"X01 2QX-MDPRO@", false, 0, 0, "", true},
      {"X0102QX-MDPROQX-MDPRO", true, 0x01, 0x02, "QX-MDPRO", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto header = ParseImageHeader(c.line);
    ASSERT_EQ(header.has_value(), c.parsed);
    if (!header) continue;
    EXPECT_EQ(header->versionBytes[0], c.v0);
    EXPECT_EQ(header->versionBytes[1], c.v1);
    EXPECT_EQ(header->modelTag, c.tag);
    EXPECT_EQ(header->hasMarker, c.marker);
  }
}

TEST(CheckImageHeader, TestsInOrder) {
  struct Case {
    std::string line;
    std::uint8_t boot0, boot1;
    int model;
    std::string_view result;  // empty: accepted
  };
  const Case cases[] = {
      {"@0102QX-MDPRO", 1, 2, 2, ""},
      {"@0102qx-mdpro", 1, 2, 2, ""},  // case does not matter
      {"@0102Qx-MdPrO", 1, 2, 2, ""},
      {"@0102QX-MDXXX", 1, 2, 2, kHeaderError104},
      {"@0102QX-MDXXX", 1, 2, 1, ""},
      {"@0102qx-mdxxx", 1, 2, 1, ""},
      {"@0102QX-MDPRO", 1, 2, 1, kHeaderError104},
      {"@0102QX-MDPR", 1, 2, 2, kHeaderError104},    // a prefix is no match
      {"@0102 QX-MDPRO", 1, 2, 2, kHeaderError104},  // field is "QX-MDPR"
      {"@0102QX-MD RO", 1, 2, 2, kHeaderError104},
      {"@0102QX-MDPROX", 1, 2, 2, ""},              // position 14 is outside the tag
      {"X0102QX-MDPRO", 9, 9, 2, kHeaderError104},  // marker test comes first
      {"X0102QX-MDPRO", 1, 2, 0, kHeaderError104},
      {"@0102QX-MDPRO", 1, 3, 2, kHeaderError103},
      {"@0102QX-MDPRO", 2, 2, 2, kHeaderError103},
      {"@0102QX-MDPRO", 1, 2, 0, kHeaderError103},
      {"@0102nonsense", 2, 1, 1, kHeaderError103},  // version before tag
      {"@0a0BQX-MDPRO", 0x0A, 0x0B, 2, ""},         // compared as numbers
      {"@0A0bQX-MDPRO", 0x0A, 0x0B, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " model " + std::to_string(c.model));
    const auto header = ParseImageHeader(c.line);
    ASSERT_TRUE(header.has_value());
    const HeaderCheck check =
        CheckImageHeader(*header, c.boot0, c.boot1, static_cast<ServoModel>(c.model));
    EXPECT_EQ(check.accepted, c.result.empty());
    EXPECT_EQ(check.message, c.result);
  }
}

TEST(DecodeImageLine, KindsAreTestedIndependently) {
  struct Case {
    std::string line;
    bool dollar;
    bool record;
  };
  const Case cases[] = {
      {kExample, false, true},
      {"$1234", true, false},
      {"@0102QX-MDPRO$", true, false},    // a header can be a dollar line
      {":00000001FF", false, false},      // end of file record
      {":020000040800F2", false, false},  // extended address record
      {":00000001FF$", true, false},
      {"", false, false},
      {"plain text 00", false, false},
      {"X0100000041BE:", false, true},  // ":" anywhere, "00" at 8-9
      {"$12340000:", true, true},
      {":1001000", false, false},  // too short to have positions 8-9
      {":10010000", false, true},
      {kExample.substr(1), false, false},  // ":" deleted: neither kind, the upload skips it
      {"$" + kExample.substr(1), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DecodedImageLine d = DecodeImageLine(c.line);
    EXPECT_EQ(d.dollar.has_value(), c.dollar);
    EXPECT_EQ(d.record.has_value(), c.record);
  }
}

TEST(DecodeImageLine, DollarBytes) {
  struct Case {
    std::string line;
    bool wellFormed;
    std::uint8_t b0, b1;
  };
  const Case cases[] = {
      {"$1234", true, 0x12, 0x34},
      {"$abCD", true, 0xAB, 0xCD},
      {"x0102 $ anywhere", true, 0x01, 0x02},
      {"$ABC", true, 0xAB, 0x0C},  // second pair cut short by the line end
      {"$123", true, 0x12, 0x03},
      {"@0102QX-MDPRO$", true, 0x01, 0x02},
      {"$" + kExample.substr(1), true, 0x10, 0x01},
      {"$AB", false, 0xAB, 0xFF},
      {"X12$4", false, 0x12, 0xFF},
      {"$", false, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DecodedImageLine d = DecodeImageLine(c.line);
    ASSERT_TRUE(d.dollar.has_value());
    EXPECT_EQ(d.dollar->wellFormed, c.wellFormed);
    EXPECT_EQ(d.dollar->bytes[0], c.b0);
    EXPECT_EQ(d.dollar->bytes[1], c.b1);
  }
}

TEST(DecodeImageLine, RecordBytesGoToTheWorkBufferAfterThePacketType) {
  const DataRecordLine r = *DecodeImageLine(kExample).record;
  EXPECT_TRUE(r.wellFormed);
  EXPECT_EQ(r.recordCount, 21u);
  EXPECT_EQ(r.work[0], 0x3A);
  EXPECT_EQ(r.ll(), 0x10);
  EXPECT_EQ(r.address(), 0x0100);
  EXPECT_EQ(r.work[4], 0x00);
  const std::uint8_t data[] = {0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01,
                               0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2, 0x19, 0x01};
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(r.work[5 + i], data[i]) << i;
  EXPECT_EQ(r.checksumIndex(), 21u);
  EXPECT_EQ(r.checksum(), 0x40);
  for (std::size_t i = 22; i < r.work.size(); ++i) EXPECT_EQ(r.work[i], 0xFF) << i;
}

TEST(DecodeImageLine, ChecksumFoundThroughLlAndMissingBytesReadFF) {
  struct Case {
    std::string line;
    std::size_t count;
    std::uint8_t checksum;
    bool wellFormed;
  };
  const Case cases[] = {
      // LL 3: checksum is record byte 7, not the last pair of the line.
      {":0300300002337A1E99", 9, 0x1E, true},
      // LL 10 announced, six record bytes present: the checksum reads 0xFF.
      {":0A000000AABB", 6, 0xFF, true},
      // Odd length 2n+1 and one stray character more give the same n.
      {":0100000041BE", 6, 0xBE, true},
      {":0100000041BE7", 6, 0xBE, true},
      {":10010000ZZ", 5, 0xFF, false},  // not a hex pair
      // LL 58: checksum at work byte 63, the last one; LL 59 would lie outside.
      {":3A000000", 4, 0xFF, true},
      {":3B000000", 4, 0xFF, false},
      {":" + std::string(128, '0'), 63, 0x00, false},  // 64 pairs do not fit
      {":" + std::string(126, '0'), 63, 0x00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DecodedImageLine d = DecodeImageLine(c.line);
    ASSERT_TRUE(d.record.has_value());
    EXPECT_EQ(std::min(d.record->recordCount, kMaxRecordBytes), c.count);
    EXPECT_EQ(d.record->checksum(), c.checksum);
    EXPECT_EQ(d.record->wellFormed, c.wellFormed);
    for (std::size_t i = 1 + c.count; i < d.record->work.size(); ++i) {
      EXPECT_EQ(d.record->work[i], 0xFF) << i;
    }
  }
}

TEST(DecodeImageLine, ColonElsewhereStillDecodesFromPosition2) {
  const DataRecordLine r = *DecodeImageLine("X0100000041BE:").record;
  EXPECT_EQ(r.ll(), 0x01);
  EXPECT_EQ(r.work[5], 0x41);
  EXPECT_EQ(r.checksum(), 0xBE);
}

struct LineProblemCase {
  std::string name;
  std::string line;
  std::size_t index;
  std::string problem;  // empty: no problem; otherwise a part of the text
};

TEST(ValidateImageLine, Cases) {
  // The longest line the upload buffer takes, but a record with 82 characters
  // after its checksum.
  std::string longest = Record(17, 0x1234);
  longest += std::string(kMaxRecordLineLength - longest.size(), 'A');
  ASSERT_EQ(longest.size(), 127u);

  const LineProblemCase cases[] = {
      {"example record", kExample, 1, ""},
      {"0 data bytes", Record(0, 0x0000), 1, ""},
      {"17 data bytes", Record(17, 0xFFEF), 1, ""},  // up to 0xFFFF
      {"127 characters", longest, 1, "82 characters after its checksum"},
      {"header", "@0102QX-MDPRO", 0, ""},
      {"header without marker is the header test's business", "X0102QX-MDPRO", 0, ""},
      {"dollar line", "$1234", 3, ""},
      {"other line", "hello", 3, ""},
      {"end of file record", ":00000001FF", 3, ""},
      {"empty line", "", 3, ""},
      {"bad checksum", Record(16, 0x0100, 0x5A, 1), 1, "checksum"},
      {"LL 18", Record(18, 0x0100), 1, "18 data bytes"},
      {"short line", ":0A000000AABB", 1, "too short"},
      {"checksum missing", Record(4, 0x0010).substr(0, 17), 1, "too short"},
      {"non-hex pair", ":10010000214601360121470136007EFE09D21901G0", 1, "position 42"},
      {"128 characters", ":" + std::string(127, '0'), 1, "128 characters"},
      // A final unpaired character is ignored, whatever it is.
      {"stray character", Record(1, 0) + "0", 1, ""},
      {"stray non-hex character", Record(1, 0) + "#", 1, ""},
      {"stray CR", Record(16, 0x0100) + "\r", 1, ""},
      {"colon not first", "X0100000041BE:", 1, ""},
      {"colon not first, header", "X0100000041BE:", 0, ""},
      {"dollar line and data record", "$0100000041BE:", 1, ""},
      {"record and trailing dollar", ":01000000FF00$", 1, ""},
      // More than one character after the checksum: a lost line break ran a
      // second record into this one.
      {"extra pairs after the checksum", ":0100000041BE0000", 1, "4 characters after its checksum"},
      {"two records joined", ":0100000041BE0100010041BD", 1, "12 characters after its checksum"},
      {"two records joined, both colons kept", ":0100000041BE:0100010041BD", 1,
       "13 characters after its checksum"},
      {"two stray characters", Record(16, 0x0100) + " \r", 1, "2 characters after its checksum"},
      {"two stray characters, colon not first", "X0100000041BE::", 1, "after its checksum"},
      {"short record with stray characters", ":0A000000AABBCC", 1, "too short"},
      {"end of file record joined with a record", ":00000001FF0100000041BE", 1,
       "12 characters after its checksum"},
      {"address record with two stray characters", ":020000040000FA  ", 1, "after its checksum"},
      {"extra non-hex pair after the checksum", ":0100000041BEZZ0", 1,
       "3 characters after its checksum"},
      {"stray character after a bad checksum", Record(1, 0, 0x5A, 1) + "0", 1, "checksum"},
      {"record ending at 0xFFFF", Record(16, 0xFFF0), 1, ""},
      {"record at 0xFFFF", Record(1, 0xFFFF), 1, ""},
      {"empty record at 0xFFFF", Record(0, 0xFFFF), 1, ""},
      {"record past 0xFFFF", Record(16, 0xFFF1), 1, "runs past address 0xFFFF"},
      {"17 bytes past 0xFFFF", Record(17, 0xFFF0), 1, "runs past address 0xFFFF"},
      // Other Intel HEX records: well formed and never moving the base.
      {"extended linear address 0", ":020000040000FA", 1, ""},
      {"extended segment address 0", ":020000020000FC", 1, ""},
      {"start linear address", ":04000005000000CD2A", 1, ""},
      {"start segment address", ":0400000300003800C1", 1, ""},
      {"end of file with stray character", ":00000001FF ", 1, ""},
      {"extended linear address 0x0800", ":020000040800F2", 1, "moves the base address"},
      {"extended segment address 0x1000", ":020000021000EC", 1, "moves the base address"},
      {"end of file, wrong checksum", ":00000001FE", 1, "checksum"},
      {"end of file with data", ":01000001AA54", 1, "type 0x01 has 1 data bytes instead of 0"},
      {"extended address, one byte", ":0100000400FB", 1, "instead of 2"},
      {"unknown type", ":0000000AF6", 1, "unknown record type 0x0A"},
      {"other record cut short", ":0200000408", 1, "too short"},
      {"other record not hex", ":02000004080GF2", 1, "position 13"},
      {"colon alone", ":", 1, "too short"},
      // A record whose ":" was damaged would be skipped and leave a gap.
      {"colon flipped to ';'", ";" + kExample.substr(1), 1, "without its \":\""},
      {"colon flipped to a digit", "2" + kExample.substr(1), 1, "without its \":\""},
      {"end of file lost its colon", ";00000001FF", 1, "without its \":\""},
      // A deleted ":" leaves a line of hexadecimal digits only, which is never
      // text, whether or not it reads as a whole record from position 1.
      {"colon deleted", kExample.substr(1), 1, "without its \":\""},
      {"colon deleted from the end of file record", "00000001FF", 1, "without its \":\""},
      {"colon deleted, checksum wrong", Record(4, 0x10, 0x5A, 1).substr(1), 1, "without its \":\""},
      {"colon deleted, line cut", kExample.substr(1, 20), 1, "without its \":\""},
      {"one hexadecimal digit", "7", 1, "without its \":\""},
      {"colon deleted, header line", kExample.substr(1), 0, "without its \":\""},
      {"colon deleted, stray character", kExample.substr(1) + "\r", 1, "without its \":\""},
      {"colon deleted, text after the record", kExample.substr(1) + " v1.2", 1, "without its \":\""},
      {"colon replaced, text after the record", ";" + kExample.substr(1) + " v1.2", 1,
       "without its \":\""},
      // A line holding "$" is a dollar line, whatever follows.
      {"'$' in place of the colon", "$" + kExample.substr(1), 1, ""},
      {"'$' after a record's digits", kExample.substr(1) + "$", 1, ""},
      {"'$' in a line of digits", "01$0203", 1, "\"$\" line"},
      // Plain text stays skipped, hexadecimal-looking or not.
      {"comment", "# built 2024-05-01: release", 1, ""},
      {"hex text without a checksum", "X0123456789ABCDEF", 1, ""},
      {"short hex text", "X01000000F", 1, ""},
      {"hex words with a space", "DEAD BEEF", 1, ""},
      {"dollar pair cut", "$123", 1, ""},  // the second pair is its one digit, 0x03
      {"dollar second pair missing", "$12", 1, "positions 2-5"},
      {"dollar pair of one digit before '$'", "X1$", 1, "positions 2-5"},
      {"dollar pair not hex", "$12G4", 1, "positions 2-5"},
      {"header too short", "@01", 0, "version bytes"},
      {"header's second pair cut short", "@010", 0, ""},  // the header test refuses its tag
      {"header not hex", "@0x02QX-MDPRO", 0, "version bytes"},
      {"empty header", "", 0, "version bytes"},
  };
  for (const LineProblemCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = ValidateImageLine(c.line, c.index);
    if (c.problem.empty()) {
      EXPECT_FALSE(problem.has_value()) << *problem;
    } else {
      EXPECT_THAT(problem.value_or("(accepted)"), HasSubstr(c.problem));
    }
  }
}

TEST(ValidateFirmwareImage, ReportsTheFirstProblemWithItsLineNumber) {
  EXPECT_EQ(ValidateFirmwareImage({}).value().lineNumber, 0u);
  EXPECT_THAT(ValidateFirmwareImage({}).value().description, HasSubstr("no lines"));

  const FirmwareImage good = {"@0102QX-MDPRO$", "$0A0B", Record(16, 0), Record(16, 16), ":00000001FF"};
  EXPECT_FALSE(ValidateFirmwareImage(good).has_value());

  FirmwareImage bad = good;
  bad[3] = Record(16, 16, 0x5A, 3);
  bad.push_back("$1");
  const auto problem = ValidateFirmwareImage(bad);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->lineNumber, 4u);
  EXPECT_THAT(problem->description, HasSubstr("checksum"));

  EXPECT_EQ(ValidateFirmwareImage({"", Record(1, 0)}).value().lineNumber, 1u);
}

TEST(ValidateFirmwareImage, NeedsAtLeastOneDataRecord) {
  const FirmwareImage cases[] = {
      {"@0102QX-MDPRO"},
      {"@0102QX-MDPRO$", "$0A0B", "", "# comment", ":020000040000FA", ":00000001FF"},
      // Records without data bytes write nothing either.
      {"@0102QX-MDPRO", Record(0, 0)},
      {"@0102QX-MDPRO", Record(0, 0x0000), "$0A0B", Record(0, 0x0100), ":00000001FF"},
  };
  for (const FirmwareImage& image : cases) {
    const auto problem = ValidateFirmwareImage(image);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->lineNumber, 0u);
    EXPECT_THAT(problem->description, HasSubstr("no data record"));
  }
  // A line problem comes first; a single record with a data byte makes the
  // image acceptable.
  EXPECT_EQ(ValidateFirmwareImage({"@0102QX-MDPRO", "$1"}).value().lineNumber, 2u);
  EXPECT_FALSE(ValidateFirmwareImage({"@0102QX-MDPRO", Record(1, 0)}).has_value());
  EXPECT_FALSE(ValidateFirmwareImage({"@0102QX-MDPRO", Record(0, 0), Record(1, 0x10)}).has_value());
  EXPECT_FALSE(ValidateFirmwareImage({"@0102QX-MDPRO", "X0100000041BE:"}).has_value());
}

// A firmware of 256 sixteen-byte records, one of them damaged the way a file
// edited by hand or cut and pasted gets damaged. Skipping the damaged line
// would leave a hole in the flash, so the image is refused at that line.
TEST(ValidateFirmwareImage, RefusesADamagedRecordInAWholeFirmware) {
  FirmwareImage image = {"@0102QX-MDPRO"};
  for (unsigned i = 0; i < 256; ++i) {
    image.push_back(Record(16, static_cast<std::uint16_t>(16 * i)));
  }
  image.push_back(":00000001FF");
  ASSERT_FALSE(ValidateFirmwareImage(image).has_value());

  constexpr std::size_t kDamaged = 101;  // record 101 is line index 101, line number 102
  struct Case {
    const char* name;
    void (*damage)(FirmwareImage&);
    const char* problem;
  };
  const Case cases[] = {
      {"colon deleted", [](FirmwareImage& im) { im[kDamaged].erase(0, 1); }, "without its \":\""},
      {"colon deleted, stray CR",
       [](FirmwareImage& im) { im[kDamaged] = im[kDamaged].substr(1) + "\r"; }, "without its \":\""},
      {"colon replaced", [](FirmwareImage& im) { im[kDamaged][0] = ';'; }, "without its \":\""},
      {"line break lost, next colon deleted",
       [](FirmwareImage& im) {
         im[kDamaged] += im[kDamaged + 1].substr(1);
         im.erase(im.begin() + kDamaged + 1);
       },
       "42 characters after its checksum"},
      {"line break lost",
       [](FirmwareImage& im) {
         im[kDamaged] += im[kDamaged + 1];
         im.erase(im.begin() + kDamaged + 1);
       },
       "43 characters after its checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareImage damaged = image;
    c.damage(damaged);
    const auto problem = ValidateFirmwareImage(damaged).value_or(ImageProblem{0, "(accepted)"});
    EXPECT_EQ(problem.lineNumber, kDamaged + 1);
    EXPECT_THAT(problem.description, HasSubstr(c.problem));
  }
}

}  // namespace
}  // namespace quorvel
