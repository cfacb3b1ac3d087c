#pragma once
// Compare, set-up codes and the set-up sheet, as both editors offer them:
// the editor's model picks the presets and the codes it takes; the flows
// compute everything, these only ask, draw and move text.

#include <QString>
#include <optional>

#include "editor/compare.h"
#include "editor/editor_flows.h"
#include "params/servo_model.h"
#include "ui/widgets/dialogs.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace quorvel {

// The share buttons of an editor and their keys: Compare Ctrl+D, copy and
// paste of the set-up code the usual copy and paste keys (the editors have
// no text to copy otherwise), the sheet the print key. Each key clicks its
// button, whose tool tip names it.
struct ShareButtons {
  QAbstractButton* compare;
  QAbstractButton* copyCode;
  QAbstractButton* pasteCode;
  QAbstractButton* sheet;
};
void AddShareShortcuts(QWidget* window, const ShareButtons& buttons);

// The count beside Write: empty while no servo block is known, so an
// editor that has read nothing does not claim its sliders are changes.
QString ChangeCountText(std::optional<int> count);
void ShowChangeCount(QLabel* label, EditorFlows& flows, ServoModel model);

// A comparison as rows: each differing named value, the other set-up's
// value, then the editor's.
TableContent ComparisonTable(const Comparison& comparison);
inline const QString kCompareTitle = QStringLiteral("Compare");

// The sources Compare offers the editor of `model`, in the menu's order.
QStringList CompareSources(ServoModel model);

// Compare…: the menu of sources at `anchor`, then the comparison the flows
// show. A settings file is chosen and read as Open reads it.
void CompareFromMenu(QWidget* window, QWidget* anchor, Dialogs& dialogs, EditorFlows& flows,
                     ServoModel model, const QString& journalFolder);

// The editor's set-up code onto the clipboard, shown so the user sees what
// went there.
void CopySetupCode(QWidget* window, Dialogs& dialogs, EditorFlows& flows, ServoModel model);
// The clipboard's text as a set-up code into the editor; the flows refuse a
// bad code or one of the other model and leave the sliders as they were.
void PasteSetupCode(EditorFlows& flows, ServoModel model);

// The set-up sheet in a box, with Save as… a text file and Print.
void ShowSetupSheet(QWidget* window, Dialogs& dialogs, EditorFlows& flows, ServoModel model);
inline const QString kSheetTitle = QStringLiteral("Set-up sheet");
inline const QString kSheetFilter = QStringLiteral("Text file(*.txt)|*.txt");
// A chosen save name with ".txt" appended unless it ends in it already.
QString SheetFileNameFor(const QString& chosen);

}  // namespace quorvel
