#include "web/core/web_hid_device.h"

#include <emscripten.h>

#include <charconv>
#include <string>
#include <string_view>

namespace quorvel::web {

namespace {

// The JavaScript inside these macros is no C++ for clang-format.
// clang-format off
// The report, id first; false when the device refused it or is gone.
EM_ASYNC_JS(int, js_send_report, (int handle, const std::uint8_t* report, int size), {
  return await Module.hid.send(handle, HEAPU8.slice(report, report + size));
});

// The answer's size on an answer (id first), 0 on time-out, -1 when the
// device is gone.
EM_ASYNC_JS(int, js_read_report, (int handle, std::uint8_t* report, int size, int timeoutMs), {
  const answer = await Module.hid.read(handle, timeoutMs);
  if (!answer) return answer === null ? 0 : -1;
  const taken = answer.subarray(0, size);
  HEAPU8.set(taken, report);
  return taken.length;
});

EM_JS(void, js_discard_input, (int handle), { Module.hid.discard(handle); });

EM_ASYNC_JS(void, js_pause, (int milliseconds), {
  await new Promise((resolve) => setTimeout(resolve, milliseconds));
});
// clang-format on

constexpr std::string_view kPathPrefix = "webhid:";

}  // namespace

WebHidDevice::WebHidDevice(int handle) : handle_(handle) {
  info_.path = std::string(kPathPrefix) + std::to_string(handle);
  info_.vendorId = kAdapterVendorId;
  info_.productId = kAdapterProductId;
}

bool WebHidDevice::WriteReport(const Report& report) {
  return js_send_report(handle_, report.data(), static_cast<int>(report.size())) != 0;
}

int WebHidDevice::ReadReport(Report& report, int timeoutMs) {
  return js_read_report(handle_, report.data(), static_cast<int>(report.size()), timeoutMs);
}

void WebHidDevice::DiscardPendingInput() { js_discard_input(handle_); }

std::optional<int> WebHidHandleOf(const std::string& path) {
  if (!path.starts_with(kPathPrefix)) return std::nullopt;
  int handle = 0;
  const char* first = path.data() + kPathPrefix.size();
  const char* last = path.data() + path.size();
  const auto [end, error] = std::from_chars(first, last, handle);
  if (error != std::errc() || end != last) return std::nullopt;
  return handle;
}

void Pause(int milliseconds) { js_pause(milliseconds); }

}  // namespace quorvel::web
