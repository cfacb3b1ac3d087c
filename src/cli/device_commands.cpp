// The servo commands: list, status, read, write, show, diff, set, preset,
// reset, flash, and running write, set, preset or flash on one servo after
// another (--each).

#include <CLI/CLI.hpp>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/cli.h"
#include "cli/adapter_choice.h"
#include "cli/settings_view.h"
#include "cli/terminal_upgrade_host.h"
#include "link/commands.h"
#include "link/servo_poll.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "platform/hid_device_controller.h"
#include "platform/settings_file.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// ---- files ------------------------------------------------------------

int ReadFile(const Context& context, const std::string& file, ParameterBlock& block) {
  const SettingsFileReadResult result = ReadSettingsFile(QString::fromStdString(file));
  if (!result.block) {
    PrintError(context, result.error.toStdString());
    return kExitFailed;
  }
  block = *result.block;
  return kExitOk;
}

int WriteFile(const Context& context, const std::string& file, const ParameterBlock& block) {
  const SettingsFileWriteResult result = WriteSettingsFile(QString::fromStdString(file), block);
  if (!result.ok) {
    PrintError(context, result.error.toStdString());
    return kExitFailed;
  }
  return kExitOk;
}

// A settings file and its bytes, for deciding the model they are taken as.
struct SettingsFile {
  const std::string& name;
  const ParameterBlock& block;
};

std::string ServoWord(ServoModel model) { return "a " + std::string(ModelName(model)) + " servo"; }

// The model settings files are taken as. A file whose model is known (its
// tag, or for the untagged files the editors save, the bytes only the pro
// editor writes; see ModelSavedIn) is refused when --model, the attached
// servo or another file says another model. A file of unknown model takes
// the attached servo's model (with a note), or --model when no servo is
// involved. --model that disagrees with the servo is refused. `servo` is
// the attached servo's model for commands that work with one.
int ModelOfFiles(const Context& context, std::span<const SettingsFile> files,
                 std::optional<ServoModel> servo, ServoModel& model, std::string_view refusalEnd) {
  std::optional<ServoModel> given;
  if (!context.args.model.empty()) given = ModelFromName(context.args.model);
  auto refuse = [&](const std::string& text) {
    PrintError(context, text + std::string(refusalEnd));
    return kExitWrongServo;
  };
  if (servo && given && *given != *servo) {
    return refuse("the attached servo is " + ServoWord(*servo) + ", not " + ServoWord(*given) +
                  " as --model says.");
  }
  std::optional<ServoModel> decided;
  const SettingsFile* decidedBy = nullptr;
  for (const SettingsFile& file : files) {
    const ServoModel saved = ModelSavedIn(file.block);
    if (saved == kServoNone) continue;
    const std::string holds = "'" + file.name + "' holds settings of " + ServoWord(saved) + " (" +
                              Evidence(file.block, saved) + ")";
    if (given && *given != saved) return refuse(holds + ", not of " + ServoWord(*given) + " as --model says.");
    if (servo && *servo != saved) {
      return refuse(holds + "; the attached servo is " + ServoWord(*servo) + ".");
    }
    if (decided && *decided != saved) {
      return refuse(holds + ", '" + decidedBy->name + "' of " + ServoWord(*decided) + ".");
    }
    decided = saved;
    decidedBy = &file;
  }
  if (servo) {
    decided = *servo;
  } else if (!decided && given) {
    decided = *given;
  }
  for (const SettingsFile& file : files) {
    if (ModelSavedIn(file.block) != kServoNone) continue;
    if (!decided) {
      const std::string bytes = BytesProblem(file.block);
      return refuse("'" + file.name + "' " + TagProblem(file.block) +
                    (bytes.empty() ? "" : ", and " + bytes) +
                    "; say which servo it is for with --model standard|pro.");
    }
    if (!given && !context.options.quiet) {
      const std::string bytes = BytesProblem(file.block);
      PrintError(context, "note: '" + file.name + "' " + TagProblem(file.block) +
                              "; its values are taken as " + std::string(ModelName(*decided)) +
                              " settings" + (servo ? " (the attached servo's model)" : "") +
                              (bytes.empty() ? "" : " (" + bytes + ")"));
    }
  }
  model = decided.value_or(kServoNone);
  return kExitOk;
}

int ModelOfFile(const Context& context, const std::string& name, const ParameterBlock& block,
                std::optional<ServoModel> servo, ServoModel& model, std::string_view refusalEnd = "") {
  const SettingsFile file{name, block};
  return ModelOfFiles(context, std::span<const SettingsFile>(&file, 1), servo, model, refusalEnd);
}

constexpr std::string_view kNothingWritten = " Nothing was written.";

void DefineModel(CLI::App& command, Arguments& args) {
  command.add_option("--model", args.model,
                     "standard|pro: the model of a settings file whose model is not known from "
                     "its tag or its bytes")
      ->check(CLI::IsMember({"standard", "pro"}, CLI::ignore_case));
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
    report.problem = "in use by " + (attach.holder.empty() ? std::string("another program") : attach.holder);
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
    context.out << json.dump(2) << "\n";
  } else if (present.empty() && !context.options.quiet) {
    context.err << "quorvel-cli: no adapter found\n";
  }
  return kExitOk;
}

int RunStatus(Context& context) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  AdapterReport report;
  report.path = session.AdapterPath();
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
    Json json = ReportJson(report);
    json["adapter_check"] = "passed";
    context.out << json.dump(2) << "\n";
    return kExitOk;
  }
  context.out << "adapter     " << report.path << "\n"
              << "check       passed\n"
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
  const ServoResult read = session.Servo().ReadBlock(model, block);
  if (!read.ok()) return ReportServoFailure(context, "cannot read the servo", read);
  return kExitOk;
}

void Show(Context& context, ServoModel model, const ParameterBlock& block) {
  context.out << (context.options.json ? ShowJson(model, block) : ShowText(model, block));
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
  if (const int status = WriteFile(context, context.args.file, SettingsFileBlock(model, block));
      status != kExitOk) {
    return status;
  }
  PrintInfo(context, "read the " + std::string(ModelName(model)) + " servo into " +
                         context.args.file);
  return kExitOk;
}

void DefineShow(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the settings file to show; without it the servo");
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
  command.add_option("FILE", args.files, "one settings file (compared with the servo) or two")
      ->required()
      ->expected(1, 2);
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
    const std::array<SettingsFile, 2> both = {{{files[0], a}, {files[1], b}}};
    if (const int status = ModelOfFiles(context, both, std::nullopt, model, "");
        status != kExitOk) {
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
  const BlockDiff diff = DiffBlocks(model, a, b);
  context.out << (context.options.json ? DiffJson(model, diff, files[0], nameB)
                                       : DiffText(model, diff, files[0], nameB));
  return diff.Same() ? kExitOk : kExitDiffers;
}

// ---- operations that change the servo ----------------------------------

// What one servo gets: write, set, preset or flash. The session is open
// and the adapter passed its check; the servo is not identified yet.
using Apply = int (*)(Context& context, ServoSession& session, std::string& what);

void DefineWrite(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the settings file (*.qvm) to write to the servo")
      ->required();
  DefineModel(command, args);
}

int CheckWriteFile(Context& context, ParameterBlock& file) {
  return ReadFile(context, context.args.file, file);
}

int ApplyWrite(Context& context, ServoSession& session, std::string& what) {
  ParameterBlock file{};
  if (const int status = ReadFile(context, context.args.file, file); status != kExitOk) {
    return status;
  }
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  if (const int status = ModelOfFile(context, context.args.file, file, model, model, kNothingWritten);
      status != kExitOk) {
    return status;
  }
  // The editor's Write: the file's values, as the sliders would hold them
  // after Open, encoded into the block just read from the servo.
  std::vector<Assignment> values;
  for (const NamedValue& value : NamedValues(model, file)) values.push_back({value.name, value.position});
  ParameterBlock written{};
  const ServoResult result = session.WriteSettings(
      model, [&](ParameterBlock& block) { ApplyAssignments(model, values, block); },
      ReadBack::kVerify, &written);
  if (!result.ok()) return ReportServoFailure(context, "cannot write the servo", result);
  what = "wrote " + context.args.file + " to the " + std::string(ModelName(model)) +
         " servo and read it back";
  return kExitOk;
}

void DefineSet(CLI::App& command, Arguments& args) {
  command.add_option("NAME=VALUE", args.assignments, "the settings to change")->required();
  command.add_option("--file", args.file,
                     "change this settings file instead of the servo");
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

int ApplySet(Context& context, ServoSession& session, std::string& what) {
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  std::vector<Assignment> assignments;
  if (const int status = CheckSet(context, model, assignments); status != kExitOk) return status;
  ParameterBlock written{};
  const ServoResult result = session.WriteSettings(
      model, [&](ParameterBlock& block) { ApplyAssignments(model, assignments, block); },
      ReadBack::kVerify, &written);
  if (!result.ok()) return ReportServoFailure(context, "cannot write the servo", result);
  what = "set " + std::to_string(assignments.size()) + " value(s) on the " +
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
  ApplyAssignments(model, assignments, block);
  if (const int status = WriteFile(context, file, block); status != kExitOk) return status;
  PrintInfo(context, "set " + std::to_string(assignments.size()) + " value(s) in " + file);
  return kExitOk;
}

struct PresetName {
  std::string_view name;
  std::uint8_t modeId;
};
constexpr std::array<PresetName, 5> kPresetNames = {{
    {"standard", kModeIdStandard},
    {"zelta", kModeIdZelta},
    {"basic", kModeIdBasic},
    {"futaba", kModeIdFutaba},
    {"sanwa", kModeIdSanwa},
}};

void DefinePreset(CLI::App& command, Arguments& args) {
  command.add_option("NAME", args.preset,
                     "standard or zelta (standard servo); basic, futaba or sanwa (pro servo)")
      ->required()
      ->check(CLI::IsMember({"standard", "zelta", "basic", "futaba", "sanwa"}, CLI::ignore_case));
}

int ApplyPreset(Context& context, ServoSession& session, std::string& what) {
  std::uint8_t modeId = 0;
  for (const PresetName& preset : kPresetNames) {
    if (preset.name == context.args.preset) modeId = preset.modeId;
  }
  const std::optional<PresetBlock> preset = PresetForMode(modeId);
  if (!preset) {
    PrintError(context, "unknown preset '" + context.args.preset + "'");
    return kExitUsage;
  }
  const ParameterBlock image = PresetParameters(*preset);
  const ServoModel presetModel = ModelOfBlock(image);
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  if (model != presetModel) {
    PrintError(context, "the " + context.args.preset + " preset is for a " +
                            std::string(ModelName(presetModel)) + " servo; the attached servo is a " +
                            std::string(ModelName(model)) + " servo. Nothing was written.");
    return kExitWrongServo;
  }
  const ServoResult result = session.WritePreset(modeId, ReadBack::kVerify, model);
  if (!result.ok()) return ReportServoFailure(context, "cannot write the preset", result);
  what = "wrote the " + context.args.preset + " preset to the " + std::string(ModelName(model)) +
         " servo and read it back";
  return kExitOk;
}

void DefineFlash(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the firmware file (*.sfw)")->required();
}

int ApplyFlash(Context& context, ServoSession& session, std::string& what) {
  ServoModel model = kServoNone;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  TerminalUpgradeHost host(context.args.file, context.out, context.env.terminal,
                           context.options.quiet, context.keyByte);
  // As the editor of the servo's model runs it.
  const UpgradeOutcome outcome = RunFirmwareUpgrade(session, model, host, context.env.filler);
  const int status = UpgradeExitStatus(outcome);
  if (status != kExitOk) PrintError(context, "the upgrade ended: " + UpgradeFailureText(outcome));
  what = "upgraded the " + std::string(ModelName(model)) + " servo from " + context.args.file;
  return status;
}

// ---- one servo after another -------------------------------------------

enum class Wait { kDone, kInterrupted, kAdapterGone };

// Asks for the servo every poll interval until it is attached (or gone).
Wait WaitForServo(Context& context, ServoSession& session, bool attached) {
  for (;;) {
    if (context.env.interrupted()) return Wait::kInterrupted;
    const StatusAnswer answer = session.Device().RequestStatus();
    if (answer == StatusAnswer::kFailed) {
      const LinkError cause = session.Device().LastError();
      if (cause != LinkError::kTimeout && cause != LinkError::kAnswerRefused &&
          cause != LinkError::kShortAnswer) {
        PrintError(context, "the adapter is gone: " + std::string(LinkErrorText(cause)));
        return Wait::kAdapterGone;
      }
    } else if ((answer == StatusAnswer::kServoAttached) == attached) {
      return Wait::kDone;
    }
    context.env.pause(kPollIntervalMs);
  }
}

int RunEach(Context& context, Apply apply) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  int done = 0;
  int failed = 0;
  int lastFailure = kExitOk;
  bool adapterGone = false;
  PrintInfo(context, "waiting for a servo; press Ctrl-C to stop");
  for (int number = 1;; ++number) {
    const Wait attached = WaitForServo(context, session, true);
    if (attached != Wait::kDone) {
      adapterGone = attached == Wait::kAdapterGone;
      break;
    }
    std::string what;
    const int status = apply(context, session, what);
    if (status == kExitOk) {
      ++done;
      context.out << "servo " << number << ": done: " << what << std::endl;
    } else {
      ++failed;
      lastFailure = status;
      context.out << "servo " << number << ": failed (exit status " << status << ")" << std::endl;
    }
    PrintInfo(context, "remove the servo");
    const Wait removed = WaitForServo(context, session, false);
    if (removed != Wait::kDone) {
      adapterGone = removed == Wait::kAdapterGone;
      break;
    }
  }
  context.out << "summary: " << done << " done, " << failed << " failed" << std::endl;
  if (adapterGone) return kExitNoAdapter;
  return failed == 0 ? kExitOk : lastFailure;
}

int RunOnce(Context& context, Apply apply) {
  if (context.options.each) return RunEach(context, apply);
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  std::string what;
  const int status = apply(context, session, what);
  if (status == kExitOk) PrintInfo(context, what);
  return status;
}

int RunWrite(Context& context) {
  // The file is read once before any servo is touched, and a file whose
  // model --model contradicts is refused before any servo is waited for.
  ParameterBlock file{};
  if (const int status = CheckWriteFile(context, file); status != kExitOk) return status;
  if (ModelSavedIn(file) != kServoNone && !context.args.model.empty()) {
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
  // Names that neither model knows are refused before any servo is asked;
  // ranges depend on the model and are checked once it is identified.
  const AssignmentCheck standard = CheckAssignments(kServoStandard, context.args.assignments);
  const AssignmentCheck pro = CheckAssignments(kServoPro, context.args.assignments);
  if (standard.unknownName && pro.unknownName) {
    PrintError(context, standard.error + ". Nothing was written.");
    return kExitUsage;
  }
  return RunOnce(context, &ApplySet);
}

int RunPreset(Context& context) { return RunOnce(context, &ApplyPreset); }
int RunFlash(Context& context) { return RunOnce(context, &ApplyFlash); }

int RunReset(Context& context) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  const ServoResult result = session.Servo().FactoryReset();
  if (!result.ok()) {
    context.out << "Error! Can't set default!" << std::endl;
    return ReportServoFailure(context, "the factory reset failed", result);
  }
  PrintInfo(context, "Success to default!");
  return kExitOk;
}

void DefineNothing(CLI::App&, Arguments&) {}

constexpr std::array<Command, 10> kDeviceCommands = {{
    {"", "list", "", "list the adapters: node path, serial, servo and its model", kJsonOutput,
     &DefineNothing, &RunList},
    {"", "status", "",
     "check the adapter and tell whether a servo is attached, its model and drive mode",
     kJsonOutput, &DefineNothing, &RunStatus},
    {"", "read", "[FILE]",
     "save the servo's values in the settings file FILE as the editor's Save does, or show "
     "them",
     kJsonOutput,
     &DefineRead, &RunRead},
    {"", "write", "FILE",
     "write the settings file FILE to the servo (read-modify-write), then read it back",
     kEachServo, &DefineWrite, &RunWrite},
    {"", "show", "[FILE]", "show the settings file FILE, or the servo, as named values",
     kJsonOutput, &DefineShow, &RunShow},
    {"", "diff", "FILE [FILE2]",
     "the values and bytes that differ between FILE and FILE2, or FILE and the servo",
     kJsonOutput, &DefineDiff, &RunDiff},
    {"", "set", "NAME=VALUE...",
     "change settings on the servo (with read-back), or in a file with --file FILE", kEachServo,
     &DefineSet, &RunSet},
    {"", "preset", "NAME", "write a factory preset: standard, zelta, basic, futaba or sanwa",
     kEachServo, &DefinePreset, &RunPreset},
    {"", "reset", "", "ask the servo to restore its factory defaults", kNone, &DefineNothing,
     &RunReset},
    {"", "flash", "FILE", "upgrade the servo's firmware from the firmware file FILE (*.sfw)",
     kEachServo, &DefineFlash, &RunFlash},
}};

}  // namespace

std::span<const Command> DeviceCommands() { return kDeviceCommands; }

}  // namespace quorvel::cli
