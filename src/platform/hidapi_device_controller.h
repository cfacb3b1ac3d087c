#pragma once
// The device controller on Linux: hidapi's hidraw backend for the devices,
// a libudev monitor on the hidraw subsystem for hot-plug, and a listing of
// the devices every kRescanIntervalMs for the changes whose events never
// arrive. Everything runs on the thread that owns the controller (the GUI
// thread); the monitor's socket and the timer are watched by the event loop,
// so there is no worker thread. Qt Core only.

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

// The udev rule that grants access to the adapter: the one installed with the
// program, or for a program run from its build tree the one in the source tree.
struct AdapterRule {
  QString path;
  bool installed = false;
};
// `executableDir` under `buildDir` (or equal to it) means the build tree.
AdapterRule ChooseAdapterRule(const QString& executableDir, const QString& buildDir,
                              const QString& sourceRule, const QString& installedRule);

// The text for a device that could not be opened, from the errno of the
// failed open. For the adapter without access rights it names the node and
// the rule: how to install it from the source tree, or, when it is installed
// already, that the adapter needs plugging in again.
QString HidOpenErrorText(const HidDeviceInfo& device, int errorNumber, const QString& ruleFile,
                         bool ruleInstalled = false);
QString HidOpenErrorText(const HidDeviceInfo& device, int errorNumber, const AdapterRule& rule);

// The udev rule for the adapter as the messages of this program name it.
AdapterRule CurrentAdapterRule();
// Its path.
QString AdapterRuleFile();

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

  // Starts the hot-plug monitor and the periodic listing, and announces the
  // devices present once the event loop runs.
  void Start() override;

  // Why hot-plug events are not watched (empty while they are). Devices
  // present at start are announced either way, and changes are still seen
  // by the periodic listing.
  const QString& MonitorError() const { return monitorError_; }

  // Reads and drops the monitor's events without acting on them, as where
  // they never arrive: only the periodic listing sees changes then.
  void IgnoreMonitorEvents() { ignoreMonitorEvents_ = true; }

  std::string SerialNumber(const HidDeviceInfo& device) override;

 protected:
  std::vector<HidDeviceInfo> PresentDevices(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidDevice> OpenDevice(const HidDeviceInfo& info, QString& error) override;
  std::vector<PresentHidDevice> EnumerateAll() override { return Enumerate(0, 0); }

 private:
  bool OpenMonitor();
  void DrainMonitor();
  std::vector<PresentHidDevice> Enumerate(std::uint16_t vendorId, std::uint16_t productId) const;

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  QString monitorError_;
  bool started_ = false;
  bool ignoreMonitorEvents_ = false;
};

}  // namespace quorvel
