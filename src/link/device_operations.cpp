#include "link/device_operations.h"

#include <algorithm>
#include <utility>

#include "link/commands.h"

namespace quorvel {

namespace {
constexpr int kAnswerDataOffset = 5;
}  // namespace

DeviceOperations::DeviceOperations(LinkState& state, Pause pause, int answerTimeoutMs)
    : state_(state), pause_(std::move(pause)), answerTimeoutMs_(answerTimeoutMs) {}

bool DeviceOperations::WriteRequest(const Report& request) {
  HidDevice* device = state_.adapterDevice.get();
  if (device == nullptr) return false;
  device->DiscardPendingInput();
  return device->WriteReport(request);
}

bool DeviceOperations::ReadAnswer(Report& answer, int minimumLength) {
  HidDevice* device = state_.adapterDevice.get();
  if (device == nullptr) return false;
  const int received = device->ReadReport(answer, answerTimeoutMs_);
  return received >= minimumLength;
}

bool DeviceOperations::MemoryExchange(std::uint8_t command, std::uint16_t address,
                                      std::uint16_t chunk, const std::uint8_t* data) {
  pause_(kMemoryReportPauseMs);
  outReport[0] = kReportId;
  outReport[1] = command;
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
  while (count > 0) {
    const std::uint16_t chunk = std::min<std::uint16_t>(count, kMaxMemoryChunk);
    if (!MemoryExchange(command, address, chunk, nullptr)) return false;
    if (inReport[1] == 0 || inReport[2] != 0) return false;
    std::copy_n(inReport.begin() + kAnswerDataOffset, chunk, destination);
    destination += chunk;
    address = static_cast<std::uint16_t>(address + chunk);
    count = static_cast<std::uint16_t>(count - chunk);
  }
  return true;
}

bool DeviceOperations::WriteServoMemory(std::uint8_t command, std::uint16_t address,
                                        const std::uint8_t* data, std::uint16_t count) {
  while (count > 0) {
    const std::uint16_t chunk = std::min<std::uint16_t>(count, kMaxMemoryChunk);
    if (!MemoryExchange(command, address, chunk, data)) return false;
    if (inReport[1] == 0) return false;
    data += chunk;
    address = static_cast<std::uint16_t>(address + chunk);
    count = static_cast<std::uint16_t>(count - chunk);
  }
  return true;
}

bool DeviceOperations::SendRawReport(std::uint8_t command, const std::uint8_t* data, int count) {
  if (!state_.adapterReady) return false;
  if (count < 0 || count > kMaxRawPayload) return false;
  outReport[0] = kReportId;
  outReport[1] = command;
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

int DeviceOperations::ReceiveRawReport(std::uint8_t* destination, int count) {
  if (!state_.adapterReady) return 0;
  if (count <= 0 || count > kMaxRawReceive) return 0;
  if (!ReadAnswer(inReport, kAnswerDataOffset + count)) return 0;
  if (inReport[1] == 0 || inReport[2] != 0) return 0;
  std::copy_n(inReport.begin() + kAnswerDataOffset, count, destination);
  return count;
}

int DeviceOperations::ExitBootloader() {
  if (!state_.adapterReady) return 0;
  std::uint8_t payload[22] = {0xFF, 0x55, 0xAA};  // the rest are zeros
  SendRawReport(CMD_BOOT_EXIT, payload, 22);
  std::uint8_t answer = 0;
  return ReceiveRawReport(&answer, 1) == 1 ? 1 : 0;
}

bool DeviceOperations::CheckAdapter() {
  if (!state_.adapterReady) return false;
  outReport[0] = kReportId;
  outReport[1] = CMD_ADAPTER_CHECK;
  if (!WriteRequest(outReport)) return false;
  if (!ReadAnswer(inReport, kAnswerDataOffset + 1)) return false;
  return inReport[1] != 0 && inReport[2] == 0 && inReport[5] == 8;
}

StatusAnswer DeviceOperations::RequestStatus() {
  Report request{};
  request[0] = kReportId;
  request[1] = CMD_STATUS;
  request[4] = 4;
  if (!WriteRequest(request)) return StatusAnswer::kFailed;
  Report answer{};
  if (!ReadAnswer(answer, 8)) return StatusAnswer::kFailed;
  const bool attached = answer[1] == 1 && answer[2] == 0 && answer[5] == 3 && answer[7] == 8;
  return attached ? StatusAnswer::kServoAttached : StatusAnswer::kNoServo;
}

}  // namespace quorvel
