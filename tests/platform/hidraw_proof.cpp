// Runs the real device controller and the device operations against an
// adapter on hidraw (the emulated one of run_vm_proof.sh, or a real one):
// arrival, check-out, the command set, time-outs, and unplug/replug through
// the emulator's control FIFO ($UHIDVM_ADAPTER_CTL), and the adapter lock on
// the real node. Prints PASS/FAIL lines
// and exits non-zero on any failure. Not a ctest: it needs the device.
//
//   hidraw_proof                     the whole run (as root in the guest)
//   hidraw_proof --expect-no-access  as a user without access to the node:
//                                    the check-out must fail with the message
//   hidraw_proof --without-events    the udev monitor's events are withheld:
//                                    unplug and plug are still announced,
//                                    once each, by the periodic listing

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/commands.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_poll.h"
#include "params/presets.h"
#include "platform/adapter_lock_file.h"
#include "platform/hidapi_device_controller.h"

namespace {

using namespace quorvel;

// Size of the servo memory block read and written below; it is also the number of bytes compared
// with the first preset.
constexpr int kBlockSize = 95;
using Block = std::array<std::uint8_t, kBlockSize>;

// Counts and prints checks. Each Check prints one PASS or FAIL line, adds the detail in brackets
// when one is given, and returns ok so that a failed step can end the run early.
class Results {
 public:
  bool Check(bool ok, const std::string& what, const std::string& detail = {}) {
    std::printf("%s: %s%s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : " (",
                detail.c_str(), detail.empty() ? "" : ")");
    // Flushed at once so that every line already checked is printed even if a later step hangs.
    std::fflush(stdout);
    (ok ? passed_ : failed_)++;
    return ok;
  }
  int Finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    // The exit code is 0 only when no check failed.
    return failed_ == 0 ? 0 : 1;
  }

 private:
  int passed_ = 0;
  int failed_ = 0;
};

// One announcement as it arrived: arrived is true for Arrival and false for DeviceUnplug.
struct Notification {
  bool arrived;
  HidDeviceInfo info;
};

// The adapter is recognised by its vendor and product ids, not by its node, because the node can
// change across a replug.
bool IsAdapter(const HidDeviceInfo& info) {
  return info.vendorId == kAdapterVendorId && info.productId == kAdapterProductId;
}

std::string Describe(const HidDeviceInfo& info) {
  char ids[16];
  // Four hex digits for each id, so 0x046D and 0xC077 give "046d:c077", which fits the 16-byte
  // buffer.
  std::snprintf(ids, sizeof ids, "%04x:%04x", info.vendorId, info.productId);
  return info.path + " " + ids;
}

// Runs the event loop until done() holds or timeoutMs passed.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  QEventLoop loop;
  QTimer tick;
  // A 10 ms timer re-checks done and the deadline from inside the loop. exec is skipped when done
  // already holds, and done() is evaluated once more at the end, so a run that reached the
  // deadline returns false.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || elapsed.elapsed() > timeoutMs) loop.quit();
  });
  tick.start(10);
  if (!done()) loop.exec();
  return done();
}

bool SendControl(const char* line) {
  // The emulator's control FIFO is named by UHIDVM_ADAPTER_CTL. Without that variable nothing is
  // sent and false is returned. Opening a FIFO for writing blocks until a reader has it open.
  const char* fifo = std::getenv("UHIDVM_ADAPTER_CTL");
  if (fifo == nullptr) return false;
  std::ofstream out(fifo);
  out << line << '\n';
  return static_cast<bool>(out.flush());
}

// The sysfs identity of a hidraw node, empty when it does not exist.
std::string SysfsIdentity(const std::string& nodePath) {
  std::error_code error;
  // The node's file name (hidraw0 from /dev/hidraw0) names its link under /sys/class/hidraw.
  // canonical resolves that link to the device's sysfs path, which differs for a newly plugged
  // device even when the node name is reused.
  const std::filesystem::path link = "/sys/class/hidraw/" + nodePath.substr(nodePath.rfind('/') + 1);
  const auto target = std::filesystem::canonical(link, error);
  return error ? std::string() : target.string();
}

// Waits without running the event loop, so that hot-plug events pile up.
bool WaitOutsideLoop(const std::function<bool()>& done, int timeoutMs) {
  // Polls every 20 ms without processing events, so the controller's notifications queue up and
  // are delivered together later.
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A new empty folder under the temporary folder; empty on failure.
std::string MakeTempFolder() {
  // mkdtemp fills in the XXXXXX in place, so on success pattern holds the created folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-proof-XXXXXX").string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool EqualsStandardPreset(const Block& block) {
  // Compares kBlockSize bytes against the first preset block.
  return std::equal(block.begin(), block.end(), PRESET_BLOCKS[0].begin());
}

// Run as a user who cannot open the node. The check-out must fail, and LastOpenError must name the
// node and include the commands that install the rule.
int ExpectNoAccess() {
  Results results;
  HidapiDeviceController controller;
  std::unique_ptr<HidDevice> device = controller.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  const std::string message = controller.LastOpenError().toStdString();
  std::printf("  LastOpenError:\n%s\n", message.c_str());
  results.Check(device == nullptr, "without access rights the adapter is not handed out");
  results.Check(message.find("No permission to open the adapter at /dev/hidraw") != std::string::npos,
                "the message names the device node");
  results.Check(message.find("sudo install -m 644 ") != std::string::npos &&
                    message.find("70-quorvel-adapter.rules /etc/udev/rules.d/") != std::string::npos,
                "the message gives the commands that install the udev rule");
  return results.Finish();
}

// The monitor's events are ignored, so the unplug and the plug can be found only by the periodic
// listing. Each wait is bounded by three rescan intervals plus 2 s, which is 3 × 2000 + 2000 =
// 8000 ms.
int WithoutEvents() {
  Results results;
  HidapiDeviceController controller;
  controller.IgnoreMonitorEvents();
  std::vector<Notification> seen;
  QObject::connect(&controller, &HidDeviceController::Arrival, [&](const HidDeviceInfo& info) {
    std::printf("  Arrival      %s\n", Describe(info).c_str());
    seen.push_back({true, info});
  });
  QObject::connect(&controller, &HidDeviceController::DeviceUnplug, [&](const HidDeviceInfo& info) {
    std::printf("  DeviceUnplug %s\n", Describe(info).c_str());
    seen.push_back({false, info});
  });
  auto adapterNotifications = [&](bool arrived) {
    return std::count_if(seen.begin(), seen.end(), [&](const Notification& n) {
      return n.arrived == arrived && IsAdapter(n.info);
    });
  };
  // A listing or two of slack on the slow guest.
  const int bound = 3 * kRescanIntervalMs + 2000;

  controller.Start();
  if (!results.Check(RunLoopUntil([&] { return adapterNotifications(true) == 1; }, 5000),
                     "Arrival for the adapter present at start")) {
    return results.Finish();
  }
  std::unique_ptr<HidDevice> device = controller.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  results.Check(device != nullptr, "the adapter is handed out");

  if (!results.Check(SendControl("unplug"), "\"unplug\" written to the control FIFO")) {
    return results.Finish();
  }
  results.Check(RunLoopUntil([&] { return adapterNotifications(false) == 1; }, bound),
                "DeviceUnplug for the adapter, with the monitor's events withheld");
  // The handle is released before the plug, so the replugged adapter can be handed out again.
  device.reset();
  SendControl("plug");
  results.Check(RunLoopUntil([&] { return adapterNotifications(true) == 2; }, bound),
                "Arrival for the adapter plugged in again, with the monitor's events withheld");
  device = controller.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  results.Check(device != nullptr, "the adapter is handed out again");

  // Two more listings see nothing new: each change was announced once.
  RunLoopUntil([] { return false; }, 2 * kRescanIntervalMs + 500);
  // After two more intervals plus 0.5 s, the counts must still be one unplug and two arrivals.
  results.Check(adapterNotifications(false) == 1 && adapterNotifications(true) == 2,
                "each change announced once");
  return results.Finish();
}

// The whole run, in order: the announcement at start, check-out, the node lock, the command set,
// stale answers and time-outs, then replugs with the loop idle and with it busy. Every step after
// check-out uses that handle, so a failed check-out ends the run.
int FullRun() {
  Results results;
  HidapiDeviceController controller;
  std::vector<Notification> seen;
  QObject::connect(&controller, &HidDeviceController::Arrival, [&](const HidDeviceInfo& info) {
    std::printf("  Arrival      %s\n", Describe(info).c_str());
    seen.push_back({true, info});
  });
  QObject::connect(&controller, &HidDeviceController::DeviceUnplug, [&](const HidDeviceInfo& info) {
    std::printf("  DeviceUnplug %s\n", Describe(info).c_str());
    seen.push_back({false, info});
  });
  auto adapterNotifications = [&](bool arrived) {
    return std::count_if(seen.begin(), seen.end(), [&](const Notification& n) {
      return n.arrived == arrived && IsAdapter(n.info);
    });
  };

  controller.Start();
  // Start may only schedule announcements; the adapter's Arrival has to wait until the loop runs.
  results.Check(seen.empty(), "nothing is announced from inside Start()");
  results.Check(controller.MonitorError().isEmpty(), "udev monitor on hidraw is watched",
                controller.MonitorError().toStdString());
  if (!results.Check(RunLoopUntil([&] { return adapterNotifications(true) == 1; }, 5000),
                     "Arrival for the adapter present at start, once the event loop runs")) {
    return results.Finish();
  }

  LinkState state;
  state.adapterDevice = controller.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  if (!results.Check(state.adapterDevice != nullptr, "CheckOutByID hands out the adapter",
                     state.adapterDevice ? state.adapterDevice->Info().path
                                         : controller.LastOpenError().toStdString())) {
    return results.Finish();
  }
  // The adapter is already checked out, so a second request must return null.
  results.Check(controller.CheckOutByID(kAdapterVendorId, kAdapterProductId) == nullptr,
                "a second CheckOutByID finds no adapter left to hand out");

  // The lock on the node itself, held through the transfers below: its own
  // descriptor takes no answer from them, and a program that shares no lock
  // folder with the holder is still refused.
  const std::string node = state.adapterDevice->Info().path;
  const std::string holderFolder = MakeTempFolder();
  const std::string otherFolder = MakeTempFolder();
  // held keeps its lock until it is reset further down. The second attempt must come back with
  // heldByAnother set and no lock.
  AdapterLockAttempt held = LockAdapter(node, "quorvel", {holderFolder});
  results.Check(held.lock != nullptr, "the adapter's node " + node + " is locked", held.problem);
  const AdapterLockAttempt other = LockAdapter(node, "quorvel-cli", {otherFolder});
  results.Check(other.heldByAnother && other.lock == nullptr,
                "a program with another lock folder is refused by the node's lock");

  // DeviceOperations works on the state's handle, is given a real sleep function, and uses
  // kAnswerTimeoutMs as its answer time-out.
  state.adapterReady = true;
  DeviceOperations operations(
      state, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
      kAnswerTimeoutMs);
  results.Check(operations.CheckAdapter(), "CheckAdapter (0x91)");
  results.Check(operations.RequestStatus() == StatusAnswer::kServoAttached,
                "RequestStatus (0x8A): servo attached");

  Block block{};
  // Reads kBlockSize bytes from offset 0. After the edits below, the same read must return exactly
  // the bytes that were written.
  const bool read = operations.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kBlockSize);
  results.Check(read && EqualsStandardPreset(block),
                "ReadServoMemory 95 bytes at 0 equals the STANDARD preset bytes 0-94");

  Block edited = block;
  edited[7] = 0xA0;   // first report
  edited[38] = 0x40;  // first report: ZELTA
  edited[90] = 0x5C;  // second report
  results.Check(operations.WriteServoMemory(CMD_WRITE_MEMORY, 0, edited.data(), kBlockSize),
                "WriteServoMemory 95 bytes at 0");
  Block readBack{};
  results.Check(operations.ReadServoMemory(CMD_READ_MEMORY, 0, readBack.data(), kBlockSize) &&
                    readBack == edited,
                "reading back gives the bytes written");

  state.servoWasPresent = false;
  // With servoWasPresent cleared, the tick must report kIdentified, the standard model, and zelta
  // set.
  const PollOutcome outcome = RunPollTick(state, operations);
  results.Check(outcome.action == PollOutcome::Action::kIdentified && outcome.model == kServoStandard &&
                    outcome.zelta,
                "a poll tick identifies the standard servo in ZELTA mode");

  // An answer left unread must not be taken for the answer to the next request.
  Report stale{};
  // A bare adapter-check request whose answer is left unread. The 300 ms sleep gives that answer
  // time to arrive before RequestStatus, which must still get its own answer.
  stale[0] = kReportId;
  stale[1] = CMD_ADAPTER_CHECK;
  state.adapterDevice->WriteReport(stale);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  results.Check(operations.RequestStatus() == StatusAnswer::kServoAttached,
                "a late answer is dropped before the next request");

  QElapsedTimer elapsed;
  elapsed.start();
  Report nothing{};
  // A 300 ms read with nothing sent. A result of 0 means it timed out, and the 250 to 2000 ms
  // window allows for timer slack.
  const int got = state.adapterDevice->ReadReport(nothing, 300);
  const qint64 waited = elapsed.elapsed();
  results.Check(got == 0 && waited >= 250 && waited < 2000,
                "a read with no answer coming times out after 300 ms",
                "returned " + std::to_string(got) + " after " + std::to_string(waited) + " ms");
  std::uint8_t raw[6] = {};
  elapsed.restart();
  // ReceiveRawReport waits kAnswerTimeoutMs. The accepted window runs from 50 ms below that to
  // 1500 ms above it.
  const int received = operations.ReceiveRawReport(raw, 6);
  const qint64 rawWaited = elapsed.elapsed();
  results.Check(received == 0 && rawWaited >= kAnswerTimeoutMs - 50 &&
                    rawWaited < kAnswerTimeoutMs + 1500,
                "ReceiveRawReport with no answer fails after the answer time-out",
                std::to_string(rawWaited) + " ms");

  // Releasing the holder's lock must let a program using the other lock folder take the node; both
  // temporary folders are removed afterwards.
  held.lock.reset();
  const AdapterLockAttempt again = LockAdapter(node, "quorvel-cli", {otherFolder});
  results.Check(again.lock != nullptr, "once released, the node can be locked again", again.problem);
  std::filesystem::remove_all(holderFolder);
  std::filesystem::remove_all(otherFolder);

  // Unplug and plug, one at a time.
  if (!results.Check(SendControl("unplug"), "\"unplug\" written to the control FIFO")) {
    return results.Finish();
  }
  results.Check(RunLoopUntil([&] { return adapterNotifications(false) == 1; }, 5000),
                "DeviceUnplug for the adapter");
  // The old handle is kept open across the unplug. A read returning -1 rather than 0 tells a
  // failure apart from the time-out seen above.
  results.Check(!state.adapterDevice->WriteReport(stale), "a write on the old handle fails");
  results.Check(state.adapterDevice->ReadReport(nothing, 100) == -1,
                "a read on the old handle fails at once");
  results.Check(!operations.CheckAdapter(), "CheckAdapter on the old handle fails");
  state.adapterDevice.reset();

  SendControl("plug");
  results.Check(RunLoopUntil([&] { return adapterNotifications(true) == 2; }, 5000),
                "Arrival for the adapter plugged in again");
  state.adapterDevice = controller.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  results.Check(state.adapterDevice != nullptr && operations.CheckAdapter(),
                "the adapter is handed out again and answers CheckAdapter");
  if (!state.adapterDevice) return results.Finish();

  // Unplug and plug while the event loop is busy, so that both events are
  // read in one go. Without a handle open the kernel gives the new device the
  // old node again; a held handle keeps the old node's number taken.
  auto busyReplug = [&](bool held, int round) {
    // round is the total number of adapter Arrivals expected after this replug: 1 at start, 1
    // after the plain replug, then one per busy replug, giving 3 and 4 for the two calls below.
    const std::string label = held ? "adapter held: " : "adapter not held: ";
    std::printf("  -- unplug and plug while the event loop is busy, %s\n",
                held ? "adapter held" : "adapter not held");
    if (!held) state.adapterDevice.reset();
    // Adapter nodes are found by their sysfs identity, not through the controller, so this count
    // does not depend on what the controller has announced.
    const std::vector<HidDeviceInfo> before = [&] {
      std::vector<HidDeviceInfo> adapters;
      for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw")) {
        const std::string nodePath = "/dev/" + entry.path().filename().string();
        if (SysfsIdentity(nodePath).find(":0471:13AA.") != std::string::npos) {
          adapters.push_back({nodePath, kAdapterVendorId, kAdapterProductId});
        }
      }
      return adapters;
    }();
    if (!results.Check(before.size() == 1, label + "one adapter node before")) return;
    const std::string oldNode = before.front().path;
    const std::string oldIdentity = SysfsIdentity(oldNode);
    SendControl("unplug");
    // The old node counts as gone once its sysfs identity changes or disappears; this is checked
    // while the loop stays idle.
    results.Check(WaitOutsideLoop([&] { return SysfsIdentity(oldNode) != oldIdentity; }, 5000),
                  label + "the node went away");
    SendControl("plug");
    std::string newNode;
    // A new adapter node is one whose identity contains the adapter's id text but differs from the
    // old identity; it may sit at the old node path.
    WaitOutsideLoop(
        [&] {
          for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw")) {
            const std::string nodePath = "/dev/" + entry.path().filename().string();
            const std::string identity = SysfsIdentity(nodePath);
            if (identity.find(":0471:13AA.") != std::string::npos && identity != oldIdentity) {
              newNode = nodePath;
              return true;
            }
          }
          return false;
        },
        5000);
    results.Check(!newNode.empty(), label + "the adapter came back", oldNode + " -> " + newNode);
    const std::size_t first = seen.size();
    // The queued events must arrive as exactly two announcements in this order: DeviceUnplug of
    // the old path, then Arrival of the new one.
    const bool ordered = RunLoopUntil([&] { return adapterNotifications(true) == round; }, 5000) &&
                         seen.size() == first + 2 && !seen[first].arrived &&
                         seen[first].info.path == oldNode && IsAdapter(seen[first].info) &&
                         seen[first + 1].arrived && seen[first + 1].info.path == newNode &&
                         IsAdapter(seen[first + 1].info);
    results.Check(ordered, label + "then DeviceUnplug of the old node and Arrival of the new one");
    // Only a held handle is left to test, and it belongs to the old device.
    if (held) results.Check(!operations.CheckAdapter(), label + "the old handle fails");
    state.adapterDevice.reset();
    // The old handle is released before the new check-out.
    state.adapterDevice = controller.CheckOutByID(kAdapterVendorId, kAdapterProductId);
    results.Check(state.adapterDevice != nullptr && operations.CheckAdapter(),
                  label + "the new adapter is handed out and answers CheckAdapter",
                  state.adapterDevice ? state.adapterDevice->Info().path : "");
  };
  // The not-held round runs first, then the held round; the round numbers continue the arrival
  // count.
  busyReplug(false, 3);
  busyReplug(true, 4);
  state.adapterDevice.reset();

  // Totals: three unplugs (one plain, two busy) and four arrivals.
  results.Check(adapterNotifications(false) == 3 && adapterNotifications(true) == 4,
                "no other notification for the adapter");
  return results.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication supplies the event loop the controller announces from, and the argument
  // list that the flags are read from.
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  // Each flag selects one run, and no flag means the full run; the chosen run's result becomes the
  // exit code.
  if (arguments.contains(QStringLiteral("--expect-no-access"))) return ExpectNoAccess();
  if (arguments.contains(QStringLiteral("--without-events"))) return WithoutEvents();
  return FullRun();
}
