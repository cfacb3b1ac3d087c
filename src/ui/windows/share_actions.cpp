/*
 * Implements the Compare, set-up code and set-up sheet actions that both editors share. The model
 * decides the presets: PresetsOf gives the mode ids, CompareSources builds the menu captions from
 * them, and CompareFromMenu maps a chosen index back through the same list, so the two stay in
 * step. Every result is computed by EditorFlows. These functions only open menus and dialogs, move
 * text through the clipboard and write the sheet file.
 */
#include "ui/windows/share_actions.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QSaveFile>
#include <QShortcut>
#include <QWidget>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "firmware/upgrade/firmware_file_check.h"
#include "params/presets.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/settings_file_actions.h"

namespace quorvel {

namespace {

// Any model other than kServoPro gets the standard presets.
std::vector<std::uint8_t> PresetsOf(ServoModel model) {
  if (model == kServoPro) return {kModeIdBasic, kModeIdFutaba, kModeIdSanwa};
  return {kModeIdStandard, kModeIdZelta};
}

// Upper-cases only the first character; an empty string comes back as it is.
QString Capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// The presets go by their buttons' captions: STANDARD, ZELTA; Basic, ...
QString PresetCaption(ServoModel model, std::uint8_t modeId) {
  const QString name = MessageText(PresetName(modeId));
  return model == kServoPro ? Capitalised(name) : name.toUpper();
}

// Menu indices run: the servo, a file, then one entry per preset starting at kFirstPresetSource,
// then the history entry right after the last preset. For a pro servo, the three presets take
// indices 2 to 4 and history is 5.
constexpr int kServoSource = 0;
constexpr int kFileSource = 1;
constexpr int kFirstPresetSource = 2;

}  // namespace

void AddShareShortcuts(QWidget* window, const ShareButtons& buttons) {
  const std::array<std::pair<QAbstractButton*, QKeySequence>, 4> keys{{
      {buttons.compare, QKeySequence(Qt::CTRL | Qt::Key_D)},
      {buttons.copyCode, QKeySequence(QKeySequence::Copy)},
      {buttons.pasteCode, QKeySequence(QKeySequence::Paste)},
      {buttons.sheet, QKeySequence(QKeySequence::Print)},
  }};
  for (const auto& [button, key] : keys) {
    // Each shortcut belongs to the window and just clicks its button, so the key and the button
    // run the same handler.
    auto* shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    // The tool tip is the caption with any ellipsis removed, followed by the key in the platform's
    // notation. For example, "Compare…" with Ctrl+D reads "Compare (Ctrl+D)" where Ctrl is shown
    // by that name.
    button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text().remove(QStringLiteral("…")),
                                                     key.toString(QKeySequence::NativeText)));
  }
}

// No count gives empty text, one gives the singular, and any other number is spelled out, for
// example 3 gives "3 changes".
QString ChangeCountText(std::optional<int> count) {
  if (!count) return {};
  if (*count == 0) return QStringLiteral("No changes");
  if (*count == 1) return QStringLiteral("1 change");
  return QStringLiteral("%1 changes").arg(*count);
}

void ShowChangeCount(QLabel* label, EditorFlows& flows, ServoModel model) {
  if (label == nullptr) return;  // sliders set up before the label is made
  label->setText(ChangeCountText(flows.ChangeCount(model)));
}

TableContent ComparisonTable(const Comparison& comparison) {
  TableContent table;
  const QString against = MessageText(comparison.against);
  // The heading ends with a bare full stop when nothing differs and with the singular for one
  // difference. Otherwise it gives the count, for example ": 4 named values differ." for four
  // rows.
  const auto differing = static_cast<int>(comparison.changes.size());
  table.heading = QStringLiteral("The editor compared with %1").arg(against);
  if (differing == 1) {
    table.heading += QStringLiteral(": 1 named value differs.");
  } else if (differing > 1) {
    table.heading += QStringLiteral(": %1 named values differ.").arg(differing);
  } else {
    table.heading += QLatin1Char('.');
  }
  // The middle column is headed by the compared source's name with a capital first letter. Each
  // row holds caption, before and after, matching the three columns.
  table.columns = {QStringLiteral("Setting"), Capitalised(against), QStringLiteral("Editor")};
  for (const HistoryChange& change : comparison.changes) {
    table.rows.append(
        {MessageText(change.caption), MessageText(change.before), MessageText(change.after)});
  }
  table.note = MessageText(comparison.note);
  return table;
}

QStringList CompareSources(ServoModel model) {
  QStringList sources = {QStringLiteral("The servo (what Write would change)"),
                         QStringLiteral("A settings file…")};
  for (const std::uint8_t modeId : PresetsOf(model)) {
    sources << QStringLiteral("The preset %1").arg(PresetCaption(model, modeId));
  }
  sources << QStringLiteral("A history entry…");
  return sources;
}

// The newest kept blocks of the servo's model, two per entry at most; as
// many as a menu shows well.
constexpr std::size_t kHistoryMenuEntries = 20;

// The target of one history menu line: the journal entry's id and which of its kept blocks to use.
struct HistorySource {
  std::string id;
  JournalSide side;
};

void CompareWithHistoryFromMenu(QWidget* window, QPoint at, Dialogs& dialogs, EditorFlows& flows,
                                ServoModel model) {
  QStringList entries;
  std::vector<HistorySource> sources;
  const std::string product = ProductName(model);
  for (const HistoryRow& row : flows.HistoryList()) {
    // The cap is tested before each entry, and entries of other models are skipped without
    // counting. Each kept side adds its own line.
    if (sources.size() >= kHistoryMenuEntries) break;
    if (row.model != product) continue;
    for (const JournalSide side : {JournalSide::kBefore, JournalSide::kAfter}) {
      if (!(side == JournalSide::kBefore ? row.hasBefore : row.hasAfter)) continue;
      entries << QStringLiteral("%1  %2, %3")
                     .arg(QString::fromStdString(row.when), QString::fromStdString(row.what),
                          QLatin1String(JournalSideName(side)));
      // entries and sources grow together, so menu index i picks sources[i].
      sources.push_back({row.id, side});
    }
  }
  if (sources.empty()) {
    dialogs.ShowMessage(window, QStringLiteral("The history keeps no set-up of this servo model yet."));
    return;
  }
  const std::optional<int> chosen = dialogs.ChooseFromMenu(window, at, entries);
  // A cancelled menu or an index outside the built list does nothing.
  if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= sources.size()) return;
  const HistorySource& source = sources[static_cast<std::size_t>(*chosen)];
  flows.CompareWithHistory(model, source.id, source.side);
}

void CompareFromMenu(QWidget* window, QWidget* anchor, Dialogs& dialogs, EditorFlows& flows,
                     ServoModel model, const QString& journalFolder) {
  // The menu opens at the anchor's bottom-left corner in screen coordinates; the history menu
  // reuses the same point.
  const QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
  const std::optional<int> chosen = dialogs.ChooseFromMenu(window, at, CompareSources(model));
  if (!chosen) return;
  if (*chosen == kServoSource) {
    flows.CompareWithServo(model);
    return;
  }
  if (*chosen == kFileSource) {
    const std::optional<ChosenSettingsFile> file =
        ChooseSettingsFile(window, dialogs, kSettingsFilter, journalFolder);
    if (!file) return;
    // Only the file's base name, without its folder, labels the comparison.
    flows.CompareWithBlock(model, QFileInfo(file->fileName).fileName().toStdString(), file->block);
    return;
  }
  const std::vector<std::uint8_t> presets = PresetsOf(model);
  // Indices 0 and 1 were handled above, so the offset starts at zero. An index past the history
  // entry matches neither branch and does nothing.
  const auto preset = static_cast<std::size_t>(*chosen - kFirstPresetSource);
  if (preset < presets.size()) {
    flows.CompareWithPreset(model, presets[preset]);
  } else if (preset == presets.size()) {
    CompareWithHistoryFromMenu(window, at, dialogs, flows, model);
  }
}

void CopySetupCode(QWidget* window, Dialogs& dialogs, EditorFlows& flows, ServoModel model) {
  // The text shown is exactly the one placed on the clipboard.
  const QString code = QString::fromStdString(flows.SetupCodeShown(model));
  QGuiApplication::clipboard()->setText(code);
  dialogs.ShowMessage(window, QStringLiteral("The set-up code is on the clipboard:\n\n%1").arg(code));
}

void PasteSetupCode(EditorFlows& flows, ServoModel model) {
  // The view points into text, which lives until PasteSetupCode returns; an empty clipboard gives
  // an empty view. Refusing a bad code is left to the flows.
  const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
  flows.PasteSetupCode(model,
                       std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// The suffix test ignores case: "setup.TXT" stays as it is, and "setup" becomes "setup.txt".
QString SheetFileNameFor(const QString& chosen) {
  if (chosen.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) return chosen;
  return chosen + QStringLiteral(".txt");
}

void ShowSetupSheet(QWidget* window, Dialogs& dialogs, EditorFlows& flows, ServoModel model) {
  const QString text = MessageText(flows.SetupSheetShown(model));
  // text is captured by value, but dialogs is captured by reference, so it must still exist
  // whenever Save as… runs.
  const auto saveAs = [window, &dialogs, text] {
    const std::optional<QString> chosen =
        dialogs.ChooseSaveFile(window, {kSheetTitle, kSheetFilter, 1});
    if (!chosen) return;
    const QString fileName = SheetFileNameFor(*chosen);
    if (QFileInfo::exists(fileName) && !dialogs.ConfirmOverwrite(window, fileName)) return;
    // Written whole or not at all, as settings files are.
    QSaveFile file(fileName);
    const QByteArray bytes = text.toUtf8();
    // If the open fails, the write is short, or the commit fails, the error is shown. An
    // uncommitted QSaveFile is discarded, so an existing file keeps its old contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      dialogs.ShowError(window,
                        QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    }
  };
  dialogs.ShowText(window, {kSheetTitle, text, saveAs});
}

}  // namespace quorvel
