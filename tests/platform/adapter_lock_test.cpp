// The advisory lock per adapter: flock on the device node decides, whatever
// folders each program sees; the name file beside it only says who holds it,
// and what is planted at its path is never written through. A regular file
// stands in for the device node (flock works on it as on a hidraw node).

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Every field that is set, so one comparison also proves the others are not.
std::string Outcome(const AdapterLockAttempt& attempt) {
  std::string text;
  // The separator goes only before a part that follows another.
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (attempt.lock) {
    add("lock " + attempt.lock->NodePath());
    // A lock taken without a name file shows as "no name".
    add(attempt.lock->NamePath().empty() ? "no name" : "name " + attempt.lock->NamePath());
  }
  // A holder of unknown name still shows as "held by " with a trailing space, which several tests
  // below expect.
  if (attempt.heldByAnother) add("held by " + attempt.holder);
  // A holder set without heldByAnother is shown apart, so it cannot hide inside a successful lock.
  if (!attempt.heldByAnother && !attempt.holder.empty()) add("holder " + attempt.holder);
  if (!attempt.problem.empty()) add("problem " + attempt.problem);
  return text;
}

std::string Pid(pid_t pid) { return std::to_string(pid); }

std::string ReadText(const std::string& path) {
  const test::Bytes bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Writes until all is sent, resuming after partial writes; on an error or a zero-byte write it
// stops and the rest is lost.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads until end of file or an error; end of file comes only once every write end of the pipe is
// closed, which is why callers close their copies first.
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
  // An existing folder is kept, and chmod runs either way.
  std::filesystem::create_directory(path);
  ::chmod(path.c_str(), mode);  // exactly, whatever the umask
  return path;
}

// A regular file standing in for a device node.
std::string MakeNode(const std::string& path, mode_t mode = 0666) {
  // An empty regular file whose mode is then set exactly, as for a folder.
  test::WriteText(path, "");
  ::chmod(path.c_str(), mode);
  return path;
}

// What can be seen of a path without following it: its kind, mode, owner,
// links and content or target.
std::string Snapshot(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, so a planted link is described rather than its target.
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  std::string text = S_ISREG(info.st_mode)    ? "file"
                     : S_ISDIR(info.st_mode)  ? "folder"
                     : S_ISFIFO(info.st_mode) ? "fifo"
                     : S_ISLNK(info.st_mode)  ? "link"
                                              : "other";
  char mode[8];
  // All permission bits, including setuid, setgid and sticky, as four octal digits, e.g. "0644".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  text += std::string(" mode ") + mode + " uid " + std::to_string(info.st_uid) + " links " +
          std::to_string(info.st_nlink);
  // Only a regular file's content is read; a FIFO is never opened, so taking a snapshot cannot
  // block.
  if (S_ISREG(info.st_mode)) text += " \"" + ReadText(path) + "\"";
  if (S_ISLNK(info.st_mode)) text += " -> " + std::filesystem::read_symlink(path).string();
  return text;
}

// A descriptor holding flock on a file, as another program would.
class HeldFile {
 public:
  // A read-only open is enough for flock; LOCK_NB makes a lock held elsewhere fail at once,
  // leaving locked_ false, as it is when the open fails.
  explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldFile() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, so the descriptor is closed only once.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Kills and reaps a child the test left running, e.g. after a failed assertion.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  // Only a child not yet killed is killed here, so one on which Kill was called is not reaped
  // twice.
  ~Child() {
    if (pid_ > 0) Kill();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The wait status of the killed child.
  int Kill() {
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so waitpid returns once the child is gone and reaps it.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the child as gone so the destructor does nothing, and no later process with a reused
    // pid is signalled.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// Returned by the child in place of work's text; tests compare against it and skip.
constexpr char kUnreachable[] = "scratch folder out of an unprivileged user's reach";
// Used as both the user and group id a child switches to, and as the owner of a planted file.
constexpr uid_t kNobody = 65534;

// Runs work in a forked child and hands back its text. As root the child first
// becomes an unprivileged user, so that permissions apply to it.
std::string InUnprivilegedChild(const std::string& scratch, const std::function<std::string()>& work) {
  int out[2];
  // A failure to pipe or fork comes back as text, which then fails the caller's comparison.
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(out[0]);
    std::string text;
    // Supplementary groups and the group are dropped before the user, since after setuid the
    // process may no longer change them.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      text = "could not become an unprivileged user";
    } else if (::access(scratch.c_str(), X_OK) != 0) {
      // access runs as the unprivileged user, so a scratch folder it cannot search yields this
      // text instead of work's result.
      text = kUnreachable;
    } else {
      text = work();
    }
    // The text is written, then _exit leaves at once without running the test framework's exit
    // handlers in the child.
    WriteAll(out[1], text);
    ::_exit(0);
  }
  ::close(out[1]);
  // The parent closed its write end just before, so this returns once the child has written and
  // exited.
  std::string text = ReadAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child's exit status is not looked at; only its text counts.
  return text;
}

// Scratch folder that an unprivileged child can reach.
std::string OpenScratch(const TempDir& dir) { return MakeFolder(dir.path().string(), 0755); }

TEST(AdapterLock, SecondLockOfTheNodeIsRefusedWithTheFirstHoldersNameAndPid) {
  TempDir dir;
  const std::string node = MakeNode(dir.file("hidraw3"));
  // Name files go into the scratch folder itself, under a name built from the node's file name.
  const std::vector<std::string> folders{dir.path().string()};
  const std::string namePath = dir.file("quorvel-hidraw3.lock");

  const AdapterLockAttempt cli = LockAdapter(node, "quorvel-cli", folders);
  ASSERT_EQ(Outcome(cli), "lock " + node + ", name " + namePath);
  // The name file holds the program name and process id on one line.
  EXPECT_EQ(ReadText(namePath), "quorvel-cli " + Pid(::getpid()) + "\n");

  // A second session in the same process is refused as another program is.
  const AdapterLockAttempt gui = LockAdapter(node, "quorvel", folders);
  // flock conflicts between separate open descriptions even in one process, so this second session
  // is refused like another program and names the first holder.
  EXPECT_EQ(Outcome(gui), "held by quorvel-cli (process " + Pid(::getpid()) + ")");
  // The refused attempt leaves the holder's name file untouched.
  EXPECT_EQ(ReadText(namePath), "quorvel-cli " + Pid(::getpid()) + "\n");

  // Another adapter is free meanwhile.
  const std::string otherNode = MakeNode(dir.file("hidraw4"));
  // Each node has its own lock and its own name file.
  EXPECT_EQ(Outcome(LockAdapter(otherNode, "quorvel", folders)),
            "lock " + otherNode + ", name " + dir.file("quorvel-hidraw4.lock"));
}

TEST(AdapterLock, ReleasingLetsItBeTakenAgainAndKeepsTheFile) {
  TempDir dir;
  const std::string node = MakeNode(dir.file("hidraw3"));
  const std::vector<std::string> folders{dir.path().string()};
  const std::string namePath = dir.file("quorvel-hidraw3.lock");

  AdapterLockAttempt first = LockAdapter(node, "quorvel-cli", folders);
  ASSERT_TRUE(first.lock);
  // A moved lock is still held; the moved-from one releases nothing.
  AdapterLock moved(std::move(*first.lock));
  // Destroying the moved-from lock must release nothing, which the refused attempt below proves.
  first.lock.reset();
  EXPECT_EQ(moved.NodePath(), node);
  EXPECT_EQ(moved.NamePath(), namePath);
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", folders)),
            "held by quorvel-cli (process " + Pid(::getpid()) + ")");

  { AdapterLock gone(std::move(moved)); }
  // The moved lock was destroyed at the end of its block, releasing the node.
  const AdapterLockAttempt again = LockAdapter(node, "quorvel", folders);
  EXPECT_EQ(Outcome(again), "lock " + node + ", name " + namePath);
  // The shorter name replaces the longer one entirely.
  EXPECT_EQ(ReadText(namePath), "quorvel " + Pid(::getpid()) + "\n");
  // After the lock is taken again, the new holder's name is the one reported.
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel-cli", folders)),
            "held by quorvel (process " + Pid(::getpid()) + ")");
}

TEST(AdapterLock, LockOfAKilledProcessIsReleased) {
  TempDir dir;
  const std::string node = MakeNode(dir.file("hidraw3"));
  const std::vector<std::string> folders{dir.path().string()};
  const std::string namePath = dir.file("quorvel-hidraw3.lock");

  int ready[2];
  // ready carries the child's outcome to the parent; hold keeps the child waiting, since its read
  // returns 0 only when every write end of hold is closed.
  int hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    // The lock is taken in the child's own process, so only that process's end can release it.
    const AdapterLockAttempt attempt = LockAdapter(node, "quorvel-cli", folders);
    WriteAll(ready[1], Outcome(attempt));
    ::close(ready[1]);
    char byte = 0;
    while (::read(hold[0], &byte, 1) != 0) {
    }  // until killed
    ::_exit(0);
  }
  // Guards the child so that a failing assertion below does not leave it running.
  Child child(pid);
  ::close(ready[1]);
  ::close(hold[0]);
  // ReadAll returns once both write ends of ready are closed: the child's after writing, the
  // parent's just before.
  EXPECT_EQ(ReadAll(ready[0]), "lock " + node + ", name " + namePath);
  ::close(ready[0]);

  // The child's pid, as written in its name file, is reported.
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", folders)),
            "held by quorvel-cli (process " + Pid(pid) + ")");

  // The parent's write end of hold is still open, so the child is still waiting when killed; its
  // death closes its descriptors and releases the lock.
  const int status = child.Kill();
  ::close(hold[1]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The dead holder's name file is taken over at the same path.
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", folders)), "lock " + node + ", name " + namePath);
}

// Two programs that see no common folder, or none at all, still exclude each
// other; they only cannot tell each other's name.
TEST(AdapterLock, TheNodeExcludesWhateverFoldersEachProgramSees) {
  struct Case {
    const char* name;
    std::vector<std::string> firstFolders;  // relative to the scratch folder
    std::vector<std::string> secondFolders;
    const char* firstName;  // the name file written, relative; "" for none
    bool secondSeesName;
  };
  // "missing" does not exist and "file" is a regular file, so neither can hold a name file; in
  // "two runtime folders" each program sees a different folder, so the second finds no name and is
  // refused with an empty holder.
  const Case cases[] = {
      {"one shared folder", {"lock"}, {"lock"}, "lock/quorvel-hidraw3.lock", true},
      {"both folders unusable", {"missing", "file"}, {"missing", "file"}, "", false},
      {"no folders at all", {}, {}, "", false},
      {"two runtime folders",
       {"missing", "runtime-a"},
       {"missing", "runtime-b"},
       "runtime-a/quorvel-hidraw3.lock",
       false},
      {"only the second sees a folder", {}, {"lock"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string scratch = dir.path().string();
    const std::string node = MakeNode(scratch + "/hidraw3");
    test::WriteText(scratch + "/file", "");
    // Owner-only folders, usable because the test's own user owns them.
    for (const char* folder : {"lock", "runtime-a", "runtime-b"})
      MakeFolder(scratch + "/" + folder, 0700);
    const auto inScratch = [&scratch](const std::vector<std::string>& names) {
      std::vector<std::string> paths;
      for (const std::string& name : names) paths.push_back(scratch + "/" + name);
      return paths;
    };

    const AdapterLockAttempt first = LockAdapter(node, "quorvel", inScratch(c.firstFolders));
    // An empty firstName means no name file is expected.
    const std::string name = *c.firstName ? ", name " + scratch + "/" + c.firstName : ", no name";
    EXPECT_EQ(Outcome(first), "lock " + node + name);
    EXPECT_EQ(Outcome(LockAdapter(node, "quorvel-cli", inScratch(c.secondFolders))),
              "held by " + (c.secondSeesName ? "quorvel (process " + Pid(::getpid()) + ")" : ""));
  }
}

// A name nobody holds names an earlier holder: it is never shown for the
// present one.
TEST(AdapterLock, AStaleNameIsNeverShown) {
  TempDir dir;
  const std::string node = MakeNode(dir.file("hidraw3"));
  const std::string first = MakeFolder(dir.file("first"), 0700);
  const std::string second = MakeFolder(dir.file("second"), 0700);
  const std::vector<std::string> folders{first, second};

  // The last holder ended; another program now holds the node and names
  // itself nowhere.
  ASSERT_TRUE(LockAdapter(node, "quorvel-cli", folders).lock);
  // The attempt above was a temporary, destroyed at the end of its statement: the node is free
  // again, but its name file stays in first.
  ASSERT_EQ(ReadText(first + "/quorvel-hidraw3.lock"), "quorvel-cli " + Pid(::getpid()) + "\n");
  // Another descriptor now holds the node, and no name file is held for it.
  const HeldFile nodeHeld(node);
  ASSERT_TRUE(nodeHeld.locked());
  // The name file in first is held by no descriptor, so it is passed over and the holder shows
  // empty.
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", folders)), "held by ");

  // A name that is held is found past the stale one.
  test::WriteText(second + "/quorvel-hidraw3.lock", "quorvel 7\n");
  // A name file counts only while a descriptor holds flock on it, as HeldFile does here; this one
  // in second is reported even though first comes earlier.
  const HeldFile nameHeld(second + "/quorvel-hidraw3.lock");
  ASSERT_TRUE(nameHeld.locked());
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", folders)), "held by quorvel (process 7)");
}

TEST(AdapterLock, NameFileIsReadableByEveryoneWhateverTheUmask) {
  TempDir dir;
  const std::string node = MakeNode(dir.file("hidraw3"));
  // Under umask 077 a created file would get no group or other bits, so the expected 0644 shows
  // the mode is set explicitly; the old mask is restored right after the call.
  const mode_t oldMask = ::umask(077);
  const AdapterLockAttempt attempt = LockAdapter(node, "quorvel", {dir.path().string()});
  ::umask(oldMask);
  ASSERT_TRUE(attempt.lock);
  struct stat info {};
  ASSERT_EQ(::stat(attempt.lock->NamePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(AdapterLock, HolderIsReadFromTheFileAsShortPrintableText) {
  struct Case {
    std::string content;
    std::string holder;
  };
  // Only the first line counts and a missing newline is accepted; control characters, NUL and
  // other unprintable bytes are dropped; a line without both a name and a number after it is shown
  // as it stands, without "(process"; text with nothing printable gives ""; a long name is cut to
  // 128 characters, losing its pid.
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
    const std::string node = MakeNode(dir.file("hidraw3"));
    const std::string namePath = dir.file("quorvel-hidraw3.lock");
    test::WriteText(namePath, c.content);
    const HeldFile nodeHeld(node);
    const HeldFile nameHeld(namePath);
    // Both are held, so the name file counts and its content is read.
    ASSERT_TRUE(nodeHeld.locked() && nameHeld.locked());
    EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", {dir.path().string()})), "held by " + c.holder)
        << c.content.substr(0, 40);
  }
}

// Whatever waits at the name file's path, the node lock decides, and only a
// file that is plainly ours is written: never through a link, never another
// user's file.
TEST(AdapterLock, WhatIsPlantedAtTheNamePathNeitherStopsTheLockNorIsWrittenThrough) {
  struct Case {
    const char* name;
    // plant builds something at the name path in the first folder; scratch is where the link
    // targets live.
    std::function<void(const std::string& path, const std::string& scratch)> plant;
    bool ours;  // a stale name file of ours, taken over
    // The case needs root to give a file to kNobody.
    bool needsRoot;
  };
  const Case cases[] = {
      {"stale name file of ours",
       [](const std::string& path, const std::string&) {
         // Our own stale name file with mode 0600; it is expected to be rewritten as 0644 with the
         // new holder.
         test::WriteText(path, "quorvel-cli 99999\n");
         ::chmod(path.c_str(), 0600);
       },
       true, false},
      {"folder", [](const std::string& path, const std::string&) { MakeFolder(path, 0777); }, false,
       false},
      {"FIFO",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
       false, false},
      {"symbolic link to a file of ours",
       [](const std::string& path, const std::string& scratch) {
         ASSERT_EQ(::symlink((scratch + "/precious").c_str(), path.c_str()), 0);
       },
       false, false},
      {"symbolic link to nowhere",
       [](const std::string& path, const std::string& scratch) {
         ASSERT_EQ(::symlink((scratch + "/nowhere").c_str(), path.c_str()), 0);
       },
       false, false},
      {"hard link to a file of ours",
       [](const std::string& path, const std::string& scratch) {
         // A hard link shares the precious file's content, so writing through it would change that
         // file.
         ASSERT_EQ(::link((scratch + "/precious").c_str(), path.c_str()), 0);
       },
       false, false},
      // Last: without root it is left out, and the test says so.
      {"another user's file, writable by all",
       [](const std::string& path, const std::string&) {
         test::WriteText(path, "quorvel-cli 99999\n");
         ::chmod(path.c_str(), 0666);
         ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP returns from the whole test, so any case after this one would be skipped as well.
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's file";
    TempDir dir;
    const std::string scratch = dir.path().string();
    const std::string node = MakeNode(scratch + "/hidraw3");
    // Readable only by its owner; every link points at it, and its snapshot must not change.
    test::WriteText(scratch + "/precious", "keep me\n");
    ::chmod((scratch + "/precious").c_str(), 0600);
    // When the first folder's name path is refused, the name is written in the second.
    const std::string first = MakeFolder(scratch + "/first", 0777);
    const std::string second = MakeFolder(scratch + "/second", 0777);
    const std::string planted = first + "/quorvel-hidraw3.lock";
    c.plant(planted, scratch);
    // Snapshots are taken after planting, so any later write, chmod or replacement shows up as a
    // difference.
    const std::string plantedBefore = Snapshot(planted);
    const std::string preciousBefore = Snapshot(scratch + "/precious");

    const AdapterLockAttempt mine = LockAdapter(node, "quorvel", {first, second});
    // Only the stale file of ours is reused; every other plant moves the name to the second
    // folder.
    EXPECT_EQ(Outcome(mine),
              "lock " + node + ", name " + (c.ours ? planted : second + "/quorvel-hidraw3.lock"));
    EXPECT_EQ(Outcome(LockAdapter(node, "quorvel-cli", {first, second})),
              "held by quorvel (process " + Pid(::getpid()) + ")");

    EXPECT_EQ(Snapshot(scratch + "/precious"), preciousBefore);
    // Following the dangling link would have created this file.
    EXPECT_EQ(Snapshot(scratch + "/nowhere"), "missing");
    if (c.ours) {
      // Rewritten in place: our user, one link, mode 0644 and the new holder's line.
      EXPECT_EQ(Snapshot(planted), "file mode 0644 uid " + std::to_string(::geteuid()) +
                                       " links 1 \"quorvel " + Pid(::getpid()) + "\n\"");
    } else {
      EXPECT_EQ(Snapshot(planted), plantedBefore);
    }
  }
}

// As root, acting as a second user through a child: the node, open to both,
// excludes them; neither writes the other's name file.
TEST(AdapterLock, TwoUsersExcludeEachOtherAndKeepToTheirOwnNameFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TempDir dir;
  // Scratch folder opened so that the child, as kNobody, can enter it.
  const std::string scratch = OpenScratch(dir);
  const std::string node = MakeNode(scratch + "/hidraw3", 0666);
  // Sticky and writable by all: the child may create its own files there but not remove or rename
  // root's.
  const std::string shared = MakeFolder(scratch + "/lock", 01777);
  const std::string own = MakeFolder(scratch + "/runtime", 0777);
  const std::string sharedName = shared + "/quorvel-hidraw3.lock";

  // Root's name file lands in the shared folder.
  AdapterLockAttempt mine = LockAdapter(node, "quorvel", {shared});
  ASSERT_EQ(Outcome(mine), "lock " + node + ", name " + sharedName);
  const std::string rootsName = Snapshot(sharedName);
  // The child sees the shared folder first and its own second.
  const auto otherUser = [&] { return Outcome(LockAdapter(node, "quorvel-cli", {shared, own})); };
  std::string outcome = InUnprivilegedChild(scratch, otherUser);
  if (outcome == kUnreachable) GTEST_SKIP() << kUnreachable;
  // As kNobody the child still reads root's 0644 name file and names root's process as holder.
  EXPECT_EQ(outcome, "held by quorvel (process " + Pid(::getpid()) + ")");

  // Releases the node; root's name file stays behind.
  mine.lock.reset();
  // The child cannot take over root's file in the shared folder, so its name goes to its own
  // folder.
  EXPECT_EQ(InUnprivilegedChild(scratch, otherUser),
            "lock " + node + ", name " + own + "/quorvel-hidraw3.lock");
  // Root's name file is unchanged after the child held the lock.
  EXPECT_EQ(Snapshot(sharedName), rootsName);
}

TEST(AdapterLock, ANodeThatCannotBeLockedIsAProblemNamingItAndNoNameIsWritten) {
  struct Case {
    const char* name;
    std::optional<mode_t> nodeMode;  // none: no node
    std::string outcome;             // with NODE and NAMES for the paths
  };
  const Case cases[] = {
      {"no node", std::nullopt, "problem opening NODE failed: No such file or directory"},
      {"a node nobody may open", 0000, "problem opening NODE failed: Permission denied"},
      // flock needs no right to write.
      {"a read-only node", 0444, "lock NODE, name NAMES/quorvel-hidraw3.lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string scratch = OpenScratch(dir);
    const std::string node = scratch + "/hidraw3";
    if (c.nodeMode) MakeNode(node, *c.nodeMode);
    const std::string names = MakeFolder(scratch + "/names", 0777);

    // Run in a child so the 0000 node is refused even when the test runs as root.
    const std::string outcome =
        InUnprivilegedChild(scratch, [&] { return Outcome(LockAdapter(node, "quorvel", {names})); });
    if (outcome == kUnreachable) GTEST_SKIP() << kUnreachable;
    std::string expected = c.outcome;
    // Every expectation holds NODE; NAMES appears only in some, so its position is checked first.
    expected.replace(expected.find("NODE"), 4, node);
    if (const std::size_t at = expected.find("NAMES"); at != std::string::npos) {
      expected.replace(at, 5, names);
    }
    EXPECT_EQ(outcome, expected);
    // Where the lock failed, nothing may appear in the names folder.
    if (!c.nodeMode || *c.nodeMode == 0000) {
      EXPECT_TRUE(std::filesystem::is_empty(names)) << "no name for a lock not taken";
    }
  }
}

TEST(AdapterLock, DevicePathNamesOneFileInsideTheFolder) {
  struct Case {
    std::string devicePath;
    std::string fileName;  // empty: none
  };
  // Only the last path component counts, so "../../etc/passwd" stays inside the folder; ':', '\\',
  // whitespace, '*', '?' and each byte of a non-ASCII character become '_'; 64 characters are
  // accepted and 65 give none, as do an empty path, "/" and a path ending in "." or "..".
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
      {"", ""},
      {"/", ""},
      {".", ""},
      {"..", ""},
      {"/dev/..", ""},
      {"/dev/hidraw3/../", ""},
      {std::string(65, 'x'), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdapterNameFile(c.devicePath), c.fileName) << "device path \"" << c.devicePath << "\"";
  }
}

TEST(AdapterLock, WithoutAFileNameForTheNodeItIsLockedNameless) {
  TempDir dir;
  // A node file name of 65 characters, one over the limit shown above, so it gets no name file.
  const std::string node = MakeNode(dir.file(std::string(65, 'x')));
  const std::string names = MakeFolder(dir.file("names"), 0700);
  const AdapterLockAttempt held = LockAdapter(node, "quorvel", {names});
  EXPECT_EQ(Outcome(held), "lock " + node + ", no name");
  // The second attempt is refused with an empty holder, since there is no name to read.
  EXPECT_EQ(Outcome(LockAdapter(node, "quorvel", {names})), "held by ");
  EXPECT_TRUE(std::filesystem::is_empty(names));
}

TEST(AdapterLock, DefaultFoldersAreRunLockThenTheRuntimeFolder) {
  struct Case {
    const char* runtimeFolder;  // nullptr: unset
    std::vector<std::string> folders;
  };
  // /run/lock always comes first; XDG_RUNTIME_DIR is added only when it is set, non-empty and
  // absolute.
  const Case cases[] = {
      {"/run/user/1000", {"/run/lock", "/run/user/1000"}},
      {nullptr, {"/run/lock"}},
      {"", {"/run/lock"}},
      {"run/user/1000", {"/run/lock"}},
  };
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied, since a later setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : cases) {
    if (c.runtimeFolder) {
      ::setenv("XDG_RUNTIME_DIR", c.runtimeFolder, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(DefaultLockFolders(), c.folders) << (c.runtimeFolder ? c.runtimeFolder : "unset");
  }
  // Restored after the loop; failed EXPECTs do not return early, so this runs after every case.
  if (before) {
    ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace quorvel
