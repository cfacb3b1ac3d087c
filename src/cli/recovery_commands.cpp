// For a servo an upgrade left in its bootloader: flash --recover and
// leave-bootloader.

#include <nlohmann/json.hpp>

#include "cli/adapter_choice.h"
#include "cli/device_commands.h"
#include "cli/firmware_file_check.h"
#include "cli/terminal_upgrade_host.h"
#include "firmware/upgrade/journaled_upgrade.h"
#include "firmware/upgrade/recovery.h"
#include "link/servo_messages.h"
#include "params/named_values.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

// flash --recover: the servo cannot say its model, so --model does; the
// upgrade then runs from the bootloader handshake on as usual.
int RunRecover(Context& context) {
  // This is refused before the adapter is opened.
  if (context.options.each) {
    PrintError(context, "--recover works on one servo; it cannot be used with --each");
    return kExitUsage;
  }
  // The name is lowercased before the lookup, so "Pro" is taken as pro. An empty or unknown name
  // yields no model and a usage error.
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
  // The JSON result is started before the run so that the refusal or the outcome fields can be
  // added to it afterwards.
  if (context.options.json) {
    context.result = Json{{"command", "flash"},
                          {"recover", true},
                          {"file", context.args.file},
                          {"model", ModelName(*model)}};
  }
  // The host is given whether output goes to a terminal outside JSON mode and whether --quiet or
  // --json is on. It also gets a check of the interruption flag, which it can call during the
  // transfer.
  TerminalUpgradeHost host(context.args.file, TextOut(context),
                           context.env.terminal && !context.options.json,
                           context.options.quiet || context.options.json, context.keyByte,
                           [&context] { return Interrupted(context); });
  const RecoveryRun run = RunRecovery(session, *model, host, context.env.filler);
  if (const std::optional<RecoveryRefusal>& refusal = run.refusal) {
    PrintError(context, RecoveryRefusalText(*refusal, *model));
    if (context.options.json) context.result["refused"] = true;
    // A failed status query is a transfer failure. Otherwise the refusal came from an answering
    // servo: if its model equals --model it is a usage error, and if not it is the wrong servo.
    if (refusal->reason == RecoveryRefusal::Reason::kStatusFailed) return kExitTransferFailed;
    return refusal->answeringModel == *model ? kExitUsage : kExitWrongServo;
  }
  const UpgradeOutcome& outcome = run.outcome;
  // Journal problems are reported only for a run that was not refused, and before its end is
  // judged.
  ReportJournalProblem(context, session);
  if (context.options.json) {
    context.result["end"] = UpgradeEndInfoOf(outcome.end).name;
    context.result["exit_confirmed"] = outcome.exitConfirmed;
    context.result["messages"] = host.Messages();
  }
  // A missing bootloader gets its own message. The link error is appended only when one was
  // recorded.
  if (outcome.end == UpgradeEnd::kNoBootloader) {
    PrintError(context, "no servo bootloader answered the handshake; nothing was sent to flash" +
                            (outcome.cause != LinkError::kNone
                                 ? " (" + std::string(LinkErrorText(outcome.cause)) + ")"
                                 : std::string()));
    return kExitTransferFailed;
  }
  // Every other end is mapped by UpgradeExitStatus, and any non-OK status also prints a
  // description of the outcome.
  const int status = UpgradeExitStatus(outcome);
  if (status != kExitOk) {
    PrintError(context, "the upgrade ended: " + UpgradeOutcomeText(outcome));
    return status;
  }
  PrintInfo(context,
            "recovered the " + std::string(ModelName(*model)) + " servo from " + context.args.file);
  return kExitOk;
}

// For a servo an upgrade left in its bootloader: the exit, with the same
// confirmation and tries as the upgrade's own.
int RunLeaveBootloader(Context& context) {
  ServoSession session = NewSession(context);
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  // The exit runs right after the adapter opens, with no identification step before it.
  const BootloaderExit exit = LeaveStuckBootloader(session);
  if (context.options.json) {
    context.result = Json{{"command", "leave-bootloader"}, {"confirmed", exit.confirmed}};
  }
  ReportJournalProblem(context, session);
  // The message gives the last link error and the number of tries, kExitAttempts.
  if (!exit.confirmed) {
    PrintError(context, "the servo did not confirm leaving its bootloader (" +
                            std::string(LinkErrorText(exit.cause)) + " after " +
                            std::to_string(kExitAttempts) + " tries)");
    return kExitTransferFailed;
  }
  PrintInfo(context, "the servo confirmed leaving its bootloader");
  return kExitOk;
}

}  // namespace quorvel::cli
