#pragma once
// The History of an editor: every change the journal kept, newest first,
// what each changed, and the way back: a kept block restored to the servo
// or saved as a settings file. The journal can be exported to one file and
// an export taken in. Everything that touches the servo is the editor
// flows'; this window only lists and asks.

#include <QDialog>
#include <string>
#include <vector>

#include "editor/editor_flows.h"
#include "editor/history.h"
#include "link/journal_restore.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/skin_widgets.h"

class QLabel;
class QTreeWidget;

namespace quorvel {

inline const QString kHistoryFilter = QStringLiteral("Quorvel history(*.json)|*.json");

class HistoryWindow : public QDialog {
  Q_OBJECT

 public:
  // `colours`: the buttons of the editor it is opened from.
  HistoryWindow(EditorFlows& flows, Dialogs& dialogs, const ButtonColours& colours,
                QWidget* parent = nullptr);

  // Reads the journal again and lists it; the selection stays on the same
  // entry where it still exists.
  void Reload();

  // The entries listed, as the list shows them, and the selected one.
  const std::vector<HistoryRow>& Rows() const { return rows_; }
  int SelectedRow() const;
  void SelectRow(int index);

  void RestoreClick(JournalSide side);
  void SaveAsClick(JournalSide side);
  void ExportClick();
  void ImportClick();

  QTreeWidget* entries;
  QTreeWidget* changes;
  QLabel* changesNote;
  QLabel* unreadableNote;
  QLabel* whereNote;
  QLabel* emptyNote;
  SkinButton* btnRestoreBefore;
  SkinButton* btnRestoreAfter;
  SkinButton* btnSaveBefore;
  SkinButton* btnSaveAfter;
  SkinButton* btnExport;
  SkinButton* btnImport;
  SkinButton* btnClose;

 private:
  void ShowSelected();
  const HistoryRow* Selected() const;

  EditorFlows& flows_;
  Dialogs& dialogs_;
  std::vector<HistoryRow> rows_;
};

}  // namespace quorvel
