#include "ui/windows/editor_chrome.h"

#include <QApplication>
#include <QWidget>

#include "link/servo_messages.h"
#include "ui/widgets/skinned_window.h"

namespace quorvel {

std::optional<QString> ModelRefusal(const LinkState& state, ServoModel editorModel, bool borrowed) {
  const std::optional<std::string_view> refusal =
      servo_text::ModelRefusal(state.servoModel, editorModel, borrowed);
  if (!refusal) return std::nullopt;
  return MessageText(*refusal);
}

void CloseEditor(QWidget* editor) {
  editor->close();
  // The other windows too, hidden or not; the start window's close ends the
  // program.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != editor && qobject_cast<SkinnedWindow*>(window) != nullptr) window->close();
  }
}

}  // namespace quorvel
