/*
 * Runs the settings-file dialogs for an editor window. Save encodes the sliders into a copy of the
 * file block and writes it. Choose asks for a file and reads it, and Open stores the chosen block
 * and shows it. Read and write errors are shown through Dialogs, and the caller's block changes
 * only on success.
 */
#include "ui/windows/settings_file_actions.h"

#include <QFileInfo>

#include "platform/settings_file.h"

namespace quorvel {

void SaveSettingsFile(QWidget* window, Dialogs& dialogs, ParameterBlock& fileBlock,
                      const std::function<void(ParameterBlock&)>& encodeSliders) {
  const std::optional<QString> chosen =
      dialogs.ChooseSaveFile(window, {kSaveDialogTitle, kSettingsFilter, 1});
  if (!chosen) return;
  // The chosen name goes through SettingsFileNameFor first, so the overwrite check tests the name
  // that is actually written.
  const QString fileName = SettingsFileNameFor(*chosen);
  if (QFileInfo::exists(fileName) && !dialogs.ConfirmOverwrite(window, fileName)) return;
  // Encoding into a copy leaves fileBlock untouched when the write fails.
  ParameterBlock encoded = fileBlock;
  encodeSliders(encoded);
  const SettingsFileWriteResult result = WriteSettingsFile(fileName, encoded);
  if (!result.ok) {
    dialogs.ShowError(window, result.error);
    return;
  }
  fileBlock = encoded;
}

std::optional<ChosenSettingsFile> ChooseSettingsFile(QWidget* window, Dialogs& dialogs,
                                                     const QString& filter,
                                                     const QString& journalFolder) {
  FileDialogOptions options{QString(), filter, 1};
  // The folder goes into the side bar only when it names an existing directory; an empty or
  // missing one adds nothing.
  if (!journalFolder.isEmpty() && QFileInfo(journalFolder).isDir())
    options.sidebarFolders = {journalFolder};
  const std::optional<QString> chosen = dialogs.ChooseOpenFile(window, options);
  if (!chosen) return std::nullopt;
  const SettingsFileReadResult result = ReadSettingsFile(*chosen);
  if (!result.block) {
    dialogs.ShowError(window, result.error);
    return std::nullopt;
  }
  return ChosenSettingsFile{*chosen, *result.block};
}

void OpenSettingsFile(QWidget* window, Dialogs& dialogs, const QString& filter,
                      ParameterBlock& fileBlock,
                      const std::function<void(const ParameterBlock&)>& showBlock,
                      const QString& journalFolder) {
  const std::optional<ChosenSettingsFile> chosen =
      ChooseSettingsFile(window, dialogs, filter, journalFolder);
  if (!chosen) return;
  fileBlock = chosen->block;
  showBlock(fileBlock);
}

}  // namespace quorvel
