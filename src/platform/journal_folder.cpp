#include "platform/journal_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "params/named_values.h"

namespace quorvel {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// strerror() may share its buffer between threads; this does not.
std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Writes the whole of `data` to a new file and forces it to disk.
bool WriteNewFile(const std::string& path, const std::string& data, std::string& problem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    problem = "cannot create " + path + ": " + ErrnoText(errno);
    return false;
  }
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

JournalBlock BlockOf(const Json& json, const char* key, const char* problemKey) {
  JournalBlock block;
  if (json.contains(key) && json[key].is_string())
    block.block = BlockFromHex(json[key].get<std::string>());
  if (json.contains(problemKey) && json[problemKey].is_string()) {
    block.problem = json[problemKey].get<std::string>();
  }
  return block;
}

std::string StringOf(const Json& json, const char* key) {
  return json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
}

std::optional<StoredJournalEntry> ReadEntry(const fs::path& folder) {
  std::ifstream in(folder / "entry.json");
  if (!in) return std::nullopt;
  const Json json = Json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const std::optional<JournalOperation> operation =
      JournalOperationFromName(StringOf(json, "operation"));
  if (!operation) return std::nullopt;
  StoredJournalEntry stored;
  stored.id = StringOf(json, "id");
  if (stored.id != folder.filename().string()) return std::nullopt;
  stored.folder = folder.string();
  stored.timeUtc = StringOf(json, "time");
  stored.timeLocal = StringOf(json, "local_time");
  JournalEntry& entry = stored.entry;
  entry.operation = *operation;
  entry.outcome = StringOf(json, "outcome");
  entry.succeeded = json.value("succeeded", false);
  entry.model = ModelFromName(StringOf(json, "model")).value_or(kServoNone);
  entry.tag = StringOf(json, "tag");
  entry.adapter = StringOf(json, "adapter");
  entry.frontend = StringOf(json, "frontend");
  entry.detail = StringOf(json, "detail");
  entry.before = BlockOf(json, "before", "before_problem");
  entry.after = BlockOf(json, "after", "after_problem");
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

bool JournalFolder::Record(const JournalEntry& entry, std::string& problem) {
  const Times times = TimesOf(entry.time);
  const std::string day = root_ + "/" + times.folderDay;
  if (!MakeFolders(day, problem)) return false;
  auto step = [this](int n) {
    if (afterStep) afterStep(n);
  };

  // Everything goes into a hidden folder first; its rename is the commit.
  std::string pending = day + "/.pending-XXXXXX";
  if (::mkdtemp(pending.data()) == nullptr) {
    problem = "cannot write the journal in " + day + ": " + ErrnoText(errno);
    return false;
  }
  ::chmod(pending.c_str(), 0755);
  step(1);
  auto abandon = [&] {
    std::error_code ignored;
    fs::remove_all(pending, ignored);
    return false;
  };
  if (entry.before.block &&
      !WriteNewFile(pending + "/before.qvm", BlockFile(*entry.before.block), problem)) {
    return abandon();
  }
  step(2);
  if (entry.after.block &&
      !WriteNewFile(pending + "/after.qvm", BlockFile(*entry.after.block), problem)) {
    return abandon();
  }
  step(3);

  // The id is the entry folder's name; a second entry in the same
  // millisecond gets a suffix.
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string id = attempt == 1 ? times.id : times.id + "-" + std::to_string(attempt);
    Json json;
    json["id"] = id;
    json["time"] = times.utc;
    json["local_time"] = times.local;
    json["operation"] = std::string(JournalOperationName(entry.operation));
    json["outcome"] = entry.outcome;
    json["succeeded"] = entry.succeeded;
    json["model"] = std::string(ModelName(entry.model));
    json["tag"] = entry.tag;
    json["adapter"] = entry.adapter;
    json["frontend"] = entry.frontend;
    json["detail"] = entry.detail;
    json["before"] = BlockJson(entry.before);
    json["before_problem"] = entry.before.block ? Json(nullptr) : Json(entry.before.problem);
    json["after"] = BlockJson(entry.after);
    json["after_problem"] = entry.after.block ? Json(nullptr) : Json(entry.after.problem);
    json["firmware"] = entry.firmwareFile.empty()
                           ? Json(nullptr)
                           : Json{{"file", entry.firmwareFile}, {"sha256", entry.firmwareSha256}};
    const std::string jsonPath = pending + "/entry.json";
    std::error_code ignored;
    fs::remove(jsonPath, ignored);
    if (!WriteNewFile(jsonPath, json.dump(2) + "\n", problem)) return abandon();
    SyncFolder(pending);
    step(4);
    const std::string final = day + "/" + id;
    // rename() refuses to replace a folder that is not empty, so an entry
    // already there is never overwritten.
    if (::rename(pending.c_str(), final.c_str()) == 0) {
      SyncFolder(day);
      step(5);
      return true;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      problem = "cannot write the journal in " + day + ": " + ErrnoText(errno);
      return abandon();
    }
  }
  problem = "cannot find a free name for a journal entry in " + day;
  return abandon();
}

std::vector<StoredJournalEntry> JournalFolder::List() const {
  std::vector<StoredJournalEntry> entries;
  std::error_code error;
  for (const fs::directory_entry& day : fs::directory_iterator(root_, error)) {
    if (!day.is_directory() || !IsDayFolder(day.path().filename().string())) continue;
    std::error_code inner;
    for (const fs::directory_entry& folder : fs::directory_iterator(day.path(), inner)) {
      if (!folder.is_directory() || folder.path().filename().string().starts_with(".")) continue;
      if (std::optional<StoredJournalEntry> stored = ReadEntry(folder.path())) {
        entries.push_back(std::move(*stored));
      }
    }
  }
  // Ids sort by local time; the UTC time decides across a clock change.
  std::sort(entries.begin(), entries.end(),
            [](const StoredJournalEntry& a, const StoredJournalEntry& b) {
              if (a.timeUtc != b.timeUtc) return a.timeUtc > b.timeUtc;
              return a.id > b.id;
            });
  return entries;
}

std::optional<StoredJournalEntry> JournalFolder::Find(const std::string& id) const {
  for (StoredJournalEntry& stored : List()) {
    if (stored.id == id) return std::move(stored);
  }
  return std::nullopt;
}

}  // namespace quorvel
