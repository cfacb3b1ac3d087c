#include "ui/windows/editor_chrome.h"

#include "ui/windows/form1.h"
#include "ui/windows/form3.h"

namespace quorvel {

std::optional<QString> ModelRefusal(const LinkState& state, ServoModel editorModel) {
  const ServoModel otherModel = editorModel == kServoPro ? kServoStandard : kServoPro;
  if (!state.proEditorActive && state.servoModel == otherModel) {
    return otherModel == kServoPro ? QStringLiteral("Please use QX-MD Pro version!")
                                   : QStringLiteral("Please use QX-MD version!");
  }
  if (state.servoModel == kServoNone) return QStringLiteral("Please connect Servo!");
  return std::nullopt;
}

void CloseEditor(QWidget* editor) {
  editor->close();
  Form3->close();
}

}  // namespace quorvel
