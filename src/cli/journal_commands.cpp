// journal: the changes Quorvel made to servos, newest first; one entry's
// blocks before and after; and putting a kept block back on the servo.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "cli/cli.h"
#include "cli/replacement_file.h"
#include "cli/settings_view.h"
#include "firmware/regular_file.h"
#include "link/journal_document.h"
#include "link/journal_restore.h"
#include "link/servo_operations.h"
#include "params/named_values.h"
#include "platform/journal_folder.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// ACTION picks the job and ID's meaning follows it: an entry for show and restore, a file for
// export and import. --since, --until, --operation and --model only filter the list, and --before
// and --after only steer restore; the run functions look at them only in those cases.
void DefineJournal(CLI::App& command, Arguments& args) {
  command
      .add_option("ACTION", args.journalAction,
                  "show, restore, export or import; without it the entries are listed")
      ->check(CLI::IsMember({"show", "restore", "export", "import"}));
  command.add_option("ID", args.journalId,
                     "show, restore: the entry (as the list names it); export: the file to write; "
                     "import: the history export to take in");
  command.add_option("--since", args.since,
                     "list: entries of this day (YYYY-MM-DD, local time) or later");
  command.add_option("--until", args.until, "list: entries of this day or earlier");
  command
      .add_option("--operation", args.operation,
                  "list: only this operation: write, set, preset, reset, flash, recover or "
                  "restore")
      ->check(CLI::IsMember(
          {"write", "set", "preset", "reset", "flash", "recover", "leave-bootloader", "restore"}));
  command.add_option("--model", args.model, "list: only entries of this model: standard or pro")
      ->check(CLI::IsMember({"standard", "pro"}, CLI::ignore_case));
  command.add_flag("--before", args.before, "restore: the block before the change (the default)");
  command.add_flag("--after", args.after, "restore: the block after the change");
}

// Checks only the shape: ten characters, dashes at 4 and 7, digits elsewhere. A month of 13
// passes. Because the form is fixed-width and zero-padded, plain string comparison then orders
// days correctly.
bool IsDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// Takes the leading YYYY-MM-DD of the local time, so --since and --until filter by local day and
// both bounds are inclusive.
std::string Day(const StoredJournalEntry& stored) { return stored.timeLocal.substr(0, 10); }

// A missing block becomes JSON null rather than a dropped key, so every entry has the same keys.
Json BlockHexJson(const JournalBlock& block) {
  return block.block ? Json(BlockHex(*block.block)) : Json(nullptr);
}

// Only kBegun counts as unfinished: a change that was started and never got an end recorded.
bool Unfinished(const JournalEntry& entry) { return entry.state == JournalState::kBegun; }

// "detail" is null when empty, and "firmware" appears only for entries that name a firmware file.
Json EntryJson(const StoredJournalEntry& stored) {
  const JournalEntry& entry = stored.entry;
  Json json{{"id", stored.id},
            {"time", stored.timeUtc},
            {"local_time", stored.timeLocal},
            {"operation", JournalOperationName(entry.operation)},
            {"finished", !Unfinished(entry)},
            {"outcome", entry.outcome},
            {"succeeded", entry.succeeded},
            {"model", ModelName(entry.model)},
            {"tag", entry.tag},
            {"adapter", entry.adapter},
            {"frontend", entry.frontend},
            {"detail", entry.detail.empty() ? Json(nullptr) : Json(entry.detail)},
            {"before", BlockHexJson(entry.before)},
            {"after", BlockHexJson(entry.after)}};
  if (!entry.firmwareFile.empty()) {
    json["firmware"] = {{"file", entry.firmwareFile}, {"sha256", entry.firmwareSha256}};
  }
  return json;
}

// Builds the operation name, then the detail and the firmware file when present, each after a
// space; a flash of x.sfw with no detail reads "flash x.sfw".
std::string OperationText(const JournalEntry& entry) {
  std::string text(JournalOperationName(entry.operation));
  if (!entry.detail.empty()) text += " " + entry.detail;
  if (!entry.firmwareFile.empty()) text += " " + entry.firmwareFile;
  return text;
}

// done, failed (and how), or unfinished: the change began and no end of it
// was recorded (it is under way, or the program ended during it).
std::string StatusText(const JournalEntry& entry) {
  if (Unfinished(entry)) return "unfinished";
  return entry.succeeded ? "done" : "failed: " + entry.outcome;
}

// Both day options are checked before the journal is read, so a bad day gives exit 2 without
// touching it. The filters combine: an entry must pass all that were given.
int ListJournal(Context& context, const JournalFolder& journal) {
  for (const std::string* day : {&context.args.since, &context.args.until}) {
    if (!day->empty() && !IsDay(*day)) {
      PrintError(context, "'" + *day + "' is no day; write it as YYYY-MM-DD");
      return kExitUsage;
    }
  }
  // With no --model, or a name ModelFromName does not know, the model filter stays off.
  const std::optional<ServoModel> model =
      context.args.model.empty() ? std::nullopt : ModelFromName(context.args.model);
  Json list = Json::array();
  int shown = 0;
  std::vector<UnreadableJournalEntry> unreadable;
  const std::vector<StoredJournalEntry> entries = journal.List(&unreadable);
  for (const StoredJournalEntry& stored : entries) {
    const JournalEntry& entry = stored.entry;
    if (!context.args.since.empty() && Day(stored) < context.args.since) continue;
    if (!context.args.until.empty() && Day(stored) > context.args.until) continue;
    if (!context.args.operation.empty() &&
        JournalOperationName(entry.operation) != context.args.operation) {
      continue;
    }
    if (model && entry.model != *model) continue;
    ++shown;
    if (context.options.json) {
      list.push_back(EntryJson(stored));
      continue;
    }
    // The local time is cut to 19 characters for the table; show prints it whole.
    context.out << stored.id << "  " << stored.timeLocal.substr(0, 19) << "  " << OperationText(entry)
                << "  " << StatusText(entry) << "  " << ModelName(entry.model) << "  " << entry.adapter
                << "  " << entry.frontend << "\n";
  }
  // One bad entry never hides the others: each is named, with the reason.
  Json refused = Json::array();
  // Unreadable entries are reported as warnings only: the exit status stays 0, and in JSON they
  // are listed under "unreadable".
  for (const UnreadableJournalEntry& bad : unreadable) {
    PrintError(context, "warning: the journal entry " + bad.folder + " cannot be read: " + bad.problem);
    refused.push_back({{"id", bad.id}, {"folder", bad.folder}, {"problem", bad.problem}});
  }
  if (context.options.json) {
    context.result = Json{{"entries", list}, {"unreadable", refused}};
  } else if (shown == 0) {
    PrintInfo(context, "no entries in " + journal.Root());
  }
  return kExitOk;
}

// The entry the command names, or why there is none.
int FindEntry(Context& context, const JournalFolder& journal, StoredJournalEntry& stored) {
  if (context.args.journalId.empty()) {
    PrintError(context, "journal " + context.args.journalAction +
                            " needs the entry's ID (see 'quorvel-cli journal')");
    return kExitUsage;
  }
  std::string problem;
  std::optional<StoredJournalEntry> found = journal.Find(context.args.journalId, &problem);
  if (!found) {
    PrintError(context,
               problem.empty()
                   ? "no journal entry '" + context.args.journalId + "' in " + journal.Root()
                   : "the journal entry '" + context.args.journalId + "' cannot be read: " + problem);
    return kExitFailed;
  }
  stored = std::move(*found);
  return kExitOk;
}

// A block that could not be kept shows as "unknown" with its reason instead of values.
std::string BlockText(ServoModel model, const JournalBlock& block) {
  if (!block.block) return "  unknown: " + block.problem + "\n";
  return ShowText(model, *block.block);
}

// The diff is built only when both blocks are there; otherwise JSON carries null and text omits
// it. Both output forms compute the same before/after pair.
int ShowEntry(Context& context, const JournalFolder& journal) {
  StoredJournalEntry stored;
  if (const int status = FindEntry(context, journal, stored); status != kExitOk) return status;
  const JournalEntry& entry = stored.entry;
  const ServoModel model = entry.model;
  const bool both = entry.before.block && entry.after.block;
  if (context.options.json) {
    Json json = EntryJson(stored);
    json["before_values"] =
        entry.before.block ? ValuesDocument(model, *entry.before.block) : Json(nullptr);
    json["after_values"] =
        entry.after.block ? ValuesDocument(model, *entry.after.block) : Json(nullptr);
    json["diff"] = both
                       ? DiffDocument(model, DiffBlocks(model, *entry.before.block, *entry.after.block),
                                      "before", "after", true)
                       : Json(nullptr);
    context.result = json;
    return kExitOk;
  }
  context.out << "id          " << stored.id << "\n"
              << "time        " << stored.timeLocal << " (" << stored.timeUtc << ")\n"
              << "operation   " << OperationText(entry) << "\n"
              << "outcome     " << entry.outcome << "\n"
              << "model       " << ModelName(model) << "\n"
              << "tag         " << entry.tag << "\n"
              << "adapter     " << entry.adapter << "\n"
              << "program     " << (entry.frontend == "window" ? "quorvel" : "quorvel-cli") << "\n";
  if (!entry.firmwareFile.empty()) {
    context.out << "firmware    " << entry.firmwareFile << " (sha256 " << entry.firmwareSha256 << ")\n";
  }
  context.out << "\nbefore (" << stored.folder << "/before.qvm)\n"
              << BlockText(model, entry.before) << "\nafter (" << stored.folder << "/after.qvm)\n"
              << BlockText(model, entry.after) << "\n";
  if (both) {
    context.out << DiffText(model, DiffBlocks(model, *entry.before.block, *entry.after.block), "before",
                            "after", true);
  }
  return kExitOk;
}

// The options, the entry and its kept block are all checked before the adapter is opened, so a bad
// ID or block never touches the device. With neither flag the block before the change is restored.
int RestoreEntry(Context& context, const JournalFolder& journal) {
  if (context.args.before && context.args.after) {
    PrintError(context, "restore takes --before or --after, not both");
    return kExitUsage;
  }
  StoredJournalEntry stored;
  if (const int status = FindEntry(context, journal, stored); status != kExitOk) return status;
  const JournalSide side = context.args.after ? JournalSide::kAfter : JournalSide::kBefore;
  const char* which = JournalSideName(side);
  std::string problem;
  const std::optional<ParameterBlock> kept = KeptBlock(stored, side, problem);
  if (!kept) {
    PrintError(context, problem);
    return kExitFailed;
  }
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  // A block of the other model is refused with exit 4 before anything is written.
  if (const std::optional<std::string> refusal = RestoreModelRefusal(stored, side, *kept, model)) {
    PrintError(context, *refusal);
    return kExitWrongServo;
  }
  const ServoResult result = RestoreKeptBlock(session, stored, side, *kept, model);
  // The JSON result is filled before a failure is reported, so it carries the verify outcome also
  // when the restore failed.
  if (context.options.json) {
    context.result = Json{{"command", "journal restore"},
                          {"id", stored.id},
                          {"block", which},
                          {"model", ModelName(model)},
                          {"verify", result.ok() ? "passed" : OutcomeText(result)}};
  }
  // Journal trouble is reported whether or not the restore succeeded, since RestoreKeptBlock runs
  // through the session either way.
  ReportJournalProblem(context, session);
  if (!result.ok()) return ReportServoFailure(context, "cannot restore the block", result);
  PrintInfo(context, "restored the block " + std::string(which) + " entry " + stored.id + " to the " +
                         std::string(ModelName(model)) + " servo and read it back");
  return kExitOk;
}

// Every entry of the journal in one file, for the page (or another
// machine) to take in.
int ExportJournal(Context& context, const JournalFolder& journal) {
  // Here ID is the file to write, not an entry.
  if (context.args.journalId.empty()) {
    PrintError(context, "journal export needs the file to write");
    return kExitUsage;
  }
  std::vector<UnreadableJournalEntry> unreadable;
  const std::vector<StoredJournalEntry> entries = journal.List(&unreadable);
  // Unreadable entries are left out of the export with a warning but do not fail it; the exit
  // status stays 0.
  for (const UnreadableJournalEntry& bad : unreadable) {
    PrintError(context, "warning: the journal entry " + bad.folder +
                            " cannot be read and is not exported: " + bad.problem);
  }
  const std::string text = ExportDocument(entries);
  ReplacementFile file(context.args.journalId);
  if (!file.ok()) {
    PrintError(context, "cannot write " + context.args.journalId + ": " + file.error());
    return kExitFailed;
  }
  // A short write or a failed Commit gives exit 1; Commit's own error is preferred over the
  // generic text.
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.Commit()) {
    PrintError(context, "cannot write " + context.args.journalId + ": " +
                            (file.error().empty() ? std::string("the write failed") : file.error()));
    return kExitFailed;
  }
  if (context.options.json) {
    context.result = Json{{"command", "journal export"},
                          {"file", context.args.journalId},
                          {"entries", entries.size()},
                          {"unreadable", unreadable.size()}};
  }
  PrintInfo(context, "wrote " + std::to_string(entries.size()) + " journal entries to " +
                         context.args.journalId);
  return kExitOk;
}

// A history export (the page's, or another journal's) taken into this
// journal; ids stay unique, entries already here are not taken twice.
int ImportJournal(Context& context, JournalFolder& journal) {
  const std::string& path = context.args.journalId;
  if (path.empty()) {
    PrintError(context, "journal import needs the history export to take in");
    return kExitUsage;
  }
  // The size limit is checked when the file is opened. The second resize shrinks the text to what
  // fread actually returned, so a short read leaves no trailing zero bytes.
  InputFile input = OpenRegularFile(path, static_cast<std::int64_t>(kMaxExportFileSize));
  std::string text;
  if (input.ok()) {
    text.resize(static_cast<std::size_t>(input.size));
    text.resize(std::fread(text.data(), 1, text.size(), input.file.get()));
  }
  std::string problem;
  if (!input.ok()) {
    // The reason depends on the open failure: the file's kind when it is not a regular file, the
    // byte limit when it is too large, and otherwise the system's text for the errno.
    problem =
        input.problem == InputFileProblem::kNotRegular ? "it is " + input.kind
        : input.problem == InputFileProblem::kTooLarge
            ? "it holds more than the " + std::to_string(kMaxExportFileSize) + " bytes an export may"
            : std::generic_category().message(input.error);
  }
  // Parsing runs only when the file was read; a parse failure fills `problem`, and either way
  // nothing is imported.
  const std::optional<ParsedExport> parsed =
      problem.empty() ? ParseExportDocument(text, problem) : std::nullopt;
  if (!parsed) {
    PrintError(context, "cannot import " + path + ": " + problem + ". Nothing was taken in.");
    return kExitFailed;
  }
  const ImportSummary summary = ImportEntries(journal, *parsed);
  if (context.options.json) {
    context.result = Json{{"command", "journal import"},
                          {"file", path},
                          {"added", summary.added},
                          {"renamed", summary.renamed},
                          {"already_kept", summary.alreadyKept},
                          {"problems", summary.problems}};
  }
  for (const std::string& line : summary.problems) PrintError(context, "warning: " + line);
  // The problems were already printed one by one as warnings, so the summary line is built from a
  // copy without them.
  ImportSummary counts = summary;
  counts.problems.clear();
  PrintInfo(context, ImportSummaryText(counts, journal.Root()));
  // Any problem gives exit 1 even though other entries may have been added.
  return summary.problems.empty() ? kExitOk : kExitFailed;
}

int RunJournal(Context& context) {
  // Without a journal folder no action can run, so this is checked before the action is
  // dispatched.
  if (context.env.journalFolder.empty()) {
    PrintError(context, "no journal folder is known (HOME and XDG_DATA_HOME are not set)");
    return kExitFailed;
  }
  JournalFolder journal(context.env.journalFolder);
  if (context.args.journalAction == "show") return ShowEntry(context, journal);
  if (context.args.journalAction == "restore") return RestoreEntry(context, journal);
  if (context.args.journalAction == "export") return ExportJournal(context, journal);
  if (context.args.journalAction == "import") return ImportJournal(context, journal);
  // An ID with no action is refused with exit 2 instead of being ignored by the list.
  if (!context.args.journalId.empty()) {
    PrintError(context,
               "an ID goes with 'journal show' or 'journal restore', a file with "
               "'journal export' or 'journal import'");
    return kExitUsage;
  }
  return ListJournal(context, journal);
}

// A one-row table in the same form as the servo commands' table; its mark is kNone.
constexpr std::array<Command, 1> kJournalCommands = {{
    {"", "journal", "[show ID | restore ID | export FILE | import FILE]",
     "the changes made to servos, newest first; show an entry's blocks before and after; restore "
     "one of them (whole, with read-back); export the journal to one file, or take in such a "
     "file (the page's history)",
     kNone, &DefineJournal, &RunJournal},
}};

}  // namespace

// Returns a view over the static array, valid for the program's life.
std::span<const Command> JournalCommands() { return kJournalCommands; }

}  // namespace quorvel::cli
