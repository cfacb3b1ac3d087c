#pragma once
// The servo's bootloader behind a simulated adapter: the handshake, the mask
// exchange, masked data packets and the exit. It works only from what arrives
// on the link, so a test can hold the upload side against it, and it keeps the
// firmware it was sent.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "link/hid_device.h"
#include "sim/simulated_adapter.h"

namespace quorvel::sim {

inline constexpr std::size_t kBootPacketSize = 22;
using BootPacket = std::array<std::uint8_t, kBootPacketSize>;

// Requests of an upload before its first data packet: the hello and the mask.
inline constexpr int kRequestsBeforeFirstPacket = 2;

class SimulatedBootloader {
 public:
  // seed drives the bootloader's half of the mask exchange.
  explicit SimulatedBootloader(std::uint32_t seed = 1);
  ~SimulatedBootloader();
  SimulatedBootloader(const SimulatedBootloader&) = delete;
  SimulatedBootloader& operator=(const SimulatedBootloader&) = delete;

  // Answers the bootloader commands that reach this adapter from now on; every
  // other request is left to the adapter. Detaches when destroyed.
  void AttachTo(const std::shared_ptr<SimulatedAdapter>& adapter);

  // Bytes 1..3 of the hello answer (after 'V') and the two version bytes in
  // bytes 4 and 5, which an image header must name.
  void SetVersionText(std::array<std::uint8_t, 3> text) { versionText_ = text; }
  void SetVersion(std::uint8_t first, std::uint8_t second) { version_ = {first, second}; }

  // Handles one request; false when it is no bootloader command.
  bool Handle(const Report& request, Report& answer);

  // Whether a hello has opened a session that no exit has closed yet.
  bool InSession() const { return inSession_; }
  int HelloCount() const { return helloCount_; }
  // The mask of the current (or last) session; valid once a mask was agreed.
  bool MaskAgreed() const { return maskAgreed_; }
  const BootPacket& Mask() const { return mask_; }

  // Every data packet of every session, unmasked, in arrival order.
  const std::vector<BootPacket>& Packets() const { return packets_; }
  // The firmware the servo holds: data bytes by address.
  const std::map<std::uint32_t, std::uint8_t>& Firmware() const { return firmware_; }
  // The payload of every exit request that reached the bootloader.
  const std::vector<BootPacket>& ExitPayloads() const { return exitPayloads_; }

  // A fault at data packet packetIndex (0 = the first) of the upload that
  // starts with the next request the adapter receives.
  void InjectPacketFault(FaultKind kind, int packetIndex,
                         std::function<void(Report&)> mutate = {}) const;
  // A mutation for kWrongAnswer: changes the first answer data byte.
  static void CorruptAnswerByte(Report& answer) { answer[5] ^= 0x5A; }

 private:
  bool HandleHello(const Report& request, Report& answer);
  bool HandleMask(const Report& request, Report& answer);
  bool HandleData(const Report& request, Report& answer);
  bool HandleExit(const Report& request, Report& answer);

  std::weak_ptr<SimulatedAdapter> adapter_;
  std::mt19937 random_;
  std::array<std::uint8_t, 3> versionText_{'1', '.', '0'};
  std::array<std::uint8_t, 2> version_{1, 0};
  bool inSession_ = false;
  bool maskAgreed_ = false;
  int helloCount_ = 0;
  int sessionPowerCycle_ = 0;
  BootPacket mask_{};
  std::vector<BootPacket> packets_;
  std::map<std::uint32_t, std::uint8_t> firmware_;
  std::vector<BootPacket> exitPayloads_;
};

}  // namespace quorvel::sim
