#pragma once
// Every way an upgrade can end, in one table: its name, the message the
// windows show for it, where that message falls against the bootloader
// exit, the words that explain it, and what kind of failure it is for the
// caller (quorvel-cli turns that into its exit status). The upgrade ends
// through this table, and every front end reads it, so no end is described
// twice.

#include <string>
#include <string_view>

#include "firmware/upgrade/firmware_upgrade.h"

namespace quorvel {

// What a failed upgrade comes to for the one who started it.
enum class UpgradeFailureKind {
  kNone,         // a confirmed success
  kWrongServo,   // no servo, or one of another model
  kAdapter,      // the adapter was not ready
  kFirmware,     // the file or its header was refused; no packet was sent
  kTransfer,     // the handshake, the mask exchange, a packet or the exit failed
  kInterrupted,  // the program was asked to end; the upgrade stopped between packets
};

struct UpgradeEndInfo {
  UpgradeEnd end;
  std::string_view name;  // short, stable: quorvel-cli's JSON "end"
  UpgradeResult group;
  UpgradeFailureKind failure;
  // The message box of this end; empty where the end shows a text of its
  // own (the file's or the header's refusal) or, when interrupted, none.
  std::string_view message;
  // The refusal is known before the exit is sent, so its box comes first;
  // the other ends leave the bootloader and restart the poll, then say why.
  bool messageBeforeExit;
  // What happened, in words; the outcome's cause and the exit follow it.
  std::string_view words;
  // Without a link cause, the answer arrived whole but was not the one
  // expected.
  bool wrongAnswerWithoutCause;
};

const UpgradeEndInfo& UpgradeEndInfoOf(UpgradeEnd end);

// The failure kind of an outcome: a complete transfer whose exit was not
// confirmed is a failed transfer.
UpgradeFailureKind UpgradeFailureOf(const UpgradeOutcome& outcome);

// What an upgrade's end comes to, in words, with the link layer's cause and
// the exit; empty for a confirmed success. For error lines and the journal.
std::string UpgradeOutcomeText(const UpgradeOutcome& outcome);

}  // namespace quorvel
