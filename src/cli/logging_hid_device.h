#pragma once
// A HID device that writes every report sent and received to a stream in
// hex (quorvel-cli --verbose), and passes everything on unchanged.

#include <iosfwd>
#include <memory>
#include <string>

#include "link/hid_device.h"

namespace quorvel::cli {

// "04 CD 00 00 3B ..." for all 64 bytes.
std::string HexReport(const Report& report);

class LoggingHidDevice final : public HidDevice {
 public:
  LoggingHidDevice(std::unique_ptr<HidDevice> device, std::ostream& log)
      : device_(std::move(device)), log_(log) {}

  const HidDeviceInfo& Info() const override { return device_->Info(); }
  bool WriteReport(const Report& report) override;
  int ReadReport(Report& report, int timeoutMs) override;
  void DiscardPendingInput() override { device_->DiscardPendingInput(); }

 private:
  std::unique_ptr<HidDevice> device_;
  std::ostream& log_;
};

}  // namespace quorvel::cli
