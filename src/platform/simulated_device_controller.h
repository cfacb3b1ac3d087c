#pragma once
// Device controller over simulated adapters: plugging and unplugging them is
// announced through the event loop, like real hot-plug events. Qt Core only.

#include <map>
#include <memory>
#include <vector>

#include "platform/hid_device_controller.h"
#include "sim/simulated_adapter.h"

namespace quorvel {

class SimulatedDeviceController : public HidDeviceController {
  Q_OBJECT

 public:
  explicit SimulatedDeviceController(QObject* parent = nullptr);
  ~SimulatedDeviceController() override;

  void Start() override;

  // Adds an adapter (plugged or not). The controller keeps it for its life.
  void AddAdapter(std::shared_ptr<sim::SimulatedAdapter> adapter);
  const std::vector<std::shared_ptr<sim::SimulatedAdapter>>& Adapters() const { return adapters_; }

  // Other HID devices (a mouse, a keyboard) can come and go too.
  void PlugOtherDevice(const HidDeviceInfo& info);
  void UnplugOtherDevice(const HidDeviceInfo& info);

  // While withheld, plugging and unplugging raise no hot-plug event, as on a
  // system whose device events never arrive: only the periodic listing of
  // the present devices sees the change.
  void WithholdHotplugEvents(bool withheld) { eventsWithheld_ = withheld; }

  // The device at this path cannot be opened for want of access rights, as a
  // node without the udev rule; opening it fails with the real message.
  void DenyAccess(const std::string& path, bool denied = true);

 protected:
  std::vector<HidDeviceInfo> PresentDevices(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidDevice> OpenDevice(const HidDeviceInfo& info, QString& error) override;
  std::vector<PresentHidDevice> EnumerateAll() override;

 private:
  // A hot-plug event: the present devices are listed again.
  void HotplugEvent();

  std::vector<std::shared_ptr<sim::SimulatedAdapter>> adapters_;
  // How often each adapter was plugged: a replug is another instance.
  std::map<const sim::SimulatedAdapter*, int> plugCount_;
  std::vector<PresentHidDevice> others_;
  int otherPlugs_ = 0;
  std::vector<std::string> denied_;
  bool started_ = false;
  bool eventsWithheld_ = false;
};

}  // namespace quorvel
