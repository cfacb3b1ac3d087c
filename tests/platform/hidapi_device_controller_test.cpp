/*
 * Checks the HID device layer in four parts: DiffHidDevices, which compares two listings of
 * present devices and reports what went and what came; HidOpenErrorText, which turns an open
 * failure's errno into a message naming the node, with udev rule steps for the adapter when access
 * is refused; ChooseAdapterRule, which picks the source-tree rule or the installed one from where
 * the executable sits; and HidapiDeviceController itself. The controller tests run inside a
 * QCoreApplication and pump its event loop by hand, because announcements are expected only from
 * the loop and not from inside Start or a listing. A scripted subclass replaces the device listing
 * and a manual rescan clock replaces the timer, so the periodic rescans can be checked on any
 * machine.
 */
#include "platform/hidapi_device_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/manual_rescan_clock.h"
#include "platform/run_loop_until.h"

namespace quorvel {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The adapter is told apart by its vendor and product ids; the mouse and keyboard carry other ids,
// so the adapter's udev rule is not offered for them.
const HidDeviceInfo kAdapter{"/dev/hidraw0", kAdapterVendorId, kAdapterProductId};
const HidDeviceInfo kMouse{"/dev/hidraw1", 0x046D, 0xC077};
const HidDeviceInfo kKeyboard{"/dev/hidraw2", 0x04F2, 0x0112};
// Another device that got the adapter's node after the adapter went away.
const HidDeviceInfo kMouseOnAdapterNode{"/dev/hidraw0", 0x046D, 0xC077};

// Pairs a device with an instance string. The diff cases show that the instance, not only the
// path, decides whether a device at the same node is the same one: a.1 followed by a.2 counts as
// an unplug plus an arrival, while two empty instances fall back to the path.
PresentHidDevice At(const HidDeviceInfo& info, const std::string& instance) { return {info, instance}; }

// One table row: the listings before and now, and the gone and arrived lists expected, in that
// order.
struct DiffCase {
  const char* name;
  std::vector<PresentHidDevice> before;
  std::vector<PresentHidDevice> now;
  std::vector<HidDeviceInfo> gone;
  std::vector<HidDeviceInfo> arrived;
};

// Each row goes through DiffHidDevices and both results are compared element by element, so order
// matters. In "order kept" all three gone devices must come out in the order the earlier listing
// had them.
TEST(DiffHidDevicesTest, ReportsWhatCameAndWent) {
  const std::vector<DiffCase> cases = {
      {"nothing present", {}, {}, {}, {}},
      {"first scan announces everything",
       {},
       {At(kAdapter, "a.1"), At(kMouse, "m.1")},
       {},
       {kAdapter, kMouse}},
      {"unchanged set", {At(kAdapter, "a.1")}, {At(kAdapter, "a.1")}, {}, {}},
      {"unplug", {At(kAdapter, "a.1"), At(kMouse, "m.1")}, {At(kMouse, "m.1")}, {kAdapter}, {}},
      {"one goes, another comes",
       {At(kAdapter, "a.1"), At(kMouse, "m.1")},
       {At(kMouse, "m.1"), At(kKeyboard, "k.1")},
       {kAdapter},
       {kKeyboard}},
      {"order kept",
       {At(kAdapter, "a.1"), At(kMouse, "m.1"), At(kKeyboard, "k.1")},
       {},
       {kAdapter, kMouse, kKeyboard},
       {}},
      {"replug onto the same node between two scans",
       {At(kAdapter, "a.1")},
       {At(kAdapter, "a.2")},
       {kAdapter},
       {kAdapter}},
      {"the node now belongs to another device: the unplug keeps the old ids",
       {At(kAdapter, "a.1")},
       {At(kMouseOnAdapterNode, "m.2")},
       {kAdapter},
       {kMouseOnAdapterNode}},
      {"without instances the path decides", {At(kAdapter, "")}, {At(kAdapter, "")}, {}, {}},
  };
  for (const DiffCase& c : cases) {
    // All rows share one test, so the row name is attached to any failure to show which row broke.
    SCOPED_TRACE(c.name);
    const HidDeviceSetChange change = DiffHidDevices(c.before, c.now);
    EXPECT_THAT(change.gone, ElementsAreArray(c.gone));
    EXPECT_THAT(change.arrived, ElementsAreArray(c.arrived));
  }
}

// A rule path in a source tree with no characters that need quoting, so the install command can be
// matched literally.
const QString kRule = QStringLiteral("/home/u/quorvel/packaging/70-quorvel-adapter.rules");

// EACCES and EPERM are both treated as lacking access. The text must name the node and give the
// install, reload and replug steps, with each command ending its own line.
TEST(HidOpenErrorTextTest, AdapterWithoutAccessGetsNodeAndRuleInstallation) {
  for (const int error : {EACCES, EPERM}) {
    SCOPED_TRACE(error);
    const std::string text =
        HidOpenErrorText({"/dev/hidraw3", kAdapterVendorId, kAdapterProductId}, error, kRule)
            .toStdString();
    EXPECT_THAT(text, AllOf(HasSubstr("/dev/hidraw3"),
                            HasSubstr("sudo install -m 644 "
                                      "/home/u/quorvel/packaging/70-quorvel-adapter.rules "
                                      "/etc/udev/rules.d/\n"),
                            HasSubstr("sudo udevadm control --reload-rules\n"),
                            HasSubstr("unplug the adapter and plug it in again")));
  }
}

// A path with a space and an apostrophe. It is wrapped in single quotes and each apostrophe
// becomes '\'' (close the quote, an escaped quote, reopen), so the whole path pastes into a shell
// as one argument.
TEST(HidOpenErrorTextTest, RulePathIsQuotedForTheShell) {
  const std::string text =
      HidOpenErrorText(kAdapter, EACCES, QStringLiteral("/home/u/my tools/it's/a.rules")).toStdString();
  EXPECT_THAT(text, HasSubstr("sudo install -m 644 '/home/u/my tools/it'\\''s/a.rules' "
                              "/etc/udev/rules.d/"));
}

// Outside the adapter-without-access case the whole text is fixed. ENODEV and ENOENT both mean the
// node vanished, any other errno appends its description (EIO gives "Input/output error"), and 0
// gives no reason at all.
TEST(HidOpenErrorTextTest, OtherFailuresNameTheNode) {
  struct Case {
    HidDeviceInfo device;
    int error;
    const char* text;
  };
  const std::vector<Case> cases = {
      // The rule only covers the adapter, so it is not offered for others.
      {kMouse, EACCES, "No permission to open /dev/hidraw1."},
      {kAdapter, ENODEV, "/dev/hidraw0 went away before it could be opened."},
      {kAdapter, ENOENT, "/dev/hidraw0 went away before it could be opened."},
      {kAdapter, EIO, "Cannot open /dev/hidraw0: Input/output error."},
      {kAdapter, 0, "Cannot open /dev/hidraw0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HidOpenErrorText(c.device, c.error, kRule).toStdString(), c.text);
  }
}

// The trailing true marks the rule as already installed. The text then names the installed rule,
// asks for a reload and a replug, and must not contain an install command.
TEST(HidOpenErrorTextTest, InstalledRuleIsNamedWithReplugAndNoInstallCommand) {
  const std::string text =
      HidOpenErrorText(kAdapter, EACCES,
                       QStringLiteral("/usr/lib/udev/rules.d/70-quorvel-adapter.rules"), true)
          .toStdString();
  EXPECT_THAT(text, AllOf(HasSubstr("/dev/hidraw0"),
                          HasSubstr("/usr/lib/udev/rules.d/70-quorvel-adapter.rules"),
                          HasSubstr("Unplug the adapter and plug it in again."),
                          HasSubstr("sudo udevadm control --reload-rules\n")));
  EXPECT_THAT(text, Not(HasSubstr("sudo install")));
  // Other devices are still not offered the adapter's rule.
  EXPECT_EQ(HidOpenErrorText(kMouse, EACCES, QStringLiteral("/usr/x.rules"), true).toStdString(),
            "No permission to open /dev/hidraw1.");
}

// The source rule is chosen only when the executable folder is the build folder or lies inside it,
// with paths normalised first. A trailing slash or a ./ still matches, build-pkg only shares a
// prefix and does not match, and an empty build folder matches nothing.
TEST(ChooseAdapterRuleTest, BuildTreeNamesTheSourceRuleElseTheInstalledOne) {
  const QString source = QStringLiteral("/src/q/packaging/70-quorvel-adapter.rules");
  const QString installed = QStringLiteral("/usr/lib/udev/rules.d/70-quorvel-adapter.rules");
  struct Case {
    const char* executableDir;
    const char* buildDir;
    bool installed;
  };
  const Case cases[] = {
      {"/src/q/build/src/app", "/src/q/build", false},    {"/src/q/build", "/src/q/build", false},
      {"/src/q/build/./src/app", "/src/q/build/", false}, {"/usr/bin", "/src/q/build", true},
      {"/src/q/build-pkg/src/app", "/src/q/build", true},  // a sibling, not inside
      {"/tmp/unpacked/usr/bin", "/src/q/build", true},    {"/usr/bin", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executableDir);
    const AdapterRule rule = ChooseAdapterRule(QString::fromLatin1(c.executableDir),
                                               QString::fromLatin1(c.buildDir), source, installed);
    EXPECT_EQ(rule.installed, c.installed);
    EXPECT_EQ(rule.path, c.installed ? installed : source);
  }
}

// The real controller against whatever this machine has (usually no hidraw
// device at all): only what holds everywhere is checked.
class HidapiDeviceControllerTest : public ::testing::Test {
 protected:
  // QCoreApplication keeps references to argc and argv, so they are members declared before app_
  // and live at least as long as it does.
  int argc_ = 1;
  char name_[16] = "platform_tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
};

// Makes the protected OpenDevice public so a test can call it directly.
class OpenableController : public HidapiDeviceController {
 public:
  using HidapiDeviceController::OpenDevice;
};

// The hidraw nodes the kernel lists, as /dev paths, sorted.
std::vector<std::string> HidrawNodes() {
  std::vector<std::string> nodes;
  // Each entry under /sys/class/hidraw is named after its node, so /dev/ plus the name gives the
  // path. Sorting lets this list be compared with the sorted announcements.
  const QStringList names =
      QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  for (const QString& name : names) nodes.push_back("/dev/" + name.toStdString());
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// Start is called twice, yet each node must be announced exactly once and only after processEvents
// runs. If the set of nodes changes during the test the comparison means nothing, so the test is
// skipped.
TEST_F(HidapiDeviceControllerTest, AnnouncesEachPresentNodeOnceFromTheEventLoop) {
  HidapiDeviceController controller;
  std::vector<std::string> arrived;
  int unplugged = 0;
  QObject::connect(&controller, &HidDeviceController::Arrival,
                   [&](const HidDeviceInfo& info) { arrived.push_back(info.path); });
  QObject::connect(&controller, &HidDeviceController::DeviceUnplug,
                   [&](const HidDeviceInfo&) { ++unplugged; });

  const std::vector<std::string> before = HidrawNodes();
  controller.Start();
  controller.Start();
  EXPECT_TRUE(arrived.empty()) << "announced from inside Start";

  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  if (before != HidrawNodes()) GTEST_SKIP() << "a HID device came or went during the test";
  EXPECT_EQ(unplugged, 0);
  std::sort(arrived.begin(), arrived.end());
  // On a machine without HID devices (a build server) that is none at all.
  EXPECT_EQ(arrived, before);
}

// The real controller with the device listing scripted, so that what its
// periodic listing does is seen on any machine. Whatever the udev monitor
// reports is ignored, as where its events never arrive.
class ScriptedListingController : public HidapiDeviceController {
 public:
  // Monitor events are ignored from construction on, so only the listing can produce
  // announcements.
  ScriptedListingController() { IgnoreMonitorEvents(); }
  // present is what the next listing returns; listings counts how many times EnumerateAll ran.
  std::vector<PresentHidDevice> present;
  int listings = 0;

 protected:
  std::vector<PresentHidDevice> EnumerateAll() override {
    ++listings;
    return present;
  }
};

using quorvel::testing::ManualRescanClock;
using quorvel::testing::RunLoopUntil;
using quorvel::testing::UseManualRescanClock;

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Start lists once and announces both devices after a pump. Each clock.Advance lists once more,
// but its announcements come only after the next pump, and a listing that finds the same set
// announces nothing. So listings reaches 3 after two ticks and 5 after two more.
TEST_F(HidapiDeviceControllerTest, ChangesWithoutDeviceEventsAreAnnouncedOnceByTheListing) {
  ScriptedListingController controller;
  ManualRescanClock& clock = UseManualRescanClock(controller);
  std::vector<std::pair<bool, HidDeviceInfo>> seen;
  QObject::connect(&controller, &HidDeviceController::Arrival,
                   [&](const HidDeviceInfo& info) { seen.emplace_back(true, info); });
  QObject::connect(&controller, &HidDeviceController::DeviceUnplug,
                   [&](const HidDeviceInfo& info) { seen.emplace_back(false, info); });
  controller.present = {At(kAdapter, "a.1"), At(kMouse, "m.1")};
  controller.Start();
  EXPECT_TRUE(clock.Started());
  Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(true, kAdapter));
  EXPECT_EQ(seen[1], std::make_pair(true, kMouse));
  EXPECT_EQ(controller.listings, 1);

  // Unplugged: nothing until the clock ticks, then the unplug once.
  controller.present = {At(kMouse, "m.1")};
  // A pump without a tick must not list, because rescans come only from the clock.
  Pump();
  EXPECT_EQ(seen.size(), 2u) << "listed without a tick";
  clock.Advance();
  EXPECT_EQ(seen.size(), 2u) << "announced from inside the listing";
  Pump();
  ASSERT_EQ(seen.size(), 3u) << "the listing did not see the unplug";
  EXPECT_EQ(seen[2], std::make_pair(false, kAdapter));
  // A second tick with the same set lists again, bringing listings to 3, but announces nothing.
  clock.Advance();
  Pump();
  EXPECT_EQ(controller.listings, 3);
  EXPECT_EQ(seen.size(), 3u) << "the unplug was announced again";

  // Plugged again onto the same node.
  controller.present = {At(kMouse, "m.1"), At(kAdapter, "a.2")};
  clock.Advance();
  Pump();
  ASSERT_EQ(seen.size(), 4u) << "the listing did not see the plug";
  EXPECT_EQ(seen[3], std::make_pair(true, kAdapter));
  clock.Advance();
  Pump();
  EXPECT_EQ(controller.listings, 5);
  EXPECT_EQ(seen.size(), 4u) << "the arrival was announced again";
}

// No clock exists before Start. Start creates a TimerRescanClock running at kRescanIntervalMs,
// which is pinned here to 2000 ms.
TEST_F(HidapiDeviceControllerTest, StartRunsTheListingEveryTwoSecondsOnATimer) {
  HidapiDeviceController controller;
  EXPECT_EQ(controller.CurrentRescanClock(), nullptr) << "a clock before Start";
  controller.Start();
  const auto* clock = dynamic_cast<const TimerRescanClock*>(controller.CurrentRescanClock());
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(kRescanIntervalMs, 2000);
  EXPECT_EQ(clock->IntervalMs(), kRescanIntervalMs);
  EXPECT_TRUE(clock->IsRunning());
}

// The timer clock itself, on an interval short enough that waiting for two
// ticks takes no noticeable time; the bound only ends a broken run.
TEST_F(HidapiDeviceControllerTest, TheTimerClockTicksFromTheEventLoopOnceStarted) {
  // A 1 ms interval. The tick count must stay 0 before Start and during Start, and RunLoopUntil
  // gives up to 60 s for two ticks.
  TimerRescanClock clock(1);
  int ticks = 0;
  QObject::connect(&clock, &RescanClock::Tick, [&] { ++ticks; });
  Pump();
  EXPECT_FALSE(clock.IsRunning());
  EXPECT_EQ(ticks, 0) << "ticked before Start";
  clock.Start();
  EXPECT_EQ(ticks, 0) << "ticked from inside Start";
  EXPECT_TRUE(RunLoopUntil([&] { return ticks >= 2; }, 60'000));
}

// A path that never existed is reported as a node that went away, with the same text that ENOENT
// produces.
TEST_F(HidapiDeviceControllerTest, OpeningAVanishedNodeSaysSo) {
  OpenableController controller;
  QString error;
  EXPECT_EQ(controller.OpenDevice({"/dev/hidraw-none", kAdapterVendorId, kAdapterProductId}, error),
            nullptr);
  EXPECT_EQ(error.toStdString(), "/dev/hidraw-none went away before it could be opened.");
}

}  // namespace
}  // namespace quorvel
