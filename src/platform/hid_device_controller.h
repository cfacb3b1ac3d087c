#pragma once
// Watches for HID devices coming and going and hands out devices by id.
// One implementation per platform, plus the simulated one.

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/hid_device.h"

class QTimer;

namespace quorvel {

// How often the present devices are listed again, besides the hot-plug
// events: where those events never arrive (containers, sandboxes, a monitor
// that cannot be opened) a change is still seen within this time. Listing
// reads the system's device list only; nothing is sent to any device.
inline constexpr int kRescanIntervalMs = 2000;

// What runs the periodic listing: a timer in the program; tests tick their
// own by hand instead of waiting on wall time.
class RescanClock : public QObject {
  Q_OBJECT

 public:
  explicit RescanClock(QObject* parent = nullptr) : QObject(parent) {}
  // Starts ticking; the first tick comes one interval later, from the event
  // loop.
  virtual void Start() = 0;

 signals:
  void Tick();
};

// Ticks on a QTimer, every kRescanIntervalMs unless told otherwise.
class TimerRescanClock final : public RescanClock {
  Q_OBJECT

 public:
  explicit TimerRescanClock(int intervalMs = kRescanIntervalMs, QObject* parent = nullptr);
  void Start() override;
  int IntervalMs() const;
  bool IsRunning() const;

 private:
  QTimer* timer_;
};

// One device as an enumeration sees it. The kernel hands the same
// /dev/hidrawN to the next device once the old one is gone, so `instance`
// (for hidraw the device's sysfs path, which is never reused) tells an unplug
// followed by a plug apart from a device that simply stayed.
struct PresentHidDevice {
  HidDeviceInfo info;
  std::string instance;
  bool operator==(const PresentHidDevice&) const = default;
};

struct HidDeviceSetChange {
  std::vector<HidDeviceInfo> gone;     // in the order of `before`
  std::vector<HidDeviceInfo> arrived;  // in the order of `now`
};

// What changed between two enumerations; devices are matched by path and
// instance.
HidDeviceSetChange DiffHidDevices(const std::vector<PresentHidDevice>& before,
                                  const std::vector<PresentHidDevice>& now);

class HidDeviceController : public QObject {
  Q_OBJECT

 public:
  explicit HidDeviceController(QObject* parent = nullptr) : QObject(parent) {}
  ~HidDeviceController() override;

  // Starts watching. Devices already present are announced with Arrival once
  // the event loop runs, never from inside this call.
  virtual void Start() = 0;

  // The first present device with these ids that is not handed out yet, or
  // nothing. Destroying the returned device gives it back.
  std::unique_ptr<HidDevice> CheckOutByID(std::uint16_t vendorId, std::uint16_t productId);

  // The device with this path, if it is present, has these ids and is not
  // handed out yet; else nothing, with the reason in LastOpenError() when it
  // was there but could not be opened.
  std::unique_ptr<HidDevice> CheckOutByPath(const std::string& path, std::uint16_t vendorId,
                                            std::uint16_t productId);

  // The devices with these ids that are present now, in the order
  // CheckOutByID tries them.
  std::vector<HidDeviceInfo> ListPresent(std::uint16_t vendorId, std::uint16_t productId) {
    return PresentDevices(vendorId, productId);
  }

  // The serial number a present device reports, empty when it has none.
  virtual std::string SerialNumber(const HidDeviceInfo& device) {
    static_cast<void>(device);
    return {};
  }

  bool IsCheckedOut(const std::string& path) const;

  // Replaces what runs the periodic listing (a TimerRescanClock unless set);
  // a listing already running goes on with the new clock.
  void SetRescanClock(std::unique_ptr<RescanClock> clock);
  // The clock in use, created on the first Start when none was set.
  const RescanClock* CurrentRescanClock() const { return rescanClock_; }

  // Why the last CheckOutByID could not open a matching device (empty when
  // there was none to open).
  const QString& LastOpenError() const { return lastOpenError_; }

 signals:
  void Arrival(const quorvel::HidDeviceInfo& device);
  void DeviceUnplug(const quorvel::HidDeviceInfo& device);

 protected:
  // Present devices with these ids, in the order they should be tried.
  virtual std::vector<HidDeviceInfo> PresentDevices(std::uint16_t vendorId,
                                                    std::uint16_t productId) = 0;
  // Opens one device; on failure returns nothing and sets the reason.
  virtual std::unique_ptr<HidDevice> OpenDevice(const HidDeviceInfo& info, QString& error) = 0;

  // Every device present now, in a stable order.
  virtual std::vector<PresentHidDevice> EnumerateAll() = 0;

  // Lists the devices and announces what changed since the last listing,
  // unplugs first. A change is announced once, whichever listing saw it.
  void Rescan();

  // Lists the devices now and then on every tick of the rescan clock (by
  // default every kRescanIntervalMs) from the event loop. Nothing is
  // announced from inside this call.
  void StartRescanning();

  // Emits Arrival or DeviceUnplug from the event loop, one per turn and in
  // order, never from inside a transfer or a handler that is still running.
  void Announce(const HidDeviceInfo& info, bool arrived);

 private:
  friend class LentDevice;
  std::unique_ptr<HidDevice> Lend(const HidDeviceInfo& info);
  void GiveBack(const std::string& path);

  QSet<QString> checkedOut_;
  std::vector<PresentHidDevice> known_;
  RescanClock* rescanClock_ = nullptr;  // a child of this controller
  bool rescanning_ = false;
  QString lastOpenError_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
