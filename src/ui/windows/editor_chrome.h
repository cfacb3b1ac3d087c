#pragma once
// What both editors share: the texts the flows give, a value label's text,
// and closing.

#include <QString>
#include <string_view>

#include "params/settings_fields.h"

class QWidget;

namespace quorvel {

// A message text as the flows give it (UTF-8), for a message box.
inline QString MessageText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text a value label shows for a slider position.
inline QString ShownText(ShownAs shownAs, int position) {
  return QString::fromStdString(ShownValue(shownAs, position));
}

// Closing an editor ends the program: the start window, the main window,
// closes with it.
void CloseEditor(QWidget* editor);

}  // namespace quorvel
