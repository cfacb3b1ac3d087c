/*
 * Stands in for the hidapi controller, with adapters and other devices held in memory. Each
 * adapter reports plugging through a listener that counts its plugs and sends a hot-plug event,
 * and every event rescans, but only after Start and not while events are withheld. EnumerateAll
 * and PresentDevices list only plugged adapters, and OpenDevice opens the adapter itself unless
 * its path is denied.
 */
#include "platform/simulated_device_controller.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/hidapi_device_controller.h"

namespace quorvel {

SimulatedDeviceController::SimulatedDeviceController(QObject* parent) : HidDeviceController(parent) {}

SimulatedDeviceController::~SimulatedDeviceController() {
  // The listener captures this, so clearing it keeps an adapter that outlives the controller from
  // calling into a destroyed one.
  for (auto& adapter : adapters_) adapter->SetPlugListener({});
}

void SimulatedDeviceController::Start() {
  if (started_) return;
  started_ = true;
  StartRescanning();
}

void SimulatedDeviceController::HotplugEvent() {
  if (started_ && !eventsWithheld_) Rescan();
}

void SimulatedDeviceController::AddAdapter(std::shared_ptr<sim::SimulatedAdapter> adapter) {
  sim::SimulatedAdapter* raw = adapter.get();
  // The count starts at 1 for an adapter already plugged and rises with each plug-in, so each new
  // plug-in gets a new key: added plugged, then replugged, gives plug#1, then plug#2.
  plugCount_[raw] = raw->Plugged() ? 1 : 0;
  adapter->SetPlugListener([this, raw](bool plugged) {
    if (plugged) ++plugCount_[raw];
    HotplugEvent();
  });
  adapters_.push_back(std::move(adapter));
  if (raw->Plugged()) HotplugEvent();
}

void SimulatedDeviceController::PlugOtherDevice(const HidDeviceInfo& info) {
  // The same info plugged again still gets a fresh other#N key.
  others_.push_back({info, "other#" + std::to_string(++otherPlugs_)});
  HotplugEvent();
}

void SimulatedDeviceController::UnplugOtherDevice(const HidDeviceInfo& info) {
  // Removes every entry with equal info, so one that was plugged twice goes at once.
  std::erase_if(others_, [&](const PresentHidDevice& d) { return d.info == info; });
  HotplugEvent();
}

void SimulatedDeviceController::DenyAccess(const std::string& path, bool denied) {
  // Erasing first keeps a path listed at most once; false only removes it.
  std::erase(denied_, path);
  if (denied) denied_.push_back(path);
}

std::vector<PresentHidDevice> SimulatedDeviceController::EnumerateAll() {
  std::vector<PresentHidDevice> present;
  for (auto& adapter : adapters_) {
    if (!adapter->Plugged()) continue;
    present.push_back({adapter->Info(), "plug#" + std::to_string(plugCount_[adapter.get()])});
  }
  present.insert(present.end(), others_.begin(), others_.end());
  return present;
}

std::vector<HidDeviceInfo> SimulatedDeviceController::PresentDevices(std::uint16_t vendorId,
                                                                     std::uint16_t productId) {
  std::vector<HidDeviceInfo> present;
  for (auto& adapter : adapters_) {
    const HidDeviceInfo& info = adapter->Info();
    // Only adapters are matched here; other devices never appear.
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
  // A denied path gets the same EACCES text as a real open, naming the current udev rule.
  if (std::find(denied_.begin(), denied_.end(), info.path) != denied_.end()) {
    error = HidOpenErrorText(info, EACCES, CurrentAdapterRule());
    return nullptr;
  }
  return (*it)->Open();
}

}  // namespace quorvel
