#pragma once
// The device controller on Linux: hidapi's hidraw backend for the devices,
// a libudev monitor on the hidraw subsystem for hot-plug. Everything runs on
// the thread that owns the controller (the GUI thread); the monitor's socket
// is watched by the event loop, so there is no polling and no worker thread.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid_device_controller.h"

struct hid_device_;
struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace quorvel {

// One device as an enumeration sees it. The kernel hands the same
// /dev/hidrawN to the next device once the old one is gone, so `instance`
// (the device's sysfs path, which is never reused) tells an unplug followed
// by a plug apart from a device that simply stayed.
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

// The text for a device that could not be opened, from the errno of the
// failed open. For the adapter without access rights it names the node and
// how to install `ruleFile`, the udev rule that grants access.
QString HidOpenErrorText(const HidDeviceInfo& device, int errorNumber, const QString& ruleFile);

// One opened hidraw device. Report byte 0 is the report id and goes to and
// comes from hidapi unchanged.
class HidapiDevice final : public HidDevice {
 public:
  HidapiDevice(HidDeviceInfo info, hid_device_* handle);
  ~HidapiDevice() override;
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  const HidDeviceInfo& Info() const override { return info_; }
  bool WriteReport(const Report& report) override;
  int ReadReport(Report& report, int timeoutMs) override;
  void DiscardPendingInput() override;

 private:
  HidDeviceInfo info_;
  hid_device_* handle_;
};

class HidapiDeviceController : public HidDeviceController {
  Q_OBJECT

 public:
  explicit HidapiDeviceController(QObject* parent = nullptr);
  ~HidapiDeviceController() override;

  // Starts the hot-plug monitor and announces the devices present once the
  // event loop runs.
  void Start() override;

  // Why hot-plug events are not watched (empty while they are). Devices
  // present at start are announced either way.
  const QString& MonitorError() const { return monitorError_; }

 protected:
  std::vector<HidDeviceInfo> PresentDevices(std::uint16_t vendorId,
                                            std::uint16_t productId) override;
  std::unique_ptr<HidDevice> OpenDevice(const HidDeviceInfo& info, QString& error) override;

 private:
  bool OpenMonitor();
  void DrainMonitor();
  void Rescan();
  std::vector<PresentHidDevice> Enumerate(std::uint16_t vendorId, std::uint16_t productId) const;

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  QString monitorError_;
  std::vector<PresentHidDevice> known_;
  bool started_ = false;
};

}  // namespace quorvel
