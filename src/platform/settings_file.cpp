#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <string>
#include <system_error>

#include "params/settings_file_rules.h"

namespace quorvel {

namespace {

const QString kSuffix = QStringLiteral(".qvm");

QString Shown(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// Single-pass arg() so a '%' in a file name is never taken for a placeholder.
QString Message(const char* text, const QString& fileName, const QString& detail) {
  return QString::fromLatin1(text).arg(Shown(fileName), detail);
}

// What a path that is no regular file is, for the message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

QString NotARegularFile(mode_t mode) {
  return QStringLiteral("it is %1, not a settings file").arg(QString::fromLatin1(KindOf(mode)));
}

// The editors' refusal of a file they cannot open, as every front end says it.
QString CannotOpen(const QString& fileName, const QString& reason) {
  return QString::fromStdString(
      CannotOpenFileText(Shown(fileName).toStdString(), reason.toStdString()));
}

}  // namespace

QString SettingsFileNameFor(const QString& chosen) {
  if (chosen.endsWith(kSuffix, Qt::CaseInsensitive)) return chosen;
  return chosen + kSuffix;
}

SettingsFileWriteResult WriteSettingsFile(const QString& fileName, const ParameterBlock& block) {
  // The new file would be renamed over whatever has this name: a pipe, a
  // device node or a folder (through a link, too) is never replaced.
  struct stat existing {};
  if (::stat(QFile::encodeName(fileName).constData(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return {false, Message("Cannot create file %1: %2", fileName, NotARegularFile(existing.st_mode))};
  }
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
  // Opening a named pipe waits for a writer, and opening a device node can
  // wait or act on the device: the type is checked before opening, and the
  // open never waits. What was opened is checked again, in case the name
  // was replaced in between.
  const QByteArray path = QFile::encodeName(fileName);
  struct stat status {};
  if (::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return {std::nullopt, CannotOpen(fileName, NotARegularFile(status.st_mode))};
  }
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // Not strerror(): its buffer may be shared between threads.
    const std::string reason = std::generic_category().message(error);
    return {std::nullopt, CannotOpen(fileName, QString::fromLocal8Bit(reason))};
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return {std::nullopt, CannotOpen(fileName, NotARegularFile(status.st_mode))};
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {std::nullopt, CannotOpen(fileName, file.errorString())};
  }
  // One byte more than a block tells a long file from an exact one without
  // reading all of it (a firmware file, or a device that never ends).
  const auto want = static_cast<qint64>(kParameterBlockSize);
  const QByteArray data = file.read(want + 1);
  if (file.error() != QFileDevice::NoError) {
    return {std::nullopt, Message("Cannot read file %1: %2", fileName, file.errorString())};
  }
  if (data.size() != want) {
    std::string size;
    if (!file.isSequential()) {
      size = ByteCountText(static_cast<std::uint64_t>(file.size()));
    } else if (data.size() > want) {
      size = "more than " + ByteCountText(kParameterBlockSize);
    } else {
      size = ByteCountText(static_cast<std::uint64_t>(data.size()));
    }
    return {std::nullopt, CannotOpen(fileName, QString::fromStdString(SettingsFileSizeProblem(size)))};
  }
  ParameterBlock block;
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(data[static_cast<qsizetype>(i)]);
  }
  return {block, {}};
}

}  // namespace quorvel
