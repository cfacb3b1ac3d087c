/*
 * Runs a firmware upgrade with a journal entry around it. RunJournaledUpgrade begins the entry
 * only when the upgrade will not be refused up front. It then runs RunFirmwareUpgrade through
 * NotingHost, which forwards every host call and keeps the file path the user chose. Afterwards
 * the entry gets the file's name and digest and whether the bootloader exit was confirmed, and the
 * session finishes it.
 */
#include "firmware/upgrade/journaled_upgrade.h"

#include <filesystem>
#include <optional>

#include "firmware/sha256.h"
#include "firmware/upgrade/upgrade_ends.h"

namespace quorvel {

namespace {

// Passes everything on, noting the firmware file the user chose.
class NotingHost final : public UpgradeHost {
 public:
  explicit NotingHost(UpgradeHost& inner) : inner_(inner) {}
  std::optional<std::string> ChooseFirmwareFile() override {
    chosen = inner_.ChooseFirmwareFile();
    return chosen;
  }
  void ShowMessage(std::string_view text) override { inner_.ShowMessage(text); }
  void StopPoll() override { inner_.StopPoll(); }
  void StartPoll() override { inner_.StartPoll(); }
  void ShowProgressBars(bool visible) override { inner_.ShowProgressBars(visible); }
  void SetProgress(int percent) override { inner_.SetProgress(percent); }
  std::uint8_t FirmwareKeyByte() override { return inner_.FirmwareKeyByte(); }
  bool AbortRequested() override { return inner_.AbortRequested(); }
  std::string_view RecoveryAdvice() override { return inner_.RecoveryAdvice(); }

  std::optional<std::string> chosen;

 private:
  UpgradeHost& inner_;
};

}  // namespace

UpgradeOutcome RunJournaledUpgrade(ServoSession& session, ServoModel editedModel, UpgradeHost& host,
                                   const FillerSource& filler, JournalOperation operation) {
  ServoSession::PendingChange change;
  // An entry is begun only when UpgradeRefusedBeforeStart passes and no abort is pending;
  // otherwise change stays default-constructed.
  if (!UpgradeRefusedBeforeStart(session.State(), editedModel) && !host.AbortRequested()) {
    change = session.BeginChange(operation);
  }
  NotingHost noting(host);
  const UpgradeOutcome outcome = RunFirmwareUpgrade(session, editedModel, noting, filler);
  if (noting.chosen) {
    // Only the file name is kept, not its full path, and a digest that cannot be computed is
    // stored as an empty string.
    change.entry.firmwareFile = std::filesystem::path(*noting.chosen).filename().string();
    change.entry.firmwareSha256 = FileSha256Hex(*noting.chosen).value_or(std::string());
  }
  if (outcome.bootloaderEntered) change.entry.bootloaderLeft = outcome.exitConfirmed;
  const std::string text = UpgradeOutcomeText(outcome);
  // A confirmed success gives empty text, which is journaled as "done".
  session.FinishChange(change, outcome.Succeeded(), text.empty() ? "done" : text);
  return outcome;
}

}  // namespace quorvel
