#pragma once
// The pro-model editor. It owns no device logic: Read, Write, the presets and
// the upgrade are the editor flows' (the standard editor's handlers run for
// it), and the standard editor's view hands it what it shows of them.

#include <array>

#include "params/codecs.h"
#include "params/parameter_block.h"
#include "params/settings_fields.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/skin_widgets.h"
#include "ui/widgets/skinned_window.h"
#include "ui/widgets/track_bar.h"
#include "ui/windows/history_window.h"
#include "ui/windows/recovery_dialog.h"
#include "ui/windows/session_controller.h"

class QLabel;
class QProgressBar;

class TForm2 : public quorvel::SkinnedWindow {
  Q_OBJECT

 public:
  TForm2(quorvel::SessionController& controller, quorvel::Dialogs& dialogs);
  ~TForm2() override;
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  quorvel::ParameterBlock fileBlock{};

  quorvel::HitArea* img2;
  quorvel::HitArea* imgMini;
  quorvel::HitArea* imgClose;

  // Sliders in Tag order 1..14 and their labels.
  quorvel::TrackBar* cxtrNutral;
  quorvel::TrackBar* cxtTorque_sysamp;
  quorvel::TrackBar* cxtIntTorque_pwmL1;
  quorvel::TrackBar* cxtMidTorque_pwmL2;
  quorvel::TrackBar* cxtMaxTorque_pwmL3;
  quorvel::TrackBar* cxtTorqueCurve_boost;
  quorvel::TrackBar* cxtDamper_fbkamp;
  quorvel::TrackBar* cxtcxtDamperPoint_minpwm;
  quorvel::TrackBar* cxtSpeedCurve_Speed;
  quorvel::TrackBar* cxtMaxSpeed_MaxPwm;
  quorvel::TrackBar* cxtFreqency_fbkStep;
  quorvel::TrackBar* cxtDB_DeadBand;
  quorvel::TrackBar* cxtDir;
  quorvel::TrackBar* cxtCounterAss;
  QLabel* cxl1;
  QLabel* cxl2;
  QLabel* cxl3;
  QLabel* cxl4;
  QLabel* cxl5;
  QLabel* cxl6;
  QLabel* cxl7;
  QLabel* cxl8;
  QLabel* cxl9;
  QLabel* cxl10;
  QLabel* cxl11;
  QLabel* cxl12;
  QLabel* cxl13;
  QLabel* cxLabel1;

  quorvel::SkinButton* btnOpen;
  quorvel::SkinButton* btnSave;
  quorvel::SkinButton* btnRead;
  quorvel::SkinButton* btnWrite;
  quorvel::SkinButton* btnFirmUpgrade;
  quorvel::SkinButton* btnTranBasic;
  quorvel::SkinButton* btnTranFutaba;
  quorvel::SkinButton* btnTranSanwa;
  // In the foot band: the History of changes and "Recover a servo…".
  quorvel::SkinButton* btnHistory;
  quorvel::SkinButton* btnRecover;

  // Compare and share: the count of changes under Write and the buttons
  // either side of the device buttons.
  QLabel* lblChanges = nullptr;
  quorvel::SkinButton* btnCompare;
  quorvel::SkinButton* btnSheet;
  quorvel::SkinButton* btnCopyCode;
  quorvel::SkinButton* btnPasteCode;

  quorvel::PictureBox* imgUSBC;
  quorvel::PictureBox* imgUSBD;
  quorvel::PictureBox* imgSTPic;
  QProgressBar* cxprgrsbr1;

  void FormCreate();
  void cxtrNutralPropertiesChange(quorvel::TrackBar* sender);
  void LoadServoBlock(const quorvel::ParameterBlock& block);
  quorvel::ProSettings CurrentSettings() const;
  void ShowSettings(const quorvel::ProSettings& settings);

  void btnReadClick(QObject* sender);
  void btnWriteClick(QObject* sender);
  void btnFirmUpgradeClick(QObject* sender);
  void btnTranBasicClick(quorvel::SkinButton* sender);
  void btnOpenClick();
  void btnSaveClick();
  void btnCompareClick();
  void btnCopyCodeClick();
  void btnPasteCodeClick();
  void btnSheetClick();
  void ShowChangeCount();
  void imgMiniClick();
  void imgCloseClick();

  // The History of changes and the recovery, as in the standard editor; the
  // recovery with the pro model chosen unless told otherwise.
  void btnHistoryClick();
  void btnRecoverClick();
  void OpenRecovery(quorvel::ServoModel model);
  // Null until first opened.
  quorvel::HistoryWindow* historyWindow = nullptr;
  quorvel::RecoveryDialog* recoveryDialog = nullptr;

  // What the standard editor, which owns the adapter, shows here.
  void ShowAdapterState(bool connected);
  void SetDeviceButtonsEnabled(bool enabled);
  void ShowServoPicture(bool shown);
  void ShowUpgradeProgress(bool visible);
  void SetUpgradeProgress(int percent);

 private:
  quorvel::SessionController& controller_;
  quorvel::Dialogs& dialogs_;

  // One slider of the table, as created.
  struct Slider {
    quorvel::TrackBar* slider;
    QLabel* label;
    const quorvel::ProField* field;
  };
  std::array<Slider, 15> sliderByTag_{};  // index 0 unused: tags run 1..14
};

// The program-wide reference to the pro editor.
extern TForm2* Form2;
