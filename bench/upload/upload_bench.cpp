// A firmware upgrade of a 60 KiB image against the simulated bootloader, whose
// adapter takes a fixed time per report. The link's own time is that delay
// times the number of reports; the counters say how much the upgrade adds.
//
// BM_UpgradeSixtyKiB runs the upgrade engine alone; BM_UpgradeFromTheEditor
// runs it as the user does, from the standard editor's button with both
// editors shown (offscreen) and their real progress bars.
//
//   ratio          wall time / (delay x reports + the protocol's pauses)
//   ratio_to_link  wall time / (time spent inside the adapter's calls + the
//                  protocol's pauses): on a busy machine the simulated link
//                  and the platform's sleep run longer than asked (sleep_us
//                  shows by how much), which the first ratio charges to the
//                  upgrade and this one does not.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "firmware/firmware_key.h"
#include "firmware/txaes.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/commands.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/session_state.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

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

const FirmwareFile& TheFirmwareFile() {
  static const FirmwareFile file;
  return file;
}

// A standard servo behind a simulated adapter, with its bootloader.
struct ServoInBootloaderReach {
  ServoInBootloaderReach() {
    adapter->AttachServo(quorvel::sim::ServoKind::kStandard);
    bootloader.AttachTo(adapter);
    bootloader.SetVersion(kBootV0, kBootV1);
  }
  std::shared_ptr<quorvel::sim::SimulatedAdapter> adapter =
      std::make_shared<quorvel::sim::SimulatedAdapter>();
  quorvel::sim::SimulatedBootloader bootloader;
};

class QuietHost final : public quorvel::UpgradeHost {
 public:
  explicit QuietHost(std::optional<std::string> file) : file_(std::move(file)) {}
  std::optional<std::string> ChooseFirmwareFile() override { return file_; }
  void ShowMessage(std::string_view text) override {
    succeeded = text == quorvel::upgrade_text::kSuccess;
  }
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
  const FirmwareFile& file = TheFirmwareFile();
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
    const ServoInBootloaderReach servo;
    const auto& adapter = servo.adapter;
    adapter->SetReportDelay(delay);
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
    quorvel::RunFirmwareUpgrade(linkState, device, quorvel::kServoStandard, host, filler);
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
  state.counters["ratio"] = wall / nominalLink;  // the pauses are real sleeps here
  state.counters["ratio_to_link"] = wall / linkTime;
  state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
  state.counters["sleep_us"] = std::chrono::duration<double, std::micro>(sleep).count();
}

BENCHMARK(BM_UpgradeSixtyKiB)
    ->Arg(200)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The user's side of the upgrade: the firmware file is chosen, every message
// box is taken note of and closed at once.
class BenchDialogs final : public quorvel::Dialogs {
 public:
  explicit BenchDialogs(QString file) : file_(std::move(file)) {}
  void ShowMessage(QWidget*, const QString& text) override { last = text; }
  void ShowError(QWidget*, const QString& text) override { last = text; }
  std::optional<QString> ChooseOpenFile(QWidget*, const quorvel::FileDialogOptions&) override {
    return file_;
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const quorvel::FileDialogOptions&) override {
    return std::nullopt;
  }
  bool ConfirmOverwrite(QWidget*, const QString&) override { return false; }
  QString last;

 private:
  QString file_;
};

void BM_UpgradeFromTheEditor(benchmark::State& state) {
  const FirmwareFile& file = TheFirmwareFile();
  if (!file.Path()) {
    state.SkipWithError("could not write the firmware file");
    return;
  }
  const std::chrono::microseconds delay(state.range(0));
  const QString success =
      QString::fromUtf8(quorvel::upgrade_text::kSuccess.data(),
                        static_cast<qsizetype>(quorvel::upgrade_text::kSuccess.size()));

  BenchDialogs dialogs(QString::fromStdString(*file.Path()));
  quorvel::SimulatedDeviceController controller;
  const ServoInBootloaderReach servo;
  const auto& adapter = servo.adapter;
  int pausedMs = 0;
  TForm3 form3;
  Form3 = &form3;
  TForm1 form1(controller, dialogs, [&pausedMs](int ms) {
    pausedMs += ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });
  Form1 = &form1;
  TForm2 form2(form1.controller, dialogs);
  Form2 = &form2;
  form1.show();
  form2.show();
  // The adapter arrives, passes its check and the first tick identifies the servo.
  controller.AddAdapter(adapter);
  controller.Start();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  form1.tmr1Timer();
  quorvel::LinkState& linkState = quorvel::SessionStateForTests::Of(form1.session);
  if (linkState.servoModel != quorvel::kServoStandard) {
    state.SkipWithError("the simulated servo was not identified");
  }
  adapter->SetReportDelay(delay);
  // The adapter as the editor holds it, timed.
  Clock::duration inAdapter{};
  linkState.adapterDevice =
      std::make_unique<TimedDevice>(std::move(linkState.adapterDevice), inAdapter);

  double wall = 0;
  double link = 0;
  double linkTime = 0;
  std::int64_t reports = 0;
  for (auto _ : state) {
    if (linkState.servoModel != quorvel::kServoStandard) break;
    const int requestsBefore = adapter->RequestsSoFar();
    pausedMs = 0;
    inAdapter = {};
    dialogs.last.clear();
    const auto start = Clock::now();
    form1.btnUPFClick(form1.btnUPF);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    if (dialogs.last != success) {
      state.SkipWithError("the upgrade did not succeed");
      break;
    }
    const int count = adapter->RequestsSoFar() - requestsBefore;
    wall += took.count();
    link += std::chrono::duration<double>(delay).count() * count + pausedMs / 1000.0;
    linkTime += std::chrono::duration<double>(inAdapter).count() + pausedMs / 1000.0;
    reports += count;
  }
  if (reports > 0) {
    state.counters["ratio"] = wall / link;
    state.counters["ratio_to_link"] = wall / linkTime;
    state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
  }
  Form1 = nullptr;
  Form2 = nullptr;
  Form3 = nullptr;
}

BENCHMARK(BM_UpgradeFromTheEditor)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The firmware key byte setting comes from a folder of the run's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
