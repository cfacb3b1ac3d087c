/*
 * The platform-independent half of the device controller diffs successive enumerations into queued
 * Arrival and DeviceUnplug signals and lends opened devices wrapped in LentDevice, remembering
 * their paths in checkedOut_. A lent device's destructor hands its path back, so a path can be
 * checked out again only once the previous holder is destroyed. The shared alive_ flag outlives
 * the controller, so a device still lent when the controller goes skips the give-back. Listings
 * run from StartRescanning and then on each tick of the rescan clock.
 */
#include "platform/hid_device_controller.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace quorvel {

// Wraps an opened device and gives it back to its controller when destroyed.
class LentDevice final : public HidDevice {
 public:
  LentDevice(HidDeviceController* controller, std::shared_ptr<bool> controllerAlive,
             std::unique_ptr<HidDevice> device)
      : controller_(controller), alive_(std::move(controllerAlive)), device_(std::move(device)) {}
  // The path is copied first because Info() refers into the wrapped device; the device is closed
  // before its path is freed, so nothing can check the node out while this handle still has it
  // open.
  ~LentDevice() override {
    const std::string path = device_->Info().path;
    device_.reset();
    // Once the controller's destructor has cleared the flag, the controller is no longer called.
    if (*alive_) controller_->GiveBack(path);
  }
  const HidDeviceInfo& Info() const override { return device_->Info(); }
  bool WriteReport(const Report& report) override { return device_->WriteReport(report); }
  int ReadReport(Report& report, int timeoutMs) override {
    return device_->ReadReport(report, timeoutMs);
  }
  void DiscardPendingInput() override { device_->DiscardPendingInput(); }

 private:
  HidDeviceController* controller_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<HidDevice> device_;
};

namespace {

// Both path and instance must match: hidraw3 with instance A before and hidraw3 with instance B
// now count as one unplug and one arrival, not as a device that stayed.
bool SameDevice(const PresentHidDevice& a, const PresentHidDevice& b) {
  return a.info.path == b.info.path && a.instance == b.instance;
}

}  // namespace

HidDeviceSetChange DiffHidDevices(const std::vector<PresentHidDevice>& before,
                                  const std::vector<PresentHidDevice>& now) {
  HidDeviceSetChange change;
  for (const PresentHidDevice& old : before) {
    const bool stayed = std::any_of(now.begin(), now.end(),
                                    [&](const PresentHidDevice& d) { return SameDevice(d, old); });
    if (!stayed) change.gone.push_back(old.info);
  }
  for (const PresentHidDevice& current : now) {
    const bool known = std::any_of(before.begin(), before.end(),
                                   [&](const PresentHidDevice& d) { return SameDevice(d, current); });
    if (!known) change.arrived.push_back(current.info);
  }
  return change;
}

HidDeviceController::~HidDeviceController() { *alive_ = false; }

void HidDeviceController::Rescan() {
  std::vector<PresentHidDevice> now = EnumerateAll();
  const HidDeviceSetChange change = DiffHidDevices(known_, now);
  // known_ is replaced before anything is announced, so the next listing diffs against this one
  // even while these signals are still queued.
  known_ = std::move(now);
  // Unplugs first: a device replugged onto the same node is released before
  // it is taken again.
  for (const HidDeviceInfo& info : change.gone) Announce(info, false);
  for (const HidDeviceInfo& info : change.arrived) Announce(info, true);
}

TimerRescanClock::TimerRescanClock(int intervalMs, QObject* parent)
    : RescanClock(parent), timer_(new QTimer(this)) {
  timer_->setInterval(intervalMs);
  connect(timer_, &QTimer::timeout, this, &RescanClock::Tick);
}

void TimerRescanClock::Start() { timer_->start(); }

int TimerRescanClock::IntervalMs() const { return timer_->interval(); }

bool TimerRescanClock::IsRunning() const { return timer_->isActive(); }

void HidDeviceController::SetRescanClock(std::unique_ptr<RescanClock> clock) {
  // The old clock goes with its connection; the new one becomes a child, so the controller deletes
  // it.
  delete rescanClock_;
  rescanClock_ = clock.release();
  rescanClock_->setParent(this);
  connect(rescanClock_, &RescanClock::Tick, this, &HidDeviceController::Rescan);
  if (rescanning_) rescanClock_->Start();
}

void HidDeviceController::StartRescanning() {
  if (rescanClock_ == nullptr) SetRescanClock(std::make_unique<TimerRescanClock>());
  // The first listing runs at once but only queues its announcements; rescanning_ is set so that a
  // clock set later starts straight away.
  Rescan();
  rescanning_ = true;
  rescanClock_->Start();
}

std::unique_ptr<HidDevice> HidDeviceController::CheckOutByID(std::uint16_t vendorId,
                                                             std::uint16_t productId) {
  lastOpenError_.clear();
  for (const HidDeviceInfo& info : PresentDevices(vendorId, productId)) {
    if (info.vendorId != vendorId || info.productId != productId) continue;
    // An open that fails moves on to the next match, leaving its reason in lastOpenError_.
    if (IsCheckedOut(info.path)) continue;
    if (std::unique_ptr<HidDevice> device = Lend(info)) return device;
  }
  return nullptr;
}

std::unique_ptr<HidDevice> HidDeviceController::CheckOutByPath(const std::string& path,
                                                               std::uint16_t vendorId,
                                                               std::uint16_t productId) {
  lastOpenError_.clear();
  for (const HidDeviceInfo& info : PresentDevices(vendorId, productId)) {
    if (info.path != path || info.vendorId != vendorId || info.productId != productId) continue;
    // Only the first entry with this path decides; a device already lent gives nothing and no
    // error text.
    if (IsCheckedOut(info.path)) return nullptr;
    return Lend(info);
  }
  return nullptr;
}

std::unique_ptr<HidDevice> HidDeviceController::Lend(const HidDeviceInfo& info) {
  QString error;
  std::unique_ptr<HidDevice> device = OpenDevice(info, error);
  if (!device) {
    lastOpenError_ = error;
    return nullptr;
  }
  // The path is recorded only after a successful open.
  checkedOut_.insert(QString::fromStdString(info.path));
  return std::make_unique<LentDevice>(this, alive_, std::move(device));
}

bool HidDeviceController::IsCheckedOut(const std::string& path) const {
  return checkedOut_.contains(QString::fromStdString(path));
}

void HidDeviceController::Announce(const HidDeviceInfo& info, bool arrived) {
  // info is captured by value, so the queued call keeps its own copy after the caller's list is
  // gone.
  QMetaObject::invokeMethod(
      this,
      [this, info, arrived] {
        if (arrived) {
          emit Arrival(info);
        } else {
          emit DeviceUnplug(info);
        }
      },
      Qt::QueuedConnection);
}

void HidDeviceController::GiveBack(const std::string& path) {
  checkedOut_.remove(QString::fromStdString(path));
}

}  // namespace quorvel
