#pragma once
// The firmware upgrade's host on a terminal: the file comes from the command
// line, the messages the windows would show are printed, progress is a bar
// on a terminal and plain lines otherwise. The poll the windows stop and
// start does not exist here.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "firmware/upgrade/firmware_upgrade.h"

namespace quorvel::cli {

class TerminalUpgradeHost final : public UpgradeHost {
 public:
  TerminalUpgradeHost(std::string file, std::ostream& out, bool terminal, bool quiet,
                      std::function<std::uint8_t()> keyByte)
      : file_(std::move(file)),
        out_(out),
        terminal_(terminal),
        quiet_(quiet),
        keyByte_(std::move(keyByte)) {}

  std::optional<std::string> ChooseFirmwareFile() override { return file_; }
  void ShowMessage(std::string_view text) override;
  void StopPoll() override {}
  void StartPoll() override {}
  void ShowProgressBars(bool visible) override;
  void SetProgress(int percent) override;
  std::uint8_t FirmwareKeyByte() override { return keyByte_(); }

  // Every message shown, in order (for --json).
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  void EndBar();

  std::string file_;
  std::ostream& out_;
  bool terminal_;
  bool quiet_;
  std::function<std::uint8_t()> keyByte_;
  std::vector<std::string> messages_;
  bool barShown_ = false;
  int lastPercent_ = -1;
};

// The exit status of an upgrade's outcome: 0 only for a complete transfer
// the servo confirmed by leaving its bootloader.
int UpgradeExitStatus(const UpgradeOutcome& outcome);

// What went wrong, with the link layer's cause, for the error line of a
// failed upgrade; empty for a success.
std::string UpgradeFailureText(const UpgradeOutcome& outcome);

}  // namespace quorvel::cli
