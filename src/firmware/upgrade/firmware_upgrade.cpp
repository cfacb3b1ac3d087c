#include "firmware/upgrade/firmware_upgrade.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "firmware/load_firmware_image.h"
#include "firmware/upgrade/bootloader_access.h"
#include "firmware/upgrade/upgrade_ends.h"
#include "link/commands.h"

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
    if (!exitConfirmed_) exitCause_ = device_.LastError();
    return exitConfirmed_;
  }
  // The cause of the last exit attempt when none was confirmed.
  LinkError ExitCause() const { return exitCause_; }
  // A data packet went out: from then on there is a transfer to speak of.
  void NotePacketSent() { packetSent_ = true; }
  // Tells the user when the exit was not confirmed; after the end's own
  // message, in words that fit how far the upgrade got.
  void ReportUnconfirmedExit() {
    if (exited_ && !exitConfirmed_) host_.ShowMessage(UnconfirmedText(false));
  }
  std::string UnconfirmedText(bool complete) const {
    const std::string_view end = !packetSent_ ? upgrade_text::kExitUnconfirmedNothingSent
                                 : complete   ? upgrade_text::kExitUnconfirmed
                                              : upgrade_text::kExitUnconfirmedBrokenOff;
    return UnconfirmedExitMessage(end, host_.RecoveryAdvice());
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
  bool packetSent_ = false;
  LinkError exitCause_ = LinkError::kNone;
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
      case FirmwareLoadFailure::TemporaryFile: return {std::nullopt, loaded.error->message};
      default: return {std::nullopt, std::string(kHeaderError104)};
    }
  }
  if (ValidateFirmwareImage(loaded.image)) return {std::nullopt, std::string(kHeaderError104)};
  return {std::move(loaded.image), {}};
}

// Causes of a request that was never handed to the adapter.
bool RequestNeverWentOut(LinkError cause) {
  return cause == LinkError::kNoDevice || cause == LinkError::kNotReady ||
         cause == LinkError::kRequestRefused || cause == LinkError::kWriteFailed;
}

// The cause of a failed request-answer pair: the send's when the request did
// not go out, else the receive's.
void NoteCause(LinkError* cause, bool sent, LinkError sendError, LinkError receiveError) {
  if (cause != nullptr) *cause = sent ? receiveError : sendError;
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

std::optional<BootInfo> EnterBootloader(DeviceOperations& device, LinkError* cause) {
  // Count 5 makes the raw framing send bytes 1..4 with length 4.
  const std::uint8_t hello[5] = {0x00, 0x01, 0x02, 0x03, 0x04};
  const bool sent = device.SendRawReport(CMD_BOOT_HELLO, hello, 5);
  const LinkError sendError = device.LastError();
  device.PauseFor(kHelloPauseMs);
  BootInfo info{};
  const int received = device.ReceiveRawReport(info.data(), static_cast<int>(info.size()));
  NoteCause(cause, sent, sendError, device.LastError());
  if (!sent || received != static_cast<int>(info.size()) || info[0] != kBootloaderMark) {
    return std::nullopt;
  }
  return info;
}

std::optional<UploadMask> ExchangeUploadMask(DeviceOperations& device, const FillerSource& filler,
                                             LinkError* cause) {
  UploadMask sent;
  for (auto& byte : sent) byte = filler();
  const bool delivered = device.SendRawReport(CMD_BOOT_MASK, sent.data(), kPacketSize);
  const LinkError sendError = device.LastError();
  UploadMask answer{};
  const int received = device.ReceiveRawReport(answer.data(), kPacketSize);
  NoteCause(cause, delivered, sendError, device.LastError());
  if (!delivered || received != static_cast<int>(kPacketSize)) return std::nullopt;
  UploadMask mask;
  for (std::size_t i = 0; i < kPacketSize; ++i) {
    mask[i] = static_cast<std::uint8_t>(sent[i] ^ answer[i]);
  }
  return mask;
}

bool SendUploadPacket(DeviceOperations& device, const UploadMask& mask, UploadPacket packet,
                      std::uint8_t expectedAnswer, LinkError* cause) {
  for (std::size_t i = 0; i < kPacketSize; ++i) packet[i] ^= mask[i];
  const bool sent = device.SendRawReport(CMD_BOOT_DATA, packet.data(), kPacketSize);
  const LinkError sendError = device.LastError();
  std::uint8_t answer = 0;
  const int received = device.ReceiveRawReport(&answer, 1);
  NoteCause(cause, sent, sendError, device.LastError());
  // A lost send or answer fails the packet whatever the expected byte is.
  return sent && received == 1 && answer == expectedAnswer;
}

bool SendImageLine(DeviceOperations& device, const UploadMask& mask, std::string_view line,
                   const FillerSource& filler, LinkError* cause) {
  const DecodedImageLine decoded = DecodeImageLine(line);
  if (decoded.dollar) {
    const UploadPacket packet = BuildDollarPacket(*decoded.dollar, filler);
    if (!SendUploadPacket(device, mask, packet, kDollarAnswer, cause)) return false;
  }
  if (decoded.record) {
    std::uint8_t expected = 0;
    const UploadPacket packet = BuildDataPacket(*decoded.record, filler, expected);
    if (!SendUploadPacket(device, mask, packet, expected, cause)) return false;
  }
  return true;
}

std::string UnconfirmedExitMessage(std::string_view end, std::string_view advice) {
  return std::string(end) + " " + std::string(advice);
}

std::optional<UpgradeEnd> UpgradeRefusedBeforeStart(const LinkState& state, ServoModel editedModel) {
  if (editedModel != kServoPro && state.servoModel == kServoPro) return UpgradeEnd::kWrongEditor;
  if (state.servoModel == kServoNone) return UpgradeEnd::kNoServo;
  if (!state.adapterReady) return UpgradeEnd::kAdapterNotReady;
  return std::nullopt;
}

UpgradeOutcome RunFirmwareUpgrade(LinkState& state, DeviceOperations& device, ServoModel editedModel,
                                  UpgradeHost& host, const FillerSource& filler) {
  UpgradeOutcome outcome;
  // Refused before anything is sent: the end's message, nothing else.
  auto refused = [&](UpgradeEnd end) {
    host.ShowMessage(UpgradeEndInfoOf(end).message);
    outcome.end = end;
    return outcome;
  };
  if (host.AbortRequested()) {
    outcome.end = UpgradeEnd::kInterrupted;
    return outcome;
  }
  if (const std::optional<UpgradeEnd> refusal = UpgradeRefusedBeforeStart(state, editedModel)) {
    // The poll stays stopped when the adapter is not ready: its next
    // arrival restarts it.
    if (*refusal == UpgradeEnd::kAdapterNotReady) host.StopPoll();
    return refused(*refusal);
  }
  host.StopPoll();

  BootloaderSession session(device, host);
  outcome.bootloaderEntered = true;
  // Every end from here on leaves the bootloader, restarts the poll, says
  // what it came to (a refusal before the exit, anything else after it, a
  // complete transfer only once the exit is confirmed) and hides the bars.
  // An interrupted upgrade says nothing: the program is ending.
  auto ended = [&](UpgradeEnd end, std::string_view ownMessage = {}) {
    const UpgradeEndInfo& info = UpgradeEndInfoOf(end);
    const std::string_view message = ownMessage.empty() ? info.message : ownMessage;
    if (info.messageBeforeExit) host.ShowMessage(message);
    outcome.end = end;
    outcome.exitConfirmed = session.Exit();
    outcome.exitCause = session.ExitCause();
    if (end == UpgradeEnd::kDone) {
      host.ShowMessage(outcome.exitConfirmed ? std::string(message) : session.UnconfirmedText(true));
      session.HideBars();
      session.RestartPoll();
      return outcome;
    }
    session.RestartPoll();
    if (end != UpgradeEnd::kInterrupted) {
      if (!info.messageBeforeExit) host.ShowMessage(message);
      session.ReportUnconfirmedExit();
    }
    session.HideBars();
    return outcome;
  };
  const std::optional<BootInfo> bootInfo = EnterBootloader(device, &outcome.cause);
  if (!bootInfo) return ended(UpgradeEnd::kNoBootloader);
  outcome.cause = LinkError::kNone;

  const std::optional<std::string> path = host.ChooseFirmwareFile();
  if (host.AbortRequested()) return ended(UpgradeEnd::kInterrupted);
  if (!path) return ended(UpgradeEnd::kCancelled);
  // A file that does not decrypt or holds any line that cannot go out whole
  // is refused here, before the servo has been sent a single packet.
  const CheckedImage checked = LoadCheckedImage(*path, host.FirmwareKeyByte());
  if (!checked.image) return ended(UpgradeEnd::kFileRefused, checked.refusal);
  const std::optional<FirmwareImage>& image = checked.image;
  if (host.AbortRequested()) return ended(UpgradeEnd::kInterrupted);

  const std::optional<UploadMask> mask = ExchangeUploadMask(device, filler, &outcome.cause);
  if (!mask) return ended(UpgradeEnd::kMaskFailed);
  outcome.cause = LinkError::kNone;

  const std::optional<ImageHeader> header = ParseImageHeader(image->front());
  const HeaderCheck check =
      header ? CheckImageHeader(*header, (*bootInfo)[4], (*bootInfo)[5], state.servoModel)
             : HeaderCheck{false, kHeaderError104};
  if (!check.accepted) return ended(UpgradeEnd::kHeaderRejected, check.message);

  host.ShowProgressBars(true);
  const std::size_t count = image->size();
  for (std::size_t j = 0; j < count; ++j) {
    // Between packets, never inside one: the bootloader is left as after
    // any other end.
    if (host.AbortRequested()) return ended(UpgradeEnd::kInterrupted);
    if (!SendImageLine(device, *mask, (*image)[j], filler, &outcome.cause)) {
      // A packet whose request went out counts, answered or not.
      if (!RequestNeverWentOut(outcome.cause)) session.NotePacketSent();
      outcome.failedLine = j;
      return ended(UpgradeEnd::kPacketFailed);
    }
    const DecodedImageLine kinds = DecodeImageLine((*image)[j]);
    if (kinds.dollar || kinds.record) session.NotePacketSent();
    host.SetProgress(static_cast<int>(j * 100 / count));
  }
  outcome.cause = LinkError::kNone;
  // FF 55 AA and zeros; done once the one answer byte arrived, its value
  // unexamined. Success is claimed only for a servo that left its bootloader.
  return ended(UpgradeEnd::kDone);
}

UpgradeOutcome RunFirmwareUpgrade(ServoSession& session, ServoModel editedModel, UpgradeHost& host,
                                  const FillerSource& filler) {
  return RunFirmwareUpgrade(BootloaderAccess::State(session), BootloaderAccess::Device(session),
                            editedModel, host, filler);
}

}  // namespace quorvel
