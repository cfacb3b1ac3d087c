#include "firmware/upgrade/journaled_upgrade.h"

#include <filesystem>
#include <optional>

#include "firmware/sha256.h"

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

  std::optional<std::string> chosen;

 private:
  UpgradeHost& inner_;
};

}  // namespace

std::string UpgradeOutcomeText(const UpgradeOutcome& outcome) {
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
  if (outcome.cause != LinkError::kNone) text += " (" + std::string(LinkErrorText(outcome.cause)) + ")";
  if (outcome.bootloaderEntered && !outcome.exitConfirmed) {
    text += "; the servo did not confirm leaving its bootloader";
  }
  return text;
}

UpgradeOutcome RunJournaledUpgrade(ServoSession& session, ServoModel editedModel, UpgradeHost& host,
                                   const FillerSource& filler, JournalOperation operation) {
  const LinkState& state = session.State();
  const bool refusedBeforeStart = (editedModel != kServoPro && state.servoModel == kServoPro) ||
                                  state.servoModel == kServoNone || !state.adapterReady;
  ServoSession::PendingChange change;
  if (!refusedBeforeStart) change = session.BeginChange(operation);
  NotingHost noting(host);
  const UpgradeOutcome outcome = RunFirmwareUpgrade(session, editedModel, noting, filler);
  if (noting.chosen) {
    change.entry.firmwareFile = std::filesystem::path(*noting.chosen).filename().string();
    change.entry.firmwareSha256 = FileSha256Hex(*noting.chosen).value_or(std::string());
  }
  const std::string text = UpgradeOutcomeText(outcome);
  session.FinishChange(change, outcome.Succeeded(), text.empty() ? "done" : text);
  return outcome;
}

}  // namespace quorvel
