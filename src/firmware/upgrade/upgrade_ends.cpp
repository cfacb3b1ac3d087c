/*
 * Describes each way an upgrade can end through one table, and derives its group, failure kind and
 * text from it. Every lookup goes through UpgradeEndInfoOf, a linear search on the end.
 * UpgradeOutcome::Result, UpgradeFailureOf and UpgradeOutcomeText then add the outcome's own
 * fields: the exit confirmation, the link causes and the failed line.
 */
#include "firmware/upgrade/upgrade_ends.h"

#include <array>

namespace quorvel {

namespace {

using Kind = UpgradeFailureKind;
using Group = UpgradeResult;

// clang-format off
constexpr std::array<UpgradeEndInfo, 11> kUpgradeEnds = {{
    {UpgradeEnd::kWrongEditor, "wrong model", Group::kRefusedBeforeStart, Kind::kWrongServo,
     upgrade_text::kUseProVersion, true,
     "the servo is a pro servo, but the upgrade was started for a standard one", false},
    {UpgradeEnd::kNoServo, "no servo", Group::kRefusedBeforeStart, Kind::kWrongServo,
     upgrade_text::kConnectServo, true, "no servo is attached", false},
    {UpgradeEnd::kAdapterNotReady, "adapter not ready", Group::kRefusedBeforeStart, Kind::kAdapter,
     upgrade_text::kCheckModule, true, "the adapter is not ready", false},
    {UpgradeEnd::kNoBootloader, "no bootloader answer", Group::kTransferFailed, Kind::kTransfer,
     upgrade_text::kBootVersionError, true, "the servo's bootloader did not answer the handshake", true},
    {UpgradeEnd::kCancelled, "cancelled", Group::kCancelled, Kind::kTransfer,
     upgrade_text::kFailed, false, "no firmware file was chosen", false},
    {UpgradeEnd::kFileRefused, "file refused", Group::kFirmwareRefused, Kind::kFirmware,
     {}, true, "the firmware file was refused", false},
    {UpgradeEnd::kMaskFailed, "mask exchange failed", Group::kTransferFailed, Kind::kTransfer,
     upgrade_text::kMaskFailed, false, "the upload mask exchange failed", false},
    {UpgradeEnd::kHeaderRejected, "header refused", Group::kFirmwareRefused, Kind::kFirmware,
     {}, true, "the firmware is not for this servo's model or bootloader version", false},
    {UpgradeEnd::kPacketFailed, "packet failed", Group::kTransferFailed, Kind::kTransfer,
     upgrade_text::kFailed, false, "the packet of image line {line} was not answered as it must be", true},
    {UpgradeEnd::kInterrupted, "interrupted", Group::kInterrupted, Kind::kInterrupted,
     {}, false, "the upgrade was interrupted: the program was asked to end", false},
    {UpgradeEnd::kDone, "done", Group::kDone, Kind::kNone,
     upgrade_text::kSuccess, false, "every line was sent", false},
}};
// clang-format on

std::string CauseText(LinkError cause) { return " (" + std::string(LinkErrorText(cause)) + ")"; }

}  // namespace

// Returns the first of the eleven rows whose end matches; an end with no row falls back to the
// last row, kDone's.
const UpgradeEndInfo& UpgradeEndInfoOf(UpgradeEnd end) {
  for (const UpgradeEndInfo& info : kUpgradeEnds) {
    if (info.end == end) return info;
  }
  return kUpgradeEnds.back();  // unreachable: every end has its row (a test checks)
}

UpgradeResult UpgradeOutcome::Result() const { return UpgradeEndInfoOf(end).group; }

// kDone's row is the only one with kNone, so a done upgrade whose exit was not confirmed becomes
// kTransfer; every other end keeps its row's kind.
UpgradeFailureKind UpgradeFailureOf(const UpgradeOutcome& outcome) {
  const UpgradeFailureKind kind = UpgradeEndInfoOf(outcome.end).failure;
  // Every line went out, but a servo that did not confirm leaving its
  // bootloader has not been upgraded as far as anyone can tell.
  if (kind == UpgradeFailureKind::kNone && !outcome.exitConfirmed) return UpgradeFailureKind::kTransfer;
  return kind;
}

std::string UpgradeOutcomeText(const UpgradeOutcome& outcome) {
  const UpgradeEndInfo& info = UpgradeEndInfoOf(outcome.end);
  // A confirmed success gives empty text. An unconfirmed one keeps kDone's words and adds the exit
  // cause if there is one, e.g. "every line was sent, but the servo did not confirm leaving its
  // bootloader".
  if (outcome.end == UpgradeEnd::kDone) {
    if (outcome.exitConfirmed) return {};
    std::string text =
        std::string(info.words) + ", but the servo did not confirm leaving its bootloader";
    if (outcome.exitCause != LinkError::kNone) text += CauseText(outcome.exitCause);
    return text;
  }
  std::string text(info.words);
  constexpr std::string_view kLine = "{line}";
  if (const std::size_t at = text.find(kLine); at != std::string::npos) {
    text.replace(at, kLine.size(), std::to_string(outcome.failedLine + 1));
  }
  // A link cause takes the place of the wrong-answer note; the note appears only for rows that set
  // wrongAnswerWithoutCause, which are no bootloader answer and packet failed.
  if (outcome.cause != LinkError::kNone) {
    text += CauseText(outcome.cause);
  } else if (info.wrongAnswerWithoutCause) {
    text += " (a wrong answer)";
  }
  // The exit note is added only when the bootloader was entered, so ends refused before the
  // handshake never mention it.
  if (outcome.bootloaderEntered && !outcome.exitConfirmed) {
    text += "; the servo did not confirm leaving its bootloader";
    if (outcome.exitCause != LinkError::kNone) text += CauseText(outcome.exitCause);
  }
  return text;
}

}  // namespace quorvel
