#include "platform/journal_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "link/journal_document.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// strerror() may share its buffer between threads; this does not.
std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Writes the whole of `data` to an open file and forces it to disk; closes it.
bool WriteAndClose(int fd, const std::string& path, const std::string& data, std::string& problem) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = "cannot write " + path + ": " + ErrnoText(n < 0 ? errno : ENOSPC);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    problem = "cannot write " + path + ": " + ErrnoText(errno);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    problem = "cannot write " + path + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

// Writes the whole of `data` to a new file and forces it to disk.
bool WriteNewFile(const std::string& path, const std::string& data, std::string& problem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    problem = "cannot create " + path + ": " + ErrnoText(errno);
    return false;
  }
  return WriteAndClose(fd, path, data, problem);
}

// Writes `data` to a new hidden file in `folder`, forced to disk, for a
// rename over `name`; returns its path.
std::optional<std::string> WriteTemporaryFile(const std::string& folder, const std::string& name,
                                              const std::string& data, std::string& problem) {
  std::string path = folder + "/." + name + "-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot create a file in " + folder + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  ::fchmod(fd, 0644);
  if (!WriteAndClose(fd, path, data, problem)) {
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return path;
}

// Renames a file written by WriteTemporaryFile over `name`, atomically.
bool RenameOver(const std::string& temporary, const std::string& folder, const std::string& name,
                std::string& problem) {
  const std::string target = folder + "/" + name;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    problem = "cannot replace " + target + ": " + ErrnoText(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool MakeFolders(const std::string& path, std::string& problem) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) {
    problem = "cannot create the journal folder " + path + ": " + error.message();
    return false;
  }
  return true;
}

std::string BlockFile(const ParameterBlock& block) {
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

// What a path that is no regular file is, for the reason it is not read.
std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The text of a small regular file, or why it is not read: never through a
// link, never from a pipe or device (which could block or have effects on
// being opened), never more than maxSize bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, const std::string& name,
                                         std::size_t maxSize, std::string& problem) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    problem = errno == ENOENT ? "it holds no " + name : name + " cannot be read: " + ErrnoText(errno);
    return std::nullopt;
  }
  auto refused = [&](const struct stat& found) {
    if (!S_ISREG(found.st_mode)) {
      problem = name + " is " + KindOf(found.st_mode);
      return true;
    }
    if (static_cast<std::uintmax_t>(found.st_size) > maxSize) {
      problem = name + " holds " + std::to_string(found.st_size) + " bytes, more than the " +
                std::to_string(maxSize) + " it may";
      return true;
    }
    return false;
  };
  if (refused(info)) return std::nullopt;
  // Opened as what lstat saw, or not at all: it may have been exchanged since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem =
        errno == ELOOP ? name + " is a symbolic link" : name + " cannot be read: " + ErrnoText(errno);
    return std::nullopt;
  }
  std::string text;
  if (::fstat(fd, &info) != 0 || refused(info)) {
    if (problem.empty()) problem = name + " cannot be read: " + ErrnoText(errno);
    ::close(fd);
    return std::nullopt;
  }
  // One byte more than allowed tells a file that grew since.
  std::string buffer(maxSize + 1, '\0');
  while (text.size() <= maxSize) {
    const ssize_t n = ::read(fd, buffer.data(), maxSize + 1 - text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = name + " cannot be read: " + ErrnoText(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > maxSize) {
    problem = name + " holds more than the " + std::to_string(maxSize) + " bytes it may";
    return std::nullopt;
  }
  return text;
}

// The entry in `folder`, or why it is none.
std::optional<StoredJournalEntry> ReadEntry(const fs::path& folder, std::string& problem) {
  const std::optional<std::string> text =
      ReadSmallFile((folder / "entry.json").string(), "entry.json", kMaxEntryFileSize, problem);
  if (!text) return std::nullopt;
  std::optional<StoredJournalEntry> stored = ParseEntryDocument(*text, problem);
  if (!stored) {
    problem = "entry.json " + problem;
    return std::nullopt;
  }
  if (stored->id != folder.filename().string()) {
    problem = "entry.json is the entry '" + stored->id + "', not this folder's";
    return std::nullopt;
  }
  stored->folder = folder.string();
  return stored;
}

bool IsDayFolder(const std::string& name) {
  return name.size() == 10 && name[4] == '-' && name[7] == '-' &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// The names in a folder; none when it cannot be read.
std::vector<fs::path> FolderContents(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) names.push_back(it->path());
  return names;
}

}  // namespace

std::string DefaultJournalFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/Quorvel/journal";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};  // nowhere to keep it
  return std::string(home) + "/.local/share/Quorvel/journal";
}

JournalFolder::JournalFolder(std::string root) : root_(std::move(root)) {}

std::optional<std::string> JournalFolder::Begin(const JournalEntry& entry, std::string& problem) {
  const JournalTimes times = JournalTimesOf(entry.time);
  const std::string day = root_ + "/" + times.day;
  if (!MakeFolders(day, problem)) return std::nullopt;

  // Everything goes into a hidden folder first; its rename is the commit.
  std::string pending = day + "/.pending-XXXXXX";
  if (::mkdtemp(pending.data()) == nullptr) {
    problem = "cannot write the journal in " + day + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  ::chmod(pending.c_str(), 0755);
  Step(1);
  auto abandon = [&]() -> std::optional<std::string> {
    std::error_code ignored;
    fs::remove_all(pending, ignored);
    return std::nullopt;
  };
  if (entry.before.block &&
      !WriteNewFile(pending + "/before.qvm", BlockFile(*entry.before.block), problem)) {
    return abandon();
  }
  Step(2);

  // The id is the entry folder's name; a second entry in the same
  // millisecond gets a suffix.
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string id = JournalIdAttempt(times.id, attempt);
    const std::string jsonPath = pending + "/entry.json";
    std::error_code ignored;
    fs::remove(jsonPath, ignored);
    StoredJournalEntry begun{id, {}, entry, times.utc, times.local};
    begun.entry.state = JournalState::kBegun;
    if (!WriteNewFile(jsonPath, EntryDocument(begun), problem)) {
      return abandon();
    }
    SyncFolder(pending);
    Step(3);
    const std::string final = day + "/" + id;
    // rename() refuses to replace a folder that is not empty, so an entry
    // already there is never overwritten.
    if (::rename(pending.c_str(), final.c_str()) == 0) {
      SyncFolder(day);
      Step(4);
      return id;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      problem = "cannot write the journal in " + day + ": " + ErrnoText(errno);
      return abandon();
    }
  }
  problem = "cannot find a free name for a journal entry in " + day;
  return abandon();
}

bool JournalFolder::Complete(const std::string& id, const JournalEntry& entry, std::string& problem) {
  const std::optional<std::string> day = JournalDayOfId(id);
  if (!day) {
    problem = "'" + id + "' is no journal entry's id";
    return false;
  }
  const std::string folder = root_ + "/" + *day + "/" + id;
  std::string why;
  const std::optional<StoredJournalEntry> begun = ReadEntry(folder, why);
  if (!begun || begun->entry.state != JournalState::kBegun) {
    problem = "cannot complete the journal entry " + folder + ": " +
              (begun ? std::string("it is finished already") : why);
    return false;
  }
  // The block after is in place before entry.json says the entry is
  // finished; a crash in between leaves the entry begun.
  if (entry.after.block) {
    const std::optional<std::string> after =
        WriteTemporaryFile(folder, "after.qvm", BlockFile(*entry.after.block), problem);
    if (!after || !RenameOver(*after, folder, "after.qvm", problem)) return false;
    SyncFolder(folder);
  }
  Step(5);
  StoredJournalEntry finished{id, {}, entry, begun->timeUtc, begun->timeLocal};
  finished.entry.state = JournalState::kFinished;
  const std::optional<std::string> json =
      WriteTemporaryFile(folder, "entry.json", EntryDocument(finished), problem);
  if (!json) return false;
  Step(6);
  if (!RenameOver(*json, folder, "entry.json", problem)) return false;
  SyncFolder(folder);
  Step(7);
  return true;
}

std::vector<StoredJournalEntry> JournalFolder::List(
    std::vector<UnreadableJournalEntry>* unreadable) const {
  std::vector<StoredJournalEntry> entries;
  std::vector<UnreadableJournalEntry> refused;
  for (const fs::path& day : FolderContents(root_)) {
    std::error_code error;
    if (!IsDayFolder(day.filename().string()) || !fs::is_directory(day, error)) continue;
    for (const fs::path& folder : FolderContents(day)) {
      const std::string name = folder.filename().string();
      if (name.starts_with(".")) continue;  // begun no further than its hidden folder
      std::string problem;
      const fs::file_status status = fs::symlink_status(folder, error);
      if (error) {
        problem = "it cannot be read: " + error.message();
      } else if (fs::is_symlink(status)) {
        problem = "it is a symbolic link, not an entry's folder";
      } else if (!fs::is_directory(status)) {
        problem = "it is no entry's folder";
      } else if (std::optional<StoredJournalEntry> stored = ReadEntry(folder, problem)) {
        entries.push_back(std::move(*stored));
        continue;
      }
      refused.push_back({name, folder.string(), problem});
    }
  }
  // Ids sort by local time; the UTC time decides across a clock change.
  std::sort(entries.begin(), entries.end(),
            [](const StoredJournalEntry& a, const StoredJournalEntry& b) {
              if (a.timeUtc != b.timeUtc) return a.timeUtc > b.timeUtc;
              return a.id > b.id;
            });
  if (unreadable != nullptr) {
    std::sort(refused.begin(), refused.end(),
              [](const UnreadableJournalEntry& a, const UnreadableJournalEntry& b) {
                return a.folder > b.folder;
              });
    *unreadable = std::move(refused);
  }
  return entries;
}

std::optional<AddedEntry> JournalFolder::Add(const StoredJournalEntry& stored, std::string& keptId,
                                             std::string& problem) {
  const std::optional<std::string> day = JournalDayOfId(stored.id);
  if (!day) {
    problem = "'" + stored.id + "' is no journal entry's id";
    return std::nullopt;
  }
  const std::string dayFolder = root_ + "/" + *day;
  if (!MakeFolders(dayFolder, problem)) return std::nullopt;
  std::string pending = dayFolder + "/.pending-XXXXXX";
  if (::mkdtemp(pending.data()) == nullptr) {
    problem = "cannot write the journal in " + dayFolder + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  ::chmod(pending.c_str(), 0755);
  auto abandon = [&]() -> std::optional<AddedEntry> {
    std::error_code ignored;
    fs::remove_all(pending, ignored);
    return std::nullopt;
  };
  const JournalEntry& entry = stored.entry;
  const bool finished = entry.state == JournalState::kFinished;
  if ((entry.before.block &&
       !WriteNewFile(pending + "/before.qvm", BlockFile(*entry.before.block), problem)) ||
      (finished && entry.after.block &&
       !WriteNewFile(pending + "/after.qvm", BlockFile(*entry.after.block), problem))) {
    return abandon();
  }
  StoredJournalEntry taken = stored;
  for (int attempt = 1; attempt < 1000; ++attempt) {
    taken.id = JournalIdAttempt(stored.id, attempt);
    const std::string final = dayFolder + "/" + taken.id;
    // An entry taken in before, under its own id or a new one, is there
    // with the same text.
    std::string why;
    if (const std::optional<StoredJournalEntry> kept = ReadEntry(final, why)) {
      StoredJournalEntry keptWithoutFolder = *kept;
      keptWithoutFolder.folder.clear();
      if (EntryDocument(keptWithoutFolder) == EntryDocument(taken)) {
        keptId = taken.id;
        abandon();
        return AddedEntry::kAlreadyKept;
      }
      continue;
    }
    const std::string jsonPath = pending + "/entry.json";
    std::error_code ignored;
    fs::remove(jsonPath, ignored);
    if (!WriteNewFile(jsonPath, EntryDocument(taken), problem)) return abandon();
    SyncFolder(pending);
    if (::rename(pending.c_str(), final.c_str()) == 0) {
      SyncFolder(dayFolder);
      keptId = taken.id;
      return attempt == 1 ? AddedEntry::kAdded : AddedEntry::kAddedAsNewId;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      problem = "cannot write the journal in " + dayFolder + ": " + ErrnoText(errno);
      return abandon();
    }
  }
  problem = "cannot find a free name for a journal entry in " + dayFolder;
  return abandon();
}

}  // namespace quorvel
