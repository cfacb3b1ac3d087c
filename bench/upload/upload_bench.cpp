// A firmware upgrade of a 60 KiB image against the simulated bootloader, whose
// adapter takes a fixed time per report. The link's own time is that delay
// times the number of reports; the counters say how much the upgrade adds.
//
//   ratio          wall time / (delay x reports)
//   ratio_to_link  wall time / (time spent inside the adapter's calls + the
//                  protocol's pauses): the platform's sleep runs longer than
//                  asked (sleep_us shows by how much), which the first ratio
//                  charges to the upgrade and this one does not.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "link/commands.h"
#include "link/device_operations.h"
#include "firmware/firmware_key.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/link_state.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"
#include "firmware/txaes.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::FillerSource;

constexpr std::size_t kImageDataBytes = 60 * 1024;
constexpr std::uint8_t kBootV0 = 0x01;
constexpr std::uint8_t kBootV1 = 0x02;

std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Header, a dollar line every 4 KiB, 16-byte records.
std::string ImageText() {
  std::string text = "#";
  text += Hex2(kBootV0) + Hex2(kBootV1) + "QX-MDXXX@\r\n";
  for (std::size_t offset = 0; offset < kImageDataBytes; offset += 16) {
    if (offset % 4096 == 0) {
      text += '$';
      text += Hex2(static_cast<unsigned>(offset >> 12)) + "00\r\n";
    }
    const unsigned address = offset & 0xFFFF;
    text += ":10";
    text += Hex2(address >> 8) + Hex2(address & 0xFF) + "00";
    unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (offset * 7 + i * 13) & 0xFF;
      text += Hex2(byte);
      sum += byte;
    }
    text += Hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
  }
  return text;
}

// The firmware file, written once for the whole run.
class FirmwareFile {
 public:
  FirmwareFile() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    const std::string plain = (dir_ / "image.txt").string();
    std::ofstream(plain, std::ios::binary) << ImageText();
    const std::string sealed = (dir_ / "image.sfw").string();
    const quorvel::FirmwareKeyBytes key = quorvel::FirmwareKey();
    if (quorvel::TXAes().AESEncFile(plain.c_str(), sealed.c_str(), key)) path_ = sealed;
  }
  ~FirmwareFile() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::optional<std::string>& Path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> path_;
};

class QuietHost final : public quorvel::UpgradeHost {
 public:
  explicit QuietHost(std::optional<std::string> file) : file_(std::move(file)) {}
  std::optional<std::string> ChooseFirmwareFile() override { return file_; }
  void ShowMessage(std::string_view text) override { succeeded = text == quorvel::upgrade_text::kSuccess; }
  void StopPoll() override {}
  void StartPoll() override {}
  void ShowProgressBars(bool) override {}
  void SetProgress(int percent) override { benchmark::DoNotOptimize(percent); }
  std::uint8_t FirmwareKeyByte() override { return quorvel::kDefaultFirmwareKeyByte; }
  bool succeeded = false;

 private:
  std::optional<std::string> file_;
};

// Adds up the time spent inside the adapter.
class TimedDevice final : public quorvel::HidDevice {
 public:
  TimedDevice(std::unique_ptr<quorvel::HidDevice> inner, Clock::duration& spent)
      : inner_(std::move(inner)), spent_(spent) {}
  const quorvel::HidDeviceInfo& Info() const override { return inner_->Info(); }
  bool WriteReport(const quorvel::Report& report) override {
    const auto start = Clock::now();
    const bool written = inner_->WriteReport(report);
    spent_ += Clock::now() - start;
    return written;
  }
  int ReadReport(quorvel::Report& report, int timeoutMs) override {
    const auto start = Clock::now();
    const int read = inner_->ReadReport(report, timeoutMs);
    spent_ += Clock::now() - start;
    return read;
  }
  void DiscardPendingInput() override { inner_->DiscardPendingInput(); }

 private:
  std::unique_ptr<quorvel::HidDevice> inner_;
  Clock::duration& spent_;
};

// How long a sleep for `delay` really takes here, on average.
std::chrono::duration<double> MeasuredSleep(std::chrono::microseconds delay) {
  constexpr int kSamples = 300;
  const auto start = Clock::now();
  for (int i = 0; i < kSamples; ++i) std::this_thread::sleep_for(delay);
  return (Clock::now() - start) / kSamples;
}

void BM_UpgradeSixtyKiB(benchmark::State& state) {
  static const FirmwareFile file;
  if (!file.Path()) {
    state.SkipWithError("could not write the firmware file");
    return;
  }
  const std::chrono::microseconds delay(state.range(0));
  const std::chrono::duration<double> sleep = MeasuredSleep(delay);
  const FillerSource filler = quorvel::DefaultFillerSource();

  double wall = 0;
  double nominalLink = 0;
  double linkTime = 0;
  std::int64_t reports = 0;
  for (auto _ : state) {
    auto adapter = std::make_shared<quorvel::sim::SimulatedAdapter>();
    adapter->AttachServo(quorvel::sim::ServoKind::kStandard);
    adapter->SetReportDelay(delay);
    quorvel::sim::SimulatedBootloader bootloader;
    bootloader.AttachTo(adapter);
    bootloader.SetVersion(kBootV0, kBootV1);
    quorvel::LinkState linkState;
    Clock::duration inAdapter{};
    linkState.adapterDevice = std::make_unique<TimedDevice>(adapter->Open(), inAdapter);
    linkState.adapterReady = true;
    linkState.servoModel = quorvel::kServoStandard;
    int pausedMs = 0;
    quorvel::DeviceOperations device(
        linkState,
        [&pausedMs](int ms) {
          pausedMs += ms;
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        },
        quorvel::kAnswerTimeoutMs);
    QuietHost host(file.Path());

    const auto start = Clock::now();
    quorvel::RunFirmwareUpgrade(linkState, device, host, filler);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());

    if (!host.succeeded) {
      state.SkipWithError("the upgrade did not succeed");
      return;
    }
    const int count = adapter->RequestsSoFar();
    wall += took.count();
    nominalLink += std::chrono::duration<double>(delay).count() * count;
    linkTime += std::chrono::duration<double>(inAdapter).count() + pausedMs / 1000.0;
    reports += count;
  }
  state.counters["ratio"] = wall / nominalLink;
  state.counters["ratio_to_link"] = wall / linkTime;
  state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
  state.counters["sleep_us"] = std::chrono::duration<double, std::micro>(sleep).count();
}

BENCHMARK(BM_UpgradeSixtyKiB)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
