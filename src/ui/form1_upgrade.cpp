/*
 * Gates the upgrade button on the editor matching the servo model, a connected servo and a ready
 * adapter, showing a message at the first failed check.
 */
#include "form1.h"

using namespace quorvel;

void TForm1::btnUPFClick(QObject*) {
  if (!linkState.proEditorActive && linkState.servoModel == kServoPro) {
    ShowMessage(QStringLiteral("Please use QX-MD Pro version!"));
    return;
  }
  if (linkState.servoModel == kServoNone) {
    ShowMessage(QStringLiteral("Please connect Servo!"));
    return;
  }
  tmr1->stop();
  if (!linkState.adapterReady) {
    ShowMessage(QStringLiteral("Error :Please check connect of module!"));
    return;
  }
  tmr1->start();
}
