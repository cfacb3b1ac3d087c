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
#include <nlohmann/json.hpp>
#include <system_error>

#include "params/named_values.h"

namespace quorvel {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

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

struct Times {
  std::string folderDay;  // local date, 2026-12-13
  std::string id;         // local time, 20261213-075412-123
  std::string utc;
  std::string local;
};

// strftime's text; empty when it would not fit, where strftime leaves the
// buffer undefined.
std::string TimeText(const char* format, const std::tm& time) {
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &time);
  return std::string(buffer, length);
}

Times TimesOf(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  const std::time_t seconds =
      static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
  const int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  std::tm utc{};
  std::tm local{};
  ::gmtime_r(&seconds, &utc);
  ::localtime_r(&seconds, &local);
  std::string millisText = std::to_string(millis);
  millisText.insert(0, 3 - millisText.size(), '0');  // 0..999, three digits
  Times times;
  times.folderDay = TimeText("%Y-%m-%d", local);
  times.id = TimeText("%Y%m%d-%H%M%S", local) + "-" + millisText;
  times.utc = TimeText("%Y-%m-%dT%H:%M:%S", utc) + "." + millisText + "Z";
  std::string offset = TimeText("%z", local);  // +0100
  if (offset.size() == 5) offset.insert(3, ":");
  times.local = TimeText("%Y-%m-%dT%H:%M:%S", local) + "." + millisText + offset;
  return times;
}

Json BlockJson(const JournalBlock& block) {
  return block.block ? Json(BlockHex(*block.block)) : Json(nullptr);
}

constexpr const char* kBegun = "begun";
constexpr const char* kFinished = "finished";
// What a begun entry says until it is completed; older versions, which know
// no state, show it as a failed change with this outcome.
constexpr const char* kUnfinishedOutcome =
    "unfinished: the change began, and no end of it was recorded";
constexpr const char* kNoAfter = "no end of the change was recorded";

// entry.json of an entry: begun (the outcome and the block after not yet
// known) or finished.
std::string EntryDocument(const std::string& id, const std::string& timeUtc,
                          const std::string& timeLocal, const JournalEntry& entry, bool finished) {
  Json json;
  json["id"] = id;
  json["time"] = timeUtc;
  json["local_time"] = timeLocal;
  json["operation"] = std::string(JournalOperationName(entry.operation));
  json["state"] = finished ? kFinished : kBegun;
  json["outcome"] = finished ? entry.outcome : std::string(kUnfinishedOutcome);
  json["succeeded"] = finished && entry.succeeded;
  json["model"] = std::string(ModelName(entry.model));
  json["tag"] = entry.tag;
  json["adapter"] = entry.adapter;
  json["frontend"] = entry.frontend;
  json["detail"] = entry.detail;
  json["before"] = BlockJson(entry.before);
  json["before_problem"] = entry.before.block ? Json(nullptr) : Json(entry.before.problem);
  const JournalBlock after = finished ? entry.after : JournalBlock{std::nullopt, kNoAfter};
  json["after"] = BlockJson(after);
  json["after_problem"] = after.block ? Json(nullptr) : Json(after.problem);
  json["firmware"] = entry.firmwareFile.empty()
                         ? Json(nullptr)
                         : Json{{"file", entry.firmwareFile}, {"sha256", entry.firmwareSha256}};
  // A file name need not be UTF-8; its bytes never stop the entry.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

JournalBlock BlockOf(const Json& json, const char* key, const char* problemKey) {
  JournalBlock block;
  if (json.contains(problemKey) && json[problemKey].is_string()) {
    block.problem = json[problemKey].get<std::string>();
  }
  if (json.contains(key) && json[key].is_string()) {
    block.block = BlockFromHex(json[key].get<std::string>());
    if (!block.block) block.problem = "the kept block is damaged";
  }
  return block;
}

std::string StringOf(const Json& json, const char* key) {
  return json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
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
  if (text->empty()) {
    problem = "entry.json is empty";
    return std::nullopt;
  }
  const Json json = Json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    problem = "entry.json is not a journal entry (no JSON object)";
    return std::nullopt;
  }
  const std::string operationName = StringOf(json, "operation");
  const std::optional<JournalOperation> operation = JournalOperationFromName(operationName);
  if (!operation) {
    problem = "entry.json names no known operation ('" + operationName + "')";
    return std::nullopt;
  }
  StoredJournalEntry stored;
  stored.id = StringOf(json, "id");
  if (stored.id != folder.filename().string()) {
    problem = "entry.json is the entry '" + stored.id + "', not this folder's";
    return std::nullopt;
  }
  JournalEntry& entry = stored.entry;
  // Entries of versions that knew no state were written finished.
  const std::string state = json.contains("state") ? StringOf(json, "state") : kFinished;
  if (state != kBegun && state != kFinished) {
    problem = "entry.json names no known state ('" + state + "')";
    return std::nullopt;
  }
  entry.state = state == kBegun ? JournalState::kBegun : JournalState::kFinished;
  stored.folder = folder.string();
  stored.timeUtc = StringOf(json, "time");
  stored.timeLocal = StringOf(json, "local_time");
  entry.operation = *operation;
  entry.outcome = StringOf(json, "outcome");
  entry.succeeded = entry.state == JournalState::kFinished && json.contains("succeeded") &&
                    json["succeeded"].is_boolean() && json["succeeded"].get<bool>();
  entry.model = ModelFromName(StringOf(json, "model")).value_or(kServoNone);
  entry.tag = StringOf(json, "tag");
  entry.adapter = StringOf(json, "adapter");
  entry.frontend = StringOf(json, "frontend");
  entry.detail = StringOf(json, "detail");
  entry.before = BlockOf(json, "before", "before_problem");
  entry.after = BlockOf(json, "after", "after_problem");
  if (entry.state == JournalState::kBegun) {
    entry.outcome = kUnfinishedOutcome;
    entry.after = {std::nullopt, kNoAfter};
  }
  if (json.contains("firmware") && json["firmware"].is_object()) {
    entry.firmwareFile = StringOf(json["firmware"], "file");
    entry.firmwareSha256 = StringOf(json["firmware"], "sha256");
  }
  return stored;
}

bool IsDayFolder(const std::string& name) {
  return name.size() == 10 && name[4] == '-' && name[7] == '-' &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// An id as Begin makes them, 20261213-075412-123 or with a suffix -2; the
// day's folder it is kept in.
std::optional<std::string> DayOfId(const std::string& id) {
  const bool digitsAndDashes =
      std::all_of(id.begin(), id.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  if (!digitsAndDashes || id.size() < 19 || id[8] != '-' || id[15] != '-') return std::nullopt;
  return id.substr(0, 4) + "-" + id.substr(4, 2) + "-" + id.substr(6, 2);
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

std::string BlockHex(const ParameterBlock& block) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  text.reserve(block.size() * 2);
  for (const std::uint8_t byte : block) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

std::optional<ParameterBlock> BlockFromHex(const std::string& text) {
  if (text.size() != kParameterBlockSize * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  ParameterBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    block[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return block;
}

JournalFolder::JournalFolder(std::string root) : root_(std::move(root)) {}

std::optional<std::string> JournalFolder::Begin(const JournalEntry& entry, std::string& problem) {
  const Times times = TimesOf(entry.time);
  const std::string day = root_ + "/" + times.folderDay;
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
    const std::string id = attempt == 1 ? times.id : times.id + "-" + std::to_string(attempt);
    const std::string jsonPath = pending + "/entry.json";
    std::error_code ignored;
    fs::remove(jsonPath, ignored);
    if (!WriteNewFile(jsonPath, EntryDocument(id, times.utc, times.local, entry, false), problem)) {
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
  const std::optional<std::string> day = DayOfId(id);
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
  const std::optional<std::string> json =
      WriteTemporaryFile(folder, "entry.json",
                         EntryDocument(id, begun->timeUtc, begun->timeLocal, entry, true), problem);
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

std::optional<StoredJournalEntry> JournalFolder::Find(const std::string& id,
                                                      std::string* problem) const {
  std::vector<UnreadableJournalEntry> unreadable;
  for (StoredJournalEntry& stored : List(&unreadable)) {
    if (stored.id == id) return std::move(stored);
  }
  for (const UnreadableJournalEntry& refused : unreadable) {
    if (refused.id == id && problem != nullptr) *problem = refused.problem;
  }
  return std::nullopt;
}

}  // namespace quorvel
