#pragma once
// The firmware upgrade through the servo's bootloader: handshake, file,
// upload mask, header test, one masked 22-byte packet per line, exit.
// Everything the user sees goes through the host, which is the window that
// started the upgrade.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "firmware/firmware_image.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_messages.h"
#include "link/servo_session.h"

namespace quorvel {

inline constexpr std::size_t kPacketSize = 22;
using UploadPacket = std::array<std::uint8_t, kPacketSize>;
using UploadMask = std::array<std::uint8_t, kPacketSize>;
using BootInfo = std::array<std::uint8_t, 6>;

inline constexpr std::uint8_t kDollarPacketType = 0x0A;
inline constexpr std::uint8_t kDataPacketType = 0x3A;  // ':'
inline constexpr std::uint8_t kDollarAnswer = 0x55;    // 'U'
inline constexpr std::uint8_t kBootloaderMark = 0x56;  // 'V'
inline constexpr int kHelloPauseMs = 5;
// How often the bootloader exit is tried before the servo is taken to have
// stayed in its bootloader.
inline constexpr int kExitAttempts = 3;

// The exact texts of the upgrade's messages.
namespace upgrade_text {
inline constexpr std::string_view kUseProVersion = servo_text::kUseProVersion;
inline constexpr std::string_view kConnectServo = servo_text::kConnectServo;
inline constexpr std::string_view kCheckModule = "Error :Please check connect of module!";
inline constexpr std::string_view kBootVersionError = "Boot Version:ERROR!";
inline constexpr std::string_view kSuccess = "Sucess Update\xEF\xBC\x81";  // full-width "!"
inline constexpr std::string_view kFailed = "Error Update\xEF\xBC\x81please check connect.";
inline constexpr std::string_view kMaskFailed = "Error Update-01\xEF\xBC\x81please check connect.";
// After an exit that was never confirmed, worded for the end: only where a
// packet went out is there a transfer to speak of. The host's recovery
// advice follows (UpgradeHost::RecoveryAdvice).
inline constexpr std::string_view kExitUnconfirmed =
    "The firmware transfer has ended, but the servo did not confirm that it left its "
    "bootloader. Disconnect the servo and connect it again.";
inline constexpr std::string_view kExitUnconfirmedBrokenOff =
    "The firmware transfer was broken off, and the servo did not confirm that it left its "
    "bootloader. Disconnect the servo and connect it again.";
inline constexpr std::string_view kExitUnconfirmedNothingSent =
    "No firmware was sent, but the servo did not confirm that it left its bootloader. "
    "Disconnect the servo and connect it again.";
// The two commands that recover a servo left in its bootloader.
inline constexpr std::string_view kCommandLineRecovery =
    "If it still does not answer, leave the bootloader with \"quorvel-cli leave-bootloader\", or "
    "flash it again with \"quorvel-cli flash --recover --model standard|pro FILE\".";
// The same from the windows, which run that recovery themselves on the
// adapter they hold: their own action, in either editor.
inline constexpr std::string_view kWindowRecovery =
    "If it still does not answer, use \"Recover a servo\xE2\x80\xA6\" at the foot of either editor "
    "(Ctrl+Shift+R): pick its model, then leave the bootloader or flash a firmware file.";
}  // namespace upgrade_text

// What the window that runs the upgrade provides.
class UpgradeHost {
 public:
  virtual ~UpgradeHost() = default;
  // The firmware file the user picks, or nothing when the dialog is cancelled.
  virtual std::optional<std::string> ChooseFirmwareFile() = 0;
  // A modal message box (UTF-8 text).
  virtual void ShowMessage(std::string_view text) = 0;
  virtual void StopPoll() = 0;
  virtual void StartPoll() = 0;
  virtual void ShowProgressBars(bool visible) = 0;
  // Sets both editors' bars to percent and repaints them at once.
  virtual void SetProgress(int percent) = 0;
  // The key byte of firmware files (a setting).
  virtual std::uint8_t FirmwareKeyByte() = 0;
  // Whether the program was asked to end (a signal): the upgrade then stops
  // before the next packet and leaves the bootloader, showing nothing more.
  virtual bool AbortRequested() { return false; }
  // What the user can do about a servo left in its bootloader, from where
  // the upgrade was started; follows the unconfirmed-exit message.
  virtual std::string_view RecoveryAdvice() { return upgrade_text::kCommandLineRecovery; }
};

// The message after an exit that was never confirmed: the end's words, then
// the advice.
std::string UnconfirmedExitMessage(std::string_view end, std::string_view advice);

// How an upgrade ended, for the caller that needs more than the messages
// (the command-line tool's exit status). The windows show the messages only.
enum class UpgradeEnd {
  kWrongEditor,      // a pro servo, and the standard model edited
  kNoServo,          // no servo identified
  kAdapterNotReady,  // the adapter did not pass its check
  kNoBootloader,     // the handshake was not answered by the bootloader
  kCancelled,        // no firmware file was chosen
  kFileRefused,      // the firmware file cannot be read or decrypted, or its image is refused
  kMaskFailed,       // the upload mask exchange failed
  kHeaderRejected,   // the image's header is for another model or bootloader version
  kPacketFailed,     // a packet was not answered as it must be
  kInterrupted,      // the host asked to stop (the program is ending)
  kDone,             // every line was sent
};

// The groups the ends fall into.
enum class UpgradeResult {
  kDone,                // every line sent (see exitConfirmed)
  kRefusedBeforeStart,  // wrong editor, no servo, adapter not ready: nothing was sent
  kCancelled,           // the user chose no file
  kFirmwareRefused,     // the file or its image was refused; no packet was sent
  kTransferFailed,      // the handshake, the mask exchange or a packet failed
  kInterrupted,         // stopped on the host's request; see bootloaderEntered
};

struct UpgradeOutcome {
  UpgradeEnd end = UpgradeEnd::kDone;
  // The handshake was sent, so the servo was sent the bootloader exit too.
  bool bootloaderEntered = false;
  // The servo confirmed leaving its bootloader (only once it was entered).
  bool exitConfirmed = false;
  // The link layer's cause of the failed step, taken before the exit is sent;
  // kNone for a wrong answer that arrived whole, and for the other ends.
  LinkError cause = LinkError::kNone;
  // The cause of the last exit attempt when none was confirmed.
  LinkError exitCause = LinkError::kNone;
  // The image line whose packet failed (kPacketFailed), counted from 0.
  std::size_t failedLine = 0;

  UpgradeResult Result() const;
  // Done, and the servo left its bootloader.
  bool Succeeded() const { return end == UpgradeEnd::kDone && exitConfirmed; }
};

// A pseudo-random byte 0..254 for filler and the mask exchange.
using FillerSource = std::function<std::uint8_t()>;
FillerSource DefaultFillerSource();

// The packet of a dollar line, before masking.
UploadPacket BuildDollarPacket(const DollarLine& line, const FillerSource& filler);
// The packet of a data record line, before masking, and the answer the
// bootloader must give (the record's checksum byte).
UploadPacket BuildDataPacket(const DataRecordLine& line, const FillerSource& filler,
                             std::uint8_t& expectedAnswer);

// The steps below return what the windows need; `cause`, when given, receives
// the link layer's cause of a failure: the send's when the request did not go
// out, else the receive's (kNone when the answer arrived but was wrong).

// The handshake: hello 01 02 03 04, the 5 ms pause, six answer bytes. Empty
// when the send or receive fails or the answer does not start with 'V'.
std::optional<BootInfo> EnterBootloader(DeviceOperations& device, LinkError* cause = nullptr);

// Sends 22 filler draws and forms the mask from them and the answer. Empty
// when the send or receive fails.
std::optional<UploadMask> ExchangeUploadMask(DeviceOperations& device, const FillerSource& filler,
                                             LinkError* cause = nullptr);

// Masks and sends one packet; true only when it was sent and answered with
// expectedAnswer.
bool SendUploadPacket(DeviceOperations& device, const UploadMask& mask, UploadPacket packet,
                      std::uint8_t expectedAnswer, LinkError* cause = nullptr);

// The dollar packet of the line, if it is a dollar line, then its data packet,
// if it is a data record line. False at the first failed packet.
bool SendImageLine(DeviceOperations& device, const UploadMask& mask, std::string_view line,
                   const FillerSource& filler, LinkError* cause = nullptr);

// Sends the bootloader exit until one is confirmed (its request written and
// its one-byte answer read, the value unexamined), at most kExitAttempts
// times. False when none was confirmed.
bool LeaveBootloader(DeviceOperations& device);

// Why an upgrade for a servo of `editedModel` is refused before anything is
// sent (a pro servo and the standard model edited, no servo identified, the
// adapter not ready); nothing when it may start.
std::optional<UpgradeEnd> UpgradeRefusedBeforeStart(const LinkState& state, ServoModel editedModel);

// Runs the whole upgrade for a servo of `editedModel` (the model of the
// editor or command that starts it); every outcome is reported through the
// host, and returned for callers that act on it.
UpgradeOutcome RunFirmwareUpgrade(LinkState& state, DeviceOperations& device, ServoModel editedModel,
                                  UpgradeHost& host, const FillerSource& filler);
// The same on a session's adapter, unjournaled (RunJournaledUpgrade keeps
// the entry).
UpgradeOutcome RunFirmwareUpgrade(ServoSession& session, ServoModel editedModel, UpgradeHost& host,
                                  const FillerSource& filler);

}  // namespace quorvel
