#pragma once
// What both editors share: the texts the flows give, a value label's text,
// and closing.

#include <QColor>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <string_view>

#include "params/settings_fields.h"
#include "ui/widgets/skin_widgets.h"

namespace quorvel {

// A message text as the flows give it (UTF-8), for a message box.
inline QString MessageText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Controls of the desktop's editors that the web page offers in its own
// bar instead (History, recovery, compare and share, the change count):
// the page's layout, exported from these windows, leaves them out.
inline constexpr char kDesktopOnlyProperty[] = "quorvelDesktopOnly";
template <typename... Widgets>
void MarkDesktopOnly(Widgets*... widgets) {
  (widgets->setProperty(kDesktopOnlyProperty, true), ...);
}

// The text a value label shows for a slider position.
inline QString ShownText(ShownAs shownAs, int position) {
  return QString::fromStdString(ShownValue(shownAs, position));
}

// The History and "Recover a servo…" entries, at the same place in the
// foot band of both editors (nothing else is there) and on the keyboard:
// Ctrl+H and Ctrl+Shift+R anywhere in the editor.
struct FooterActions {
  SkinButton* history;
  SkinButton* recover;
};
FooterActions AddFooterActions(QWidget* editor, const QColor& accent,
                               const std::function<void()>& openHistory,
                               const std::function<void()>& openRecovery);
inline constexpr QRect kHistoryButtonGeometry(560, 686, 116, 26);
inline constexpr QRect kRecoverButtonGeometry(688, 686, 176, 26);

// The buttons of the windows an editor opens (History, recovery): its own
// accent on the window colour.
ButtonColours DialogButtonColours(const QColor& accent);

// Closing an editor ends the program: the start window, the main window,
// closes with it.
void CloseEditor(QWidget* editor);

}  // namespace quorvel
