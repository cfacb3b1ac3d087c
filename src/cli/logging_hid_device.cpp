/*
 * Wraps another HID device, passing every call through and returning its results as they are,
 * while logging each report written or read as space-separated hex bytes. Failed writes, short
 * reads, time-outs and read failures each get their own note on the logged line.
 */
#include "cli/logging_hid_device.h"

#include <ostream>

#include "firmware/hex_digits.h"

namespace quorvel::cli {

std::string HexReport(const Report& report) {
  std::string text;
  // Each byte takes two hex digits, plus one space before every byte but the first.
  text.reserve(report.size() * 3);
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (i > 0) text += ' ';
    text += kHexDigits[report[i] >> 4];
    text += kHexDigits[report[i] & 0xF];
  }
  return text;
}

bool LoggingHidDevice::WriteReport(const Report& report) {
  const bool written = device_->WriteReport(report);
  log_ << "sent     " << HexReport(report) << (written ? "" : "  (write failed)") << "\n";
  return written;
}

int LoggingHidDevice::ReadReport(Report& report, int timeoutMs) {
  const int received = device_->ReadReport(report, timeoutMs);
  if (received > 0) {
    Report shown{};
    // Only the received bytes are copied into a zeroed report, so any bytes past a short read
    // print as 00.
    for (int i = 0; i < received && i < static_cast<int>(shown.size()); ++i) shown[i] = report[i];
    log_ << "received " << HexReport(shown);
    if (received < static_cast<int>(kReportSize)) log_ << "  (" << received << " bytes)";
    log_ << "\n";
  } else if (received == 0) {
    log_ << "received nothing (time-out after " << timeoutMs << " ms)\n";
  } else {
    log_ << "received nothing (read failed)\n";
  }
  return received;
}

}  // namespace quorvel::cli
