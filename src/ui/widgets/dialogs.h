#pragma once
// Every message box and file dialog of the program goes through one Dialogs
// object, so the placement rule lives in one place and tests can stand in for
// the user.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

inline const QString kApplicationTitle = QStringLiteral("Quorvel");

// Where a message box goes: its top-left corner 350 px right of and below the
// window's, each axis centred on the screen when that value would be negative.
QPoint MessageBoxPosition(QPoint windowTopLeft, QSize boxSize, QRect screen);
inline constexpr int kMessageOffset = 350;

struct FileDialogOptions {
  QString title;
  // "Description(*.ext)|*.ext|..." pairs, as the editors name them.
  QString filter;
  int filterIndex = 1;  // 1-based
  // Folders offered in the dialog's side bar besides the usual places.
  QStringList sidebarFolders = {};
};

// Rows to read in a box: a line over them, the column heads, the rows, and a
// line under them (empty for none).
struct TableContent {
  QString heading;
  QStringList columns;
  QList<QStringList> rows;
  QString note;
};

// A text to read in a box with "Save as…" (which runs `saveAs`) and Print.
struct TextContent {
  QString title;
  QString text;
  std::function<void()> saveAs;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Modal box: caption "Quorvel", no icon, one OK button, placed from `window`.
  virtual void ShowMessage(QWidget* window, const QString& text);
  // The default error box for failures nobody handled: error icon, text with a
  // full stop appended.
  virtual void ShowError(QWidget* window, const QString& text);
  virtual std::optional<QString> ChooseOpenFile(QWidget* parent, const FileDialogOptions& options);
  virtual std::optional<QString> ChooseSaveFile(QWidget* parent, const FileDialogOptions& options);
  virtual bool ConfirmOverwrite(QWidget* parent, const QString& path);
  // Modal question placed like a message, Yes and No; true for Yes. No is
  // the default, so Enter pressed by habit changes nothing.
  virtual bool AskYesNo(QWidget* window, const QString& text);
  // Modal box of rows, placed from `window` as a message box is.
  virtual void ShowTable(QWidget* window, const QString& title, const TableContent& table);
  // A small menu at `globalPosition`; the index of the entry chosen, or
  // nothing when it is closed without a choice.
  virtual std::optional<int> ChooseFromMenu(QWidget* parent, QPoint globalPosition,
                                            const QStringList& entries);
  // Modal box of a text to keep: Save as… and Print beside Close.
  virtual void ShowText(QWidget* window, const TextContent& content);
};

// "A(*.a)|*.a|B(*.b)|*.b" -> the list of names Qt's dialogs take.
QStringList FileDialogFilters(const QString& filter);

}  // namespace quorvel
