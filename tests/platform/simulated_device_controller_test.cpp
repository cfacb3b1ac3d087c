/*
 * Tests how SimulatedDeviceController announces devices, recording each Arrival and DeviceUnplug
 * in order as a Notification. Announcements come from two sources: hotplug events raised by the
 * simulation, and the listing (Rescan), which the tests expect to report only changes since what
 * was last announced. Some tests withhold hotplug events so that the listing is the only source.
 * The listing is run directly through ListingController or by ticking a ManualRescanClock, and
 * Pump lets queued signals arrive before each check.
 */
#include "platform/simulated_device_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <vector>

#include "platform/manual_rescan_clock.h"
#include "sim/simulated_adapter.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

struct Notification {
  bool arrived;
  HidDeviceInfo info;
  // The defaulted == compares both fields. ElementsAre relies on it to match recorded
  // notifications.
  bool operator==(const Notification&) const = default;
};

// gmock finds this PrintTo by argument lookup and uses it to show a mismatched element, as in
// "Arrival sim:mouse".
void PrintTo(const Notification& n, std::ostream* os) {
  *os << (n.arrived ? "Arrival " : "DeviceUnplug ") << n.info.path;
}

using quorvel::testing::ManualRescanClock;
using quorvel::testing::UseManualRescanClock;

// The controller with its listing reachable, to run it at a chosen moment.
class ListingController : public SimulatedDeviceController {
 public:
  using HidDeviceController::Rescan;
};

class SimulatedDeviceControllerTest : public ::testing::Test {
 protected:
  SimulatedDeviceControllerTest() : adapter(std::make_shared<sim::SimulatedAdapter>()) {
    // seen keeps the signals in the order they were emitted, which the ElementsAre checks depend
    // on.
    QObject::connect(&controller, &HidDeviceController::Arrival, [this](const HidDeviceInfo& info) {
      seen.push_back({true, info});
    });
    QObject::connect(&controller, &HidDeviceController::DeviceUnplug,
                     [this](const HidDeviceInfo& info) {
                       seen.push_back({false, info});
                     });
  }

  // Three rounds of processEvents, so that an event posted while another is being handled is also
  // delivered before the checks.
  static void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // argc_ and argv_ are declared before app_ so they are built first and outlive it, since
  // QCoreApplication keeps a reference to argc. app_ comes before controller, so the application
  // exists for as long as the controller does.
  int argc_ = 1;
  char name_[16] = "platform_tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  ListingController controller;
  std::shared_ptr<sim::SimulatedAdapter> adapter;
  std::vector<Notification> seen;
};

// A second device beside the adapter, known only by path and two IDs, that the simulation plugs
// and unplugs as well.
const HidDeviceInfo kMouse{"sim:mouse", 0x046D, 0xC077};

TEST_F(SimulatedDeviceControllerTest, HotplugEventsAreAnnouncedOnceAndNotAgainByTheListing) {
  controller.AddAdapter(adapter);
  controller.Start();
  // Start announces nothing by itself; its first announcements come through the event loop.
  EXPECT_TRUE(seen.empty()) << "announced from inside Start";
  Pump();
  adapter->SetPlugged(false);
  controller.PlugOtherDevice(kMouse);
  Pump();
  // Two listings in a row add nothing, since they find exactly the devices the hotplug events
  // already announced.
  controller.Rescan();
  controller.Rescan();
  Pump();
  const HidDeviceInfo info = adapter->Info();
  EXPECT_THAT(seen, ElementsAre(Notification{true, info}, Notification{false, info},
                                Notification{true, kMouse}));
}

TEST_F(SimulatedDeviceControllerTest, WithheldEventsAreAnnouncedOnceByTheNextListing) {
  controller.AddAdapter(adapter);
  controller.Start();
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  controller.WithholdHotplugEvents(true);
  const HidDeviceInfo info = adapter->Info();

  adapter->SetPlugged(false);
  // The mouse was never plugged, so its unplug changes nothing, and neither listing below reports
  // it.
  controller.UnplugOtherDevice(kMouse);
  Pump();
  EXPECT_EQ(seen.size(), 1u) << "the event was withheld";
  controller.Rescan();
  Pump();
  controller.Rescan();
  Pump();
  // The second Rescan finds nothing new, so the unplug is announced only once.
  EXPECT_THAT(seen, ElementsAre(Notification{true, info}, Notification{false, info}));

  adapter->SetPlugged(true);
  controller.PlugOtherDevice(kMouse);
  controller.Rescan();
  controller.Rescan();
  Pump();
  // One listing finds both devices back, and the adapter comes before the mouse in the expected
  // order.
  EXPECT_THAT(seen, ElementsAre(Notification{true, info}, Notification{false, info},
                                Notification{true, info}, Notification{true, kMouse}));

  // Unplugged and plugged again between two listings: gone, then back.
  seen.clear();
  adapter->SetPlugged(false);
  adapter->SetPlugged(true);
  controller.Rescan();
  Pump();
  // Both listings find the adapter present, yet the expected pair shows the listing tells a
  // replugged adapter apart from one that stayed.
  EXPECT_THAT(seen, ElementsAre(Notification{false, info}, Notification{true, info}));
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "listing sends nothing to the adapter";
}

TEST_F(SimulatedDeviceControllerTest, TheListingRunsOnEveryTickOfTheClock) {
  ManualRescanClock& clock = UseManualRescanClock(controller);
  controller.AddAdapter(adapter);
  controller.Start();
  controller.WithholdHotplugEvents(true);
  Pump();
  const HidDeviceInfo info = adapter->Info();
  adapter->SetPlugged(false);
  Pump();
  // With events withheld and no tick, the unplug stays unannounced.
  ASSERT_EQ(seen.size(), 1u) << "listed without a tick";
  clock.Advance();
  Pump();
  adapter->SetPlugged(true);
  clock.Advance();
  Pump();
  EXPECT_THAT(seen, ElementsAre(Notification{true, info}, Notification{false, info},
                                Notification{true, info}));
}

// A clock given to a controller that is listing already takes over at once,
// and the one it replaces ticks no more.
TEST_F(SimulatedDeviceControllerTest, AClockSetAfterStartTakesOverTheListing) {
  controller.AddAdapter(adapter);
  controller.Start();
  const RescanClock* timer = controller.CurrentRescanClock();
  // Without a clock set before Start, the controller runs a TimerRescanClock.
  ASSERT_NE(dynamic_cast<const TimerRescanClock*>(timer), nullptr);
  ManualRescanClock& clock = UseManualRescanClock(controller);
  EXPECT_TRUE(clock.Started());
  EXPECT_EQ(controller.CurrentRescanClock(), &clock);
  // The replaced timer was a child of the controller and has been destroyed, so it cannot tick
  // again.
  EXPECT_EQ(controller.findChildren<TimerRescanClock*>().size(), 0) << "the timer is still there";
  controller.WithholdHotplugEvents(true);
  Pump();
  adapter->SetPlugged(false);
  clock.Advance();
  Pump();
  const HidDeviceInfo info = adapter->Info();
  EXPECT_THAT(seen, ElementsAre(Notification{true, info}, Notification{false, info}));
}

TEST_F(SimulatedDeviceControllerTest, NothingIsListedBeforeStart) {
  controller.AddAdapter(adapter);
  adapter->SetPlugged(false);
  adapter->SetPlugged(true);
  controller.PlugOtherDevice(kMouse);
  Pump();
  EXPECT_TRUE(seen.empty());
  controller.Start();
  Pump();
  // The plugging before Start is not announced step by step. The first listing reports what is
  // present then: the adapter first, then the mouse.
  EXPECT_THAT(seen, ElementsAre(Notification{true, adapter->Info()}, Notification{true, kMouse}));
}

}  // namespace
}  // namespace quorvel
