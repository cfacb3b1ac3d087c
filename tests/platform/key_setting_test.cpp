// The firmware key byte: parsing and the user setting with its fallback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSettings>

#include "firmware/firmware_key.h"
#include "firmware/test_files.h"
#include "platform/firmware_key_setting.h"

namespace quorvel {
namespace {

TEST(FirmwareKey, SixteenCopiesOfTheByte) {
  FirmwareKeyBytes expected;
  expected.fill(0x3C);
  EXPECT_EQ(FirmwareKey(0x3C), expected);
  expected.fill(kDefaultFirmwareKeyByte);
  EXPECT_EQ(FirmwareKey(), expected);
}

// Every firmware file in use was written under this byte: changing it would
// make all of them unreadable.
TEST(FirmwareKey, BuiltInKeyByteIsA7) {
  EXPECT_EQ(kDefaultFirmwareKeyByte, 0xA7);
  FirmwareKeyBytes expected;
  expected.fill(0xA7);
  EXPECT_EQ(FirmwareKey(), expected);
}

TEST(ParseKeyByte, HexOrDecimalFrom0To255) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> value;
  };
  const Case cases[] = {
      {"0", 0},    {"92", 92},   {"255", 255},    {"0x5C", 0x5C}, {"0X5c", 0x5C}, {"0xff", 0xFF},
      {"0x0", 0},  {"007", 7},   {"0x0FF", 0xFF}, {"256", {}},    {"0x100", {}},  {"", {}},
      {"0x", {}},  {"-1", {}},   {"+1", {}},      {" 1", {}},     {"1 ", {}},     {"5C", {}},
      {"0b1", {}}, {"0007", {}}, {"x5C", {}},     {"1.0", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseKeyByte(c.text), c.value) << c.text;
  }
}

class KeySetting : public ::testing::Test {
 protected:
  FirmwareKeySetting ReadWith(const char* stored) {
    const QString path = QString::fromStdString(dir.file("Quorvel.conf"));
    {
      QSettings writer(path, QSettings::IniFormat);
      writer.clear();
      if (stored != nullptr) writer.setValue(kFirmwareKeySettingKey, QString::fromUtf8(stored));
    }
    const QSettings reader(path, QSettings::IniFormat);
    settingsFile = reader.fileName();
    return ReadFirmwareKeySetting(reader);
  }

  test::TempDir dir;
  QString settingsFile;  // as the message names it
};

TEST_F(KeySetting, MissingValueGivesTheBuiltInByteSilently) {
  const FirmwareKeySetting s = ReadWith(nullptr);
  EXPECT_EQ(s.keyByte, kDefaultFirmwareKeyByte);
  EXPECT_FALSE(s.fromSettings);
  EXPECT_TRUE(s.problem.isEmpty());
}

TEST_F(KeySetting, ValidValuesAreUsed) {
  for (const auto& [text, value] : {std::pair{"0x5C", 0x5C}, std::pair{"17", 17}}) {
    const FirmwareKeySetting s = ReadWith(text);
    EXPECT_EQ(s.keyByte, value) << text;
    EXPECT_TRUE(s.fromSettings);
    EXPECT_TRUE(s.problem.isEmpty());
  }
}

TEST_F(KeySetting, InvalidValuesFallBackAndSayWhyWithoutEchoingThem) {
  for (const char* text : {"0x1C3", "banana", "", "-4"}) {
    SCOPED_TRACE(text);
    const FirmwareKeySetting s = ReadWith(text);
    EXPECT_EQ(s.keyByte, kDefaultFirmwareKeyByte);
    EXPECT_FALSE(s.fromSettings);
    EXPECT_TRUE(s.problem.contains(QLatin1String("firmware/keyByte")));
    EXPECT_TRUE(s.problem.contains(QLatin1String("Quorvel.conf")));
    if (*text != '\0') {
      // The settings file's own name may hold anything (a random folder name
      // can contain "-4"): look for the value in the rest of the message.
      QString rest = s.problem;
      ASSERT_TRUE(rest.contains(settingsFile));
      rest.remove(settingsFile);
      EXPECT_FALSE(rest.contains(QString::fromUtf8(text))) << s.problem.toStdString();
    }
  }
}

}  // namespace
}  // namespace quorvel
