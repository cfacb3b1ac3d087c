#pragma once
// Open and Save of a settings file for one editor window: its dialogs, its
// own file block and its own codec.

#include <QString>
#include <functional>
#include <optional>

#include "params/parameter_block.h"
#include "ui/widgets/dialogs.h"

class QWidget;

namespace quorvel {

inline const QString kSettingsFilter = QStringLiteral("Quorvel Servo Config(*.qvm)|*.qvm");
inline const QString kSettingsAndFirmwareFilter =
    QStringLiteral("Quorvel Servo Config(*.qvm)|*.qvm|Servo Firmware file(*.sfw)|*.sfw");
inline const QString kSaveDialogTitle = QStringLiteral("Quorvel Servo Program");

// Encodes the window's sliders into the file block (kept as it is when the
// file cannot be written) and writes it. Nothing is shown on success.
void SaveSettingsFile(QWidget* window, Dialogs& dialogs, ParameterBlock& fileBlock,
                      const std::function<void(ParameterBlock&)>& encodeSliders);

// A settings file the user chose and that was read whole.
struct ChosenSettingsFile {
  QString fileName;
  ParameterBlock block{};
};

// Asks for a settings file and reads it; nothing when none is chosen or the
// file is refused (said why). `journalFolder` as for Open.
std::optional<ChosenSettingsFile> ChooseSettingsFile(QWidget* window, Dialogs& dialogs,
                                                     const QString& filter,
                                                     const QString& journalFolder = QString());

// Reads a 95-byte file into the file block and shows it on the sliders; any
// other file leaves both as they were and says why. `journalFolder`, when it
// exists, is offered in the dialog's side bar: the blocks kept before and
// after every change are settings files there.
void OpenSettingsFile(QWidget* window, Dialogs& dialogs, const QString& filter,
                      ParameterBlock& fileBlock,
                      const std::function<void(const ParameterBlock&)>& showBlock,
                      const QString& journalFolder = QString());

}  // namespace quorvel
