#include "platform/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel {

namespace {

const QString kSuffix = QStringLiteral(".qvm");

QString Shown(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// Single-pass arg() so a '%' in a file name is never taken for a placeholder.
QString Message(const char* text, const QString& fileName, const QString& detail) {
  return QString::fromLatin1(text).arg(Shown(fileName), detail);
}

}  // namespace

QString SettingsFileNameFor(const QString& chosen) {
  if (chosen.endsWith(kSuffix, Qt::CaseInsensitive)) return chosen;
  return chosen + kSuffix;
}

SettingsFileWriteResult WriteSettingsFile(const QString& fileName, const ParameterBlock& block) {
  QSaveFile file(fileName);
  // Unbuffered: QSaveFile::commit() ignores a failed flush of its own buffer
  // and renames a truncated file over the target, so every byte is pushed
  // out and counted here before commit() gets to run.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return {false, Message("Cannot create file %1: %2", fileName, file.errorString())};
  }
  const auto size = static_cast<qint64>(block.size());
  const char* data = reinterpret_cast<const char*>(block.data());
  qint64 written = 0;
  while (written < size) {
    const qint64 chunk = file.write(data + written, size - written);
    if (chunk <= 0) break;
    written += chunk;
  }
  if (written != size) {
    const QString reason = file.error() != QFileDevice::NoError
                               ? file.errorString()
                               : QStringLiteral("only %1 of %2 bytes written").arg(written).arg(size);
    file.cancelWriting();
    return {false, Message("Cannot write file %1: %2", fileName, reason)};
  }
  if (!file.commit()) {
    return {false, Message("Cannot write file %1: %2", fileName, file.errorString())};
  }
  return {true, {}};
}

SettingsFileReadResult ReadSettingsFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    return {std::nullopt, Message("Cannot open file %1: %2", fileName, file.errorString())};
  }
  // One byte more than a block tells a long file from an exact one without
  // reading all of it (a firmware file, or a device that never ends).
  const auto want = static_cast<qint64>(kParameterBlockSize);
  const QByteArray data = file.read(want + 1);
  if (file.error() != QFileDevice::NoError) {
    return {std::nullopt, Message("Cannot read file %1: %2", fileName, file.errorString())};
  }
  if (data.size() != want) {
    QString size;
    if (!file.isSequential()) {
      size = QStringLiteral("%1 bytes").arg(file.size());
    } else if (data.size() > want) {
      size = QStringLiteral("more than %1 bytes").arg(want);
    } else {
      size = QStringLiteral("%1 bytes").arg(data.size());
    }
    return {std::nullopt,
            Message("Cannot open file %1: it holds %2, a settings file holds exactly 95 bytes",
                    fileName, size)};
  }
  ParameterBlock block;
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(data[static_cast<qsizetype>(i)]);
  }
  return {block, {}};
}

}  // namespace quorvel
