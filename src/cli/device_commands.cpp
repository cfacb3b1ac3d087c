// The servo commands: list, status, read, write, show, diff, set, preset,
// reset, flash, and running write, set, preset or flash on one servo after
// another (--each).

#include <CLI/CLI.hpp>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "cli/cli.h"
#include "cli/firmware_file_check.h"
#include "cli/settings_view.h"
#include "cli/terminal_upgrade_host.h"
#include "firmware/upgrade/journaled_upgrade.h"
#include "firmware/upgrade/recovery.h"
#include "link/commands.h"
#include "link/servo_messages.h"
#include "link/servo_poll.h"
#include "params/codecs.h"
#include "params/named_values.h"
#include "params/presets.h"
#include "params/settings_model.h"
#include "params/setup_code.h"
#include "platform/hid_device_controller.h"
#include "platform/settings_file.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// ---- files ------------------------------------------------------------

// A set-up code stands wherever a settings file does: its values over an
// all-zero block, as the editor saves them after the code was pasted.
int ReadFile(Context& context, const std::string& file, ParameterBlock& block) {
  if (LooksLikeSetupCode(file)) {
    const SetupCodeReading reading = ReadSetupCode(file);
    if (!reading.code) {
      PrintError(context, reading.text + ". Nothing was changed.");
      return kExitUsage;
    }
    block = SetupCodeBlock(*reading.code);
    return kExitOk;
  }
  const SettingsFileReadResult result = ReadSettingsFile(QString::fromStdString(file));
  if (!result.block) {
    PrintError(context, result.error.toStdString());
    return kExitFailed;
  }
  block = *result.block;
  return kExitOk;
}

int WriteFile(Context& context, const std::string& file, const ParameterBlock& block) {
  const SettingsFileWriteResult result = WriteSettingsFile(QString::fromStdString(file), block);
  if (!result.ok) {
    PrintError(context, result.error.toStdString());
    return kExitFailed;
  }
  return kExitOk;
}

// A settings file or set-up code and its bytes, for deciding the model they
// are taken as; a code names its model.
ModelFile FileOf(const std::string& name, const ParameterBlock& block) {
  ModelFile file{name, block};
  if (LooksLikeSetupCode(name)) {
    const SetupCodeReading reading = ReadSetupCode(name);
    if (reading.code) file.codeModel = reading.code->model;
  }
  return file;
}

// The model settings files are taken as (ModelOfSettingsFiles), with --model
// as the model named; says the refusal, ended by `refusalEnd`, or the notes.
// `servo` is the attached servo's model for commands that work with one.
int ModelOfFiles(Context& context, std::span<const ModelFile> files, std::optional<ServoModel> servo,
                 ServoModel& model, std::string_view refusalEnd,
                 UnknownModel unknown = UnknownModel::kServoDecides) {
  std::optional<ServoModel> named;
  if (!context.args.model.empty()) named = ModelFromName(context.args.model);
  const SettingsModel decided = ModelOfSettingsFiles(files, servo, named, unknown);
  if (decided.refused()) {
    PrintError(context, decided.refusal + std::string(refusalEnd));
    return kExitWrongServo;
  }
  if (!context.options.quiet) {
    for (const std::string& note : decided.notes) PrintError(context, note);
  }
  model = decided.model;
  return kExitOk;
}

int ModelOfFile(Context& context, const std::string& name, const ParameterBlock& block,
                std::optional<ServoModel> servo, ServoModel& model, std::string_view refusalEnd = "",
                UnknownModel unknown = UnknownModel::kServoDecides) {
  const ModelFile file = FileOf(name, block);
  return ModelOfFiles(context, std::span<const ModelFile>(&file, 1), servo, model, refusalEnd, unknown);
}

constexpr std::string_view kNothingWritten = " Nothing was written.";
// A write goes out in two reports (59 bytes, then 36): a link cut between
// them leaves the first part written.
constexpr std::string_view kPartialWrite =
    "; the write goes out in two reports, so the servo may hold the first 59 bytes of the new "
    "block and its own last 36 (check it with 'quorvel-cli diff' and write again)";

void DefineModel(CLI::App& command, Arguments& args) {
  command
      .add_option("--model", args.model,
                  "standard|pro: the model of a settings file whose model is not known from "
                  "its tag or its bytes")
      ->check(CLI::IsMember({"standard", "pro"}, CLI::ignore_case));
}

// A failed write of a block: the usual failure line, and what a write cut
// between its two reports leaves.
int ReportWriteFailure(Context& context, std::string_view what, const ServoResult& result,
                       bool writeStarted) {
  if (result.status == ServoStatus::kTransferFailed && writeStarted) {
    std::string text = std::string(what) + ": " + std::string(ServoStatusText(result.status));
    if (result.cause != LinkError::kNone) text += " (" + std::string(LinkErrorText(result.cause)) + ")";
    PrintError(context, text + std::string(kPartialWrite));
    return kExitTransferFailed;
  }
  return ReportServoFailure(context, what, result);
}

// ---- list and status ----------------------------------------------------

struct AdapterReport {
  std::string path;
  std::string serial;
  std::string problem;  // why it could not be used; empty when it answered
  bool servo = false;
  ServoModel model = kServoNone;
  std::string tag;
  std::string driveMode;
};

// Opens one adapter, checks it and asks for its servo, without saying
// anything: what was found goes into the report.
AdapterReport Probe(Context& context, const HidDeviceInfo& info) {
  AdapterReport report;
  report.path = info.path;
  report.serial = context.devices->SerialNumber(info);
  ServoSession session = NewSession(context);
  std::unique_ptr<HidDevice> device =
      context.devices->CheckOutByPath(info.path, kAdapterVendorId, kAdapterProductId);
  if (!device) {
    const QString& why = context.devices->LastOpenError();
    report.problem = why.isEmpty() ? "cannot open it" : why.toStdString();
    return report;
  }
  const AdapterAttach attach = session.TakeAdapter(std::move(device));
  if (attach.result == AdapterCheckResult::kInUse) {
    report.problem =
        "in use by " + (attach.holder.empty() ? std::string("another program") : attach.holder);
    return report;
  }
  if (attach.result == AdapterCheckResult::kLockFailed) {
    report.problem = "cannot be locked: " + attach.lockProblem;
    return report;
  }
  if (!attach.ready()) {
    report.problem = "the adapter check failed: " + std::string(LinkErrorText(attach.cause));
    return report;
  }
  ServoOperations::Identity identity;
  const ServoResult result = session.Identify(identity);
  if (!result.ok() && result.status != ServoStatus::kNoServo) {
    report.problem = "the servo status request failed: " + std::string(LinkErrorText(result.cause));
    return report;
  }
  report.servo = identity.attached;
  report.model = identity.model;
  if (identity.attached) {
    report.tag = TagText(identity.block);
    report.driveMode = DriveModeText(identity.model, identity.block);
  }
  return report;
}

Json ReportJson(const AdapterReport& report) {
  Json json;
  json["path"] = report.path;
  json["serial"] = report.serial.empty() ? Json(nullptr) : Json(report.serial);
  json["usable"] = report.problem.empty();
  json["problem"] = report.problem.empty() ? Json(nullptr) : Json(report.problem);
  json["servo"] = report.servo;
  json["model"] = report.servo ? Json(std::string(ModelName(report.model))) : Json(nullptr);
  json["tag"] = report.servo ? Json(report.tag) : Json(nullptr);
  json["drive_mode"] = report.driveMode.empty() ? Json(nullptr) : Json(report.driveMode);
  return json;
}

std::string ServoText(const AdapterReport& report) {
  if (!report.servo) return "no servo";
  std::string text = std::string(ModelName(report.model)) + " servo (" + report.tag + ")";
  if (!report.driveMode.empty()) text += ", drive mode " + report.driveMode;
  return text;
}

int RunList(Context& context) {
  std::vector<HidDeviceInfo> present;
  if (context.devices != nullptr) {
    present = context.devices->ListPresent(kAdapterVendorId, kAdapterProductId);
  }
  Json json = Json::array();
  for (const HidDeviceInfo& info : present) {
    const AdapterReport report = Probe(context, info);
    if (context.options.json) {
      json.push_back(ReportJson(report));
      continue;
    }
    std::string line = report.path;
    if (!report.serial.empty()) line += "  serial " + report.serial;
    line += "  " + (report.problem.empty() ? ServoText(report) : "unusable: " + report.problem);
    context.out << line << "\n";
  }
  if (context.options.json) {
    context.result = json;
  } else if (present.empty() && !context.options.quiet) {
    context.err << "quorvel-cli: no adapter found\n";
  }
  return kExitOk;
}

// The serial number of the adapter at a node path, as list shows it.
std::string SerialOf(Context& context, const std::string& path) {
  if (context.devices == nullptr) return {};
  for (const HidDeviceInfo& info : context.devices->ListPresent(kAdapterVendorId, kAdapterProductId)) {
    if (info.path == path) return context.devices->SerialNumber(info);
  }
  return {};
}

int RunStatus(Context& context) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  AdapterReport report;
  report.path = session.AdapterPath();
  report.serial = SerialOf(context, report.path);
  ServoOperations::Identity identity;
  const ServoResult result = session.Identify(identity);
  if (!result.ok() && result.status != ServoStatus::kNoServo) {
    return ReportServoFailure(context, "the servo status request failed", result);
  }
  report.servo = identity.attached;
  report.model = identity.model;
  if (identity.attached) {
    report.tag = TagText(identity.block);
    report.driveMode = DriveModeText(identity.model, identity.block);
  }
  if (context.options.json) {
    context.result = ReportJson(report);
    context.result["adapter_check"] = "passed";
    return kExitOk;
  }
  context.out << "adapter     " << report.path << "\n";
  if (!report.serial.empty()) context.out << "serial      " << report.serial << "\n";
  context.out << "check       passed\n"
              << "servo       " << (report.servo ? "attached" : "none") << "\n";
  if (report.servo) {
    context.out << "model       " << ModelName(report.model) << "\n"
                << "tag         " << report.tag << "\n";
    if (!report.driveMode.empty()) context.out << "drive-mode  " << report.driveMode << "\n";
  }
  return kExitOk;
}

// ---- read and show -----------------------------------------------------

// Opens the adapter, identifies the servo and reads its block as the
// editor's Read does.
int ReadServo(Context& context, ServoSession& session, ServoModel& model, ParameterBlock& block) {
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  const ServoResult read = session.ReadSettings(model, block);
  if (!read.ok()) return ReportServoFailure(context, "cannot read the servo", read);
  return kExitOk;
}

void Show(Context& context, ServoModel model, const ParameterBlock& block) {
  if (context.options.json) {
    context.result = ShowDocument(model, block);
  } else {
    context.out << ShowText(model, block);
  }
}

void DefineRead(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file,
                     "the settings file (*.qvm) to save the servo's values in, as the editor's "
                     "Save does; without it the values are shown");
}

int RunRead(Context& context) {
  ServoSession session = NewSession(context);
  ServoModel model = kServoNone;
  ParameterBlock block{};
  if (const int status = ReadServo(context, session, model, block); status != kExitOk) {
    return status;
  }
  if (context.args.file.empty()) {
    Show(context, model, block);
    return kExitOk;
  }
  // The bytes the editor's Save writes after Read: the servo's values
  // through the codec, over an all-zero block, without the model tag.
  const ParameterBlock saved = SettingsFileBlock(model, block);
  if (const int status = WriteFile(context, context.args.file, saved); status != kExitOk) {
    return status;
  }
  if (context.options.json) {
    context.result = Json{{"command", "read"}, {"file", context.args.file}};
    context.result.update(ShowDocument(model, saved));
    context.result["model"] = ModelName(model);
  }
  PrintInfo(context, "read the " + std::string(ModelName(model)) + " servo into " + context.args.file);
  return kExitOk;
}

void DefineShow(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file,
                     "the settings file (or set-up code) to show; without it the servo");
  DefineModel(command, args);
}

int RunShow(Context& context) {
  ServoModel model = kServoNone;
  ParameterBlock block{};
  if (context.args.file.empty()) {
    ServoSession session = NewSession(context);
    if (const int status = ReadServo(context, session, model, block); status != kExitOk) {
      return status;
    }
    Show(context, model, block);
    return kExitOk;
  }
  if (const int status = ReadFile(context, context.args.file, block); status != kExitOk) {
    return status;
  }
  if (const int status = ModelOfFile(context, context.args.file, block, std::nullopt, model);
      status != kExitOk) {
    return status;
  }
  Show(context, model, block);
  return kExitOk;
}

// ---- diff --------------------------------------------------------------

void DefineDiff(CLI::App& command, Arguments& args) {
  command
      .add_option("FILE", args.files,
                  "one settings file or set-up code (compared with the servo) or two")
      ->required()
      ->expected(1, 2);
  command.add_flag("--bytes", args.bytes,
                   "also the bytes no value explains (the model tag, bytes no "
                   "editor manages); they make the two differ too");
  DefineModel(command, args);
}

int RunDiff(Context& context) {
  const std::vector<std::string>& files = context.args.files;
  ParameterBlock a{};
  ParameterBlock b{};
  ServoModel model = kServoNone;
  if (const int status = ReadFile(context, files[0], a); status != kExitOk) return status;
  std::string nameB = "servo";
  if (files.size() == 2) {
    nameB = files[1];
    if (const int status = ReadFile(context, files[1], b); status != kExitOk) return status;
    const std::array<ModelFile, 2> both = {{FileOf(files[0], a), FileOf(files[1], b)}};
    if (const int status = ModelOfFiles(context, both, std::nullopt, model, ""); status != kExitOk) {
      return status;
    }
  } else {
    ServoSession session = NewSession(context);
    ServoModel servo = kServoNone;
    if (const int status = ReadServo(context, session, servo, b); status != kExitOk) return status;
    if (const int status = ModelOfFile(context, files[0], a, servo, model); status != kExitOk) {
      return status;
    }
  }
  const bool bytes = context.args.bytes;
  const BlockDiff diff = DiffBlocks(model, a, b);
  if (context.options.json) {
    context.result = DiffDocument(model, diff, files[0], nameB, bytes);
  } else {
    context.out << DiffText(model, diff, files[0], nameB, bytes);
  }
  return (bytes ? diff.Same() : diff.SameValues()) ? kExitOk : kExitDiffers;
}

// ---- operations that change the servo ----------------------------------

// What one servo got.
struct Applied {
  std::string what;       // "wrote x.qvm to the standard servo and read it back"
  bool restarts = false;  // the servo restarts (an upgrade reached its bootloader)
};

// What one servo gets: write, set, preset or flash. The session is open
// and the adapter passed its check; the servo is not identified yet.
using Apply = int (*)(Context& context, ServoSession& session, Applied& applied);

// The verify result for --json: passed, or why not.
std::string VerifyText(const ServoResult& result, bool written) {
  if (result.ok()) return "passed";
  if (result.status == ServoStatus::kVerifyMismatch) return "mismatch";
  return written ? "not read back" : "not written";
}

void DefineWrite(CLI::App& command, Arguments& args) {
  command
      .add_option("FILE", args.file, "the settings file (*.qvm) or set-up code to write to the servo")
      ->required();
  DefineModel(command, args);
}

int ApplyWrite(Context& context, ServoSession& session, Applied& applied) {
  ParameterBlock file{};
  if (const int status = ReadFile(context, context.args.file, file); status != kExitOk) {
    return status;
  }
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  if (const int status = ModelOfFile(context, context.args.file, file, model, model, kNothingWritten,
                                     UnknownModel::kNeedsModel);
      status != kExitOk) {
    return status;
  }
  // The editor's Write: the file's values, as the sliders would hold them
  // after Open, encoded into the block just read from the servo.
  std::vector<Assignment> values;
  for (const NamedValue& value : NamedValues(model, file))
    values.push_back({value.name, value.position});
  ParameterBlock before{};
  ParameterBlock written{};
  bool encoded = false;
  const ServoResult result = session.WriteSettings(
      model,
      [&](ParameterBlock& block) {
        before = block;
        encoded = true;
        ApplyAssignments(model, values, block);
      },
      ReadBack::kVerify, &written, JournalOperation::kWrite, context.args.file);
  if (context.options.json) {
    context.result =
        Json{{"command", "write"}, {"file", context.args.file}, {"model", ModelName(model)}};
    if (encoded) {
      context.result["before"] = ValuesDocument(model, before);
      context.result["after"] = ValuesDocument(model, written);
    }
    context.result["verify"] = VerifyText(result, encoded);
  }
  if (!result.ok()) return ReportWriteFailure(context, "cannot write the servo", result, encoded);
  applied.what = "wrote " + context.args.file + " to the " + std::string(ModelName(model)) +
                 " servo and read it back";
  return kExitOk;
}

void DefineSet(CLI::App& command, Arguments& args) {
  command.add_option("NAME=VALUE", args.assignments, "the settings to change")->required();
  command.add_option("--file", args.file,
                     "change this settings file instead of the servo (a set-up code: print the "
                     "changed code)");
  DefineModel(command, args);
}

// Checks every NAME=VALUE against the model; says why when one is refused.
int CheckSet(Context& context, ServoModel model, std::vector<Assignment>& assignments) {
  const AssignmentCheck check = CheckAssignments(model, context.args.assignments);
  if (!check.error.empty()) {
    PrintError(context, check.error + ". Nothing was written.");
    return check.otherModel ? kExitWrongServo : kExitUsage;
  }
  assignments = check.assignments;
  return kExitOk;
}

Json ChangedJson(const std::vector<Assignment>& assignments) {
  Json changed = Json::object();
  for (const Assignment& assignment : assignments) changed[assignment.name] = assignment.position;
  return changed;
}

// "torque=3 trim=-2", what a set entry of the journal names.
std::string AssignmentsText(const std::vector<Assignment>& assignments) {
  std::string text;
  for (const Assignment& assignment : assignments) {
    if (!text.empty()) text += ' ';
    text += assignment.name + "=" + std::to_string(assignment.position);
  }
  return text;
}

int ApplySet(Context& context, ServoSession& session, Applied& applied) {
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  std::vector<Assignment> assignments;
  if (const int status = CheckSet(context, model, assignments); status != kExitOk) return status;
  ParameterBlock before{};
  ParameterBlock written{};
  bool encoded = false;
  // Only the bytes of the values named change; the servo keeps the rest.
  const ServoResult result = session.WriteSettings(
      model,
      [&](ParameterBlock& block) {
        before = block;
        encoded = true;
        ApplyNamedValuesOnly(model, assignments, block);
      },
      ReadBack::kVerify, &written, JournalOperation::kSet, AssignmentsText(assignments));
  if (context.options.json) {
    context.result =
        Json{{"command", "set"}, {"model", ModelName(model)}, {"changed", ChangedJson(assignments)}};
    if (encoded) {
      context.result["before"] = ValuesDocument(model, before);
      context.result["after"] = ValuesDocument(model, written);
    }
    context.result["verify"] = VerifyText(result, encoded);
  }
  if (!result.ok()) return ReportWriteFailure(context, "cannot write the servo", result, encoded);
  applied.what = "set " + std::to_string(assignments.size()) + " value(s) on the " +
                 std::string(ModelName(model)) + " servo and read them back";
  return kExitOk;
}

int SetFile(Context& context) {
  ParameterBlock block{};
  ServoModel model = kServoNone;
  const std::string& file = context.args.file;
  if (const int status = ReadFile(context, file, block); status != kExitOk) return status;
  if (const int status = ModelOfFile(context, file, block, std::nullopt, model, kNothingWritten);
      status != kExitOk) {
    return status;
  }
  std::vector<Assignment> assignments;
  if (const int status = CheckSet(context, model, assignments); status != kExitOk) return status;
  const ParameterBlock before = block;
  // Only the bytes of the values named change: a value of the file that its
  // slider would clamp keeps its bytes.
  ApplyNamedValuesOnly(model, assignments, block);
  if (LooksLikeSetupCode(file)) {
    // A code is no file to change: the changed set-up is a new code.
    const std::string code = SetupCodeOfBlock(model, block);
    if (context.options.json) {
      context.result = Json{{"command", "set"},
                            {"code", code},
                            {"model", ModelName(model)},
                            {"changed", ChangedJson(assignments)},
                            {"before", ValuesDocument(model, before)},
                            {"after", ValuesDocument(model, block)}};
    } else {
      context.out << code << "\n";
    }
    return kExitOk;
  }
  if (const int status = WriteFile(context, file, block); status != kExitOk) return status;
  if (context.options.json) {
    context.result = Json{{"command", "set"},
                          {"file", file},
                          {"model", ModelName(model)},
                          {"changed", ChangedJson(assignments)},
                          {"before", ValuesDocument(model, before)},
                          {"after", ValuesDocument(model, block)}};
  }
  PrintInfo(context, "set " + std::to_string(assignments.size()) + " value(s) in " + file);
  return kExitOk;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void DefinePreset(CLI::App& command, Arguments& args) {
  command
      .add_option("NAME", args.preset,
                  "standard or zelta (standard servo); basic, futaba or sanwa (pro servo)")
      ->required()
      ->check(CLI::IsMember({"standard", "zelta", "basic", "futaba", "sanwa"}, CLI::ignore_case));
}

// The mode id of a preset name in any letter case; 0 for none.
std::uint8_t PresetModeId(const std::string& name) {
  const std::string lower = Lower(name);
  for (std::uint8_t modeId = kModeIdStandard; modeId <= kModeIdSanwa; ++modeId) {
    if (PresetName(modeId) == lower) return modeId;
  }
  return 0;
}

int ApplyPreset(Context& context, ServoSession& session, Applied& applied) {
  const std::uint8_t modeId = PresetModeId(context.args.preset);
  const std::string name = Lower(context.args.preset);
  const std::optional<PresetBlock> preset = PresetForMode(modeId);
  if (!preset) {
    PrintError(context, "unknown preset '" + context.args.preset + "'");
    return kExitUsage;
  }
  const ParameterBlock image = PresetParameters(*preset);
  const ServoModel presetModel = ModelOfBlock(image);
  ServoModel model = kServoNone;
  ParameterBlock before{};
  if (const int status = IdentifyServo(context, session, model, &before); status != kExitOk) {
    return status;
  }
  if (model != presetModel) {
    PrintError(context, "the " + name + " preset is for a " + std::string(ModelName(presetModel)) +
                            " servo; the attached servo is a " + std::string(ModelName(model)) +
                            " servo. Nothing was written.");
    return kExitWrongServo;
  }
  const ServoResult result = session.WritePreset(modeId, ReadBack::kVerify, model, name);
  if (context.options.json) {
    context.result = Json{{"command", "preset"},
                          {"preset", name},
                          {"model", ModelName(model)},
                          {"before", ValuesDocument(model, before)},
                          {"after", ValuesDocument(model, image)}};
    context.result["verify"] = VerifyText(result, true);
  }
  if (!result.ok()) return ReportWriteFailure(context, "cannot write the preset", result, true);
  applied.what = "wrote the " + name + " preset to the " + std::string(ModelName(model)) +
                 " servo and read it back";
  return kExitOk;
}

void DefineFlash(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the firmware file (*.sfw)")->required();
  command.add_flag("--recover", args.recover,
                   "for a servo left in its bootloader, which no longer answers: flash it from "
                   "the bootloader handshake on, as the model --model names");
  command.add_option("--model", args.model, "standard|pro: with --recover, the servo's model")
      ->check(CLI::IsMember({"standard", "pro"}, CLI::ignore_case));
}

int ApplyFlash(Context& context, ServoSession& session, Applied& applied) {
  ServoModel model = kServoNone;
  // A servo an upgrade left in its bootloader answers no poll either.
  constexpr std::string_view kStuckAdvice =
      "if the servo is attached but an upgrade left it in its bootloader, it answers no poll: "
      "recover it with \"quorvel-cli flash --recover --model standard|pro FILE\", or leave the "
      "bootloader with \"quorvel-cli leave-bootloader\"";
  if (const int status = IdentifyServo(context, session, model, nullptr, kStuckAdvice);
      status != kExitOk) {
    return status;
  }
  if (context.options.json) {
    context.result =
        Json{{"command", "flash"}, {"file", context.args.file}, {"model", ModelName(model)}};
  }
  // Checked before the first servo: the file, its key and image, and the
  // model its header names. The version bytes only the bootloader can tell.
  if (const int status = CheckFirmwareModel(context, context.args.file, context.firmwareModel, model);
      status != kExitOk) {
    return status;
  }
  // With --json the windows' texts go into the document, not onto the terminal.
  TerminalUpgradeHost host(context.args.file, TextOut(context),
                           context.env.terminal && !context.options.json,
                           context.options.quiet || context.options.json, context.keyByte,
                           [&context] { return Interrupted(context); });
  // As the editor of the servo's model runs it.
  const UpgradeOutcome outcome = RunJournaledUpgrade(session, model, host, context.env.filler);
  applied.restarts = outcome.bootloaderEntered;
  const int status = UpgradeExitStatus(outcome);
  if (context.options.json) {
    context.result["end"] = UpgradeEndInfoOf(outcome.end).name;
    context.result["exit_confirmed"] = outcome.exitConfirmed;
    context.result["messages"] = host.Messages();
  }
  if (status != kExitOk) PrintError(context, "the upgrade ended: " + UpgradeOutcomeText(outcome));
  applied.what = "upgraded the " + std::string(ModelName(model)) + " servo from " + context.args.file;
  return status;
}

// ---- one servo after another -------------------------------------------

// Poll ticks without a servo that count as its removal, as the windows'
// poll clears a servo on the second tick that no longer sees it.
constexpr int kRemovalTicks = 2;
// How long a servo may stay silent while it restarts after an upgrade.
constexpr int kComeBackTicks = 22;  // about 15 s
// Failed ticks in a row, with the adapter still listed, after which the
// adapter is taken again (it may have been plugged out and in).
constexpr int kRetakeAfterFailures = 5;

enum class Wait { kDone, kInterrupted, kAdapterGone, kTimedOut };
enum class WaitFor { kServo, kRemoval };

bool AdapterListed(Context& context, const std::string& path) {
  if (context.devices == nullptr) return false;
  for (const HidDeviceInfo& info : context.devices->ListPresent(kAdapterVendorId, kAdapterProductId)) {
    if (info.path == path) return true;
  }
  return false;
}

// Asks for the servo every poll interval until it is attached, or until
// kRemovalTicks ticks in a row have seen none. A refused or lost answer
// says nothing about the servo; the adapter is gone only once it is no
// longer listed. `maxTicks` bounds the wait (0: none).
Wait WaitForServo(Context& context, ServoSession& session, WaitFor wanted, int maxTicks = 0) {
  const std::string path = session.AdapterPath();
  int absentTicks = 0;
  int failedTicks = 0;
  for (int tick = 1;; ++tick) {
    if (Interrupted(context)) return Wait::kInterrupted;
    const ServoPresence presence = session.RequestPresence();
    if (presence == ServoPresence::kFailed) {
      const LinkError cause = session.LastError();
      if (!AdapterListed(context, path)) {
        PrintError(context, "the adapter is gone: " + std::string(LinkErrorText(cause)));
        return Wait::kAdapterGone;
      }
      if (++failedTicks >= kRetakeAfterFailures) {
        // The same adapter, by its path, whatever else is plugged in now.
        failedTicks = 0;
        session.ReleaseAdapter();
        const std::string chosen = context.options.device;
        context.options.device = path;
        const int reopened = OpenAdapter(context, session);
        context.options.device = chosen;
        if (reopened != kExitOk) return Wait::kAdapterGone;
      }
    } else {
      failedTicks = 0;
    }
    absentTicks = presence == ServoPresence::kAbsent ? absentTicks + 1 : 0;
    if (wanted == WaitFor::kServo && presence == ServoPresence::kAttached) return Wait::kDone;
    if (wanted == WaitFor::kRemoval && absentTicks >= kRemovalTicks) return Wait::kDone;
    if (maxTicks > 0 && tick >= maxTicks) return Wait::kTimedOut;
    context.env.pause(kPollIntervalMs);
  }
}

// The texts of --each go to standard output at once, also into a pipe.
void EachLine(const Context& context, const std::string& text) {
  TextOut(context) << text << std::endl;
}

int RunEach(Context& context, Apply apply) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  int done = 0;
  int failed = 0;
  int lastFailure = kExitOk;
  std::string lastFailureText;
  bool adapterGone = false;
  bool interrupted = false;
  Json servos = Json::array();
  PrintInfo(context, "waiting for a servo; press Ctrl-C to stop");
  for (int number = 1;; ++number) {
    const Wait attached = WaitForServo(context, session, WaitFor::kServo);
    if (attached != Wait::kDone) {
      adapterGone = attached == Wait::kAdapterGone;
      interrupted = attached == Wait::kInterrupted;
      break;
    }
    context.failure.clear();
    context.result = Json::object();
    Applied applied;
    int status = apply(context, session, applied);
    ReportJournalProblem(context, session);
    if (applied.restarts) {
      // The servo restarts after its bootloader: it is done (or removable)
      // only once it answers again.
      const Wait back = WaitForServo(context, session, WaitFor::kServo, kComeBackTicks);
      if (back == Wait::kTimedOut && status == kExitOk) {
        PrintError(context, "the servo did not come back after its upgrade (not seen within " +
                                std::to_string(kComeBackTicks * kPollIntervalMs / 1000) + " s)");
        status = kExitTransferFailed;
      }
      if (back == Wait::kAdapterGone || back == Wait::kInterrupted) {
        adapterGone = back == Wait::kAdapterGone;
        interrupted = back == Wait::kInterrupted;
      }
    }
    Json entry = {{"servo", number}, {"status", status}};
    if (status == kExitOk) {
      ++done;
      EachLine(context, "servo " + std::to_string(number) + ": done: " + applied.what);
      entry["done"] = applied.what;
    } else {
      ++failed;
      lastFailure = status;
      lastFailureText = context.failure;
      EachLine(context, "servo " + std::to_string(number) + ": failed (exit status " +
                            std::to_string(status) + ")" +
                            (context.failure.empty() ? "" : ": " + context.failure));
      entry["error"] = context.failure;
    }
    if (!context.result.empty()) entry["result"] = context.result;
    servos.push_back(entry);
    if (adapterGone || interrupted) break;
    PrintInfo(context, "remove the servo");
    const Wait removed = WaitForServo(context, session, WaitFor::kRemoval);
    if (removed != Wait::kDone) {
      adapterGone = removed == Wait::kAdapterGone;
      interrupted = removed == Wait::kInterrupted;
      break;
    }
    PrintInfo(context, "waiting for a servo");
  }
  EachLine(context, "summary: " + std::to_string(done) + " done, " + std::to_string(failed) +
                        " failed" + (interrupted ? " (interrupted)" : ""));
  context.result = Json{{"servos", servos},
                        {"summary", {{"done", done}, {"failed", failed}}},
                        {"interrupted", interrupted}};
  if (interrupted) {
    context.failure = "interrupted";
    return kExitInterrupted;
  }
  // The wait said why the adapter is gone; that is the run's failure.
  if (adapterGone) return kExitNoAdapter;
  context.failure = lastFailureText;
  return failed == 0 ? kExitOk : lastFailure;
}

int RunOnce(Context& context, Apply apply) {
  if (context.options.each) return RunEach(context, apply);
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  Applied applied;
  const int status = apply(context, session, applied);
  ReportJournalProblem(context, session);
  if (status == kExitOk) PrintInfo(context, applied.what);
  return status;
}

int RunWrite(Context& context) {
  // The file is read once before any servo is touched; a file whose model
  // --model contradicts, or whose model nothing but --model can tell, is
  // refused before any servo is waited for.
  ParameterBlock file{};
  if (const int status = ReadFile(context, context.args.file, file); status != kExitOk) {
    return status;
  }
  const ServoModel known = KnownModel(FileOf(context.args.file, file));
  if (known != kServoNone ? !context.args.model.empty() : context.args.model.empty()) {
    ServoModel model = kServoNone;
    if (const int status =
            ModelOfFile(context, context.args.file, file, std::nullopt, model, kNothingWritten);
        status != kExitOk) {
      return status;
    }
  }
  return RunOnce(context, &ApplyWrite);
}

int RunSet(Context& context) {
  if (!context.args.file.empty()) {
    if (context.options.each) {
      PrintError(context, "--each changes servos; it cannot be used with set --file");
      return kExitUsage;
    }
    return SetFile(context);
  }
  // What no servo would take is refused before any servo is asked: names
  // neither model has, values out of range on both. The rest depends on
  // the model and is checked once the servo is identified.
  const AssignmentCheck standard = CheckAssignments(kServoStandard, context.args.assignments);
  const AssignmentCheck pro = CheckAssignments(kServoPro, context.args.assignments);
  if (!standard.error.empty() && !pro.error.empty()) {
    // The error of the model that has the name says more; values out of
    // range on both are told with both ranges.
    std::string text = standard.error;
    if (standard.otherModel) {
      text = pro.error;
    } else if (!pro.otherModel && !standard.unknownName && !pro.unknownName) {
      // One range for both models is said once.
      auto onEither = [](std::string error, std::string_view model) {
        const std::string said = " on the " + std::string(model) + " servo";
        if (const std::size_t at = error.find(said); at != std::string::npos) {
          error.replace(at, said.size(), " on either servo");
        }
        return error;
      };
      const std::string both = onEither(standard.error, "standard");
      text = both == onEither(pro.error, "pro") ? both : standard.error + "; " + pro.error;
    }
    PrintError(context, text + ". Nothing was written.");
    return kExitUsage;
  }
  return RunOnce(context, &ApplySet);
}

int RunPreset(Context& context) { return RunOnce(context, &ApplyPreset); }

// flash --recover: the servo cannot say its model, so --model does; the
// upgrade then runs from the bootloader handshake on as usual.
int RunRecover(Context& context) {
  if (context.options.each) {
    PrintError(context, "--recover works on one servo; it cannot be used with --each");
    return kExitUsage;
  }
  const std::optional<ServoModel> model = ModelFromName(Lower(context.args.model));
  if (!model) {
    PrintError(context,
               "flash --recover needs --model standard|pro: a servo in its bootloader "
               "cannot say its model");
    return kExitUsage;
  }
  // Everything is checked before anything is sent.
  if (const int status = CheckFirmwareFile(context, context.args.file, context.firmwareModel);
      status != kExitOk) {
    return status;
  }
  if (const int status = CheckFirmwareModel(context, context.args.file, context.firmwareModel, *model);
      status != kExitOk) {
    return status;
  }
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  if (context.options.json) {
    context.result = Json{{"command", "flash"},
                          {"recover", true},
                          {"file", context.args.file},
                          {"model", ModelName(*model)}};
  }
  TerminalUpgradeHost host(context.args.file, TextOut(context),
                           context.env.terminal && !context.options.json,
                           context.options.quiet || context.options.json, context.keyByte,
                           [&context] { return Interrupted(context); });
  const RecoveryRun run = RunRecovery(session, *model, host, context.env.filler);
  if (const std::optional<RecoveryRefusal>& refusal = run.refusal) {
    PrintError(context, RecoveryRefusalText(*refusal, *model));
    if (context.options.json) context.result["refused"] = true;
    if (refusal->reason == RecoveryRefusal::Reason::kStatusFailed) return kExitTransferFailed;
    return refusal->answeringModel == *model ? kExitUsage : kExitWrongServo;
  }
  const UpgradeOutcome& outcome = run.outcome;
  ReportJournalProblem(context, session);
  if (context.options.json) {
    context.result["end"] = UpgradeEndInfoOf(outcome.end).name;
    context.result["exit_confirmed"] = outcome.exitConfirmed;
    context.result["messages"] = host.Messages();
  }
  if (outcome.end == UpgradeEnd::kNoBootloader) {
    PrintError(context, "no servo bootloader answered the handshake; nothing was sent to flash" +
                            (outcome.cause != LinkError::kNone
                                 ? " (" + std::string(LinkErrorText(outcome.cause)) + ")"
                                 : std::string()));
    return kExitTransferFailed;
  }
  const int status = UpgradeExitStatus(outcome);
  if (status != kExitOk) {
    PrintError(context, "the upgrade ended: " + UpgradeOutcomeText(outcome));
    return status;
  }
  PrintInfo(context,
            "recovered the " + std::string(ModelName(*model)) + " servo from " + context.args.file);
  return kExitOk;
}

int RunFlash(Context& context) {
  if (context.args.recover) return RunRecover(context);
  if (!context.args.model.empty()) {
    PrintError(context, "--model goes with flash --recover; an answering servo says its model itself");
    return kExitUsage;
  }
  // Once, before the first servo: a file that no servo would take is refused
  // before anything is sent.
  if (const int status = CheckFirmwareFile(context, context.args.file, context.firmwareModel);
      status != kExitOk) {
    return status;
  }
  return RunOnce(context, &ApplyFlash);
}

int RunReset(Context& context) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  ServoResult result = session.FactoryReset();
  // The reset is sent whatever the servo, as the windows send it; a refused
  // answer is explained by asking whether a servo is there at all.
  if (result.status == ServoStatus::kTransferFailed && result.cause == LinkError::kAnswerRefused &&
      session.RequestPresence() == ServoPresence::kAbsent) {
    result = {ServoStatus::kNoServo, LinkError::kNone};
  }
  if (context.options.json) {
    context.result = Json{{"command", "reset"}, {"confirmed", result.ok()}};
  }
  ReportJournalProblem(context, session);
  PrintInfo(context, servo_text::ResetOutcome(result));
  if (!result.ok()) return ReportServoFailure(context, "the factory reset failed", result);
  return kExitOk;
}

void DefineNothing(CLI::App&, Arguments&) {}

// ---- set-up codes ------------------------------------------------------

void DefineCode(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the settings file (or set-up code) to give as a code");
  command.add_flag("--servo", args.servo, "the servo's set-up instead of a file's");
  command.add_option("--link", args.link,
                     "BASE_URL: also print the link that opens the set-up in the web page "
                     "(BASE_URL#setup=CODE)");
  DefineModel(command, args);
}

// A link's base: an http(s) address of the page, without a fragment of its
// own, with nothing a chat or a terminal would take for its end.
std::string LinkBaseProblem(std::string_view base) {
  if (!base.starts_with("https://") && !base.starts_with("http://")) {
    return "--link needs the web page's address, starting with https:// or http://";
  }
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') {
      return "--link holds a space or a character a link cannot carry unescaped";
    }
    if (c == '#') return "--link has a fragment (#...) of its own; give the page's address alone";
  }
  return {};
}

int RunCode(Context& context) {
  if (context.args.servo == !context.args.file.empty()) {
    PrintError(context, "code takes a settings file (or set-up code) or --servo, one of them");
    return kExitUsage;
  }
  if (!context.args.link.empty()) {
    if (const std::string problem = LinkBaseProblem(context.args.link); !problem.empty()) {
      PrintError(context, problem);
      return kExitUsage;
    }
  }
  ServoModel model = kServoNone;
  ParameterBlock block{};
  if (context.args.servo) {
    ServoSession session = NewSession(context);
    if (const int status = ReadServo(context, session, model, block); status != kExitOk) {
      return status;
    }
  } else {
    if (const int status = ReadFile(context, context.args.file, block); status != kExitOk) {
      return status;
    }
    if (const int status = ModelOfFile(context, context.args.file, block, std::nullopt, model);
        status != kExitOk) {
      return status;
    }
  }
  const std::string code = SetupCodeOfBlock(model, block);
  const std::string link =
      context.args.link.empty() ? std::string() : context.args.link + "#setup=" + code;
  if (context.options.json) {
    context.result = Json{{"command", "code"}, {"model", ModelName(model)}, {"code", code}};
    if (!link.empty()) context.result["link"] = link;
    return kExitOk;
  }
  context.out << code << "\n";
  if (!link.empty()) context.out << link << "\n";
  return kExitOk;
}

// For a servo an upgrade left in its bootloader: the exit, with the same
// confirmation and tries as the upgrade's own.
int RunLeaveBootloader(Context& context) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  const BootloaderExit exit = LeaveStuckBootloader(session);
  if (context.options.json) {
    context.result = Json{{"command", "leave-bootloader"}, {"confirmed", exit.confirmed}};
  }
  ReportJournalProblem(context, session);
  if (!exit.confirmed) {
    PrintError(context, "the servo did not confirm leaving its bootloader (" +
                            std::string(LinkErrorText(exit.cause)) + " after " +
                            std::to_string(kExitAttempts) + " tries)");
    return kExitTransferFailed;
  }
  PrintInfo(context, "the servo confirmed leaving its bootloader");
  return kExitOk;
}

constexpr std::array<Command, 12> kDeviceCommands = {{
    {"", "list", "", "list the adapters: node path, serial, servo and its model", kNone, &DefineNothing,
     &RunList},
    {"", "status", "",
     "check the adapter and tell whether a servo is attached, its model and drive mode", kNone,
     &DefineNothing, &RunStatus},
    {"", "read", "[FILE]",
     "save the servo's values in the settings file FILE as the editor's Save does, or show "
     "them",
     kNone, &DefineRead, &RunRead},
    {"", "write", "FILE",
     "write the settings file FILE to the servo (read-modify-write), then read it back", kEachServo,
     &DefineWrite, &RunWrite},
    {"", "show", "[FILE]", "show the settings file FILE, or the servo, as named values", kNone,
     &DefineShow, &RunShow},
    {"", "diff", "FILE [FILE2]",
     "the values that differ between FILE and FILE2, or FILE and the servo (--bytes: also the "
     "other bytes)",
     kNone, &DefineDiff, &RunDiff},
    {"", "set", "NAME=VALUE...",
     "change settings on the servo (with read-back), or in a file with --file FILE; only the "
     "bytes of the values named change",
     kEachServo, &DefineSet, &RunSet},
    {"", "preset", "NAME", "write a factory preset: standard, zelta, basic, futaba or sanwa",
     kEachServo, &DefinePreset, &RunPreset},
    {"", "reset", "", "ask the servo to restore its factory defaults", kNone, &DefineNothing,
     &RunReset},
    {"", "flash", "FILE",
     "upgrade the servo's firmware from the firmware file FILE (*.sfw), checked first; "
     "--recover --model standard|pro for a servo left in its bootloader",
     kEachServo, &DefineFlash, &RunFlash},
    {"", "leave-bootloader", "",
     "send the bootloader exit to a servo an upgrade left in its bootloader", kNone, &DefineNothing,
     &RunLeaveBootloader},
    {"", "code", "FILE|--servo",
     "print the set-up of a settings file or of the servo as a set-up code, a line of text to share "
     "(--link BASE_URL: also as a link to the web page)",
     kNone, &DefineCode, &RunCode},
}};

}  // namespace

std::span<const Command> DeviceCommands() { return kDeviceCommands; }

}  // namespace quorvel::cli
