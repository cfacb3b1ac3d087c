#include "cli/terminal_upgrade_host.h"

#include <ostream>

#include "cli/exit_codes.h"

namespace quorvel::cli {

void TerminalUpgradeHost::EndBar() {
  if (barShown_ && terminal_ && !quiet_) out_ << "\n";
  barShown_ = false;
}

void TerminalUpgradeHost::ShowMessage(std::string_view text) {
  messages_.emplace_back(text);
  EndBar();
  if (!quiet_ || text != upgrade_text::kSuccess) out_ << text << std::endl;
}

void TerminalUpgradeHost::ShowProgressBars(bool visible) {
  if (visible) {
    barShown_ = true;
    lastPercent_ = -1;
  } else {
    EndBar();
  }
}

void TerminalUpgradeHost::SetProgress(int percent) {
  if (quiet_ || percent == lastPercent_) return;
  lastPercent_ = percent;
  if (terminal_) {
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "%"
         << std::flush;
  } else {
    out_ << "progress " << percent << "%\n";
  }
}

int UpgradeExitStatus(const UpgradeOutcome& outcome) {
  switch (outcome.end) {
    case UpgradeEnd::kWrongEditor:
    case UpgradeEnd::kNoServo: return kExitWrongServo;
    case UpgradeEnd::kAdapterNotReady: return kExitNoAdapter;
    case UpgradeEnd::kFileRefused:
    case UpgradeEnd::kHeaderRejected: return kExitFirmwareRefused;
    case UpgradeEnd::kNoBootloader:
    case UpgradeEnd::kCancelled:
    case UpgradeEnd::kMaskFailed:
    case UpgradeEnd::kPacketFailed: return kExitTransferFailed;
    case UpgradeEnd::kDone: break;
  }
  // Every line went out, but a servo that did not confirm leaving its
  // bootloader has not been upgraded as far as anyone can tell.
  return outcome.exitConfirmed ? kExitOk : kExitTransferFailed;
}

std::string UpgradeFailureText(const UpgradeOutcome& outcome) {
  std::string text;
  switch (outcome.end) {
    case UpgradeEnd::kWrongEditor:
      text = "the servo is a pro servo, but the upgrade was started for a standard one";
      break;
    case UpgradeEnd::kNoServo: text = "no servo is attached"; break;
    case UpgradeEnd::kAdapterNotReady: text = "the adapter is not ready"; break;
    case UpgradeEnd::kNoBootloader: text = "the servo's bootloader did not answer the handshake"; break;
    case UpgradeEnd::kCancelled: text = "no firmware file was chosen"; break;
    case UpgradeEnd::kFileRefused: text = "the firmware file was refused"; break;
    case UpgradeEnd::kMaskFailed: text = "the upload mask exchange failed"; break;
    case UpgradeEnd::kHeaderRejected:
      text = "the firmware is not for this servo's model or bootloader version";
      break;
    case UpgradeEnd::kPacketFailed:
      text = "the packet of image line " + std::to_string(outcome.failedLine + 1) +
             " was not answered as it must be";
      break;
    case UpgradeEnd::kDone:
      if (outcome.exitConfirmed) return {};
      text = "every line was sent, but the servo did not confirm leaving its bootloader";
      if (outcome.exitCause != LinkError::kNone) {
        text += " (" + std::string(LinkErrorText(outcome.exitCause)) + ")";
      }
      return text;
  }
  if (outcome.cause != LinkError::kNone) {
    text += " (" + std::string(LinkErrorText(outcome.cause)) + ")";
  } else if (outcome.end == UpgradeEnd::kPacketFailed || outcome.end == UpgradeEnd::kNoBootloader) {
    text += " (a wrong answer)";
  }
  if (outcome.bootloaderEntered && !outcome.exitConfirmed) {
    text += "; the servo did not confirm leaving its bootloader";
    if (outcome.exitCause != LinkError::kNone) {
      text += " (" + std::string(LinkErrorText(outcome.exitCause)) + ")";
    }
  }
  return text;
}

}  // namespace quorvel::cli
