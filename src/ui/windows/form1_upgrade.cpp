// The firmware upgrade as the standard editor runs it, for itself and on
// behalf of the pro editor: the window side of the upgrade.

#include "firmware/upgrade/firmware_upgrade.h"
#include "firmware/upgrade/journaled_upgrade.h"
#include "platform/firmware_key_setting.h"
#include "ui/windows/form1.h"
#include "ui/windows/settings_file_actions.h"

using namespace quorvel;

namespace {

class EditorUpgradeHost final : public UpgradeHost {
 public:
  explicit EditorUpgradeHost(TForm1& form) : form_(form) {}

  std::optional<std::string> ChooseFirmwareFile() override {
    const std::optional<QString> chosen =
        form_.dialogs.ChooseOpenFile(&form_, {QString(), kSettingsAndFirmwareFilter, 2});
    if (!chosen) return std::nullopt;
    return chosen->toLocal8Bit().toStdString();
  }
  void ShowMessage(std::string_view text) override {
    form_.dialogs.ShowMessage(&form_,
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  void StopPoll() override { form_.TakeAdapterForUpgrade(); }
  void StartPoll() override { form_.tmr1->start(); }
  void ShowProgressBars(bool visible) override { form_.ShowUpgradeProgress(visible); }
  // The transfer does not return to the event loop: both bars are painted at
  // once, but only when the percentage they show changes.
  void SetProgress(int percent) override { form_.SetUpgradeProgress(percent); }
  // Asked once the firmware file is chosen. A setting that is no key byte
  // would make every file fail to decrypt, so the user hears why; its value
  // is key material and is never shown.
  std::uint8_t FirmwareKeyByte() override {
    const FirmwareKeySetting setting = ReadFirmwareKeySetting();
    if (!setting.problem.isEmpty()) form_.dialogs.ShowMessage(&form_, setting.problem);
    return setting.keyByte;
  }
  bool AbortRequested() override { return form_.abortRequested(); }
  std::string_view RecoveryAdvice() override { return upgrade_text::kWindowRecovery; }

 private:
  TForm1& form_;
};

}  // namespace

void TForm1::TakeAdapterForUpgrade() {
  tmr1->stop();
  upgradeRunning_ = true;
}

void TForm1::btnUPFClick(QObject*) {
  // Whatever way the upgrade ends, the adapter belongs to the poll again.
  struct Release {
    bool& running;
    ~Release() { running = false; }
  } release{upgradeRunning_};
  EditorUpgradeHost host(*this);
  RunJournaledUpgrade(session, EditedModel(), host, DefaultFillerSource());
  ShowJournalProblem();
}
