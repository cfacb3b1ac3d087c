#include "cli/each_servo.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "link/commands.h"
#include "link/servo_messages.h"
#include "link/servo_poll.h"
#include "platform/hid_device_controller.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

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

// Asks for the servo every poll interval until it is attached, or until it
// counts as removed by the poll's own rule (ServoRemoved). A refused or lost
// answer says nothing about the servo, so it counts as still there; the
// adapter is gone only once it is no longer listed. `maxTicks` bounds the
// wait (0: none).
Wait WaitForServo(Context& context, ServoSession& session, WaitFor wanted, int maxTicks = 0) {
  const std::string path = session.AdapterPath();
  // A removal is waited for right after a servo was seen or changed.
  bool servoWasPresent = true;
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
    const bool servoPresent = presence != ServoPresence::kAbsent;
    if (wanted == WaitFor::kServo && presence == ServoPresence::kAttached) return Wait::kDone;
    if (wanted == WaitFor::kRemoval && ServoRemoved(servoWasPresent, servoPresent)) return Wait::kDone;
    servoWasPresent = servoPresent;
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

}  // namespace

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

}  // namespace quorvel::cli
