// Every text the program can show is drawn with real glyphs by the message
// box's font: through its own characters or through Qt's fallback to the
// font that is mapped in for the rest (the full-width "！" of the upgrade
// messages, the CJK key-length error).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QRawFont>
#include <QRegularExpression>
#include <iostream>
#include <set>
#include <string>

#include "app/application.h"

namespace quorvel {
namespace {

// "\xEF\xBC\x81", "\n", "\"" ... -> the bytes they stand for.
std::string Unescape(const QString& body) {
  std::string bytes;
  const QByteArray raw = body.toUtf8();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      bytes.push_back(raw[i]);
      continue;
    }
    const char c = raw[++i];
    if (c == 'x') {
      int value = 0;
      int digits = 0;
      while (i + 1 < raw.size() && digits < 2 &&
             std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
        value = value * 16 + QByteArray(1, raw[++i]).toInt(nullptr, 16);
        ++digits;
      }
      bytes.push_back(static_cast<char>(value));
    } else if (c == 'n') {
      bytes.push_back('\n');
    } else if (c == 't') {
      bytes.push_back('\t');
    } else {
      bytes.push_back(c);  // \" \\ \'
    }
  }
  return bytes;
}

// Every string literal of the program's sources, adjacent literals joined.
std::set<QString> ProgramTexts() {
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  static const QRegularExpression gap(QStringLiteral(R"re(^\s*$)re"));
  std::set<QString> texts;
  QDirIterator it(QStringLiteral(QUORVEL_SOURCE_DIR "/src"),
                  {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString source = QString::fromUtf8(file.readAll());
    source.replace(QStringLiteral("'\"'"), QStringLiteral("' '"));
    source.replace(QRegularExpression(QStringLiteral("^\\s*#\\s*include[^\\n]*"),
                                      QRegularExpression::MultilineOption),
                   QString());
    std::string joined;
    qsizetype end = -1;
    for (auto match = literal.globalMatch(source); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      const bool adjacent = end >= 0 && gap.match(source.mid(end, m.capturedStart() - end)).hasMatch();
      if (!adjacent && !joined.empty()) texts.insert(QString::fromStdString(joined));
      if (!adjacent) joined.clear();
      joined += Unescape(m.captured(1));
      end = m.capturedEnd();
    }
    if (!joined.empty()) texts.insert(QString::fromStdString(joined));
  }
  return texts;
}

QFont MessageBoxFont() {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, QStringLiteral("x"), QMessageBox::Ok);
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  return label != nullptr ? label->font() : box.font();
}

bool Drawn(char32_t c) { return c >= 0x20 && !QChar::isSpace(c); }

TEST(MessageFontTest, TheCollectedTextsHoldTheMessagesWithCharactersBeyondLatin) {
  const std::set<QString> texts = ProgramTexts();
  EXPECT_GT(texts.size(), 100u);
  // clang-format off
  for (const char* message : {"Sucess Update\xEF\xBC\x81", "Error Update\xEF\xBC\x81please check connect.",
                              "Error Update-01\xEF\xBC\x81please check connect.",
                              "\xE5\xAF\x86\xE9\x92\xA5\xE9\x95\xBF\xE5\xBA\xA6\xE5\x8F\xAA\xE8\x83\xBD"
                              "\xE4\xB8\xBA" "16\xEF\xBC\x8C" "24\xEF\xBC\x8C" "32",
                              "Error! Please connect USB adapter!", "Success read parameter!"}) {
    EXPECT_TRUE(texts.count(QString::fromUtf8(message))) << message;
  }
  // clang-format on
}

TEST(MessageFontTest, EveryCharacterOfEveryTextHasAGlyphInTheMessageBoxFont) {
  const QFont font = MessageBoxFont();
  const QFontMetrics metrics(font);
  int checked = 0;
  for (const QString& text : ProgramTexts()) {
    for (const char32_t c : text.toUcs4()) {
      if (!Drawn(c)) continue;
      ++checked;
      EXPECT_TRUE(metrics.inFontUcs4(c))
          << "U+" << std::hex << static_cast<unsigned>(c) << " of \"" << text.toStdString()
          << "\" has no glyph in " << font.family().toStdString() << " or its fallbacks";
    }
  }
  EXPECT_GT(checked, 1000);
}

// Whether text in this font can fall back to kFallbackFontFamily: it is the
// font, or one of its families, or a substitute of one of them.
bool ReachesFallback(const QFont& font) {
  if (QFontInfo(font).family().compare(kFallbackFontFamily, Qt::CaseInsensitive) == 0) return true;
  for (const QString& family :
       font.families().isEmpty() ? QStringList{font.family()} : font.families()) {
    if (family.compare(kFallbackFontFamily, Qt::CaseInsensitive) == 0) return true;
    // Qt keeps the substitutes in lower case.
    if (QFont::substitutes(family).contains(kFallbackFontFamily, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// Full-width forms and CJK: what Latin fonts (the stand-ins of Arial and
// Tahoma) lack, and what a machine's default font may or may not have.
bool Wide(char32_t c) { return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF); }

// What the program controls, whatever this machine's default font is: every
// font it draws text with falls back to the mapped font, and that font has
// every full-width and CJK character of its texts; any other character the
// message box font lacks is there too.
TEST(MessageFontTest, WhatTheMessageBoxFontLacksComesFromTheMappedFallback) {
  ASSERT_TRUE(QFontDatabase::families().contains(kFallbackFontFamily))
      << kFallbackFontFamily.toStdString() << " is not installed (scripts/setup-deps.sh installs it)";
  const QFont font = MessageBoxFont();
  for (const QFont& drawnWith :
       {font, QFont(QStringLiteral("Arial")), QFont(QStringLiteral("Tahoma"))}) {
    EXPECT_TRUE(ReachesFallback(drawnWith))
        << drawnWith.families().join(QLatin1Char(',')).toStdString() << ": "
        << QFont::substitutes(drawnWith.family()).join(QLatin1Char(',')).toStdString();
  }

  const QRawFont primary = QRawFont::fromFont(font);
  QFont fallbackFont(kFallbackFontFamily);
  const QRawFont fallback = QRawFont::fromFont(fallbackFont, QFontDatabase::SimplifiedChinese);
  ASSERT_TRUE(primary.isValid());
  std::cerr << "message box font " << font.family().toStdString() << " drawn with "
            << primary.familyName().toStdString() << "\n";
  ASSERT_TRUE(fallback.isValid());
  std::set<char32_t> wide;
  std::set<char32_t> lacking;
  for (const QString& text : ProgramTexts()) {
    for (const char32_t c : text.toUcs4()) {
      if (Wide(c)) wide.insert(c);
      if (Drawn(c) && !primary.supportsCharacter(c)) lacking.insert(c);
    }
  }
  // The full-width "！" of the upgrade messages at least.
  EXPECT_TRUE(wide.count(U'\uFF01'));
  for (const char32_t c : wide) {
    EXPECT_TRUE(fallback.supportsCharacter(c)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
  for (const char32_t c : lacking) {
    EXPECT_TRUE(fallback.supportsCharacter(c)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

// The check above on a machine whose default font has the full-width and CJK
// characters itself: the mapped font is then the message box font's own.
TEST(MessageFontTest, AMessageBoxFontWithTheWideCharactersStillReachesTheFallback) {
  const QFont saved = QApplication::font();
  QApplication::setFont(QFont(kFallbackFontFamily));
  PinApplicationFont();
  const QFont font = MessageBoxFont();
  QApplication::setFont(saved);
  EXPECT_TRUE(ReachesFallback(font)) << font.families().join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(QRawFont::fromFont(font).supportsCharacter(U'\uFF01'));
}

}  // namespace
}  // namespace quorvel
