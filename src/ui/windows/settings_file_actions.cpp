#include "ui/windows/settings_file_actions.h"

#include <QFileInfo>

#include "platform/settings_file.h"

namespace quorvel {

void SaveSettingsFile(QWidget* window, Dialogs& dialogs, ParameterBlock& fileBlock,
                      const std::function<void(ParameterBlock&)>& encodeSliders) {
  const std::optional<QString> chosen =
      dialogs.ChooseSaveFile(window, {kSaveDialogTitle, kSettingsFilter, 1});
  if (!chosen) return;
  const QString fileName = SettingsFileNameFor(*chosen);
  if (QFileInfo::exists(fileName) && !dialogs.ConfirmOverwrite(window, fileName)) return;
  ParameterBlock encoded = fileBlock;
  encodeSliders(encoded);
  const SettingsFileWriteResult result = WriteSettingsFile(fileName, encoded);
  if (!result.ok) {
    dialogs.ShowError(window, result.error);
    return;
  }
  fileBlock = encoded;
}

void OpenSettingsFile(QWidget* window, Dialogs& dialogs, const QString& filter,
                      ParameterBlock& fileBlock,
                      const std::function<void(const ParameterBlock&)>& showBlock,
                      const QString& journalFolder) {
  FileDialogOptions options{QString(), filter, 1};
  if (!journalFolder.isEmpty() && QFileInfo(journalFolder).isDir())
    options.sidebarFolders = {journalFolder};
  const std::optional<QString> chosen = dialogs.ChooseOpenFile(window, options);
  if (!chosen) return;
  const SettingsFileReadResult result = ReadSettingsFile(*chosen);
  if (!result.block) {
    dialogs.ShowError(window, result.error);
    return;
  }
  fileBlock = *result.block;
  showBlock(fileBlock);
}

}  // namespace quorvel
