/*
 * Adds the controls both editors share and closes them. AddFooterActions builds the History and
 * recovery buttons with matching keyboard shortcuts. DialogButtonColours gives the colour set for
 * the windows an editor opens. CloseEditor closes the editor together with the program's other
 * skinned windows. Each button and its shortcut call the same function, copied into the
 * connection, so the caller's function object need not outlive the call.
 */
#include "ui/windows/editor_chrome.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "ui/widgets/artwork/chrome.h"
#include "ui/widgets/skinned_window.h"
#include "ui/windows/recovery_dialog.h"

namespace quorvel {

FooterActions AddFooterActions(QWidget* editor, const QColor& accent,
                               const std::function<void()>& openHistory,
                               const std::function<void()>& openRecovery) {
  const QFont font = PixelFont(QStringLiteral("Arial"), 13, true);
  // Light on the dark band; the accent lights up under the pointer.
  ButtonColours colours;
  colours.normal = QColor(artwork::chrome::kBandLight);
  colours.text = QColor(artwork::chrome::kWindowColour);
  colours.border = accent;
  colours.hot = accent;
  colours.hotText = QColor(0xFF, 0xFF, 0xFF);
  const QKeySequence historyKey(Qt::CTRL | Qt::Key_H);
  const QKeySequence recoverKey(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
  // Both buttons start with the default colours from their constructor and are recoloured just
  // below.
  FooterActions actions{new SkinButton(editor, QStringLiteral("btnHistory"), kHistoryButtonGeometry,
                                       QStringLiteral("History"), font),
                        new SkinButton(editor, QStringLiteral("btnRecover"), kRecoverButtonGeometry,
                                       kRecoverActionText, font)};
  actions.history->SetColours(colours);
  actions.recover->SetColours(colours);
  // The shortcut is written as the platform writes it, so the tip matches the keys the user
  // presses.
  actions.history->setToolTip(QStringLiteral("Every change made to a servo, and the way back (%1)")
                                  .arg(historyKey.toString(QKeySequence::NativeText)));
  actions.recover->setToolTip(
      QStringLiteral("Bring back a servo left in its bootloader by a cut-off upgrade (%1)")
          .arg(recoverKey.toString(QKeySequence::NativeText)));
  QObject::connect(actions.history, &QPushButton::clicked, editor, [openHistory] { openHistory(); });
  QObject::connect(actions.recover, &QPushButton::clicked, editor, [openRecovery] { openRecovery(); });
  // Parented to the editor, so the shortcut works while the editor window is active and goes away
  // with it.
  auto* historyShortcut = new QShortcut(historyKey, editor);
  historyShortcut->setObjectName(QStringLiteral("historyShortcut"));
  QObject::connect(historyShortcut, &QShortcut::activated, editor, [openHistory] { openHistory(); });
  auto* recoverShortcut = new QShortcut(recoverKey, editor);
  recoverShortcut->setObjectName(QStringLiteral("recoverShortcut"));
  QObject::connect(recoverShortcut, &QShortcut::activated, editor, [openRecovery] { openRecovery(); });
  return actions;
}

ButtonColours DialogButtonColours(const QColor& accent) {
  ButtonColours colours;
  colours.normal = QColor(0xFF, 0xFF, 0xFF);
  colours.border = accent;
  colours.hot = accent;
  colours.hotText = QColor(0xFF, 0xFF, 0xFF);
  // The text colour keeps the ButtonColours default.
  return colours;
}

void CloseEditor(QWidget* editor) {
  editor->close();
  // The other windows too, hidden or not; the start window's close ends the
  // program.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // qobject_cast leaves out top-level widgets that are not skinned windows, such as open message
    // boxes.
    if (window != editor && qobject_cast<SkinnedWindow*>(window) != nullptr) window->close();
  }
}

}  // namespace quorvel
