/*
 * Frames requests to the adapter as HID reports and checks its answers. Memory reads and writes
 * are cut into chunks, and each chunk goes through MemoryExchange: a pause, WriteRequest, then
 * ReadAnswer. Raw reports, the bootloader exit and the adapter check build their frames in the
 * shared outReport and inReport. The status request uses reports of its own. Each device operation
 * resets lastError_ and records any cause through Fail.
 */
#include "link/device_operations.h"

#include <algorithm>
#include <utility>

#include "link/commands.h"

namespace quorvel {

namespace {
// Data starts at byte 5 both in a memory request, after the id, command, two address bytes and
// length, and in an answer.
constexpr int kAnswerDataOffset = 5;
}  // namespace

std::string_view LinkErrorText(LinkError error) {
  switch (error) {
    case LinkError::kNone: return "no error";
    case LinkError::kNoDevice: return "no adapter is connected";
    case LinkError::kNotReady: return "the adapter did not pass its check";
    case LinkError::kRequestRefused: return "the request was refused before it was sent";
    case LinkError::kWriteFailed: return "the adapter did not take the request";
    case LinkError::kTimeout: return "the adapter did not answer in time";
    case LinkError::kReadFailed: return "reading the answer failed (adapter unplugged?)";
    case LinkError::kShortAnswer: return "the adapter's answer was too short";
    case LinkError::kAnswerRefused: return "the adapter's answer reported a failure";
  }
  return "unknown error";
}

DeviceOperations::DeviceOperations(LinkState& state, Pause pause, int answerTimeoutMs)
    : state_(state), pause_(std::move(pause)), answerTimeoutMs_(answerTimeoutMs) {}

bool DeviceOperations::WriteRequest(const Report& request) {
  HidDevice* device = state_.adapterDevice.get();
  if (device == nullptr) return Fail(LinkError::kNoDevice);
  // Stale input is dropped before each request, so that a leftover report is not read as this
  // request's answer.
  device->DiscardPendingInput();
  if (!device->WriteReport(request)) return Fail(LinkError::kWriteFailed);
  return true;
}

bool DeviceOperations::ReadAnswer(Report& answer, int minimumLength) {
  HidDevice* device = state_.adapterDevice.get();
  if (device == nullptr) return Fail(LinkError::kNoDevice);
  // ReadReport's negative result is taken as a read failure and zero as a time-out, and both are
  // checked before the length.
  const int received = device->ReadReport(answer, answerTimeoutMs_);
  if (received < 0) return Fail(LinkError::kReadFailed);
  if (received == 0) return Fail(LinkError::kTimeout);
  if (received < minimumLength) return Fail(LinkError::kShortAnswer);
  return true;
}

bool DeviceOperations::MemoryExchange(std::uint8_t command, std::uint16_t address, std::uint16_t chunk,
                                      const std::uint8_t* data) {
  pause_(kMemoryReportPauseMs);
  outReport[0] = kReportId;
  outReport[1] = command;
  // The address goes out high byte first, so 0x1234 becomes 0x12 then 0x34; the chunk length fits
  // byte 4 because it is at most 59.
  outReport[2] = static_cast<std::uint8_t>(address >> 8);
  outReport[3] = static_cast<std::uint8_t>(address & 0xFF);
  outReport[4] = static_cast<std::uint8_t>(chunk);
  if (data != nullptr) std::copy_n(data, chunk, outReport.begin() + kAnswerDataOffset);
  if (!WriteRequest(outReport)) return false;
  // A read answer must hold its data; a write answer only byte 1.
  return ReadAnswer(inReport, data == nullptr ? kAnswerDataOffset + chunk : 2);
}

bool DeviceOperations::ReadServoMemory(std::uint8_t command, std::uint16_t address,
                                       std::uint8_t* destination, std::uint16_t count) {
  lastError_ = LinkError::kNone;
  while (count > 0) {
    // Example: count 100 at 0x1234 goes out as 59 bytes at 0x1234, then 41 bytes at 0x126F; each
    // read answer needs 5 + chunk bytes.
    const std::uint16_t chunk = std::min<std::uint16_t>(count, kMaxMemoryChunk);
    if (!MemoryExchange(command, address, chunk, nullptr)) return false;
    // Byte 1 zero or byte 2 nonzero marks a refused answer, and nothing of that chunk is copied.
    if (inReport[1] == 0 || inReport[2] != 0) return Fail(LinkError::kAnswerRefused);
    std::copy_n(inReport.begin() + kAnswerDataOffset, chunk, destination);
    destination += chunk;
    address = static_cast<std::uint16_t>(address + chunk);
    count = static_cast<std::uint16_t>(count - chunk);
  }
  return true;
}

bool DeviceOperations::WriteServoMemory(std::uint8_t command, std::uint16_t address,
                                        const std::uint8_t* data, std::uint16_t count) {
  lastError_ = LinkError::kNone;
  while (count > 0) {
    const std::uint16_t chunk = std::min<std::uint16_t>(count, kMaxMemoryChunk);
    if (!MemoryExchange(command, address, chunk, data)) return false;
    // A write answer is checked on byte 1 only, the one byte its minimum length of 2 covers.
    if (inReport[1] == 0) return Fail(LinkError::kAnswerRefused);
    data += chunk;
    address = static_cast<std::uint16_t>(address + chunk);
    count = static_cast<std::uint16_t>(count - chunk);
  }
  return true;
}

bool DeviceOperations::SendRawReport(std::uint8_t command, const std::uint8_t* data, int count) {
  lastError_ = LinkError::kNone;
  if (!state_.adapterReady) return Fail(LinkError::kNotReady);
  if (count < 0 || count > kMaxRawPayload) return Fail(LinkError::kRequestRefused);
  outReport[0] = kReportId;
  outReport[1] = command;
  // Example: a five-byte handshake buffer sends length 4 in byte 2 and data[1..4] in bytes 3..6.
  if (count == 5) {
    // The handshake's caller fills bytes 1..4; byte 0 of its data is not sent.
    outReport[2] = 4;
    std::copy_n(data + 1, 4, outReport.begin() + 3);
  } else {
    outReport[2] = static_cast<std::uint8_t>(count);
    std::copy_n(data, count, outReport.begin() + 3);
  }
  return WriteRequest(outReport);
}

// Returns count on success and 0 on failure, since Fail's false converts to 0.
int DeviceOperations::ReceiveRawReport(std::uint8_t* destination, int count) {
  lastError_ = LinkError::kNone;
  if (!state_.adapterReady) return Fail(LinkError::kNotReady);
  if (count <= 0 || count > kMaxRawReceive) return Fail(LinkError::kRequestRefused);
  if (!ReadAnswer(inReport, kAnswerDataOffset + count)) return 0;
  if (inReport[1] == 0 || inReport[2] != 0) return Fail(LinkError::kAnswerRefused);
  std::copy_n(inReport.begin() + kAnswerDataOffset, count, destination);
  return count;
}

int DeviceOperations::ExitBootloader() {
  lastError_ = LinkError::kNone;
  if (!state_.adapterReady) return Fail(LinkError::kNotReady);
  std::uint8_t payload[22] = {0xFF, 0x55, 0xAA};  // the rest are zeros
  // An exit whose request never went out cannot have been answered.
  if (!SendRawReport(CMD_BOOT_EXIT, payload, 22)) return 0;
  std::uint8_t answer = 0;
  // The exit counts as confirmed only when one accepted answer byte comes back; the result is 1 or
  // 0.
  return ReceiveRawReport(&answer, 1) == 1 ? 1 : 0;
}

bool DeviceOperations::CheckAdapter() {
  lastError_ = LinkError::kNone;
  if (!state_.adapterReady) return Fail(LinkError::kNotReady);
  outReport[0] = kReportId;
  outReport[1] = CMD_ADAPTER_CHECK;
  if (!WriteRequest(outReport)) return false;
  if (!ReadAnswer(inReport, kAnswerDataOffset + 1)) return false;
  // Besides the status bytes, byte 5 of the answer must hold 8 for the adapter to pass.
  if (inReport[1] == 0 || inReport[2] != 0 || inReport[5] != 8) {
    return Fail(LinkError::kAnswerRefused);
  }
  return true;
}

// Refused and absent answers both come out as kNoServo with no error recorded, the way the poll
// treats them.
StatusAnswer DeviceOperations::RequestStatus() {
  switch (RequestPresence()) {
    case ServoPresence::kFailed: return StatusAnswer::kFailed;
    case ServoPresence::kAttached: return StatusAnswer::kServoAttached;
    case ServoPresence::kRefused:
    case ServoPresence::kAbsent: break;
  }
  lastError_ = LinkError::kNone;
  return StatusAnswer::kNoServo;
}

ServoPresence DeviceOperations::RequestPresence() {
  lastError_ = LinkError::kNone;
  Report request{};
  request[0] = kReportId;
  request[1] = CMD_STATUS;
  request[4] = 4;
  if (!WriteRequest(request)) return ServoPresence::kFailed;
  Report answer{};
  // An answer shorter than 8 bytes counts as failed, since byte 7 is read below.
  if (!ReadAnswer(answer, 8)) return ServoPresence::kFailed;
  if (answer[1] == 0 || answer[2] != 0) {
    Fail(LinkError::kAnswerRefused);
    return ServoPresence::kRefused;
  }
  // A servo counts as attached only when byte 1 is 1, byte 5 is 3 and byte 7 is 8; any other
  // accepted answer is absent.
  const bool attached = answer[1] == 1 && answer[5] == 3 && answer[7] == 8;
  return attached ? ServoPresence::kAttached : ServoPresence::kAbsent;
}

}  // namespace quorvel
