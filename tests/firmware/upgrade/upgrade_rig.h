#pragma once
// A firmware upgrade against the simulated bootloader, with everything the
// host does and every request written recorded in one ordered trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "firmware/firmware_key.h"
#include "firmware/test_files.h"
#include "firmware/txaes.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/commands.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/sim_link_fixture.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"

namespace quorvel::test {

using Trace = std::vector<std::string>;

inline std::string WireEvent(std::uint8_t command) {
  switch (command) {
    case CMD_BOOT_HELLO: return "hello sent";
    case CMD_BOOT_MASK: return "mask sent";
    case CMD_BOOT_DATA: return "packet sent";
    case CMD_BOOT_EXIT: return "exit sent";
    default: return std::string("request ") + std::to_string(command);
  }
}

// Notes every request as it is handed to the adapter, whether or not the
// adapter takes it.
class TracingDevice final : public HidDevice {
 public:
  TracingDevice(std::unique_ptr<HidDevice> inner, Trace& trace)
      : inner_(std::move(inner)), trace_(trace) {}
  const HidDeviceInfo& Info() const override { return inner_->Info(); }
  bool WriteReport(const Report& report) override {
    trace_.push_back(WireEvent(report[1]));
    return inner_->WriteReport(report);
  }
  int ReadReport(Report& report, int timeoutMs) override {
    return inner_->ReadReport(report, timeoutMs);
  }
  void DiscardPendingInput() override { inner_->DiscardPendingInput(); }

 private:
  std::unique_ptr<HidDevice> inner_;
  Trace& trace_;
};

class RecordingHost final : public UpgradeHost {
 public:
  explicit RecordingHost(Trace& trace) : trace_(trace) {}

  std::optional<std::string> file;
  std::uint8_t keyByte = kDefaultFirmwareKeyByte;
  std::vector<int> progress;
  std::function<void()> duringDialog;
  std::function<void(int)> onProgress;
  std::function<void(std::string_view)> onMessage;

  std::optional<std::string> ChooseFirmwareFile() override {
    trace_.push_back("dialog");
    if (duringDialog) duringDialog();
    return file;
  }
  void ShowMessage(std::string_view text) override {
    trace_.push_back(std::string("message:") + std::string(text));
    if (onMessage) onMessage(text);
  }
  void StopPoll() override { trace_.push_back("poll stopped"); }
  void StartPoll() override { trace_.push_back("poll started"); }
  void ShowProgressBars(bool visible) override {
    trace_.push_back(visible ? "bars shown" : "bars hidden");
  }
  void SetProgress(int percent) override {
    progress.push_back(percent);
    if (onProgress) onProgress(percent);
  }
  std::uint8_t FirmwareKeyByte() override { return keyByte; }
  bool AbortRequested() override { return abortWhen && abortWhen(); }

  // When set, asked whether to stop; the upgrade asks between its steps.
  std::function<bool()> abortWhen;

 private:
  Trace& trace_;
};

// A reproducible filler that remembers every draw, in order.
class RecordedFiller {
 public:
  explicit RecordedFiller(std::uint32_t seed = 11) : engine_(std::make_shared<std::mt19937>(seed)) {}
  FillerSource Source() {
    return [engine = engine_, draws = draws_] {
      const auto value = static_cast<std::uint8_t>((*engine)() % 255);
      draws->push_back(value);
      return value;
    };
  }
  const std::vector<std::uint8_t>& Draws() const { return *draws_; }

 private:
  std::shared_ptr<std::mt19937> engine_;
  std::shared_ptr<std::vector<std::uint8_t>> draws_ = std::make_shared<std::vector<std::uint8_t>>();
};

inline std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// One packet as it must arrive; -1 marks a filler byte.
using ExpectedPacket = std::array<int, kPacketSize>;

// Builds firmware text together with what the servo must end up with and the
// packets that must carry it.
struct TestImage {
  std::vector<std::string> lines;
  std::vector<ExpectedPacket> packets;
  std::map<std::uint32_t, std::uint8_t> firmware;

  TestImage& Header(std::uint8_t v0, std::uint8_t v1, const std::string& tag, bool dollar = false) {
    lines.push_back(std::string(dollar ? "$" : "#") + Hex2(v0) + Hex2(v1) + tag + "@2024");
    if (dollar) AddDollarPacket(v0, v1);
    return *this;
  }
  TestImage& Dollar(std::uint8_t b0, std::uint8_t b1) {
    lines.push_back(std::string("$") + Hex2(b0) + Hex2(b1));
    AddDollarPacket(b0, b1);
    return *this;
  }
  // A record that fits a packet: at most 17 data bytes.
  TestImage& Record(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    EXPECT_LE(data.size(), kPacketSize - 5);
    lines.push_back(RecordText(address, data, 0x00));
    ExpectedPacket packet;
    packet.fill(-1);
    packet[0] = 0x3A;
    packet[1] = static_cast<int>(data.size());
    packet[2] = address >> 8;
    packet[3] = address & 0xFF;
    packet[4] = 0x00;
    for (std::size_t i = 0; i < data.size() && 5 + i < kPacketSize; ++i) {
      packet[5 + i] = data[i];
      firmware[address + i] = data[i];
    }
    packets.push_back(packet);
    return *this;
  }
  // A line that is neither kind: sent nothing, only counted.
  TestImage& Other(const std::string& line) {
    lines.push_back(line);
    return *this;
  }

  std::string Text() const {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
  }

  static std::string RecordText(std::uint16_t address, const std::vector<std::uint8_t>& data,
                                std::uint8_t type) {
    std::string line = std::string(":") + Hex2(static_cast<unsigned>(data.size())) +
                       Hex2(address >> 8) + Hex2(address & 0xFF) + Hex2(type);
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (const auto byte : data) {
      line += Hex2(byte);
      sum += byte;
    }
    return line + Hex2((0x100 - (sum & 0xFF)) & 0xFF);
  }

 private:
  void AddDollarPacket(std::uint8_t b0, std::uint8_t b1) {
    ExpectedPacket packet;
    packet.fill(-1);
    packet[0] = 0x0A;
    packet[1] = b0;
    packet[2] = b1;
    packets.push_back(packet);
  }
};

inline std::vector<std::uint8_t> Sequence(std::size_t count, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// What crossed the link, read back from the adapter's log.
struct Wire {
  std::vector<std::uint8_t> commands;       // every request written
  std::optional<UploadMask> maskSent;       // payload of the mask request
  std::optional<UploadMask> maskAnswer;     // the 22 bytes answered
  std::vector<UploadPacket> maskedPackets;  // payloads of the data requests
  std::vector<std::array<std::uint8_t, kPacketSize>> exitPayloads;

  explicit Wire(const std::vector<sim::LogEntry>& log) {
    bool maskAnswerNext = false;
    for (const auto& entry : log) {
      const Report& r = entry.report;
      if (entry.kind == sim::LogEntry::Kind::kRead && maskAnswerNext) {
        maskAnswer.emplace();
        std::copy_n(r.begin() + 5, kPacketSize, maskAnswer->begin());
        maskAnswerNext = false;
      }
      if (entry.kind != sim::LogEntry::Kind::kWrite) continue;
      commands.push_back(r[1]);
      std::array<std::uint8_t, kPacketSize> payload;
      std::copy_n(r.begin() + 3, kPacketSize, payload.begin());
      if (r[1] == CMD_BOOT_MASK) {
        maskSent = payload;
        maskAnswerNext = true;
      } else if (r[1] == CMD_BOOT_DATA) {
        maskedPackets.push_back(payload);
      } else if (r[1] == CMD_BOOT_EXIT) {
        exitPayloads.push_back(payload);
      }
    }
  }

  UploadMask Mask() const {
    UploadMask mask{};
    for (std::size_t i = 0; i < kPacketSize; ++i) mask[i] = (*maskSent)[i] ^ (*maskAnswer)[i];
    return mask;
  }

  std::vector<UploadPacket> Packets() const {
    const UploadMask mask = Mask();
    std::vector<UploadPacket> packets = maskedPackets;
    for (auto& packet : packets) {
      for (std::size_t i = 0; i < kPacketSize; ++i) packet[i] ^= mask[i];
    }
    return packets;
  }
};

inline constexpr std::array<std::uint8_t, kPacketSize> kExitPayload = {0xFF, 0x55, 0xAA};

inline const char* TagOf(ServoModel model) { return model == kServoPro ? "QX-MDPRO" : "QX-MDXXX"; }

inline constexpr std::uint8_t kBootV0 = 0x12;
inline constexpr std::uint8_t kBootV1 = 0x34;

// An adapter with a servo in bootloader reach, and the upgrade's other side.
// Pauses and requests go into the trace.
class UpgradeRig : public SimLink {
 public:
  explicit UpgradeRig(ServoModel model = kServoStandard)
      : SimLink([this](int ms) { trace.push_back(std::string("pause ") + std::to_string(ms)); }),
        model_(model) {
    adapter->AttachServo(model == kServoPro ? sim::ServoKind::kPro : sim::ServoKind::kStandard);
    bootloader.AttachTo(adapter);
    bootloader.SetVersion(kBootV0, kBootV1);
    Connect([this](std::unique_ptr<HidDevice> handle) {
      return std::make_unique<TracingDevice>(std::move(handle), trace);
    });
    state.servoModel = model;
    editedModel = model;
  }

  ServoModel Model() const { return model_; }
  // The model of the editor that starts the upgrade: the servo's own.
  ServoModel editedModel = kServoNone;
  const char* Tag() const { return TagOf(model_); }

  // A header this servo and bootloader accept.
  TestImage Image() const {
    TestImage image;
    image.Header(kBootV0, kBootV1, Tag());
    return image;
  }

  // Encrypts the text as a firmware file and makes it the dialog's choice.
  void UseImage(const std::string& text, std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
    const std::string plain = dir.file("image.txt");
    const std::string sealed = dir.file("image.sfw");
    WriteText(plain, text);
    const FirmwareKeyBytes key = FirmwareKey(keyByte);
    ASSERT_TRUE(TXAes().AESEncFile(plain.c_str(), sealed.c_str(), key));
    host.file = sealed;
  }
  void UseImage(const TestImage& image) { UseImage(image.Text()); }

  void Run() { outcome = RunFirmwareUpgrade(state, ops, editedModel, host, filler.Source()); }
  void Run(const FillerSource& source) {
    outcome = RunFirmwareUpgrade(state, ops, editedModel, host, source);
  }

  // The trace without the data packets, which tests count separately.
  Trace Steps() const {
    Trace steps;
    for (const auto& event : trace) {
      if (event != "packet sent") steps.push_back(event);
    }
    return steps;
  }
  std::size_t PacketsAttempted() const {
    return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), "packet sent"));
  }
  Wire OnWire() const { return Wire(adapter->Log()); }

  TempDir dir;
  Trace trace;
  sim::SimulatedBootloader bootloader{7};
  RecordingHost host{trace};
  RecordedFiller filler;
  // What the last Run returned.
  UpgradeOutcome outcome;

 private:
  ServoModel model_;
};

}  // namespace quorvel::test
