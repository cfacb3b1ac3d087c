// The commands that change the servo: write, set, preset, reset and flash
// (and set --file, which changes a file instead). write, set, preset and
// flash run on one servo, or with --each on one after another.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "cli/device_commands.h"
#include "cli/each_servo.h"
#include "cli/firmware_file_check.h"
#include "cli/settings_files.h"
#include "cli/settings_view.h"
#include "cli/terminal_upgrade_host.h"
#include "firmware/upgrade/journaled_upgrade.h"
#include "link/servo_messages.h"
#include "params/codecs.h"
#include "params/named_values.h"
#include "params/presets.h"
#include "params/setup_code.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// A write goes out in two reports (59 bytes, then 36): a link cut between
// them leaves the first part written.
constexpr std::string_view kPartialWrite =
    "; the write goes out in two reports, so the servo may hold the first 59 bytes of the new "
    "block and its own last 36 (check it with 'quorvel-cli diff' and write again)";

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

// The verify result for --json: passed, or why not.
std::string VerifyText(const ServoResult& result, bool written) {
  if (result.ok()) return "passed";
  if (result.status == ServoStatus::kVerifyMismatch) return "mismatch";
  return written ? "not read back" : "not written";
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

}  // namespace

void DefineWrite(CLI::App& command, Arguments& args) {
  command
      .add_option("FILE", args.file, "the settings file (*.qvm) or set-up code to write to the servo")
      ->required();
  DefineModel(command, args);
}

void DefineSet(CLI::App& command, Arguments& args) {
  command.add_option("NAME=VALUE", args.assignments, "the settings to change")->required();
  command.add_option("--file", args.file,
                     "change this settings file instead of the servo (a set-up code: print the "
                     "changed code)");
  DefineModel(command, args);
}

void DefinePreset(CLI::App& command, Arguments& args) {
  command
      .add_option("NAME", args.preset,
                  "standard or zelta (standard servo); basic, futaba or sanwa (pro servo)")
      ->required()
      ->check(CLI::IsMember({"standard", "zelta", "basic", "futaba", "sanwa"}, CLI::ignore_case));
}

void DefineFlash(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the firmware file (*.sfw)")->required();
  command.add_flag("--recover", args.recover,
                   "for a servo left in its bootloader, which no longer answers: flash it from "
                   "the bootloader handshake on, as the model --model names");
  command.add_option("--model", args.model, "standard|pro: with --recover, the servo's model")
      ->check(CLI::IsMember({"standard", "pro"}, CLI::ignore_case));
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

}  // namespace quorvel::cli
