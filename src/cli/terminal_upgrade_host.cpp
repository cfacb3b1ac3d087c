/*
 * Carries out the terminal host's output. Each message is recorded, and any progress bar line is
 * closed before the message is printed on its own line. Progress is drawn as a 40-column bar
 * redrawn in place with a carriage return on a terminal, and as one "progress N%" line per change
 * otherwise. Quiet mode hides the bar and the success message. UpgradeExitStatus maps an upgrade
 * outcome's failure kind to the program's exit status.
 */
#include "cli/terminal_upgrade_host.h"

#include <ostream>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "firmware/upgrade/upgrade_ends.h"

namespace quorvel::cli {

void TerminalUpgradeHost::EndBar() {
  // A newline is written only when a bar was actually drawn on a terminal, so the next text starts
  // on a fresh line instead of after the bar; barShown_ is cleared either way.
  if (barShown_ && terminal_ && !quiet_) out_ << "\n";
  barShown_ = false;
}

void TerminalUpgradeHost::ShowMessage(std::string_view text) {
  // The message is recorded before the quiet test, so Messages() holds even the text that quiet
  // mode does not print.
  messages_.emplace_back(text);
  EndBar();
  // In quiet mode only the success text is dropped; every other message, failures included, is
  // still printed.
  if (!quiet_ || text != upgrade_text::kSuccess) out_ << text << std::endl;
}

void TerminalUpgradeHost::ShowProgressBars(bool visible) {
  if (visible) {
    barShown_ = true;
    // Resetting lastPercent_ to -1 makes the first SetProgress of a new bar draw even when it
    // reports 0.
    lastPercent_ = -1;
  } else {
    EndBar();
  }
}

void TerminalUpgradeHost::SetProgress(int percent) {
  // A repeated percentage draws nothing, so a caller reporting the same value many times writes
  // only one bar or one line.
  if (quiet_ || percent == lastPercent_) return;
  lastPercent_ = percent;
  if (terminal_) {
    constexpr int kWidth = 40;
    // Integer arithmetic rounds down: 57% gives 57 * 40 / 100 = 22 '#' and 18 spaces, and 100%
    // fills all 40.
    const int filled = percent * kWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "%"
         << std::flush;
  } else {
    out_ << "progress " << percent << "%\n";
  }
}

int UpgradeExitStatus(const UpgradeOutcome& outcome) {
  switch (UpgradeFailureOf(outcome)) {
    case UpgradeFailureKind::kNone: return kExitOk;
    case UpgradeFailureKind::kWrongServo: return kExitWrongServo;
    case UpgradeFailureKind::kAdapter: return kExitNoAdapter;
    case UpgradeFailureKind::kFirmware: return kExitFirmwareRefused;
    case UpgradeFailureKind::kInterrupted: return kExitInterrupted;
    // A transfer failure falls out of the switch to share the final return with any value the
    // switch does not list.
    case UpgradeFailureKind::kTransfer: break;
  }
  return kExitTransferFailed;
}

}  // namespace quorvel::cli
