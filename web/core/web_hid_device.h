#pragma once
// The adapter as the page reaches it through WebHID: reports go to and come
// from the page's JavaScript, which only moves them. A read waits for the
// next input report without blocking the page (Asyncify turns the wait
// into an await). An answer counts with the length the device sent, as
// hidapi gives it on the desktop, so a short answer fails as short there.

#include <optional>
#include <string>

#include "link/hid_device.h"

namespace quorvel::web {

class WebHidDevice final : public HidDevice {
 public:
  // `handle` names the device on the JavaScript side.
  explicit WebHidDevice(int handle);
  const HidDeviceInfo& Info() const override { return info_; }
  bool WriteReport(const Report& report) override;
  int ReadReport(Report& report, int timeoutMs) override;
  void DiscardPendingInput() override;

 private:
  int handle_;
  HidDeviceInfo info_;
};

// The JavaScript handle a WebHID device's path names; nothing for any other
// device (the simulated adapter).
std::optional<int> WebHidHandleOf(const std::string& path);

// Waits without blocking the page.
void Pause(int milliseconds);

}  // namespace quorvel::web
