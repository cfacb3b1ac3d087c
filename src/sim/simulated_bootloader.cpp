/*
 * Answers bootloader commands for a simulated adapter by sitting in its extra-handler hook, and
 * leaves every other command to the adapter. A hello opens a session, a mask exchange agrees a
 * 22-byte XOR mask, data packets are unmasked, recorded and written into the firmware map by
 * address, and an exit closes the session and takes the servo out of its bootloader. Data needs an
 * agreed mask, the mask needs a session, and unplugging the adapter ends both.
 */
#include "sim/simulated_bootloader.h"

#include <algorithm>
#include <utility>

#include "link/commands.h"

namespace quorvel::sim {

namespace {

constexpr int kLengthByte = 2;
constexpr int kPayloadOffset = 3;
constexpr int kAnswerOffset = 5;
constexpr std::uint8_t kDollarType = 0x0A;
constexpr std::uint8_t kDataType = 0x3A;
constexpr std::uint8_t kDollarAck = 0x55;  // 'U'
// A data packet spends bytes 0 to 4 on its packet type, length, two address bytes and record type,
// leaving 22 - 5 = 17 data bytes.
constexpr std::size_t kMaxPacketData = kBootPacketSize - 5;

void Accept(Report& answer) {
  answer[1] = 1;
  answer[2] = 0;
}

// Refuse returns true, so a refused bootloader command counts as answered and never reaches the
// adapter's own Answer.
bool Refuse(Report& answer) {
  answer[1] = 0;
  answer[2] = 0;
  return true;
}

// Copies the 22 bytes after the length byte, request bytes 3 to 24.
BootPacket PayloadOf(const Report& request) {
  BootPacket payload;
  std::copy_n(request.begin() + kPayloadOffset, kBootPacketSize, payload.begin());
  return payload;
}

}  // namespace

SimulatedBootloader::SimulatedBootloader(std::uint32_t seed) : random_(seed) {}

// The adapter's handler captures this object, so it is removed before the object goes away.
SimulatedBootloader::~SimulatedBootloader() {
  if (auto adapter = adapter_.lock()) adapter->SetExtraHandler({});
}

void SimulatedBootloader::AttachTo(const std::shared_ptr<SimulatedAdapter>& adapter) {
  adapter_ = adapter;
  adapter->SetExtraHandler(
      [this](const Report& request, Report& answer) { return Handle(request, answer); });
}

void SimulatedBootloader::InjectPacketFault(FaultKind kind, int packetIndex,
                                            std::function<void(Report&)> mutate) const {
  if (auto adapter = adapter_.lock()) {
    // The upload is taken to begin with the hello and the mask, so packet n is the (3 + n)th
    // request from now; with 10 requests so far, packetIndex 0 lands on request 13.
    adapter->InjectFault({kind, kRequestsBeforeFirstPacket + 1 + packetIndex, std::move(mutate)});
  }
}

bool SimulatedBootloader::Handle(const Report& request, Report& answer) {
  const std::uint8_t command = request[1];
  // Commands outside this range return false and go to the adapter; an in-range command other than
  // hello, mask or data is handled as an exit.
  if (command < CMD_BOOT_HELLO || command > CMD_BOOT_EXIT) return false;
  const auto adapter = adapter_.lock();
  if (!adapter || !adapter->ServoAttached()) return Refuse(answer);
  // Comparing power-cycle counts detects an unplug that happened between requests, without the
  // bootloader being told of it.
  if (adapter->PowerCycles() != sessionPowerCycle_) {
    // Unplugging the adapter powered the servo down: the session is gone.
    inSession_ = false;
    maskAgreed_ = false;
    sessionPowerCycle_ = adapter->PowerCycles();
  }
  // A servo left in its bootloader is still in the session an upgrade opened.
  if (adapter->ServoInBootloader()) inSession_ = true;
  switch (command) {
    case CMD_BOOT_HELLO: return HandleHello(request, answer);
    case CMD_BOOT_MASK: return HandleMask(request, answer);
    case CMD_BOOT_DATA: return HandleData(request, answer);
    default: return HandleExit(request, answer);
  }
}

bool SimulatedBootloader::HandleHello(const Report& request, Report& answer) {
  static constexpr std::uint8_t kHello[] = {4, 1, 2, 3, 4};  // length, then payload
  // The request must carry exactly the length 4 and the payload 1, 2, 3, 4 from byte 2 on.
  if (!std::equal(std::begin(kHello), std::end(kHello), request.begin() + kLengthByte)) {
    return Refuse(answer);
  }
  ++helloCount_;
  inSession_ = true;
  // A new hello drops any earlier mask, so every session needs its own exchange.
  maskAgreed_ = false;
  Accept(answer);
  answer[kAnswerOffset] = 'V';
  std::copy(versionText_.begin(), versionText_.end(), answer.begin() + kAnswerOffset + 1);
  answer[kAnswerOffset + 4] = version_[0];
  answer[kAnswerOffset + 5] = version_[1];
  return true;
}

bool SimulatedBootloader::HandleMask(const Report& request, Report& answer) {
  if (!inSession_ || request[kLengthByte] != kBootPacketSize) return Refuse(answer);
  const BootPacket sent = PayloadOf(request);
  Accept(answer);
  for (std::size_t i = 0; i < kBootPacketSize; ++i) {
    // Each mask byte is the XOR of the uploader's byte and the bootloader's own random byte, which
    // is sent back so both sides can form the same mask; a given seed repeats the same sequence.
    const auto own = static_cast<std::uint8_t>(random_() & 0xFF);
    answer[kAnswerOffset + i] = own;
    mask_[i] = static_cast<std::uint8_t>(sent[i] ^ own);
  }
  maskAgreed_ = true;
  return true;
}

bool SimulatedBootloader::HandleData(const Report& request, Report& answer) {
  if (!inSession_ || !maskAgreed_ || request[kLengthByte] != kBootPacketSize) {
    return Refuse(answer);
  }
  BootPacket packet = PayloadOf(request);
  for (std::size_t i = 0; i < kBootPacketSize; ++i) packet[i] ^= mask_[i];
  // The packet is kept before its type is checked, so refused packets also show in Packets().
  packets_.push_back(packet);

  if (packet[0] == kDollarType) {
    Accept(answer);
    answer[kAnswerOffset] = kDollarAck;
    return true;
  }
  if (packet[0] != kDataType) return Refuse(answer);

  // Answer with the record's checksum as computed from the bytes that came:
  // LL, address, type and the data bytes the packet holds.
  const std::size_t count = std::min<std::size_t>(packet[1], kMaxPacketData);
  const std::uint32_t address = (std::uint32_t{packet[2]} << 8) | packet[3];
  unsigned sum = 0;
  for (std::size_t i = 1; i < 5 + count; ++i) sum += packet[i];
  for (std::size_t k = 0; k < count; ++k) firmware_[address + k] = packet[5 + k];
  Accept(answer);
  // For length 2, address 0x0010, record type 0 and data 1, 2 the sum is 0x15 and the answer is
  // 0xEB, the byte that brings the sum to zero modulo 256.
  answer[kAnswerOffset] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
  return true;
}

bool SimulatedBootloader::HandleExit(const Report& request, Report& answer) {
  if (!inSession_) return Refuse(answer);
  exitPayloads_.push_back(PayloadOf(request));
  inSession_ = false;
  maskAgreed_ = false;
  // The servo starts its application again and answers the poll.
  if (const auto adapter = adapter_.lock()) adapter->SetServoInBootloader(false);
  Accept(answer);
  answer[kAnswerOffset] = 0;
  return true;
}

}  // namespace quorvel::sim
