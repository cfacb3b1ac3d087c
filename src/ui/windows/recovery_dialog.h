#pragma once
// "Recover a servo…": a servo left in its bootloader (an upgrade cut off)
// answers no poll and cannot say its model, so the user names it and picks
// the way out: the bootloader exit, or a firmware file flashed from the
// handshake. The editor flows run both; this dialog only asks.

#include <QDialog>

#include "editor/editor_flows.h"
#include "params/servo_model.h"
#include "ui/widgets/skin_widgets.h"

class QLabel;
class QRadioButton;

namespace quorvel {

inline const QString kRecoverActionText = QStringLiteral("Recover a servo\u2026");

class RecoveryDialog : public QDialog {
  Q_OBJECT

 public:
  RecoveryDialog(EditorFlows& flows, const ButtonColours& colours, QWidget* parent = nullptr);

  // The model chosen, and choosing it (a standard or a pro servo).
  ServoModel Model() const;
  void SelectModel(ServoModel model);

  void LeaveBootloaderClick();
  void FlashFirmwareClick();

  QRadioButton* rbStandard;
  QRadioButton* rbPro;
  SkinButton* btnLeaveBootloader;
  SkinButton* btnFlashFirmware;
  SkinButton* btnClose;

 private:
  EditorFlows& flows_;
};

}  // namespace quorvel
