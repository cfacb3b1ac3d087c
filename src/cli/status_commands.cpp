// list and status: the adapters present, or the one a command would use,
// and the servo behind each.

#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "cli/device_commands.h"
#include "link/commands.h"
#include "params/codecs.h"
#include "params/named_values.h"
#include "platform/hid_device_controller.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// The facts that list and status both print. An empty problem means the adapter answered its
// check.
struct AdapterReport {
  std::string path;
  std::string serial;
  std::string problem;  // why it could not be used; empty when it answered
  // True only when the servo status request reported a servo attached. model, tag and driveMode
  // are filled only then.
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
  // The serial is read before opening, so a report for an adapter that cannot be opened still
  // carries it.
  report.serial = context.devices->SerialNumber(info);
  // Each probed adapter gets its own new session, so one adapter's state does not carry over to
  // the next.
  ServoSession session = NewSession(context);
  std::unique_ptr<HidDevice> device =
      context.devices->CheckOutByPath(info.path, kAdapterVendorId, kAdapterProductId);
  if (!device) {
    const QString& why = context.devices->LastOpenError();
    // An open failure with no reason from the device controller still gets a text, so the report
    // never looks usable.
    report.problem = why.isEmpty() ? "cannot open it" : why.toStdString();
    return report;
  }
  const AdapterAttach attach = session.TakeAdapter(std::move(device));
  // The refusals are tested from the most specific to the general ready() test; each stops the
  // probe with its own text.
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
  // kNoServo is not a problem: an adapter with no servo behind it is still usable, with servo left
  // false.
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
  // Empty strings become JSON null, so consumers can tell "unknown" from a value. model and tag
  // are null whenever no servo is attached.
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
  // For example, the model name, then " servo (" and the tag in parentheses, then ", drive mode "
  // and the mode when one is known.
  std::string text = std::string(ModelName(report.model)) + " servo (" + report.tag + ")";
  if (!report.driveMode.empty()) text += ", drive mode " + report.driveMode;
  return text;
}

// The serial number of the adapter at a node path, as list shows it.
std::string SerialOf(Context& context, const std::string& path) {
  // Empty when there is no device controller or when no present adapter has this node path.
  if (context.devices == nullptr) return {};
  for (const HidDeviceInfo& info : context.devices->ListPresent(kAdapterVendorId, kAdapterProductId)) {
    if (info.path == path) return context.devices->SerialNumber(info);
  }
  return {};
}

}  // namespace

int RunList(Context& context) {
  std::vector<HidDeviceInfo> present;
  // With no device controller the list is empty and the command still succeeds.
  if (context.devices != nullptr) {
    present = context.devices->ListPresent(kAdapterVendorId, kAdapterProductId);
  }
  Json json = Json::array();
  for (const HidDeviceInfo& info : present) {
    const AdapterReport report = Probe(context, info);
    // In JSON mode the reports are collected into one array. Otherwise each adapter is printed as
    // one line with its path, its serial if known, and its servo or the reason it is unusable.
    if (context.options.json) {
      json.push_back(ReportJson(report));
      continue;
    }
    std::string line = report.path;
    if (!report.serial.empty()) line += "  serial " + report.serial;
    line += "  " + (report.problem.empty() ? ServoText(report) : "unusable: " + report.problem);
    context.out << line << "\n";
  }
  // With no adapter, JSON mode still sets an empty array, and text mode warns on stderr unless
  // quiet. The exit status is kExitOk in every case.
  if (context.options.json) {
    context.result = json;
  } else if (present.empty() && !context.options.quiet) {
    context.err << "quorvel-cli: no adapter found\n";
  }
  return kExitOk;
}

int RunStatus(Context& context) {
  ServoSession session = NewSession(context);
  // Any failure from OpenAdapter is returned as its own exit status; the lines below run only with
  // an adapter that passed its check.
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  AdapterReport report;
  report.path = session.AdapterPath();
  report.serial = SerialOf(context, report.path);
  ServoOperations::Identity identity;
  const ServoResult result = session.Identify(identity);
  // As in Probe, a missing servo is reported as "none" rather than as a failure.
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
    // Reaching this point means OpenAdapter succeeded, so the check is always reported as passed.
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

}  // namespace quorvel::cli
