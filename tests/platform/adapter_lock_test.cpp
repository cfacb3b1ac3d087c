// The advisory lock per adapter: conflicts, release by close or death, the
// folder fallback, the lock file's name and what a refused program is told.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "firmware/test_files.h"
#include "platform/adapter_lock_file.h"

namespace quorvel {
namespace {

using test::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every field that is set, so one comparison also proves the others are not.
std::string Outcome(const AdapterLockAttempt& attempt) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (attempt.lock) add("lock " + attempt.lock->Path());
  if (attempt.heldByAnother) add("held by " + attempt.holder);
  if (!attempt.heldByAnother && !attempt.holder.empty()) add("holder " + attempt.holder);
  if (!attempt.problem.empty()) add("problem " + attempt.problem);
  return text;
}

std::string Pid(pid_t pid) { return std::to_string(pid); }

std::string ReadText(const std::string& path) {
  const test::Bytes bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::string MakeFolder(const std::string& path, mode_t mode) {
  std::filesystem::create_directory(path);
  ::chmod(path.c_str(), mode);  // exactly, whatever the umask
  return path;
}

// Kills and reaps a child the test left running, e.g. after a failed assertion.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) Kill();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The wait status of the killed child.
  int Kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

constexpr char kUnreachable[] = "scratch folder out of an unprivileged user's reach";
constexpr uid_t kNobody = 65534;

// Runs work in a forked child and hands back its text. As root the child first
// becomes an unprivileged user, so that folder permissions apply to it.
std::string InUnprivilegedChild(const std::string& scratch, const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(out[0]);
    std::string text;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      text = "could not become an unprivileged user";
    } else if (::access(scratch.c_str(), X_OK) != 0) {
      text = kUnreachable;
    } else {
      text = work();
    }
    WriteAll(out[1], text);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text = ReadAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

// Scratch folder that an unprivileged child can reach.
std::string OpenScratch(const TempDir& dir) { return MakeFolder(dir.path().string(), 0755); }

TEST(AdapterLock, SecondLockOfTheDeviceIsRefusedWithTheFirstHoldersNameAndPid) {
  TempDir dir;
  const std::vector<std::string> folders{dir.path().string()};
  const std::string lockPath = dir.file("quorvel-hidraw3.lock");

  const AdapterLockAttempt cli = LockAdapter("/dev/hidraw3", "quorvel-cli", folders);
  ASSERT_EQ(Outcome(cli), "lock " + lockPath);
  EXPECT_EQ(ReadText(lockPath), "quorvel-cli " + Pid(::getpid()) + "\n");

  // A second session in the same process is refused as another program is.
  const AdapterLockAttempt gui = LockAdapter("/dev/hidraw3", "quorvel", folders);
  EXPECT_EQ(Outcome(gui), "held by quorvel-cli (process " + Pid(::getpid()) + ")");
  EXPECT_EQ(ReadText(lockPath), "quorvel-cli " + Pid(::getpid()) + "\n");

  // Another adapter is free meanwhile.
  const AdapterLockAttempt other = LockAdapter("/dev/hidraw4", "quorvel", folders);
  EXPECT_EQ(Outcome(other), "lock " + dir.file("quorvel-hidraw4.lock"));
}

TEST(AdapterLock, ReleasingLetsItBeTakenAgainAndKeepsTheFile) {
  TempDir dir;
  const std::vector<std::string> folders{dir.path().string()};
  const std::string lockPath = dir.file("quorvel-hidraw3.lock");

  AdapterLockAttempt first = LockAdapter("/dev/hidraw3", "quorvel-cli", folders);
  ASSERT_TRUE(first.lock);
  // A moved lock is still held; the moved-from one releases nothing.
  AdapterLockFile moved(std::move(*first.lock));
  first.lock.reset();
  EXPECT_EQ(moved.Path(), lockPath);
  EXPECT_TRUE(LockAdapter("/dev/hidraw3", "quorvel", folders).heldByAnother);

  { AdapterLockFile gone(std::move(moved)); }
  const AdapterLockAttempt again = LockAdapter("/dev/hidraw3", "quorvel", folders);
  EXPECT_EQ(Outcome(again), "lock " + lockPath);
  // The shorter name replaces the longer one entirely.
  EXPECT_EQ(ReadText(lockPath), "quorvel " + Pid(::getpid()) + "\n");

  AdapterLockAttempt third = LockAdapter("/dev/hidraw3", "quorvel-cli", folders);
  EXPECT_EQ(Outcome(third), "held by quorvel (process " + Pid(::getpid()) + ")");
}

TEST(AdapterLock, LockOfAKilledProcessIsReleased) {
  TempDir dir;
  const std::vector<std::string> folders{dir.path().string()};
  const std::string lockPath = dir.file("quorvel-hidraw3.lock");

  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    const AdapterLockAttempt attempt = LockAdapter("/dev/hidraw3", "quorvel-cli", folders);
    WriteAll(ready[1], Outcome(attempt));
    ::close(ready[1]);
    char byte = 0;
    while (::read(hold[0], &byte, 1) != 0) {
    }  // until killed
    ::_exit(0);
  }
  Child child(pid);
  ::close(ready[1]);
  ::close(hold[0]);
  EXPECT_EQ(ReadAll(ready[0]), "lock " + lockPath);
  ::close(ready[0]);

  EXPECT_EQ(Outcome(LockAdapter("/dev/hidraw3", "quorvel", folders)),
            "held by quorvel-cli (process " + Pid(pid) + ")");

  const int status = child.Kill();
  ::close(hold[1]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(Outcome(LockAdapter("/dev/hidraw3", "quorvel", folders)), "lock " + lockPath);
}

TEST(AdapterLock, LockFileIsReadableByEveryoneWhateverTheUmask) {
  TempDir dir;
  const mode_t oldMask = ::umask(077);
  const AdapterLockAttempt attempt = LockAdapter("/dev/hidraw3", "quorvel", {dir.path().string()});
  ::umask(oldMask);
  ASSERT_TRUE(attempt.lock);
  struct stat info {};
  ASSERT_EQ(::stat(attempt.lock->Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(AdapterLock, HolderIsReadFromTheFileAsShortPrintableText) {
  struct Case {
    std::string content;
    std::string holder;
  };
  const Case cases[] = {
      {"quorvel-cli 1234\n", "quorvel-cli (process 1234)"},
      {"quorvel 7\nquorvel-cli 8\n", "quorvel (process 7)"},
      {"quorvel 7", "quorvel (process 7)"},
      {"", ""},
      {"\x1b[2Jquorvel\t 99\n", "[2Jquorvel (process 99)"},
      {std::string("quorvel\0 5\n", 11), "quorvel (process 5)"},
      {"quorvel pid\n", "quorvel pid"},
      {"quorvel -5\n", "quorvel -5"},
      {"12345\n", "12345"},
      {" 5\n", " 5"},
      {"\x01\x02\xff\n", ""},
      {std::string(4096, 'A') + " 1\n", std::string(128, 'A')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string lockPath = dir.file("quorvel-hidraw3.lock");
    test::WriteText(lockPath, c.content);
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Outcome(LockAdapter("/dev/hidraw3", "quorvel", {dir.path().string()})),
              "held by " + c.holder)
        << c.content.substr(0, 40);
    ::close(fd);
  }
}

TEST(AdapterLock, DevicePathNamesOneFileInsideTheFolder) {
  struct Case {
    std::string devicePath;
    std::optional<std::string> fileName;  // none: refused
  };
  const Case cases[] = {
      {"/dev/hidraw3", "quorvel-hidraw3.lock"},
      {"hidraw3", "quorvel-hidraw3.lock"},
      {"/dev/hidraw3/", "quorvel-hidraw3.lock"},
      {"../../etc/passwd", "quorvel-passwd.lock"},
      {"sim:standard", "quorvel-sim_standard.lock"},
      {"1-2:1.0", "quorvel-1-2_1.0.lock"},
      {"..\\..\\x", "quorvel-.._.._x.lock"},
      {"a b\t\n*?", "quorvel-a_b____.lock"},
      {"h\xc3\xa9", "quorvel-h__.lock"},
      {std::string(64, 'x'), "quorvel-" + std::string(64, 'x') + ".lock"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/dev/..", std::nullopt},
      {"/dev/hidraw3/../", std::nullopt},
      {std::string(65, 'x'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("device path \"" + c.devicePath + "\"");
    TempDir dir;
    const std::string folder = MakeFolder(dir.file("a"), 0755) + "/b";
    MakeFolder(folder, 0755);

    const AdapterLockAttempt attempt = LockAdapter(c.devicePath, "quorvel", {folder});

    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      entries.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    }
    std::sort(entries.begin(), entries.end());
    if (c.fileName) {
      EXPECT_EQ(Outcome(attempt), "lock " + folder + "/" + *c.fileName);
      EXPECT_EQ(entries, (std::vector<std::string>{"a", "a/b", "a/b/" + *c.fileName}));
    } else {
      EXPECT_THAT(Outcome(attempt),
                  StartsWith("problem no lock file name can be made from the adapter path"));
      EXPECT_EQ(entries, (std::vector<std::string>{"a", "a/b"}));
    }
  }
}

TEST(AdapterLock, UnusableFolderFallsBackToTheNextOne) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& scratch)> makeFolder;
  };
  const Case cases[] = {
      {"missing", [](const std::string& s) { return s + "/missing"; }},
      {"a file",
       [](const std::string& s) {
         test::WriteText(s + "/file", "");
         return s + "/file";
       }},
      {"read-only", [](const std::string& s) { return MakeFolder(s + "/ro", 0555); }},
      {"symbolic link at the lock path",
       [](const std::string& s) {
         const std::string folder = MakeFolder(s + "/links", 0777);
         ::symlink((s + "/target").c_str(), (folder + "/quorvel-hidraw3.lock").c_str());
         return folder;
       }},
      {"FIFO at the lock path",
       [](const std::string& s) {
         const std::string folder = MakeFolder(s + "/fifos", 0777);
         // Not writable for the child as root: it opens the FIFO read-only,
         // which would wait for a writer without O_NONBLOCK.
         ::mkfifo((folder + "/quorvel-hidraw3.lock").c_str(), 0644);
         return folder;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string scratch = OpenScratch(dir);
    test::WriteText(scratch + "/target", "");
    const std::string first = c.makeFolder(scratch);
    const std::string second = MakeFolder(scratch + "/second", 0777);

    const std::string outcome = InUnprivilegedChild(scratch, [&] {
      return Outcome(LockAdapter("/dev/hidraw3", "quorvel", {first, second}));
    });
    if (outcome == kUnreachable) GTEST_SKIP() << kUnreachable;
    EXPECT_EQ(outcome, "lock " + second + "/quorvel-hidraw3.lock");
    EXPECT_EQ(ReadText(scratch + "/target"), "");
  }
}

TEST(AdapterLock, NoUsableFolderGivesAProblemAndNoLock) {
  TempDir dir;
  const std::string missing = dir.file("missing");
  const std::string file = dir.file("file");
  test::WriteText(file, "");

  const std::string outcome = Outcome(LockAdapter("/dev/hidraw3", "quorvel", {missing, file}));
  EXPECT_THAT(outcome, StartsWith("problem no lock folder is usable: "));
  EXPECT_THAT(outcome, HasSubstr(missing + "/quorvel-hidraw3.lock: "));
  EXPECT_THAT(outcome, HasSubstr(file + "/quorvel-hidraw3.lock: "));

  for (const std::vector<std::string>& none : {std::vector<std::string>{}, {""}}) {
    EXPECT_EQ(Outcome(LockAdapter("/dev/hidraw3", "quorvel", none)), "problem no lock folder is known");
  }
}

// /run/lock is shared by all users and the lock file keeps its first owner, so
// a second user can only open it read-only; that must still lock, not fall
// back to the user's own folder where the first user's program is not seen.
TEST(AdapterLock, AnotherUsersLockFileIsLockedReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TempDir dir;
  const std::string scratch = OpenScratch(dir);
  const std::string shared = MakeFolder(scratch + "/lock", 01777);
  const std::string own = MakeFolder(scratch + "/runtime", 0777);

  AdapterLockAttempt mine = LockAdapter("/dev/hidraw3", "quorvel", {shared});
  ASSERT_TRUE(mine.lock);
  const auto otherUser = [&] {
    return Outcome(LockAdapter("/dev/hidraw3", "quorvel-cli", {shared, own}));
  };
  std::string outcome = InUnprivilegedChild(scratch, otherUser);
  if (outcome == kUnreachable) GTEST_SKIP() << kUnreachable;
  EXPECT_EQ(outcome, "held by quorvel (process " + Pid(::getpid()) + ")");

  mine.lock.reset();
  EXPECT_EQ(InUnprivilegedChild(scratch, otherUser), "lock " + shared + "/quorvel-hidraw3.lock");
}

TEST(AdapterLock, DefaultFoldersAreRunLockThenTheRuntimeFolder) {
  struct Case {
    const char* runtimeFolder;  // nullptr: unset
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"/run/user/1000", {"/run/lock", "/run/user/1000"}},
      {nullptr, {"/run/lock"}},
      {"", {"/run/lock"}},
      {"run/user/1000", {"/run/lock"}},
  };
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : cases) {
    if (c.runtimeFolder) {
      ::setenv("XDG_RUNTIME_DIR", c.runtimeFolder, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(DefaultLockFolders(), c.folders) << (c.runtimeFolder ? c.runtimeFolder : "unset");
  }
  if (before) {
    ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace quorvel
