#pragma once
// Watches for HID devices coming and going and hands out devices by id.
// One implementation per platform, plus the simulated one.

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

#include "link/hid_device.h"

namespace quorvel {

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

  bool IsCheckedOut(const std::string& path) const;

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

  // Emits Arrival or DeviceUnplug from the event loop, one per turn and in
  // order, never from inside a transfer or a handler that is still running.
  void Announce(const HidDeviceInfo& info, bool arrived);

 private:
  friend class LentDevice;
  void GiveBack(const std::string& path);

  QSet<QString> checkedOut_;
  QString lastOpenError_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
