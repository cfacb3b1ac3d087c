/*
 * Tests for the .qvm settings file. SettingsFileNameFor picks the name, WriteSettingsFile stores
 * one ParameterBlock, and ReadSettingsFile loads it back. Each fixture test works in its own
 * QTemporaryDir and checks both the bytes on disk and the folder listing, so a leftover temporary
 * or a damaged old file shows up. Failures are judged by the error text, which must name the path
 * in native separators. Short writes are forced by lowering the process file size limit. Calls
 * that meet a named pipe run on a watchdog thread, so a blocking open cannot hang the run.
 */
#include "platform/settings_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "params/parameter_block.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;

// Every byte different, so a shifted or partial write shows.
ParameterBlock DistinctBlock() {
  ParameterBlock block;
  // Byte i is 0xFF - 2i, so values run 0xFF, 0xFD, 0xFB and so on down to 0x43 at i = 94. Since 2i
  // stays below 256, no two of the 95 bytes match.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xFF - i * 2);
  return block;
}

QByteArray BlockBytes(const ParameterBlock& block) {
  // The block's raw bytes, to compare with what is on disk.
  return QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // A folder that could not be made stops the test here, before any path is built from it.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString PathOf(const QString& name) const { return dir.filePath(name); }

  // An ASSERT inside a void helper only returns from the helper. The failure is recorded, but the
  // calling test goes on.
  static void PutFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  static QByteArray Contents(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, which matches no expected contents except
    // an empty one.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  // Everything in the folder, hidden files included (where a temporary would
  // be left behind).
  QStringList Entries() const {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }

  QTemporaryDir dir;
};

TEST(SettingsFileNameTest, AppendsSuffixOnlyWhenMissing) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The suffix test ignores case and looks only at the end of the file name. "x.qvm.bak" gets a
  // second suffix, "xqvm" lacks the dot, and a folder named cars.qvm does not count.
  const std::vector<Case> cases = {
      {"x", "x.qvm"},
      {"x.qvm", "x.qvm"},
      {"X.QVM", "X.QVM"},
      {"x.Qvm", "x.Qvm"},
      {"x.qvm.bak", "x.qvm.bak.qvm"},
      {"xqvm", "xqvm.qvm"},
      {"/home/u/cars.qvm/setup", "/home/u/cars.qvm/setup.qvm"},
      {"/home/u/my servo.qvm", "/home/u/my servo.qvm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsFileNameFor(QString::fromUtf8(c.chosen)).toStdString(), c.written) << c.chosen;
  }
}

TEST_F(SettingsFileTest, RoundTripKeepsAll95Bytes) {
  const QString path = PathOf("round.qvm");
  const ParameterBlock block = DistinctBlock();

  const SettingsFileWriteResult written = WriteSettingsFile(path, block);
  ASSERT_TRUE(written.ok) << written.error.toStdString();
  EXPECT_TRUE(written.error.isEmpty());
  EXPECT_EQ(Contents(path), BlockBytes(block));
  EXPECT_EQ(Entries(), QStringList{"round.qvm"});  // no temporary left behind

  const SettingsFileReadResult read = ReadSettingsFile(path);
  ASSERT_TRUE(read.block.has_value()) << read.error.toStdString();
  EXPECT_TRUE(read.error.isEmpty());
  EXPECT_EQ(*read.block, block);
}

TEST_F(SettingsFileTest, SavingOverAnExistingFileReplacesItWhole) {
  const QString path = PathOf("old.qvm");
  PutFile(path, QByteArray(300, '\x5A'));  // longer than a block: nothing may survive past 95

  const ParameterBlock block = DistinctBlock();
  ASSERT_TRUE(WriteSettingsFile(path, block).ok);
  EXPECT_EQ(Contents(path), BlockBytes(block));
}

TEST_F(SettingsFileTest, FailedCreateNamesTheFile) {
  const QString regularFile = PathOf("plain");
  PutFile(regularFile, "not a folder");
  // Creating fails in two ways here: the parent folder is missing, or the parent is a regular
  // file.
  const std::vector<QString> targets = {
      PathOf("missing-folder/x.qvm"),  // folder does not exist
      regularFile + "/x.qvm",          // "folder" is a regular file
  };
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    const SettingsFileWriteResult result = WriteSettingsFile(target, DistinctBlock());
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error.toStdString(),
                HasSubstr(("Cannot create file " + QDir::toNativeSeparators(target)).toStdString()));
  }
  // The failed attempts leave the plain file unchanged and create nothing beside it.
  EXPECT_EQ(Contents(regularFile), QByteArray("not a folder"));
  EXPECT_EQ(Entries(), QStringList{"plain"});
}

// Lowers the file size limit of the process so any write past `bytes` fails
// with EFBIG, as a full disk would; works for root too. Restored on exit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // saved_ holds both the soft and the hard limit. Only the soft one is lowered below, and both
    // are put back by the destructor.
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of killing us
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    // If setrlimit fails, active_ stays false and the test stops on its ASSERT instead of passing
    // without a short write.
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

TEST_F(SettingsFileTest, FailedWriteKeepsTheOldFile) {
  const QString path = PathOf("kept.qvm");
  const QByteArray old(95, '\x11');
  PutFile(path, old);

  SettingsFileWriteResult result;
  {
    // The inner scope ends before the checks below, so the destructor has restored the limit and
    // the ignored signal before the file is read back.
    FileSizeLimit limit(40);  // room for part of the block only
    ASSERT_TRUE(limit.active());
    result = WriteSettingsFile(path, DistinctBlock());
  }
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.error.toStdString(),
              HasSubstr(("Cannot write file " + QDir::toNativeSeparators(path)).toStdString()));
  // The old file, 95 bytes of 0x11, is still whole, so the partial data never replaced it.
  EXPECT_EQ(Contents(path), old);
  EXPECT_EQ(Entries(), QStringList{"kept.qvm"});  // the partial temporary is gone

  // Without the limit the same save goes through, so the failure above came
  // from the short write and not from the target.
  ASSERT_TRUE(WriteSettingsFile(path, DistinctBlock()).ok);
  EXPECT_EQ(Contents(path), BlockBytes(DistinctBlock()));
}

TEST_F(SettingsFileTest, OnlyFilesOfExactly95BytesOpen) {
  struct Case {
    const char* name;
    qsizetype size;
  };
  const std::vector<Case> cases = {
      {"empty.qvm", 0}, {"one.qvm", 1}, {"short.qvm", 94}, {"long.qvm", 96}, {"firmware.sfw", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = PathOf(c.name);
    PutFile(path, QByteArray(c.size, '\x42'));

    const SettingsFileReadResult result = ReadSettingsFile(path);
    EXPECT_FALSE(result.block.has_value());
    const std::string error = result.error.toStdString();
    EXPECT_THAT(error, HasSubstr(QDir::toNativeSeparators(path).toStdString()));
    EXPECT_THAT(error, HasSubstr(QString("%1 bytes").arg(c.size).toStdString()));
  }
}

TEST_F(SettingsFileTest, MissingFileOrFolderIsRefused) {
  // A folder path fails with the same "Cannot open file" prefix as a missing file.
  for (const QString& path : {PathOf("nowhere.qvm"), dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    const SettingsFileReadResult result = ReadSettingsFile(path);
    EXPECT_FALSE(result.block.has_value());
    EXPECT_THAT(result.error.toStdString(),
                HasSubstr(("Cannot open file " + QDir::toNativeSeparators(path)).toStdString()));
  }
}

// Runs `body` on a thread of its own. Should it still be blocked after a
// generous while (in opening or reading `fifo`), the test fails, and a
// writer that comes and goes releases it so that the run can go on.
template <typename Result>
Result WithWatchdog(const QString& fifo, const std::function<Result()>& body) {
  // std::launch::async runs body on a new thread. The future's destructor would wait for that
  // thread, so a blocked body must be released before this function returns.
  auto result = std::async(std::launch::async, body);
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on the named pipe " << fifo.toStdString();
    // Opening the pipe for writing without blocking succeeds only while a reader waits in its own
    // open, and closing it at once gives that reader end of file. With no reader the open fails,
    // and the loop tries again after 50 ms.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
  }
  // get also rethrows any exception the body threw.
  return result.get();
}

TEST_F(SettingsFileTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  const QString fifo = PathOf("pipe.qvm");
  // mkfifo returns 0 on success. Mode 0600 gives the pipe to its owner only.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const SettingsFileReadResult result =
      WithWatchdog<SettingsFileReadResult>(fifo, [&] { return ReadSettingsFile(fifo); });
  EXPECT_FALSE(result.block.has_value());
  // The whole message is checked, so the pipe must be recognised for what it is rather than
  // failing on a read.
  EXPECT_EQ(result.error.toStdString(), ("Cannot open file " + QDir::toNativeSeparators(fifo) +
                                         ": it is a named pipe, not a settings file")
                                            .toStdString());
}

TEST_F(SettingsFileTest, FoldersAndDevicesAreRefusedForWhatTheyAre) {
  struct Case {
    QString path;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {dir.path(), "a folder"},
      {QStringLiteral("/dev/null"), "a device"},
      {QStringLiteral("/dev/zero"), "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const SettingsFileReadResult result = ReadSettingsFile(c.path);
    EXPECT_FALSE(result.block.has_value());
    EXPECT_EQ(result.error.toStdString(), ("Cannot open file " + QDir::toNativeSeparators(c.path) +
                                           ": it is " + c.kind + ", not a settings file")
                                              .toStdString());
  }
}

TEST_F(SettingsFileTest, ALinkToARegularFileOpens) {
  PutFile(PathOf("real.qvm"), BlockBytes(DistinctBlock()));
  // On Unix QFile::link makes a symbolic link. The read follows it to the regular file and gets
  // the whole block.
  ASSERT_TRUE(QFile::link(PathOf("real.qvm"), PathOf("link.qvm")));
  const SettingsFileReadResult result = ReadSettingsFile(PathOf("link.qvm"));
  ASSERT_TRUE(result.block.has_value()) << result.error.toStdString();
  EXPECT_EQ(*result.block, DistinctBlock());
}

TEST_F(SettingsFileTest, SavingOverAPipeOrAFolderRefusesAndKeepsIt) {
  const QString fifo = PathOf("pipe.qvm");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = PathOf("folder.qvm");
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.qvm")));
  // A link to the pipe: the expected error names the link's path but calls it a named pipe, so the
  // save judges what the link points at.
  ASSERT_TRUE(QFile::link(fifo, PathOf("to-pipe.qvm")));
  struct Case {
    QString path;
    const char* kind;
  };
  for (const Case& c : {Case{fifo, "a named pipe"}, Case{PathOf("to-pipe.qvm"), "a named pipe"},
                        Case{folder, "a folder"}}) {
    SCOPED_TRACE(c.path.toStdString());
    // All three cases run under the watchdog on the one pipe, since a pipe is the only target here
    // that could block.
    const SettingsFileWriteResult result = WithWatchdog<SettingsFileWriteResult>(fifo, [&] {
      return WriteSettingsFile(c.path, DistinctBlock());
    });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.toStdString(), ("Cannot create file " + QDir::toNativeSeparators(c.path) +
                                           ": it is " + c.kind + ", not a settings file")
                                              .toStdString());
  }
  // lstat does not follow links, so these checks see the pipe and the link themselves, not their
  // targets.
  struct stat status {};
  ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe is still there";
  ASSERT_EQ(::lstat(QFile::encodeName(PathOf("to-pipe.qvm")).constData(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link is still there";
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // Nothing else appeared, so no temporary was left from the refused saves.
  EXPECT_THAT(Entries(), ::testing::UnorderedElementsAre("pipe.qvm", "to-pipe.qvm", "folder.qvm"));
}

}  // namespace
}  // namespace quorvel
