/*
 * Chooses and opens the USB adapter a command uses, hands it to a servo session, identifies the
 * servo behind it, and turns servo results into error lines and exit statuses. A command builds
 * its session with NewSession, passes it to OpenAdapter, which gives the opened device to the
 * session to lock and check, and then calls IdentifyServo. Each failure is printed through
 * PrintError and returned as an exit status. ReportJournalProblem runs after a change, once the
 * command's JSON document exists.
 */
#include "cli/adapter_choice.h"

#include <ostream>

#include "cli/logging_hid_device.h"
#include "params/named_values.h"
#include "platform/hid_device_controller.h"

namespace quorvel::cli {

ServoSession NewSession(const Context& context) {
  // The simulated adapter lives in this process only: nothing to lock.
  return ServoSession(context.env.pause, context.env.answerTimeoutMs,
                      context.options.simulate.empty() ? context.env.locker : AdapterLocker{},
                      context.journal.get(), "command");
}

void ReportJournalProblem(Context& context, ServoSession& session) {
  // The entry id is taken before the problem, and both are taken even without --json, so the
  // warning is printed on the terminal regardless.
  const std::optional<std::string> id = session.TakeEntryId();
  std::optional<std::string> warning;
  if (const std::optional<std::string> problem = session.TakeJournalProblem()) {
    warning = "the change could not be recorded in the journal of changes: " + *problem;
    PrintError(context, "warning: " + *warning);
  }
  // Fields are added only to a document the command already made an object; a missing id or
  // warning is written as JSON null, not left out.
  if (context.options.json && session.HasJournal() && context.result.is_object()) {
    context.result["journal_entry"] = id ? nlohmann::ordered_json(*id) : nullptr;
    context.result["journal_warning"] = warning ? nlohmann::ordered_json(*warning) : nullptr;
  }
}

namespace {

// Each adapter gets its own line, indented two spaces after a newline, with its serial only when
// the controller reports one. Two adapters give "\n  p1  serial S\n  p2".
std::string AdapterList(HidDeviceController& controller, const std::vector<HidDeviceInfo>& present) {
  std::string list;
  for (const HidDeviceInfo& info : present) {
    list += "\n  " + info.path;
    const std::string serial = controller.SerialNumber(info);
    if (!serial.empty()) list += "  serial " + serial;
  }
  return list;
}

}  // namespace

int OpenAdapter(Context& context, ServoSession& session) {
  HidDeviceController* controller = context.devices;
  if (controller == nullptr) {
    PrintError(context, "no adapter found (the USB adapter cannot be reached on this system)");
    return kExitNoAdapter;
  }
  const std::vector<HidDeviceInfo> present =
      controller->ListPresent(kAdapterVendorId, kAdapterProductId);
  const HidDeviceInfo* chosen = nullptr;
  // --device matches an adapter's path or its serial number; the first match in list order is
  // used.
  if (!context.options.device.empty()) {
    for (const HidDeviceInfo& info : present) {
      if (info.path == context.options.device ||
          controller->SerialNumber(info) == context.options.device) {
        chosen = &info;
        break;
      }
    }
    if (chosen == nullptr) {
      PrintError(context, "no adapter at '" + context.options.device + "'" +
                              (present.empty() ? std::string(" (no adapter is plugged in)")
                                               : "; present:" + AdapterList(*controller, present)));
      return kExitNoAdapter;
    }
  } else if (present.empty()) {
    PrintError(context, "no adapter found: plug in the USB adapter (USB id 0471:13AA)");
    return kExitNoAdapter;
  } else if (present.size() > 1) {
    PrintError(context, "several adapters are plugged in; choose one with --device PATH:" +
                            AdapterList(*controller, present));
    return kExitUsage;
  } else {
    chosen = &present.front();
  }

  std::unique_ptr<HidDevice> device =
      controller->CheckOutByPath(chosen->path, kAdapterVendorId, kAdapterProductId);
  if (!device) {
    // The controller's own open error is preferred; the generic text is used only when it is
    // empty.
    const QString& why = controller->LastOpenError();
    PrintError(context, why.isEmpty() ? "cannot open the adapter " + chosen->path : why.toStdString());
    return kExitNoAdapter;
  }
  // The wrapping happens before the session takes the device, so the logging device writes the
  // lock and check traffic to context.err too.
  if (context.options.verbose) {
    device = std::make_unique<LoggingHidDevice>(std::move(device), context.err);
  }
  const AdapterAttach attach = session.TakeAdapter(std::move(device));
  // Being in use and failing to lock are reported before the general check, since each has its own
  // reason text.
  if (attach.result == AdapterCheckResult::kInUse) {
    PrintError(context, "the adapter " + chosen->path + " is in use by " +
                            (attach.holder.empty() ? std::string("another program") : attach.holder) +
                            "; close it (or let it finish) and try again");
    return kExitNoAdapter;
  }
  if (attach.result == AdapterCheckResult::kLockFailed) {
    PrintError(context, "the adapter " + chosen->path +
                            " cannot be locked, so it is not used: " + attach.lockProblem);
    return kExitNoAdapter;
  }
  if (!attach.ready()) {
    PrintError(context, "the adapter " + chosen->path +
                            " did not pass its check: " + std::string(LinkErrorText(attach.cause)));
    return kExitNoAdapter;
  }
  return kExitOk;
}

int IdentifyServo(Context& context, ServoSession& session, ServoModel& model, ParameterBlock* block,
                  std::string_view noServoAdvice) {
  ServoOperations::Identity identity;
  const ServoResult result = session.Identify(identity);
  if (!result.ok()) {
    const int status = ReportServoFailure(context, "cannot identify the servo", result);
    // The advice follows the failure line and is printed only when no servo answered.
    if (result.status == ServoStatus::kNoServo && !noServoAdvice.empty()) {
      PrintError(context, "note: " + std::string(noServoAdvice));
    }
    return status;
  }
  // An identification can succeed and still yield kServoNone; model and block stay untouched in
  // that case.
  if (identity.model == kServoNone) {
    PrintError(context, "the servo carries an unknown model tag '" + TagText(identity.block) +
                            "' (neither QX-MDXXX nor QX-MDPRO)");
    return kExitWrongServo;
  }
  model = identity.model;
  if (block != nullptr) *block = identity.block;
  return kExitOk;
}

int ReportServoFailure(Context& context, std::string_view what, const ServoResult& result) {
  std::string text = std::string(what) + ": " + std::string(ServoStatusText(result.status));
  if (result.cause != LinkError::kNone) {
    text += " (" + std::string(LinkErrorText(result.cause)) + ")";
  }
  PrintError(context, text);
  // kDone still prints its line but returns kExitOk. Busy, a failed transfer, an unconfirmed reset
  // and any status not listed all fall through to kExitTransferFailed.
  switch (result.status) {
    case ServoStatus::kDone: return kExitOk;
    case ServoStatus::kNotReady: return kExitNoAdapter;
    case ServoStatus::kNoServo:
    case ServoStatus::kWrongModel: return kExitWrongServo;
    case ServoStatus::kRefused: return kExitUsage;
    case ServoStatus::kVerifyMismatch: return kExitVerifyMismatch;
    case ServoStatus::kBusy:
    case ServoStatus::kTransferFailed:
    case ServoStatus::kResetNotConfirmed: break;
  }
  return kExitTransferFailed;
}

}  // namespace quorvel::cli
