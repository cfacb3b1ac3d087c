/*
 * Builds the program's modal dialogs on Qt widgets: plain, error and yes/no message boxes, open
 * and save file pickers, an overwrite question, a read-only table, a popup menu and a text viewer
 * with save and print buttons. Each method creates its dialog on the stack, blocks in exec() and
 * turns the result into a bool, an optional value or nothing. Message boxes, the table and the
 * text viewer are sized and then moved through MessageBoxPosition, which offsets them from the
 * parent window or centres them on its screen. The overwrite question and the file pickers keep
 * Qt's own placement. Both file pickers share Configure, which turns a pipe-separated filter
 * string into name filters through FileDialogFilters.
 */
#include "ui/widgets/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

// The box starts centred on the screen. Then each axis on its own is replaced by the window corner
// plus kMessageOffset when that sum is not negative. Example: a 1920 x 1080 screen at 0, 0 and a
// 400 x 200 box give 760, 440. A window at 100, -50 with an offset below 50 gives x = 100 +
// kMessageOffset and keeps y at 440.
QPoint MessageBoxPosition(QPoint windowTopLeft, QSize boxSize, QRect screen) {
  QPoint position(screen.x() + (screen.width() - boxSize.width()) / 2,
                  screen.y() + (screen.height() - boxSize.height()) / 2);
  const int left = windowTopLeft.x() + kMessageOffset;
  const int top = windowTopLeft.y() + kMessageOffset;
  if (left >= 0) position.setX(left);
  if (top >= 0) position.setY(top);
  return position;
}

namespace {

// Uses the window's screen, else the primary screen, else a 1024 x 768 rectangle when there is no
// screen at all.
QRect ScreenOf(QWidget* window) {
  QScreen* screen = window != nullptr && window->screen() != nullptr ? window->screen()
                                                                     : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Where a box goes from `window`: as a message box.
void PlaceFrom(QWidget* window, QWidget& box) {
  // adjustSize comes first so that sizeHint below reflects the finished layout.
  box.adjustSize();
  const QPoint origin = window != nullptr ? window->pos() : QPoint(-kMessageOffset, -kMessageOffset);
  box.move(MessageBoxPosition(origin, box.sizeHint(), ScreenOf(window)));
}

void PlaceBox(QWidget* window, QMessageBox& box) {
  box.setWindowTitle(kApplicationTitle);
  // Clears the icons that some styles put on standard buttons.
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());  // plain buttons
  box.adjustSize();
  const QPoint origin = window != nullptr ? window->pos() : QPoint(-kMessageOffset, -kMessageOffset);
  box.move(MessageBoxPosition(origin, box.sizeHint(), ScreenOf(window)));
}

void RunPlacedBox(QWidget* window, QMessageBox& box) {
  // The buttons must be set before PlaceBox, because placement measures the box with its buttons
  // in place.
  box.setStandardButtons(QMessageBox::Ok);
  PlaceBox(window, box);
  box.exec();
}

}  // namespace

void Dialogs::ShowMessage(QWidget* window, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
  RunPlacedBox(window, box);
}

void Dialogs::ShowError(QWidget* window, const QString& text) {
  QString message = text;
  // A period is added only when missing: "Port busy" becomes "Port busy.", and empty text becomes
  // ".".
  if (!message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, message, QMessageBox::Ok);
  RunPlacedBox(window, box);
}

bool Dialogs::AskYesNo(QWidget* window, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Yes | QMessageBox::No);
  // No is the default button, and any result but Yes returns false.
  box.setDefaultButton(QMessageBox::No);
  PlaceBox(window, box);
  return box.exec() == QMessageBox::Yes;
}

// Parts come in name|pattern pairs: "Servo files|*.qxs|All files|*.*" gives "Servo files (*.qxs)"
// and "All files (*.*)". A name that already holds '(' is kept as it is, an odd last part is
// dropped, and an empty string gives an empty list.
QStringList FileDialogFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList names;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (%1)").arg(parts[i + 1]);
    names << name;
  }
  return names;
}

namespace {

void Configure(QFileDialog& dialog, const FileDialogOptions& options) {
  const QStringList filters = FileDialogFilters(options.filter);
  dialog.setNameFilters(filters);
  // filterIndex counts from 1; 0 or a value past the end of the list leaves Qt's default
  // selection.
  const int index = options.filterIndex - 1;
  if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  if (!options.title.isEmpty()) dialog.setWindowTitle(options.title);
  if (!options.sidebarFolders.isEmpty()) {
    // The extra folders are appended after the sidebar entries the dialog already has.
    QList<QUrl> places = dialog.sidebarUrls();
    for (const QString& folder : options.sidebarFolders) places.append(QUrl::fromLocalFile(folder));
    dialog.setSidebarUrls(places);
  }
}

}  // namespace

std::optional<QString> Dialogs::ChooseOpenFile(QWidget* parent, const FileDialogOptions& options) {
  QFileDialog dialog(parent);
  Configure(dialog, options);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // the name need not exist; opening reports it
  // Cancelling, or accepting with nothing selected, yields nullopt; otherwise the first selected
  // path is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

std::optional<QString> Dialogs::ChooseSaveFile(QWidget* parent, const FileDialogOptions& options) {
  QFileDialog dialog(parent);
  Configure(dialog, options);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The final name gets its suffix only afterwards, so the editor asks about
  // overwriting itself, judged on that name.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

// This static question box is not moved through MessageBoxPosition; No is its default button.
bool Dialogs::ConfirmOverwrite(QWidget* parent, const QString& path) {
  const auto answer =
      QMessageBox::question(parent, kApplicationTitle,
                            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  return answer == QMessageBox::Yes;
}

void Dialogs::ShowTable(QWidget* window, const QString& title, const TableContent& table) {
  // Every widget below is a child of the stack-allocated box and is deleted with it when the
  // function returns.
  QDialog box(window);
  box.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&box);
  auto* heading = new QLabel(table.heading, &box);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  // With no rows there is no table, only the heading, the note and Close.
  if (!table.rows.isEmpty()) {
    auto* rows = new QTableWidget(static_cast<int>(table.rows.size()),
                                  static_cast<int>(table.columns.size()), &box);
    rows->setHorizontalHeaderLabels(table.columns);
    rows->verticalHeader()->hide();
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionMode(QAbstractItemView::NoSelection);
    for (int r = 0; r < table.rows.size(); ++r) {
      // Cells past the column count are dropped, and short rows leave their remaining cells empty.
      for (int c = 0; c < table.rows[r].size() && c < table.columns.size(); ++c) {
        rows->setItem(r, c, new QTableWidgetItem(table.rows[r][c]));
      }
    }
    rows->resizeColumnsToContents();
    rows->horizontalHeader()->setStretchLastSection(true);
    rows->setMinimumWidth(420);
    layout->addWidget(rows);
  }
  if (!table.note.isEmpty()) {
    auto* note = new QLabel(table.note, &box);
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &box);
  // Close is the only button. It emits rejected, which ends exec().
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout->addWidget(buttons);
  PlaceFrom(window, box);
  box.exec();
}

std::optional<int> Dialogs::ChooseFromMenu(QWidget* parent, QPoint globalPosition,
                                           const QStringList& entries) {
  QMenu menu(parent);
  for (const QString& entry : entries) menu.addAction(entry);
  // exec blocks and returns null when the menu is dismissed.
  const QAction* chosen = menu.exec(globalPosition);
  if (chosen == nullptr) return std::nullopt;
  // Actions were added in entry order, so the chosen action's position is the entry index. Looking
  // it up by pointer keeps duplicate entries apart.
  const qsizetype index = menu.actions().indexOf(chosen);
  if (index < 0) return std::nullopt;
  return static_cast<int>(index);
}

void Dialogs::ShowText(QWidget* window, const TextContent& content) {
  QDialog box(window);
  box.setWindowTitle(content.title);
  auto* layout = new QVBoxLayout(&box);
  auto* text = new QPlainTextEdit(content.text, &box);
  text->setReadOnly(true);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setMinimumSize(460, 360);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &box);
  QPushButton* saveAs = buttons->addButton(QStringLiteral("Save as…"), QDialogButtonBox::ActionRole);
  QPushButton* print = buttons->addButton(QStringLiteral("Print…"), QDialogButtonBox::ActionRole);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  // The lambdas hold references to content and box. These stay valid because box.exec() below
  // keeps the function running while the buttons can be clicked.
  QObject::connect(saveAs, &QPushButton::clicked, &box, [&content] {
    // Save as does nothing unless the caller supplied a saveAs callback.
    if (content.saveAs) content.saveAs();
  });
  QObject::connect(print, &QPushButton::clicked, &box, [&box, &content] {
    QPrinter printer;
    QPrintDialog choice(&printer, &box);
    // Cancelling the print dialog prints nothing.
    if (choice.exec() != QDialog::Accepted) return;
    QTextDocument document;
    // Printing uses a separate document set in the same fixed-pitch system font as the viewer.
    document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document.setPlainText(content.text);
    document.print(&printer);
  });
  layout->addWidget(buttons);
  PlaceFrom(window, box);
  box.exec();
}

}  // namespace quorvel
