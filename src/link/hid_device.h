#pragma once
// The one thing the device logic knows of the adapter: a HID device that takes
// one 64-byte output report and gives one 64-byte input report. Byte 0 of
// both is the report id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

inline constexpr std::size_t kReportSize = 64;
using Report = std::array<std::uint8_t, kReportSize>;

inline constexpr std::uint16_t kAdapterVendorId = 0x0471;
inline constexpr std::uint16_t kAdapterProductId = 0x13AA;

// What a device announces itself as, before anyone opens it.
struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool operator==(const HidDeviceInfo&) const = default;
};

class HidDevice {
 public:
  virtual ~HidDevice() = default;

  virtual const HidDeviceInfo& Info() const = 0;

  // Writes the whole report. False when the device refused it or is gone.
  virtual bool WriteReport(const Report& report) = 0;

  // Waits at most timeoutMs for the next input report. Returns the number of
  // bytes read, 0 on time-out, -1 when the device failed or is gone.
  virtual int ReadReport(Report& report, int timeoutMs) = 0;

  // Drops input reports that are already queued, so that a late answer to an
  // earlier request is never taken for the answer to the next one.
  virtual void DiscardPendingInput() = 0;
};

}  // namespace quorvel
