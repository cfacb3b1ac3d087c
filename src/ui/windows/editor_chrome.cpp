#include "ui/windows/editor_chrome.h"

#include <QApplication>
#include <QWidget>

#include "ui/widgets/skinned_window.h"

namespace quorvel {

void CloseEditor(QWidget* editor) {
  editor->close();
  // The other windows too, hidden or not; the start window's close ends the
  // program.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != editor && qobject_cast<SkinnedWindow*>(window) != nullptr) window->close();
  }
}

}  // namespace quorvel
