#include "cli/terminal_upgrade_host.h"

#include <ostream>

#include "cli/exit_codes.h"

namespace quorvel::cli {

void TerminalUpgradeHost::EndBar() {
  if (barShown_ && terminal_ && !quiet_) out_ << "\n";
  barShown_ = false;
}

void TerminalUpgradeHost::ShowMessage(std::string_view text) {
  EndBar();
  messages_.emplace_back(text);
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

int TerminalUpgradeHost::ExitStatus() const {
  // An exit the servo did not confirm is told after the end's own message,
  // which decides; on the success path it stands alone, and the upgrade
  // failed on the way.
  std::size_t count = messages_.size();
  if (count > 0 && messages_[count - 1] == upgrade_text::kExitUnconfirmed) --count;
  if (count == 0) return kExitTransferFailed;
  const std::string& last = messages_[count - 1];
  if (last == upgrade_text::kSuccess) return kExitOk;
  if (last == upgrade_text::kFailed || last == upgrade_text::kMaskFailed ||
      last == upgrade_text::kBootVersionError) {
    return kExitTransferFailed;
  }
  if (last == upgrade_text::kConnectServo || last == upgrade_text::kUseProVersion) {
    return kExitWrongServo;
  }
  if (last == upgrade_text::kCheckModule) return kExitNoAdapter;
  // Every other message refuses the firmware file itself.
  return kExitFirmwareRefused;
}

}  // namespace quorvel::cli
