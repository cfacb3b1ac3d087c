#include "platform/simulated_device_controller.h"

#include <QMetaObject>
#include <algorithm>

namespace quorvel {

SimulatedDeviceController::SimulatedDeviceController(QObject* parent)
    : HidDeviceController(parent) {}

SimulatedDeviceController::~SimulatedDeviceController() {
  for (auto& adapter : adapters_) adapter->SetPlugListener({});
}

void SimulatedDeviceController::Start() {
  started_ = true;
  for (auto& adapter : adapters_) {
    if (adapter->Plugged()) Announce(adapter->Info(), true);
  }
}

void SimulatedDeviceController::AddAdapter(std::shared_ptr<sim::SimulatedAdapter> adapter) {
  sim::SimulatedAdapter* raw = adapter.get();
  adapter->SetPlugListener([this, raw](bool plugged) {
    if (started_) Announce(raw->Info(), plugged);
  });
  adapters_.push_back(std::move(adapter));
  if (started_ && raw->Plugged()) Announce(raw->Info(), true);
}

void SimulatedDeviceController::PlugOtherDevice(const HidDeviceInfo& info) { Announce(info, true); }

void SimulatedDeviceController::UnplugOtherDevice(const HidDeviceInfo& info) {
  Announce(info, false);
}

std::vector<HidDeviceInfo> SimulatedDeviceController::PresentDevices(std::uint16_t vendorId,
                                                                     std::uint16_t productId) {
  std::vector<HidDeviceInfo> present;
  for (auto& adapter : adapters_) {
    const HidDeviceInfo& info = adapter->Info();
    if (adapter->Plugged() && info.vendorId == vendorId && info.productId == productId) {
      present.push_back(info);
    }
  }
  return present;
}

std::unique_ptr<HidDevice> SimulatedDeviceController::OpenDevice(const HidDeviceInfo& info,
                                                                 QString& error) {
  auto it = std::find_if(adapters_.begin(), adapters_.end(),
                         [&](const auto& adapter) { return adapter->Info().path == info.path; });
  if (it == adapters_.end() || !(*it)->Plugged()) {
    error = QStringLiteral("%1 is gone").arg(QString::fromStdString(info.path));
    return nullptr;
  }
  return (*it)->Open();
}

}  // namespace quorvel
