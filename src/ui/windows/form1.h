#pragma once
// The standard-model editor. It owns the servo session and the editor flows
// (through its controller) and the poll timer, and it is the flows' view:
// what concerns the pro editor it hands to the pro editor.

#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "editor/editor_flows.h"
#include "editor/editor_view.h"
#include "link/device_operations.h"
#include "link/servo_session.h"
#include "params/codecs.h"
#include "params/parameter_block.h"
#include "params/settings_fields.h"
#include "platform/hid_device_controller.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/skin_widgets.h"
#include "ui/widgets/skinned_window.h"
#include "ui/widgets/track_bar.h"
#include "ui/widgets/vector_scene.h"
#include "ui/windows/history_window.h"
#include "ui/windows/recovery_dialog.h"
#include "ui/windows/session_controller.h"

class QLabel;
class QProgressBar;

class TForm1 : public quorvel::SkinnedWindow, public quorvel::EditorView {
  Q_OBJECT

 public:
  // `locker` keeps other programs off the adapter held; none for the
  // simulated adapter.
  TForm1(quorvel::HidDeviceController& devices, quorvel::Dialogs& dialogBoxes,
         quorvel::DeviceOperations::Pause pause, quorvel::AdapterLocker locker = {});
  ~TForm1() override;

  // The session and the flows that run the handlers below on it.
  quorvel::SessionController controller;
  quorvel::ServoSession& session;
  quorvel::EditorFlows& flows;
  quorvel::HidDeviceController& jv1;
  quorvel::Dialogs& dialogs;
  QTimer* tmr1;
  quorvel::ParameterBlock fileBlock{};

  // Window chrome.
  quorvel::HitArea* imgMin;
  quorvel::HitArea* imgClose;
  quorvel::HitArea* img3;

  // Sliders and their value labels.
  quorvel::TrackBar* cxtrNutral;
  quorvel::TrackBar* cxtrTorque;
  quorvel::TrackBar* cxtrBoost;
  quorvel::TrackBar* cxtrSpeed;
  quorvel::TrackBar* cxtrTorqueCurve;
  quorvel::TrackBar* cxtrCurve;
  quorvel::TrackBar* cxtrDB;
  quorvel::TrackBar* cxtrSpeedCurve;
  quorvel::TrackBar* cxtrMaxPower;
  quorvel::TrackBar* cxtrDir;
  QLabel* cxLabel3;
  QLabel* cxlblToruqe;
  QLabel* cxlblBoost;
  QLabel* cxlblSpeed;
  QLabel* cxlbl3;
  QLabel* cxlblCurve;
  QLabel* cxlbl5;
  QLabel* cxlbl4;
  QLabel* cxLabel4;
  QLabel* cxlblDir;

  // Group boxes, in the order their style is copied.
  quorvel::GroupBox* cxgrpbx1;
  quorvel::GroupBox* cxgrpbx2;
  quorvel::GroupBox* cxGroupBox1;
  quorvel::GroupBox* cxgrpbx3;
  quorvel::GroupBox* cxgrpbx4;
  quorvel::GroupBox* cxgrpbx5;
  quorvel::GroupBox* cxgrpbx6;
  quorvel::GroupBox* cxgrpbx7;
  quorvel::GroupBox* cxgrpbx8;
  quorvel::GroupBox* cxgrpbx9;
  quorvel::GroupBox* cxgrpbx10;
  quorvel::GroupBox* cxGroupBox2;
  quorvel::GroupBox* cxgrpbx11;

  quorvel::SkinButton* cxButton2;  // Open
  quorvel::SkinButton* cxButton1;  // Save
  quorvel::SkinButton* btnRead;
  quorvel::SkinButton* btnWrite;
  quorvel::SkinButton* btnUPF;
  // In the foot band: the History of changes and "Recover a servo…".
  quorvel::SkinButton* btnHistory;
  quorvel::SkinButton* btnRecover;

  // Compare and share: the count of changes beside Write and the buttons
  // either side of the device buttons.
  QLabel* lblChanges = nullptr;
  quorvel::SkinButton* btnCompare;
  quorvel::SkinButton* btnSheet;
  quorvel::SkinButton* btnCopyCode;
  quorvel::SkinButton* btnPasteCode;

  // Adapter and servo display.
  QLabel* cxlblHID;
  QLabel* cxlbl2;
  quorvel::PictureBox* img1;
  QProgressBar* cxprgrsbr1;

  // The STANDARD / ZELTA mode strip.
  quorvel::VectorScene* vgscn1;
  quorvel::VectorRectangle* vgrctnglRectangle1;
  quorvel::VectorText* vgtxtText1;
  quorvel::VectorRectangle* vgrctnglRectangle2;
  quorvel::VectorText* vgtxtText2;

  void FormCreate();
  void ApplySliderRanges();
  void LoadServoBlock(const quorvel::ParameterBlock& block);
  quorvel::StandardSettings CurrentSettings() const;

  void cxtrNutralPropertiesChange();
  void cxtrTorquePropertiesChange();
  void cxtrBoostPropertiesChange();
  void cxtrSpeedPropertiesChange();
  void cxtrTorqueCurvePropertiesChange();
  void cxtrCurvePropertiesChange();
  void cxtrDBPropertiesChange();
  void cxtrSpeedCurvePropertiesChange();
  void cxtrMaxPowerPropertiesChange();
  void cxtrDirPropertiesChange();

  void btnReadClick(QObject* sender);
  void btnWriteClick(QObject* sender);
  void btnUPFClick(QObject* sender);
  void cxButton1Click();  // Save
  void cxButton2Click();  // Open
  void btnCompareClick();
  void btnCopyCodeClick();
  void btnPasteCodeClick();
  void btnSheetClick();
  // The change counts of both editors, after anything that may move the
  // sliders or the servo's block.
  void ShowChangeCounts();

  // Adapter attach and unplug, and the servo poll.
  void jv1Arrival(const quorvel::HidDeviceInfo& HidDev);
  void jv1DeviceUnplug(const quorvel::HidDeviceInfo& HidDev);
  void UpdateAdapterState();
  void ShowAdapterDisconnected();
  // Another program held the adapter: try to take it again.
  void RetryAdapterInUse();
  void tmr1Timer();
  void FormDestroy();

  // Presets and factory reset.
  void WritePreset(std::uint8_t modeId);
  void ApplyProPreset(std::uint8_t modeId);
  void vgrctnglRectangle1Click();
  void vgtxtText1Click();
  void vgrctnglRectangle2Click();
  void vgtxtText2Click();
  void img3Click(QObject* sender);
  void SelectModeLook(bool zelta);

  void imgMinClick();
  void imgCloseClick();

  // The History of changes and the recovery of a servo left in its
  // bootloader, each opened once and then brought to the front; the
  // recovery with `model` chosen.
  void btnHistoryClick();
  void btnRecoverClick();
  void OpenRecovery(quorvel::ServoModel model);
  // Null until first opened.
  quorvel::HistoryWindow* historyWindow = nullptr;
  quorvel::RecoveryDialog* recoveryDialog = nullptr;

  // The upgrade owns the adapter from stopping the poll until it ends.
  bool UpgradeRunning() const { return flows.State().upgradeRunning; }

  // --- the flows' view -----------------------------------------------------------
  void ShowMessage(quorvel::EditorWindow window, std::string_view text) override;
  void ShowSettings(const quorvel::StandardSettings& settings) override;
  void ShowSettings(const quorvel::ProSettings& settings) override;
  quorvel::StandardSettings StandardSettingsShown() override { return CurrentSettings(); }
  quorvel::ProSettings ProSettingsShown() override;
  void SetSliderRange(const quorvel::StandardField& field) override;
  void ShowSliderLabel(const quorvel::StandardField& field) override;
  void ShowModeLook(bool zelta) override { SelectModeLook(zelta); }
  void ShowAdapter(const quorvel::AdapterLook& look) override;
  void ShowServo(quorvel::EditorWindow editor, bool shown, std::string_view label) override;
  void EnableDeviceButtons(bool enabled) override;
  void ShowProgressBars(bool visible) override;
  void SetProgress(int percent) override;
  void RunPoll(bool run) override;
  void RunAdapterRetry(bool run) override;
  void StandInForProEditor() override;
  std::optional<std::string> ChooseFirmwareFile() override;
  std::uint8_t FirmwareKeyByte() override;
  void Trace(std::string_view text) override;
  bool AbortRequested() override { return abortRequested(); }
  // The windows recover a servo themselves, on the adapter they hold.
  std::string_view RecoveryAdvice() override { return quorvel::upgrade_text::kWindowRecovery; }
  // Asked from the editor on screen; yes opens its recovery, model chosen.
  void OfferRecovery(quorvel::ServoModel model, std::string_view text) override;
  void ShowComparison(quorvel::EditorWindow window, const quorvel::Comparison& comparison) override;

  // Whether the program was asked to end (a signal): an upgrade under way
  // then stops before its next packet and leaves the bootloader.
  std::function<bool()> abortRequested = [] { return false; };

 private:
  // Hands out the adapter of the device controller, or says why it cannot.
  quorvel::AdapterCheckOut CheckOut();
  // Shows the slider's position on its value label.
  void ShowPosition(const quorvel::TrackBar* slider);
  // The slider of a settings field.
  quorvel::TrackBar* SliderOf(const quorvel::StandardField& field) const;

  // One slider of the table, as created.
  struct Slider {
    quorvel::TrackBar* slider;
    QLabel* label;
    const quorvel::StandardField* field;
  };
  std::vector<Slider> sliders_;
  QTimer* inUseRetry_;
};

// The program-wide reference to the standard editor.
extern TForm1* Form1;
