#pragma once
// The standard-model editor. It also owns the servo session (through its
// controller) and the poll timer; the other windows follow the controller.

#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_operations.h"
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
#include "ui/windows/session_controller.h"

class QLabel;
class QProgressBar;

namespace quorvel {
class FirmwareUpgradeHost;
}

class TForm1 : public quorvel::SkinnedWindow {
  Q_OBJECT

 public:
  // `locker` keeps other programs off the adapter held; none for the
  // simulated adapter.
  TForm1(quorvel::HidDeviceController& devices, quorvel::Dialogs& dialogBoxes,
         quorvel::DeviceOperations::Pause pause, quorvel::AdapterLocker locker = {});
  ~TForm1() override;

  // The session and the link state, device and servo operations inside it.
  quorvel::SessionController controller;
  quorvel::ServoSession& session;
  quorvel::LinkState& linkState;
  quorvel::DeviceOperations& device;
  quorvel::ServoOperations& servo;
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
  void ShowSettings(const quorvel::StandardSettings& settings);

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

  // Adapter attach and unplug, and the servo poll.
  void jv1Arrival(const quorvel::HidDeviceInfo& HidDev);
  void jv1DeviceUnplug(const quorvel::HidDeviceInfo& HidDev);
  void UpdateAdapterState();
  void ShowAdapterDisconnected();
  // Another program holds the adapter, or its lock cannot be taken: say so,
  // and try again every poll interval until it can be taken or it is
  // unplugged.
  void ShowAdapterRefused(const quorvel::AdapterAttach& refusal);
  // Shows what the adapter check found.
  void ShowAdapterCheck(const quorvel::AdapterAttach& attach);
  void RetryAdapterInUse();
  void tmr1Timer();
  void FormDestroy();
  void SetDeviceButtonsEnabled(bool enabled);
  void ShowUpgradeProgress(bool visible);
  void SetUpgradeProgress(int percent);

  // Presets and factory reset.
  void WritePreset(std::uint8_t modeId);
  void ApplyProPreset(std::uint8_t modeId);
  void ModeButtonClick(std::uint8_t modeId, const char* handlerName);
  // What the pro editor's buttons ask for, run at `position`.
  void RunForProEditor(quorvel::SessionController::ProRequest request, QPoint position);
  void vgrctnglRectangle1Click();
  void vgtxtText1Click();
  void vgrctnglRectangle2Click();
  void vgtxtText2Click();
  void img3Click(QObject* sender);
  void SelectModeLook(bool zelta);

  void imgMinClick();
  void imgCloseClick();

  // The upgrade owns the adapter from stopping the poll until it ends: an
  // adapter arriving meanwhile does not restart the poll or get checked.
  void TakeAdapterForUpgrade();
  bool UpgradeRunning() const { return upgradeRunning_; }
  // Whether the program was asked to end (a signal): an upgrade under way
  // then stops before its next packet and leaves the bootloader.
  std::function<bool()> abortRequested = [] { return false; };

 private:
  void ShowMessage(const QString& text);
  void ShowMessage(std::string_view text);
  // Once a session: the journal could not keep the entry of a change.
  void ShowJournalProblem();
  // The refusals Read, Write and the mode buttons share, in their order:
  // a pro servo outside the pro editor, no servo; then a busy or absent adapter.
  bool PassesModelTests();
  bool PassesAdapterTest();
  // The model whose settings Read and Write carry: the pro editor's while it
  // borrows them.
  quorvel::ServoModel EditedModel() const;
  // Shows the slider's position on its value label.
  void ShowPosition(const quorvel::TrackBar* slider);

  // One slider of the table, as created.
  struct Slider {
    quorvel::TrackBar* slider;
    QLabel* label;
    const quorvel::StandardField* field;
  };
  std::vector<Slider> sliders_;
  bool upgradeRunning_ = false;
  QTimer* inUseRetry_;
};

// The program-wide reference to the standard editor.
extern TForm1* Form1;
