#pragma once
// Device controller over simulated adapters: plugging and unplugging them is
// announced through the event loop, like real hot-plug events.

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

 protected:
  std::vector<HidDeviceInfo> PresentDevices(std::uint16_t vendorId,
                                            std::uint16_t productId) override;
  std::unique_ptr<HidDevice> OpenDevice(const HidDeviceInfo& info, QString& error) override;

 private:

  std::vector<std::shared_ptr<sim::SimulatedAdapter>> adapters_;
  bool started_ = false;
};

}  // namespace quorvel
