#pragma once
// What both editors share: the model tests of their device buttons, the
// settings field behind each slider and the text its value label shows, and
// closing.

#include <QString>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "link/link_state.h"
#include "params/servo_model.h"
#include "params/settings_fields.h"

class QWidget;

namespace quorvel {

// A message text as the flows give it (UTF-8), for a message box.
inline QString MessageText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The refusal a device button of the editor of `editorModel` answers with: a
// servo of the other model (unless the operation is borrowed by the pro
// editor), then no servo at all. Nothing when the operation may go ahead.
std::optional<QString> ModelRefusal(const LinkState& state, ServoModel editorModel,
                                    bool borrowed = false);

// The field of a settings member in an editor's table of fields.
template <typename Settings, std::size_t N>
constexpr const SettingField<Settings>& FieldOf(const SettingField<Settings> (&fields)[N],
                                                int Settings::*member) {
  for (const SettingField<Settings>& field : fields) {
    if (field.member == member) return field;
  }
  throw std::logic_error("a slider without a settings field");
}

// The text a value label shows for a slider position.
inline QString ShownText(ShownAs shownAs, int position) {
  return QString::fromStdString(ShownValue(shownAs, position));
}

// Closing an editor ends the program: the start window, the main window,
// closes with it.
void CloseEditor(QWidget* editor);

}  // namespace quorvel
