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
                      std::function<std::uint8_t()> keyByte, std::function<bool()> interrupted)
      : file_(std::move(file)),
        out_(out),
        terminal_(terminal),
        quiet_(quiet),
        keyByte_(std::move(keyByte)),
        interrupted_(std::move(interrupted)) {}

  std::optional<std::string> ChooseFirmwareFile() override { return file_; }
  void ShowMessage(std::string_view text) override;
  void StopPoll() override {}
  void StartPoll() override {}
  void ShowProgressBars(bool visible) override;
  void SetProgress(int percent) override;
  std::uint8_t FirmwareKeyByte() override { return keyByte_(); }
  // Ctrl-C, or the terminal closed, or a TERM: stop between packets.
  bool AbortRequested() override { return interrupted_ && interrupted_(); }

  // Every message shown, in order (for --json).
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  void EndBar();

  std::string file_;
  std::ostream& out_;
  bool terminal_;
  bool quiet_;
  std::function<std::uint8_t()> keyByte_;
  std::function<bool()> interrupted_;
  std::vector<std::string> messages_;
  bool barShown_ = false;
  int lastPercent_ = -1;
};

// The exit status of an upgrade's outcome: 0 only for a complete transfer
// the servo confirmed by leaving its bootloader.
int UpgradeExitStatus(const UpgradeOutcome& outcome);

}  // namespace quorvel::cli
