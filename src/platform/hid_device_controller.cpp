#include "platform/hid_device_controller.h"

#include <QMetaObject>
#include <utility>

namespace quorvel {

// Wraps an opened device and gives it back to its controller when destroyed.
class LentDevice final : public HidDevice {
 public:
  LentDevice(HidDeviceController* controller, std::shared_ptr<bool> controllerAlive,
             std::unique_ptr<HidDevice> device)
      : controller_(controller), alive_(std::move(controllerAlive)), device_(std::move(device)) {}
  ~LentDevice() override {
    const std::string path = device_->Info().path;
    device_.reset();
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

HidDeviceController::~HidDeviceController() { *alive_ = false; }

std::unique_ptr<HidDevice> HidDeviceController::CheckOutByID(std::uint16_t vendorId,
                                                             std::uint16_t productId) {
  lastOpenError_.clear();
  for (const HidDeviceInfo& info : PresentDevices(vendorId, productId)) {
    if (info.vendorId != vendorId || info.productId != productId) continue;
    if (IsCheckedOut(info.path)) continue;
    QString error;
    std::unique_ptr<HidDevice> device = OpenDevice(info, error);
    if (!device) {
      lastOpenError_ = error;
      continue;
    }
    checkedOut_.insert(QString::fromStdString(info.path));
    return std::make_unique<LentDevice>(this, alive_, std::move(device));
  }
  return nullptr;
}

bool HidDeviceController::IsCheckedOut(const std::string& path) const {
  return checkedOut_.contains(QString::fromStdString(path));
}

void HidDeviceController::Announce(const HidDeviceInfo& info, bool arrived) {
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
