/*
 * Converts journal entries to and from the one JSON text used for stored entries and export files,
 * and builds the times and ids entries are named by. EntryJson and EntryOf are the two directions
 * for one entry. EntryDocument and ParseEntryDocument wrap them for a single object,
 * ExportDocument and ParseExportDocument for a versioned list, and ImportEntries passes parsed
 * entries to a JournalStore's Add. A begun entry is written and read with the fixed unfinished
 * outcome and no block after, whatever its fields hold, so both directions agree on it. Blocks
 * travel as hexadecimal through BlockHex and BlockFromHex.
 */
#include "link/journal_document.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "params/named_values.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// The two values of the "state" key. EntryOf refuses an entry whose state is anything else.
constexpr const char* kBegun = "begun";
constexpr const char* kFinished = "finished";
// What a begun entry says until it is completed; older versions, which know
// no state, show it as a failed change with this outcome.
constexpr const char* kUnfinishedOutcome =
    "unfinished: the change began, and no end of it was recorded";
// This reason is given to the after block of every begun entry, both when it is written and when
// it is read, in place of whatever the entry held.
constexpr const char* kNoAfter = "no end of the change was recorded";
// Export files name this format and version at their top. ParseExportDocument refuses a file whose
// format differs or whose version is not exactly this one.
constexpr const char* kExportFormat = "quorvel-journal";
constexpr int kExportVersion = 1;

// strftime's text; empty when it would not fit, where strftime leaves the
// buffer undefined.
std::string TimeText(const char* format, const std::tm& time) {
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &time);
  return std::string(buffer, length);
}

Json BlockJson(const JournalBlock& block) {
  // A missing block is written as JSON null, and its reason goes under the separate problem key.
  return block.block ? Json(BlockHex(*block.block)) : Json(nullptr);
}

Json EntryJson(const StoredJournalEntry& stored) {
  const JournalEntry& entry = stored.entry;
  const bool finished = entry.state == JournalState::kFinished;
  Json json;
  json["id"] = stored.id;
  json["time"] = stored.timeUtc;
  json["local_time"] = stored.timeLocal;
  json["operation"] = std::string(JournalOperationName(entry.operation));
  // A begun entry is written with the fixed unfinished outcome and succeeded false, whatever
  // outcome and succeeded it carries.
  json["state"] = finished ? kFinished : kBegun;
  json["outcome"] = finished ? entry.outcome : std::string(kUnfinishedOutcome);
  json["succeeded"] = finished && entry.succeeded;
  json["model"] = std::string(ModelName(entry.model));
  json["tag"] = entry.tag;
  json["adapter"] = entry.adapter;
  json["frontend"] = entry.frontend;
  json["detail"] = entry.detail;
  json["before"] = BlockJson(entry.before);
  // The problem key is null when the block is there, so a reader finds a reason only beside a
  // missing block.
  json["before_problem"] = entry.before.block ? Json(nullptr) : Json(entry.before.problem);
  // For a begun entry the after side is replaced by an empty block with kNoAfter, so it shows a
  // null block and that reason.
  const JournalBlock after = finished ? entry.after : JournalBlock{std::nullopt, kNoAfter};
  json["after"] = BlockJson(after);
  json["after_problem"] = after.block ? Json(nullptr) : Json(after.problem);
  // Firmware is an object only when a file name was recorded. The hash is written with the name
  // even when it is empty.
  json["firmware"] = entry.firmwareFile.empty()
                         ? Json(nullptr)
                         : Json{{"file", entry.firmwareFile}, {"sha256", entry.firmwareSha256}};
  // bootloader_left is null both for a begun entry and for a finished entry that left it unset.
  json["bootloader_left"] =
      finished && entry.bootloaderLeft ? Json(*entry.bootloaderLeft) : Json(nullptr);
  return json;
}

// The reason key is read first. A hex string that fails to decode then overrides it with the
// damage message. A block key that is not a string, such as null, leaves the block empty and keeps
// the stored reason.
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

// A missing key and a non-string value both read as empty text, so an optional field never fails
// an entry.
std::string StringOf(const Json& json, const char* key) {
  return json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
}

// Refuses an entry only when it is not an object, names an unknown operation, has an id that is
// not of JournalIdAttempt's form, or names an unknown state, checked in that order so that problem
// names the first failure. Every other field is lenient: for example, an unknown model becomes
// kServoNone.
std::optional<StoredJournalEntry> EntryOf(const Json& json, std::string& problem) {
  if (!json.is_object()) {
    problem = "is not a journal entry (no JSON object)";
    return std::nullopt;
  }
  const std::string operationName = StringOf(json, "operation");
  const std::optional<JournalOperation> operation = JournalOperationFromName(operationName);
  if (!operation) {
    problem = "names no known operation ('" + operationName + "')";
    return std::nullopt;
  }
  StoredJournalEntry stored;
  stored.id = StringOf(json, "id");
  if (!JournalDayOfId(stored.id)) {
    problem = "has the id '" + stored.id + "', which is no journal entry's id";
    return std::nullopt;
  }
  JournalEntry& entry = stored.entry;
  // Entries of versions that knew no state were written finished.
  const std::string state = json.contains("state") ? StringOf(json, "state") : kFinished;
  if (state != kBegun && state != kFinished) {
    problem = "names no known state ('" + state + "')";
    return std::nullopt;
  }
  entry.state = state == kBegun ? JournalState::kBegun : JournalState::kFinished;
  stored.timeUtc = StringOf(json, "time");
  stored.timeLocal = StringOf(json, "local_time");
  entry.operation = *operation;
  entry.outcome = StringOf(json, "outcome");
  // Only a finished entry whose value is the JSON boolean true reads as succeeded; the string
  // "true" reads as false.
  entry.succeeded = entry.state == JournalState::kFinished && json.contains("succeeded") &&
                    json["succeeded"].is_boolean() && json["succeeded"].get<bool>();
  entry.model = ModelFromName(StringOf(json, "model")).value_or(kServoNone);
  entry.tag = StringOf(json, "tag");
  entry.adapter = StringOf(json, "adapter");
  entry.frontend = StringOf(json, "frontend");
  entry.detail = StringOf(json, "detail");
  entry.before = BlockOf(json, "before", "before_problem");
  entry.after = BlockOf(json, "after", "after_problem");
  // Mirrors EntryJson: whatever a begun entry's text says about its outcome or after block, it
  // reads back with the fixed unfinished text, so writing it again yields the same document.
  if (entry.state == JournalState::kBegun) {
    entry.outcome = kUnfinishedOutcome;
    entry.after = {std::nullopt, kNoAfter};
  }
  if (json.contains("firmware") && json["firmware"].is_object()) {
    entry.firmwareFile = StringOf(json["firmware"], "file");
    entry.firmwareSha256 = StringOf(json["firmware"], "sha256");
  }
  if (entry.state == JournalState::kFinished && json.contains("bootloader_left") &&
      json["bootloader_left"].is_boolean()) {
    entry.bootloaderLeft = json["bootloader_left"].get<bool>();
  }
  return stored;
}

// Invalid UTF-8 bytes are replaced with U+FFFD instead of throwing. Because ensure_ascii is false,
// other non-ASCII text is kept as it is.
std::string Dump(const Json& json, int indent) {
  // A file name need not be UTF-8; its bytes never stop the entry.
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Splits the time into whole seconds and a 0..999 millisecond part, flooring for times before the
// epoch: -1 ms gives seconds -1 ((-1-999)/1000) and millis 999, not seconds 0. The day and id use
// local fields, utc uses UTC fields, and both come from the same second.
JournalTimes JournalTimesOf(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  const auto millisSinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  const std::time_t seconds = static_cast<std::time_t>(
      millisSinceEpoch >= 0 ? millisSinceEpoch / 1000 : (millisSinceEpoch - 999) / 1000);
  const int millis = static_cast<int>(((millisSinceEpoch % 1000) + 1000) % 1000);
  std::tm utc{};
  std::tm local{};
  ::gmtime_r(&seconds, &utc);
  ::localtime_r(&seconds, &local);
  std::string millisText = std::to_string(millis);
  millisText.insert(0, 3 - millisText.size(), '0');  // 0..999, three digits
  JournalTimes times;
  times.day = TimeText("%Y-%m-%d", local);
  // Example: local 2026-12-13 07:54:12.123 gives 20261213-075412-123. That is 19 characters with
  // dashes at positions 8 and 15, the form JournalDayOfId checks.
  times.id = TimeText("%Y%m%d-%H%M%S", local) + "-" + millisText;
  times.utc = TimeText("%Y-%m-%dT%H:%M:%S", utc) + "." + millisText + "Z";
  std::string offset = TimeText("%z", local);  // +0100
  // %z normally gives +hhmm. The colon is inserted only for exactly that five-character form, so
  // +0100 becomes +01:00 and any other text is used as it is.
  if (offset.size() == 5) offset.insert(3, ":");
  times.local = TimeText("%Y-%m-%dT%H:%M:%S", local) + "." + millisText + offset;
  return times;
}

// Attempt 1 or lower gives the time id unchanged. Attempt 2 appends -2, and so on.
std::string JournalIdAttempt(const std::string& timeId, int attempt) {
  return attempt <= 1 ? timeId : timeId + "-" + std::to_string(attempt);
}

// Accepts only digits and dashes, 19 to 24 characters, with dashes at positions 8 and 15. The bare
// time id has 19, and a suffix of up to -9999 reaches 24. The size test comes before the indexing,
// so a short id is never indexed past its end. The digits are not checked as a real date.
std::optional<std::string> JournalDayOfId(const std::string& id) {
  const bool digitsAndDashes =
      std::all_of(id.begin(), id.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  if (!digitsAndDashes || id.size() < 19 || id.size() > 24 || id[8] != '-' || id[15] != '-') {
    return std::nullopt;
  }
  // The day is cut from the first eight digits: 20261213-... gives 2026-12-13.
  return id.substr(0, 4) + "-" + id.substr(4, 2) + "-" + id.substr(6, 2);
}

std::string EntryDocument(const StoredJournalEntry& stored) {
  // The text is indented by two spaces and ends with a newline.
  return Dump(EntryJson(stored), 2) + "\n";
}

std::optional<StoredJournalEntry> ParseEntryDocument(std::string_view text, std::string& problem) {
  if (text.empty()) {
    problem = "is empty";
    return std::nullopt;
  }
  // Parsing does not throw: bad JSON yields a discarded value, which is reported like text that is
  // not an object.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    problem = "is not a journal entry (no JSON object)";
    return std::nullopt;
  }
  return EntryOf(json, problem);
}

// Entries are written in the order given; ImportEntries reads them back from the last.
std::string ExportDocument(const std::vector<StoredJournalEntry>& entries) {
  Json json;
  json["format"] = kExportFormat;
  json["version"] = kExportVersion;
  Json list = Json::array();
  for (const StoredJournalEntry& stored : entries) list.push_back(EntryJson(stored));
  json["entries"] = std::move(list);
  return Dump(json, 1) + "\n";
}

std::optional<ParsedExport> ParseExportDocument(std::string_view text, std::string& problem) {
  // The size limit is checked before parsing, so an oversized file is never parsed.
  if (text.size() > kMaxExportFileSize) {
    problem = "it holds more than the " + std::to_string(kMaxExportFileSize) + " bytes an export may";
    return std::nullopt;
  }
  const Json json = Json::parse(text, nullptr, false);
  // The whole file is refused only when it is not an object with this format and an entries array,
  // or when it has another version. Each bad entry goes into problems, and the rest are kept.
  if (json.is_discarded() || !json.is_object() || StringOf(json, "format") != kExportFormat ||
      !json.contains("entries") || !json["entries"].is_array()) {
    problem = "it is no Quorvel history export";
    return std::nullopt;
  }
  if (!json.contains("version") || !json["version"].is_number_integer() ||
      json["version"].get<int>() != kExportVersion) {
    problem = "it is a history export of a version this Quorvel does not know";
    return std::nullopt;
  }
  ParsedExport parsed;
  std::size_t index = 0;
  for (const Json& item : json["entries"]) {
    ++index;
    std::string why;
    if (std::optional<StoredJournalEntry> stored = EntryOf(item, why)) {
      parsed.entries.push_back(std::move(*stored));
    } else {
      // index counts from 1: a bad third element gives "entry 3 cannot be read: it names no known
      // operation ('x')".
      parsed.problems.push_back("entry " + std::to_string(index) + " cannot be read: it " + why);
    }
  }
  return parsed;
}

// problems begins with those from parsing. Each entry Add refuses then adds its own problem, and
// each outcome Add reports is counted.
ImportSummary ImportEntries(JournalStore& journal, const ParsedExport& parsed) {
  ImportSummary summary;
  summary.problems = parsed.problems;
  // Oldest first, so entries made in one millisecond keep their order.
  for (auto it = parsed.entries.rbegin(); it != parsed.entries.rend(); ++it) {
    std::string keptId;
    std::string problem;
    const std::optional<AddedEntry> added = journal.Add(*it, keptId, problem);
    if (!added) {
      summary.problems.push_back("entry " + it->id + " was not taken: " + problem);
    } else if (*added == AddedEntry::kAdded) {
      ++summary.added;
    } else if (*added == AddedEntry::kAlreadyKept) {
      ++summary.alreadyKept;
    } else {
      ++summary.renamed;
    }
  }
  return summary;
}

std::string ImportSummaryText(const ImportSummary& summary, const std::string& where) {
  // Entries kept under a new id count as taken. For example, 2 added, 1 renamed and 1 already kept
  // give "Took 3 entries into X (1 already there). 1 entry has a new id, as another entry had its
  // id."
  const int taken = summary.added + summary.renamed;
  std::string text =
      "Took " + std::to_string(taken) + (taken == 1 ? " entry" : " entries") + " into " + where;
  if (summary.alreadyKept > 0) {
    text += " (" + std::to_string(summary.alreadyKept) + " already there)";
  }
  text += ".";
  if (summary.renamed > 0) {
    text += " " + std::to_string(summary.renamed) +
            (summary.renamed == 1 ? " entry has" : " entries have") +
            " a new id, as another entry had its id.";
  }
  // Each problem follows on a line of its own.
  for (const std::string& problem : summary.problems) text += "\n" + problem;
  return text;
}

// Two lowercase digits per byte, high nibble first: 0x3A gives "3a".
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

std::optional<ParameterBlock> BlockFromHex(std::string_view text) {
  // Only text of exactly two digits per block byte is decoded. Upper- and lowercase digits are
  // both taken, and any other character fails the whole block.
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

// This default looks through List. A readable entry of the id wins; otherwise the reason of an
// unreadable entry of that id is given, the last one's if there are several. When there is
// neither, problem is left as the caller passed it.
std::optional<StoredJournalEntry> JournalStore::Find(const std::string& id,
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
