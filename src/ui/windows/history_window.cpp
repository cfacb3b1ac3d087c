/*
 * Shows the journal of servo changes as a list, newest first, with details of the selected entry.
 * Reload fetches the rows from the flows into rows_ and rebuilds the list, keeping the selection
 * by entry id. It then calls ShowSelected, which fills the changes list and enables the entry
 * buttons from the selected row. Selected hands out a pointer into rows_, so it is valid only
 * until the next Reload. Restore, save, export and import work on the selected row's id or on the
 * whole journal, and do nothing when the session keeps no journal.
 */
#include "ui/windows/history_window.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "link/journal_document.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/settings_file_actions.h"

namespace quorvel {

namespace {

// Column indices in the same order as the header labels set in the constructor.
enum Column { kWhen, kFrontend, kModel, kWhat, kOutcome };

const QColor kDoneColour(0x2E, 0x7D, 0x32);
const QColor kFailedColour(0xCF, 0x24, 0x1C);
const QColor kUnfinishedColour(0xC7, 0x7C, 0x02);

// kDoneColour for success, kFailedColour for an entry that finished without success,
// kUnfinishedColour for one that never finished.
QColor OutcomeColour(const HistoryRow& row) {
  if (row.succeeded) return kDoneColour;
  return row.finished ? kFailedColour : kUnfinishedColour;
}

// A filled dot in the outcome's colour, so success reads at a glance.
QIcon OutcomeDot(const QColor& colour) {
  // A 12 × 12 transparent pixmap with the circle inset by one pixel on each side, leaving room for
  // the antialiased edge.
  QPixmap dot(12, 12);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(1, 1, 10, 10));
  return QIcon(dot);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

SkinButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                       const ButtonColours& colours) {
  const QFont font = PixelFont(QStringLiteral("Arial"), 14, true);
  auto* button = new SkinButton(parent, name, QRect(), caption, font);
  button->SetColours(colours);
  // At least wide enough for the caption plus 24 pixels of padding, and 28 pixels high.
  button->setMinimumSize(QFontMetrics(font).horizontalAdvance(caption) + 24, 28);
  return button;
}

// The export file's name: ".json" is added to a name without a suffix.
QString ExportFileNameFor(const QString& chosen) {
  // Example: "backup" becomes "backup.json", while "backup.txt" is kept as chosen.
  return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".json") : chosen;
}

}  // namespace

HistoryWindow::HistoryWindow(EditorFlows& flows, Dialogs& dialogs, const ButtonColours& colours,
                             QWidget* parent)
    : QDialog(parent), flows_(flows), dialogs_(dialogs) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setWindowTitle(QStringLiteral("History of changes"));
  setSizeGripEnabled(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(artwork::chrome::kWindowColour));
  setPalette(palette);
  const QFont font = PixelFont(QStringLiteral("Arial"), 13, false);
  setFont(font);

  auto* intro = new QLabel(
      QStringLiteral("Every change made to a servo, newest first. Pick one to see what it changed; "
                     "the block before or after it can be put back on the servo or saved as a "
                     "settings file."),
      this);
  intro->setWordWrap(true);

  entries = new QTreeWidget(this);
  entries->setObjectName(QStringLiteral("entries"));
  entries->setRootIsDecorated(false);
  entries->setUniformRowHeights(true);
  entries->setAlternatingRowColors(true);
  entries->setHeaderLabels({QStringLiteral("When"), QStringLiteral("From"), QStringLiteral("Servo"),
                            QStringLiteral("What"), QStringLiteral("Outcome")});
  entries->header()->setStretchLastSection(true);
  entries->setColumnWidth(kWhen, 150);
  entries->setColumnWidth(kFrontend, 90);
  entries->setColumnWidth(kModel, 80);
  entries->setColumnWidth(kWhat, 220);

  whereNote = new QLabel(this);
  whereNote->setObjectName(QStringLiteral("whereNote"));
  whereNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  emptyNote = new QLabel(QStringLiteral("No change has been recorded yet."), this);
  emptyNote->setObjectName(QStringLiteral("emptyNote"));
  unreadableNote = new QLabel(this);
  unreadableNote->setObjectName(QStringLiteral("unreadableNote"));
  unreadableNote->setWordWrap(true);
  unreadableNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  unreadableNote->setStyleSheet(QStringLiteral("color: #CF241C;"));

  auto* changesCaption = new QLabel(QStringLiteral("What it changed"), this);
  changesCaption->setFont(PixelFont(QStringLiteral("Arial"), 14, true));
  changes = new QTreeWidget(this);
  changes->setObjectName(QStringLiteral("changes"));
  changes->setRootIsDecorated(false);
  changes->setHeaderLabels(
      {QStringLiteral("Value"), QStringLiteral("Before"), QStringLiteral("\u2192 After")});
  changes->setColumnWidth(0, 180);
  changes->setColumnWidth(1, 140);
  changes->setMaximumHeight(170);
  changesNote = new QLabel(this);
  changesNote->setObjectName(QStringLiteral("changesNote"));
  changesNote->setWordWrap(true);

  btnRestoreBefore =
      MakeButton(this, QStringLiteral("btnRestoreBefore"), QStringLiteral("Restore before"), colours);
  btnRestoreAfter =
      MakeButton(this, QStringLiteral("btnRestoreAfter"), QStringLiteral("Restore after"), colours);
  btnSaveBefore = MakeButton(this, QStringLiteral("btnSaveBefore"),
                             QStringLiteral("Save before as\u2026"), colours);
  btnSaveAfter =
      MakeButton(this, QStringLiteral("btnSaveAfter"), QStringLiteral("Save after as\u2026"), colours);
  btnExport =
      MakeButton(this, QStringLiteral("btnExport"), QStringLiteral("Export history\u2026"), colours);
  btnImport =
      MakeButton(this, QStringLiteral("btnImport"), QStringLiteral("Import history\u2026"), colours);
  btnClose = MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("Close"), colours);

  auto* entryButtons = new QHBoxLayout;
  for (SkinButton* button : {btnRestoreBefore, btnRestoreAfter, btnSaveBefore, btnSaveAfter}) {
    entryButtons->addWidget(button);
  }
  entryButtons->addStretch();
  auto* journalButtons = new QHBoxLayout;
  journalButtons->addWidget(btnExport);
  journalButtons->addWidget(btnImport);
  journalButtons->addStretch();
  journalButtons->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(whereNote);
  layout->addWidget(entries, 1);
  layout->addWidget(emptyNote);
  layout->addWidget(unreadableNote);
  layout->addWidget(changesCaption);
  layout->addWidget(changes);
  layout->addWidget(changesNote);
  layout->addLayout(entryButtons);
  layout->addLayout(journalButtons);
  resize(820, 620);

  // Any change of current row, by user or code, refreshes the details pane.
  connect(entries, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });
  connect(btnRestoreBefore, &QPushButton::clicked, this,
          [this] { RestoreClick(JournalSide::kBefore); });
  connect(btnRestoreAfter, &QPushButton::clicked, this, [this] { RestoreClick(JournalSide::kAfter); });
  connect(btnSaveBefore, &QPushButton::clicked, this, [this] { SaveAsClick(JournalSide::kBefore); });
  connect(btnSaveAfter, &QPushButton::clicked, this, [this] { SaveAsClick(JournalSide::kAfter); });
  connect(btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
  connect(btnImport, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void HistoryWindow::Reload() {
  const HistoryRow* selected = Selected();
  // The id is copied before rows_ is replaced, because the pointer from Selected points into the
  // old rows.
  const std::string keep = selected != nullptr ? selected->id : std::string();
  std::vector<std::string> unreadable;
  rows_ = flows_.HistoryList(&unreadable);

  // Signals are held back while the list is cleared and refilled; ShowSelected is called once,
  // explicitly, at the end.
  const QSignalBlocker quiet(entries);
  entries->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows_.size()));
  // Defaults to the first, newest row; if the kept id is gone, that row is selected instead, and
  // with no rows nothing is.
  int keepIndex = rows_.empty() ? -1 : 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const HistoryRow& row = rows_[i];
    auto* item = new QTreeWidgetItem(
        {Text(row.when), Text(row.frontend), Text(row.model), Text(row.what), Text(row.outcome)});
    const QColor colour = OutcomeColour(row);
    item->setIcon(kOutcome, OutcomeDot(colour));
    item->setForeground(kOutcome, colour);
    item->setToolTip(kOutcome, Text(row.outcome));
    items.append(item);
    if (!keep.empty() && row.id == keep) keepIndex = static_cast<int>(i);
  }
  entries->addTopLevelItems(items);
  emptyNote->setVisible(rows_.empty());
  // The flows' journal may be null; then the note says no journal is kept, and ShowSelected
  // disables export and import.
  whereNote->setText(flows_.History() != nullptr
                         ? QStringLiteral("Kept in %1.").arg(Text(flows_.History()->Where()))
                         : QStringLiteral("No journal is kept in this session."));

  // Each problem the flows reported is listed on its own line below the heading; with none, the
  // note is hidden.
  if (unreadable.empty()) {
    unreadableNote->clear();
    unreadableNote->hide();
  } else {
    QString text = QStringLiteral("Entries that cannot be read:");
    for (const std::string& problem : unreadable) text += QStringLiteral("\n") + Text(problem);
    unreadableNote->setText(text);
    unreadableNote->show();
  }
  if (keepIndex >= 0) entries->setCurrentItem(entries->topLevelItem(keepIndex));
  ShowSelected();
}

int HistoryWindow::SelectedRow() const {
  QTreeWidgetItem* item = entries->currentItem();
  return item != nullptr ? entries->indexOfTopLevelItem(item) : -1;
}

void HistoryWindow::SelectRow(int index) { entries->setCurrentItem(entries->topLevelItem(index)); }

// Null when nothing is selected or the index falls outside rows_.
const HistoryRow* HistoryWindow::Selected() const {
  const int index = SelectedRow();
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return nullptr;
  return &rows_[static_cast<std::size_t>(index)];
}

// With no row selected, the changes list is empty and all four entry buttons are disabled; export
// and import depend only on whether a journal exists.
void HistoryWindow::ShowSelected() {
  const HistoryRow* row = Selected();
  changes->clear();
  for (const HistoryChange& change : row != nullptr ? row->changes : std::vector<HistoryChange>{}) {
    changes->addTopLevelItem(
        new QTreeWidgetItem({Text(change.caption), Text(change.before), Text(change.after)}));
  }
  changesNote->setText(row != nullptr ? Text(row->changesNote) : QString());
  changesNote->setVisible(row != nullptr && !row->changesNote.empty());
  btnRestoreBefore->setEnabled(row != nullptr && row->hasBefore);
  btnSaveBefore->setEnabled(row != nullptr && row->hasBefore);
  btnRestoreAfter->setEnabled(row != nullptr && row->hasAfter);
  btnSaveAfter->setEnabled(row != nullptr && row->hasAfter);
  btnExport->setEnabled(flows_.History() != nullptr);
  btnImport->setEnabled(flows_.History() != nullptr);
}

// The restore adds a journal entry of its own, so the list is reloaded; the selection stays on the
// same id.
void HistoryWindow::RestoreClick(JournalSide side) {
  const HistoryRow* row = Selected();
  if (row == nullptr) return;
  flows_.RestoreFromHistory(row->id, side);
  // The restore is an entry of its own.
  Reload();
}

void HistoryWindow::SaveAsClick(JournalSide side) {
  const HistoryRow* row = Selected();
  if (row == nullptr) return;
  // When the flows cannot produce the kept block, nothing is shown and no file dialog opens.
  const std::optional<ParameterBlock> kept = flows_.HistoryBlock(row->id, side);
  if (!kept) return;
  ParameterBlock fileBlock = *kept;
  // The kept block as it is: no slider is encoded into it.
  SaveSettingsFile(this, dialogs_, fileBlock, [](ParameterBlock&) {});
}

// Asks before overwriting only when the target file already exists; a refusal ends the export with
// nothing written.
void HistoryWindow::ExportClick() {
  JournalStore* journal = flows_.History();
  if (journal == nullptr) return;
  const std::optional<QString> chosen =
      dialogs_.ChooseSaveFile(this, {QStringLiteral("Export history"), kHistoryFilter, 1});
  if (!chosen) return;
  const QString fileName = ExportFileNameFor(*chosen);
  if (QFileInfo::exists(fileName) && !dialogs_.ConfirmOverwrite(this, fileName)) return;
  const std::vector<StoredJournalEntry> stored = journal->List();
  const std::string document = ExportDocument(stored);
  // Replaced only whole: a failed export leaves an older file as it was.
  QSaveFile file(fileName);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(document.data(), static_cast<qint64>(document.size())) ==
                           static_cast<qint64>(document.size()) &&
                       file.commit();
  if (!written) {
    dialogs_.ShowError(this, QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    return;
  }
  // The noun follows the count: one gives "entry", zero or two give "entries".
  dialogs_.ShowMessage(this, QStringLiteral("Exported %1 %2 to %3.")
                                 .arg(stored.size())
                                 .arg(stored.size() == 1 ? QStringLiteral("entry")
                                                         : QStringLiteral("entries"))
                                 .arg(fileName));
}

// Checks run in order before the import: a regular file, no larger than kMaxExportFileSize,
// openable, and a document that parses. The first failure is reported and stops the import.
void HistoryWindow::ImportClick() {
  JournalStore* journal = flows_.History();
  if (journal == nullptr) return;
  const std::optional<QString> chosen =
      dialogs_.ChooseOpenFile(this, {QStringLiteral("Import history"), kHistoryFilter, 1});
  if (!chosen) return;
  // Only a regular file is read, so a pipe or a device never blocks the window.
  const QFileInfo info(*chosen);
  if (!info.isFile()) {
    dialogs_.ShowError(this, QStringLiteral("Cannot read %1: it is not a file").arg(*chosen));
    return;
  }
  // The size is checked before readAll, so the whole file is read into memory only when it is
  // within the limit.
  if (static_cast<std::size_t>(info.size()) > kMaxExportFileSize) {
    dialogs_.ShowError(
        this, QStringLiteral("Cannot read %1: it is larger than any history export").arg(*chosen));
    return;
  }
  QFile file(*chosen);
  if (!file.open(QIODevice::ReadOnly)) {
    dialogs_.ShowError(this, QStringLiteral("Cannot read %1: %2").arg(*chosen, file.errorString()));
    return;
  }
  const QByteArray text = file.readAll();
  std::string problem;
  const std::optional<ParsedExport> parsed =
      ParseExportDocument(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                          problem);
  if (!parsed) {
    dialogs_.ShowError(this, QStringLiteral("Cannot import %1: %2").arg(*chosen, Text(problem)));
    return;
  }
  // The parsed entries go into the journal, and the list is reloaded so they appear before the
  // summary is shown.
  const ImportSummary summary = ImportEntries(*journal, *parsed);
  Reload();
  dialogs_.ShowMessage(this, Text(ImportSummaryText(summary, journal->Where())));
}

}  // namespace quorvel
