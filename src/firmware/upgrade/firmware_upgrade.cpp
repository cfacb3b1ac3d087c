#include "firmware/upgrade/firmware_upgrade.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "link/commands.h"
#include "firmware/load_firmware_image.h"

namespace quorvel {


namespace {

// Filler values run 0..254; 255 never occurs.
constexpr unsigned kFillerModulus = 255;

// Everything that must happen however the upgrade ends once the handshake
// has been sent: the bootloader is left, the poll runs again, the bars are
// hidden. The normal ends call the steps in their own order; whatever they
// did not get to (an exception, an early return) runs on destruction.
class BootloaderSession {
 public:
  BootloaderSession(DeviceOperations& device, UpgradeHost& host) : device_(device), host_(host) {}
  BootloaderSession(const BootloaderSession&) = delete;
  BootloaderSession& operator=(const BootloaderSession&) = delete;

  ~BootloaderSession() {
    // Each step on its own, so one that throws does not keep the others from
    // running; nothing may leave a destructor that runs during unwinding.
    try {
      static_cast<void>(Exit());
    } catch (...) {
    }
    try {
      RestartPoll();
    } catch (...) {
    }
    try {
      HideBars();
    } catch (...) {
    }
  }

  // Whether the servo confirmed leaving its bootloader.
  bool Exit() {
    if (exited_) return exitConfirmed_;
    exited_ = true;
    exitConfirmed_ = LeaveBootloader(device_);
    return exitConfirmed_;
  }
  // Tells the user when the exit was not confirmed; after the end's own message.
  void ReportUnconfirmedExit() {
    if (exited_ && !exitConfirmed_) host_.ShowMessage(upgrade_text::kExitUnconfirmed);
  }
  void RestartPoll() {
    if (pollRestarted_) return;
    pollRestarted_ = true;
    host_.StartPoll();
  }
  void HideBars() {
    if (barsHidden_) return;
    barsHidden_ = true;
    host_.ShowProgressBars(false);
  }

 private:
  DeviceOperations& device_;
  UpgradeHost& host_;
  bool exited_ = false;
  bool exitConfirmed_ = false;
  bool pollRestarted_ = false;
  bool barsHidden_ = false;
};

// The image, decrypted and checked whole, or the message that refuses it when
// it must not go to the servo at all.
struct CheckedImage {
  std::optional<FirmwareImage> image;
  std::string refusal;
};

CheckedImage LoadCheckedImage(const std::string& path, std::uint8_t keyByte) {
  FirmwareLoadResult loaded = LoadFirmwareImage(path, keyByte);
  if (!loaded.ok()) {
    switch (loaded.error->kind) {
      // Not the firmware's fault: say what is wrong with the file or folder.
      case FirmwareLoadFailure::NotARegularFile:
      case FirmwareLoadFailure::FileTooLarge:
      case FirmwareLoadFailure::TemporaryFile:
        return {std::nullopt, loaded.error->message};
      default:
        return {std::nullopt, std::string(kHeaderError104)};
    }
  }
  if (ValidateFirmwareImage(loaded.image)) return {std::nullopt, std::string(kHeaderError104)};
  return {std::move(loaded.image), {}};
}

}  // namespace

FillerSource DefaultFillerSource() {
  std::random_device device;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                     static_cast<unsigned>(static_cast<unsigned long long>(now) >> 32)};
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine] { return static_cast<std::uint8_t>((*engine)() % kFillerModulus); };
}

UploadPacket BuildDollarPacket(const DollarLine& line, const FillerSource& filler) {
  UploadPacket packet;
  packet.fill(0xFF);
  packet[0] = kDollarPacketType;
  packet[1] = line.bytes[0];
  packet[2] = line.bytes[1];
  for (std::size_t i = 3; i < kPacketSize; ++i) packet[i] = filler();
  return packet;
}

UploadPacket BuildDataPacket(const DataRecordLine& line, const FillerSource& filler,
                             std::uint8_t& expectedAnswer) {
  // The decoded line already sits in the work-buffer layout (0xFF where the
  // line supplies nothing); the packet is its first 22 bytes.
  UploadPacket packet;
  std::copy_n(line.work.begin(), kPacketSize, packet.begin());
  packet[0] = kDataPacketType;
  expectedAnswer = line.checksum();
  // The filler starts at the checksum's own position, so the checksum never
  // travels; 17 data bytes fill the packet.
  const std::size_t ll = line.ll();
  if (ll + 5 < kPacketSize) {
    for (std::size_t i = 5 + ll; i < kPacketSize; ++i) packet[i] = filler();
  }
  return packet;
}

bool LeaveBootloader(DeviceOperations& device) {
  for (int attempt = 0; attempt < kExitAttempts; ++attempt) {
    if (device.ExitBootloader() == 1) return true;
  }
  return false;
}

std::optional<BootInfo> EnterBootloader(DeviceOperations& device) {
  // Count 5 makes the raw framing send bytes 1..4 with length 4.
  const std::uint8_t hello[5] = {0x00, 0x01, 0x02, 0x03, 0x04};
  const bool sent = device.SendRawReport(CMD_BOOT_HELLO, hello, 5);
  device.PauseFor(kHelloPauseMs);
  BootInfo info{};
  const int received = device.ReceiveRawReport(info.data(), static_cast<int>(info.size()));
  if (!sent || received != static_cast<int>(info.size()) || info[0] != kBootloaderMark) {
    return std::nullopt;
  }
  return info;
}

std::optional<UploadMask> ExchangeUploadMask(DeviceOperations& device, const FillerSource& filler) {
  UploadMask sent;
  for (auto& byte : sent) byte = filler();
  const bool delivered = device.SendRawReport(CMD_BOOT_MASK, sent.data(), kPacketSize);
  UploadMask answer{};
  const int received = device.ReceiveRawReport(answer.data(), kPacketSize);
  if (!delivered || received != static_cast<int>(kPacketSize)) return std::nullopt;
  UploadMask mask;
  for (std::size_t i = 0; i < kPacketSize; ++i) {
    mask[i] = static_cast<std::uint8_t>(sent[i] ^ answer[i]);
  }
  return mask;
}

bool SendUploadPacket(DeviceOperations& device, const UploadMask& mask, UploadPacket packet,
                      std::uint8_t expectedAnswer) {
  for (std::size_t i = 0; i < kPacketSize; ++i) packet[i] ^= mask[i];
  const bool sent = device.SendRawReport(CMD_BOOT_DATA, packet.data(), kPacketSize);
  std::uint8_t answer = 0;
  const int received = device.ReceiveRawReport(&answer, 1);
  // A lost send or answer fails the packet whatever the expected byte is.
  return sent && received == 1 && answer == expectedAnswer;
}

bool SendImageLine(DeviceOperations& device, const UploadMask& mask, std::string_view line,
                   const FillerSource& filler) {
  const DecodedImageLine decoded = DecodeImageLine(line);
  if (decoded.dollar) {
    const UploadPacket packet = BuildDollarPacket(*decoded.dollar, filler);
    if (!SendUploadPacket(device, mask, packet, kDollarAnswer)) return false;
  }
  if (decoded.record) {
    std::uint8_t expected = 0;
    const UploadPacket packet = BuildDataPacket(*decoded.record, filler, expected);
    if (!SendUploadPacket(device, mask, packet, expected)) return false;
  }
  return true;
}

void RunFirmwareUpgrade(LinkState& state, DeviceOperations& device, UpgradeHost& host,
                        const FillerSource& filler) {
  if (!state.proEditorActive && state.servoModel == kServoPro) {
    host.ShowMessage(upgrade_text::kUseProVersion);
    return;
  }
  if (state.servoModel == kServoNone) {
    host.ShowMessage(upgrade_text::kConnectServo);
    return;
  }
  host.StopPoll();
  if (!state.adapterReady) {
    // The poll stays stopped: the adapter's next arrival restarts it.
    host.ShowMessage(upgrade_text::kCheckModule);
    return;
  }

  BootloaderSession session(device, host);
  const std::optional<BootInfo> bootInfo = EnterBootloader(device);
  if (!bootInfo) {
    host.ShowMessage(upgrade_text::kBootVersionError);
    session.Exit();
    session.RestartPoll();
    session.ReportUnconfirmedExit();
    return;
  }

  const std::optional<std::string> path = host.ChooseFirmwareFile();
  if (!path) {
    session.Exit();
    session.RestartPoll();
    host.ShowMessage(upgrade_text::kFailed);
    session.ReportUnconfirmedExit();
    session.HideBars();
    return;
  }
  // A file that does not decrypt or holds any line that cannot go out whole
  // is refused here, before the servo has been sent a single packet.
  const CheckedImage checked = LoadCheckedImage(*path, host.FirmwareKeyByte());
  if (!checked.image) {
    host.ShowMessage(checked.refusal);
    session.Exit();
    session.RestartPoll();
    session.ReportUnconfirmedExit();
    session.HideBars();
    return;
  }
  const std::optional<FirmwareImage>& image = checked.image;

  const std::optional<UploadMask> mask = ExchangeUploadMask(device, filler);
  if (!mask) {
    session.Exit();
    session.RestartPoll();
    host.ShowMessage(upgrade_text::kMaskFailed);
    session.ReportUnconfirmedExit();
    return;
  }

  const std::optional<ImageHeader> header = ParseImageHeader(image->front());
  const HeaderCheck check = header ? CheckImageHeader(*header, (*bootInfo)[4], (*bootInfo)[5],
                                                      state.servoModel)
                                   : HeaderCheck{false, kHeaderError104};
  if (!check.accepted) {
    host.ShowMessage(check.message);
    session.Exit();
    session.RestartPoll();
    session.ReportUnconfirmedExit();
    return;
  }

  host.ShowProgressBars(true);
  const std::size_t count = image->size();
  for (std::size_t j = 0; j < count; ++j) {
    if (!SendImageLine(device, *mask, (*image)[j], filler)) {
      session.Exit();
      session.RestartPoll();
      host.ShowMessage(upgrade_text::kFailed);
      session.ReportUnconfirmedExit();
      session.HideBars();
      return;
    }
    host.SetProgress(static_cast<int>(j * 100 / count));
  }

  // FF 55 AA and zeros; done once the one answer byte arrived, its value
  // unexamined. Success is claimed only for a servo that left its bootloader.
  host.ShowMessage(session.Exit() ? upgrade_text::kSuccess : upgrade_text::kExitUnconfirmed);
  session.HideBars();
  session.RestartPoll();
}

}  // namespace quorvel
