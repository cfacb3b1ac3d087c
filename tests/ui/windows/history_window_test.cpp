// The History of changes and "Recover a servo…" in both editors, on the
// simulated adapter and its bootloader: what the History lists, the way
// back from it (restore, save, export and import), the recovery dialog's
// two ways out of a bootloader, and the offer of it after a cut upgrade.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/firmware_key.h"
#include "firmware/txaes.h"
#include "link/commands.h"
#include "link/journal_document.h"
#include "link/memory_journal.h"
#include "platform/journal_folder.h"
#include "sim/simulated_bootloader.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::ServoKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives Form1's controller an in-memory journal and attaches a simulated bootloader to the
// adapter, so changes are journaled and bootloader commands get answers.
class HistoryWindowTest : public GuiFixture {
 protected:
  HistoryWindowTest() {
    // Set before any test step, so every change the test makes is journaled here unless a test
    // switches to a journal folder.
    Form1->controller.SetJournal(&journal);
    bootloader.AttachTo(adapter);
  }

  // Starts with a servo whose block differs from every preset, and returns it.
  // A later call exchanges the servo, which the next poll tick identifies.
  ParameterBlock Start(ServoKind kind) {
    // The first call starts the controller with the servo. A later call attaches the new kind,
    // lets the window see the adapter, and runs one poll tick so the new servo is identified
    // before the log is cleared.
    if (!started_) {
      StartWithServo(kind);
      started_ = true;
    } else {
      adapter->AttachServo(kind);
      Form1->UpdateAdapterState();
      Form1->tmr1Timer();
      adapter->ClearLog();
    }
    // Both bytes are set in the simulated servo's memory after the poll, and the returned copy is
    // what restore and save are later checked against.
    adapter->Memory()[6] = 123;
    adapter->Memory()[90] = 0x3C;
    return adapter->Memory();
  }

  // Clicks History and processes events so the window shows; returns the window Form1 keeps, which
  // is null if none was made.
  HistoryWindow* OpenHistory() {
    Form1->btnHistory->click();
    Pump();
    return Form1->historyWindow;
  }

  // The texts of the History's list, one row per entry, column by column.
  static std::vector<QStringList> Listed(const HistoryWindow& history) {
    std::vector<QStringList> rows;
    for (int i = 0; i < history.entries->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = history.entries->topLevelItem(i);
      QStringList columns;
      for (int c = 0; c < item->columnCount(); ++c) columns << item->text(c);
      rows.push_back(columns);
    }
    return rows;
  }

  // One line per changed value, as "caption: before -> after" from the first three columns.
  static QStringList ChangesShown(const HistoryWindow& history) {
    QStringList shown;
    for (int i = 0; i < history.changes->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = history.changes->topLevelItem(i);
      shown << item->text(0) + ": " + item->text(1) + " -> " + item->text(2);
    }
    return shown;
  }

  // Counts since the adapter's last ClearLog.
  int Count(std::uint8_t command) const {
    const std::vector<std::uint8_t> commands = Commands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
  }

  // A sealed firmware image of 16 bytes, 00 to 0F at address 0, for `tag`.
  QString FirmwareFile(const char* tag) {
    // The tag is spliced into the first line. The plain text is written, then sealed with the
    // default firmware key; both paths are fixed, so each call overwrites the files of the last
    // one.
    const std::string text = std::string("@0100") + tag +
                             " test\n"
                             ":10000000000102030405060708090A0B0C0D0E0F78\n"
                             ":00000001FF\n";
    const QString plain = dir.filePath(QStringLiteral("fw.txt"));
    const QString sealed = dir.filePath(QStringLiteral("fw.sfw"));
    QFile file(plain);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    EXPECT_TRUE(TXAes().AESEncFile(plain.toLocal8Bit().constData(), sealed.toLocal8Bit().constData(),
                                   FirmwareKey(kDefaultFirmwareKeyByte)));
    return sealed;
  }

  QTemporaryDir dir;
  MemoryJournal journal;
  sim::SimulatedBootloader bootloader{7};
  // Lets Start tell a first call from a later one that only exchanges the servo.
  bool started_ = false;
};

// --- the entries -------------------------------------------------------------------

TEST_F(HistoryWindowTest, ListsWhatWritePresetAndResetDidNewestFirstWithTheChangedValues) {
  // Uses StartWithServo directly, so the servo keeps its unpatched block here.
  StartWithServo(ServoKind::kStandard);
  const QString torqueBefore = Form1->cxlblToruqe->text();
  Form1->cxtrTorque->SetPosition(3);
  const QString torqueAfter = Form1->cxlblToruqe->text();
  Form1->btnWriteClick(Form1->btnWrite);
  Form1->vgtxtText2Click();                     // the ZELTA preset
  Form3->imgSetDefauClick(Form3->imgSetDefau);  // the factory reset
  // Cleared so the final check shows that opening and selecting in the History shows no box of its
  // own.
  dialogs.shown.clear();

  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->isVisible());
  const std::vector<QStringList> rows = Listed(*history);
  ASSERT_EQ(rows.size(), 3U);
  // mid(1) drops the time in column 0, which is checked only for order: each row's time text must
  // not sort before the next row's.
  EXPECT_EQ(rows[0].mid(1), (QStringList{"Quorvel", "QX-MD", "Factory reset", "Done"}));
  EXPECT_EQ(rows[1].mid(1), (QStringList{"Quorvel", "QX-MD", "Preset zelta", "Done"}));
  EXPECT_EQ(rows[2].mid(1), (QStringList{"Quorvel", "QX-MD", "Write", "Done"}));
  EXPECT_GE(rows[0][0], rows[1][0]);
  EXPECT_GE(rows[1][0], rows[2][0]);
  EXPECT_FALSE(history->entries->topLevelItem(0)->icon(4).isNull()) << "success shows at a glance";

  // Row 2 is the Write, which moved only the torque slider, so one change line is expected.
  history->SelectRow(2);
  EXPECT_THAT(ChangesShown(*history), ElementsAre("Torque: " + torqueBefore + " -> " + torqueAfter));
  EXPECT_TRUE(history->btnRestoreBefore->isEnabled());
  EXPECT_TRUE(history->btnSaveAfter->isEnabled());
  EXPECT_TRUE(dialogs.shown.empty());
}

// A failed change reads as failed, and one cut off before its end as
// unfinished, with no block after to restore or save.
TEST_F(HistoryWindowTest, FailedAndUnfinishedChangesSaySoAndKeepNoBlockAfter) {
  Start(ServoKind::kStandard);
  // Makes write-memory commands go unanswered, so the Write that follows fails and its entry reads
  // as failed.
  adapter->InjectCommandFault(sim::FaultKind::kNoAnswer, CMD_WRITE_MEMORY, 10);
  Form1->cxtrTorque->SetPosition(3);
  Form1->btnWriteClick(Form1->btnWrite);
  JournalEntry begun;
  // An hour ahead, so this begun entry sorts first. With frontend "command" it lists as
  // "quorvel-cli", and being begun without an end it is unfinished.
  begun.time = std::chrono::system_clock::now() + std::chrono::hours(1);
  begun.operation = JournalOperation::kPreset;
  begun.model = kServoStandard;
  begun.frontend = "command";
  begun.detail = "zelta";
  begun.before.block = adapter->Memory();
  std::string problem;
  ASSERT_TRUE(journal.Begin(begun, problem)) << problem;

  HistoryWindow* history = OpenHistory();
  const std::vector<QStringList> rows = Listed(*history);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0][1], "quorvel-cli");
  EXPECT_THAT(rows[0][4].toStdString(), HasSubstr("Unfinished"));
  EXPECT_THAT(rows[1][4].toStdString(), HasSubstr("Failed: "));
  // Row 0 is the unfinished entry: its block before exists, but there is no block after to restore
  // or save.
  history->SelectRow(0);
  EXPECT_TRUE(history->btnRestoreBefore->isEnabled());
  EXPECT_FALSE(history->btnRestoreAfter->isEnabled());
  EXPECT_FALSE(history->btnSaveAfter->isEnabled());
  EXPECT_TRUE(history->changesNote->isVisibleTo(history));
  EXPECT_THAT(history->changesNote->text().toStdString(), HasSubstr("No block after"));
  // The status column of the unfinished row and of the failed row are drawn in different colors.
  EXPECT_NE(history->entries->topLevelItem(0)->foreground(4).color(),
            history->entries->topLevelItem(1)->foreground(4).color());
}

// --- the way back ------------------------------------------------------------------

TEST_F(HistoryWindowTest, RestoreBeforePutsTheKeptBlockBackAndIsJournaled) {
  // The second pass exchanges the servo through Start, so it runs against a pro servo with the
  // same journal.
  for (const ServoKind kind : {ServoKind::kStandard, ServoKind::kPro}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const ParameterBlock before = Start(kind);
    if (kind == ServoKind::kStandard) {
      Form1->vgtxtText2Click();
    } else {
      Form2->btnTranBasicClick(Form2->btnTranSanwa);
    }
    // The preset must have changed memory, or restoring the block before would prove nothing.
    ASSERT_NE(adapter->Memory(), before);
    dialogs.shown.clear();
    HistoryWindow* history = OpenHistory();
    history->SelectRow(0);
    history->btnRestoreBefore->click();

    EXPECT_EQ(adapter->Memory(), before) << "byte for byte";
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_THAT(dialogs.shown[0].text.toStdString(), HasSubstr("Restored the block before"));
    // The journal lists newest first, so entries[0] is the restore just made.
    const std::vector<StoredJournalEntry> entries = journal.List();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_EQ(entries[0].entry.operation, JournalOperation::kRestore);
    EXPECT_TRUE(entries[0].entry.succeeded);
    EXPECT_EQ(entries[0].entry.after.block, before);
    EXPECT_EQ(Listed(*history).size(), entries.size()) << "the list shows the restore at once";
    EXPECT_THAT(Listed(*history)[0][3].toStdString(), HasSubstr("Restore"));
    // The restore's new entry is listed on top, pushing the restored entry to row 1.
    EXPECT_EQ(history->SelectedRow(), 1) << "the selection stays on the entry restored";
    if (kind == ServoKind::kStandard) {
      EXPECT_EQ(Form1->CurrentSettings(), DecodeStandardBlock(before)) << "shown in its editor";
    } else {
      EXPECT_EQ(Form2->CurrentSettings(), DecodeProBlock(before)) << "shown in its editor";
    }
  }
}

// The preset's entry holds a standard block, but the servo is pro by the time the History opens.
TEST_F(HistoryWindowTest, RestoreIsRefusedForAServoOfTheOtherModelWithNothingSent) {
  Start(ServoKind::kStandard);
  Form1->vgtxtText2Click();
  Start(ServoKind::kPro);
  ASSERT_EQ(State().servoModel, kServoPro);
  const ParameterBlock proMemory = adapter->Memory();
  adapter->ClearLog();
  dialogs.shown.clear();

  HistoryWindow* history = OpenHistory();
  // Each restore button is tried after selecting row 0, and each must refuse with its own box.
  for (SkinButton* restore : {history->btnRestoreBefore, history->btnRestoreAfter}) {
    history->SelectRow(0);
    restore->click();
  }
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
  EXPECT_EQ(adapter->Memory(), proMemory);
  ASSERT_EQ(dialogs.shown.size(), 2U);
  for (const ShownBox& box : dialogs.shown) {
    EXPECT_THAT(box.text.toStdString(), HasSubstr("Cannot restore"));
  }
  // Only the preset's entry exists, since the refused restores changed nothing.
  EXPECT_EQ(journal.List().size(), 1U) << "nothing was changed, so nothing is journaled";
}

TEST_F(HistoryWindowTest, SaveBeforeAndAfterAsWriteTheKeptBlocksExactly) {
  const ParameterBlock before = Start(ServoKind::kStandard);
  Form1->vgtxtText2Click();
  const ParameterBlock after = adapter->Memory();
  HistoryWindow* history = OpenHistory();
  history->SelectRow(0);
  struct Case {
    SkinButton* button;
    const char* name;
    ParameterBlock expected;
  };
  const Case cases[] = {{history->btnSaveBefore, "before", before},
                        {history->btnSaveAfter, "after", after}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer has no extension, and the file is expected with ".qvm" added.
    dialogs.saveAnswers = {dir.filePath(QString::fromLatin1(c.name))};
    c.button->click();
    QFile file(dir.filePath(QString::fromLatin1(c.name) + ".qvm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The saved file must be exactly 95 bytes, and it must hold the kept block's bytes in order
    // from its start.
    ASSERT_EQ(bytes.size(), 95);
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(),
                           reinterpret_cast<const std::uint8_t*>(bytes.constData())));
  }
  ASSERT_EQ(dialogs.saveRequests.size(), 2U);
  EXPECT_EQ(dialogs.saveRequests[0].filter, QStringLiteral("Quorvel Servo Config(*.qvm)|*.qvm"));
}

TEST_F(HistoryWindowTest, ExportThenImportIntoAnEmptyJournalGivesEqualEntries) {
  JournalFolder source(dir.filePath(QStringLiteral("source")).toStdString());
  // Switching to a journal folder here means the Write and the preset are kept on disk under
  // source's root.
  Form1->controller.SetJournal(&source, QString::fromStdString(source.Root()));
  Start(ServoKind::kStandard);
  Form1->cxtrTorque->SetPosition(3);
  Form1->btnWriteClick(Form1->btnWrite);
  Form1->vgtxtText2Click();
  HistoryWindow* history = OpenHistory();
  dialogs.saveAnswers = {dir.filePath(QStringLiteral("history"))};
  history->btnExport->click();
  const QString exported = dir.filePath(QStringLiteral("history.json"));
  ASSERT_TRUE(QFile::exists(exported));

  JournalFolder target(dir.filePath(QStringLiteral("target")).toStdString());
  Form1->controller.SetJournal(&target, QString::fromStdString(target.Root()));
  // After switching to the empty target folder, Reload must show no entries.
  history->Reload();
  EXPECT_TRUE(Listed(*history).empty());
  dialogs.shown.clear();
  dialogs.openAnswers = {exported};
  history->btnImport->click();

  const std::vector<StoredJournalEntry> kept = source.List();
  const std::vector<StoredJournalEntry> taken = target.List();
  ASSERT_EQ(kept.size(), 2U);
  ASSERT_EQ(taken.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(taken[i].id, kept[i].id);
    // Entries must keep their ids, and each entry's document must be the same in both folders.
    EXPECT_EQ(EntryDocument(taken[i]), EntryDocument(kept[i]));
  }
  ASSERT_EQ(dialogs.shown.size(), 1U);
  ImportSummary summary;
  summary.added = 2;
  // The box must read as the summary of two added entries into target's location.
  EXPECT_EQ(dialogs.shown[0].text, QString::fromStdString(ImportSummaryText(summary, target.Where())));
  EXPECT_EQ(Listed(*history).size(), 2U) << "the list shows what came in";
}

TEST_F(HistoryWindowTest, ImportRefusesWhatIsNoExportAndTakesNothing) {
  const QString notExport = dir.filePath(QStringLiteral("settings.json"));
  QFile file(notExport);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"what\": 1}");
  file.close();
  HistoryWindow* history = OpenHistory();
  // A JSON file that is not an export, and a folder, both must be refused with an error box naming
  // the path.
  for (const QString& chosen : {notExport, dir.path()}) {
    SCOPED_TRACE(chosen.toStdString());
    dialogs.shown.clear();
    dialogs.openAnswers = {chosen};
    history->btnImport->click();
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_TRUE(dialogs.shown[0].error);
    EXPECT_THAT(dialogs.shown[0].text.toStdString(), HasSubstr(chosen.toStdString()));
  }
  // The in-memory journal stays empty, since nothing was taken from either choice.
  EXPECT_TRUE(journal.List().empty());
}

TEST_F(HistoryWindowTest, EntriesThatCannotBeReadAreNamed) {
  JournalFolder folder(dir.filePath(QStringLiteral("journal")).toStdString());
  const std::filesystem::path bad =
      std::filesystem::path(folder.Root()) / "2026-12-13" / "20261213-130000-000" / "entry.json";
  // Creating the whole path as directories makes entry.json a folder, so that entry cannot be
  // read; the note names its folder and why.
  std::filesystem::create_directories(bad);  // entry.json is a folder
  Form1->controller.SetJournal(&folder, QString::fromStdString(folder.Root()));
  HistoryWindow* history = OpenHistory();
  EXPECT_TRUE(history->unreadableNote->isVisibleTo(history));
  EXPECT_THAT(history->unreadableNote->text().toStdString(), HasSubstr("20261213-130000-000"));
  EXPECT_THAT(history->unreadableNote->text().toStdString(), HasSubstr("entry.json is a folder"));
}

// --- a servo left in its bootloader ------------------------------------------------------

TEST_F(HistoryWindowTest, BothWaysOfTheRecoveryDialogBringAStuckServoBack) {
  struct Case {
    const char* name;
    ServoKind kind;
    bool flash;
  };
  const Case cases[] = {
      {"standard, leave", ServoKind::kStandard, false},
      {"standard, flash", ServoKind::kStandard, true},
      {"pro, leave", ServoKind::kPro, false},
      {"pro, flash", ServoKind::kPro, true},
  };
  // Only the first case starts the controller; later cases attach the next servo and tick once so
  // it is identified.
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!started) {
      StartWithServo(c.kind);
      started = true;
    } else {
      adapter->AttachServo(c.kind);
      Form1->tmr1Timer();
    }
    const ServoModel model = c.kind == ServoKind::kPro ? kServoPro : kServoStandard;
    adapter->SetServoInBootloader(true);
    // Two ticks, after which the poll must find no servo while it sits in its bootloader.
    Form1->tmr1Timer();
    Form1->tmr1Timer();
    ASSERT_EQ(State().servoModel, kServoNone) << "the poll finds no servo";
    // Counted before, so a flash can be checked to send exactly one packet and leaving to send
    // none.
    const std::size_t packetsBefore = bootloader.Packets().size();
    dialogs.shown.clear();

    // Each editor opens it with its own model chosen.
    RecoveryDialog* recovery = nullptr;
    // Each editor opens the dialog with its own model chosen, which Model() must report.
    if (c.kind == ServoKind::kPro) {
      Form2->btnRecover->click();
      recovery = Form2->recoveryDialog;
    } else {
      Form1->btnRecover->click();
      recovery = Form1->recoveryDialog;
    }
    ASSERT_NE(recovery, nullptr);
    EXPECT_TRUE(recovery->isVisible());
    EXPECT_EQ(recovery->Model(), model);
    if (c.flash) {
      // The image's tag matches the case's model, so the dialog accepts the file.
      dialogs.openAnswers = {FirmwareFile(c.kind == ServoKind::kPro ? "QX-MDPRO" : "QX-MDXXX")};
      recovery->btnFlashFirmware->click();
    } else {
      recovery->btnLeaveBootloader->click();
    }

    EXPECT_FALSE(adapter->ServoInBootloader());
    EXPECT_FALSE(bootloader.InSession()) << "the exit was confirmed";
    if (c.flash) {
      // One packet carries the 16-byte image, and each byte must land at the address equal to its
      // value.
      ASSERT_EQ(bootloader.Packets().size(), packetsBefore + 1);
      for (std::uint32_t address = 0; address < 16; ++address) {
        EXPECT_EQ(bootloader.Firmware().at(address), address);
      }
    } else {
      EXPECT_EQ(bootloader.Packets().size(), packetsBefore) << "no image sent";
    }
    EXPECT_EQ(journal.List().front().entry.operation,
              c.flash ? JournalOperation::kRecover : JournalOperation::kLeaveBootloader);
    // Out of the bootloader, the next tick must identify the servo again, ready for the next case.
    Form1->tmr1Timer();
    EXPECT_EQ(State().servoModel, model) << "the servo answers the poll again";
    ASSERT_FALSE(dialogs.shown.empty());
  }
}

TEST_F(HistoryWindowTest, RecoveryRefusesAServoThatAnswersAndAFileOfTheOtherModel) {
  StartWithServo(ServoKind::kStandard);
  // The servo answers here, so Leave must send neither the boot exit nor the boot hello.
  Form1->btnRecover->click();
  RecoveryDialog* recovery = Form1->recoveryDialog;
  recovery->btnLeaveBootloader->click();
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 0);
  EXPECT_EQ(Count(CMD_BOOT_HELLO), 0);

  adapter->SetServoInBootloader(true);
  Form1->tmr1Timer();
  Form1->tmr1Timer();
  adapter->ClearLog();
  // A pro image offered to the standard dialog must be refused before any report is sent.
  dialogs.openAnswers = {FirmwareFile("QX-MDPRO")};
  recovery->btnFlashFirmware->click();
  EXPECT_TRUE(adapter->WrittenReports().empty()) << "the file is checked before anything is sent";
  EXPECT_TRUE(adapter->ServoInBootloader());
  // The first box came from the refused Leave, the second from the refused flash.
  ASSERT_EQ(dialogs.shown.size(), 2U);
  EXPECT_THAT(dialogs.shown[1].text.toStdString(), HasSubstr("Nothing was sent"));
}

// An upgrade cut partway (the adapter pulled) leaves the servo in its
// bootloader; the adapter's next arrival finds no servo, and the recovery is
// offered once. An upgrade whose exit was confirmed is not offered for.
TEST_F(HistoryWindowTest, AnUpgradeCutPartwayIsOfferedForRecoveryOnceOnTheNextArrival) {
  struct Case {
    const char* name;
    sim::FaultKind fault;
    int packet;
    bool offered;
  };
  const Case cases[] = {
      {"pulled at the first packet", sim::FaultKind::kUnplug, 0, true},
      {"pulled at the last packet", sim::FaultKind::kUnplug, 1, true},
      {"a packet unanswered, exit confirmed", sim::FaultKind::kNoAnswer, 0, false},
  };
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!started) {
      StartWithServo(ServoKind::kStandard);
      started = true;
    }
    dialogs.shown.clear();
    dialogs.questions.clear();
    // Yes is the answer, so an offer of recovery opens the dialog.
    dialogs.yesAnswer = true;
    // Two packets: the image and its end record.
    const std::string image = std::string("@0100QX-MDXXX test\n") +
                              ":10000000000102030405060708090A0B0C0D0E0F78\n" +
                              ":10001000101112131415161718191A1B1C1D1E1F68\n" + ":00000001FF\n";
    const QString plain = dir.filePath(QStringLiteral("two.txt"));
    QFile text(plain);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(image.data(), static_cast<qint64>(image.size()));
    text.close();
    const QString sealed = dir.filePath(QStringLiteral("two.sfw"));
    ASSERT_TRUE(TXAes().AESEncFile(plain.toLocal8Bit().constData(), sealed.toLocal8Bit().constData(),
                                   FirmwareKey(kDefaultFirmwareKeyByte)));
    dialogs.openAnswers = {sealed};
    // The fault hits the packet with this index: 0 is the image, 1 its end record.
    bootloader.InjectPacketFault(c.fault, c.packet);
    Form1->btnUPFClick(Form1->btnUPF);
    if (c.offered) {
      EXPECT_THAT(dialogs.Texts().back().toStdString(),
                  HasSubstr(std::string(upgrade_text::kWindowRecovery)));
    }

    // The servo stays in its bootloader; the adapter comes back.
    adapter->SetPlugged(false);
    Pump();
    adapter->SetServoInBootloader(true);
    adapter->SetPlugged(true);
    Pump();
    for (int tick = 0; tick < 3; ++tick) Form1->tmr1Timer();

    // With no offer, the servo is taken out of its bootloader and one tick lets the next case
    // start with a servo that answers.
    if (!c.offered) {
      EXPECT_TRUE(dialogs.questions.empty());
      adapter->SetServoInBootloader(false);
      Form1->tmr1Timer();
      continue;
    }
    ASSERT_EQ(dialogs.questions.size(), 1U) << "offered once";
    EXPECT_THAT(dialogs.questions[0].text.toStdString(),
                HasSubstr("did not see the servo leave its bootloader"));
    EXPECT_EQ(dialogs.questions[0].window, Form1);
    ASSERT_NE(Form1->recoveryDialog, nullptr);
    EXPECT_TRUE(Form1->recoveryDialog->isVisible()) << "yes opens the recovery";
    EXPECT_EQ(Form1->recoveryDialog->Model(), kServoStandard);
    // Leaving the bootloader, closing the dialog and ticking once bring the standard servo back
    // before the next case.
    Form1->recoveryDialog->btnLeaveBootloader->click();
    EXPECT_FALSE(adapter->ServoInBootloader());
    Form1->recoveryDialog->close();
    Form1->tmr1Timer();
    ASSERT_EQ(State().servoModel, kServoStandard);
  }
}

// --- where they are ------------------------------------------------------------------

TEST_F(HistoryWindowTest, TheEntriesSitInEachEditorOverNoOtherControl) {
  for (QWidget* editor : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
    SCOPED_TRACE(editor->objectName().toStdString());
    const auto* history = editor->findChild<SkinButton*>(QStringLiteral("btnHistory"));
    const auto* recover = editor->findChild<SkinButton*>(QStringLiteral("btnRecover"));
    ASSERT_NE(history, nullptr);
    ASSERT_NE(recover, nullptr);
    EXPECT_EQ(history->text(), QStringLiteral("History"));
    EXPECT_EQ(recover->text(), QStringLiteral("Recover a servo\u2026"));
    // Only direct children are checked, and any child that is a window of its own is skipped.
    for (const QWidget* control : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == history || control == recover || control->isWindow()) continue;
      SCOPED_TRACE(control->objectName().toStdString());
      EXPECT_FALSE(control->geometry().intersects(history->geometry()));
      EXPECT_FALSE(control->geometry().intersects(recover->geometry()));
    }
    EXPECT_TRUE(editor->rect().contains(history->geometry()));
    EXPECT_TRUE(editor->rect().contains(recover->geometry()));
  }
}

TEST_F(HistoryWindowTest, TheShortcutsOpenTheHistoryAndTheRecoveryInEitherEditor) {
  StartWithServo(ServoKind::kStandard);
  // Form2 is sized like the standard editor's window before it is shown.
  Form2->resize(kWindowWidth, kWindowHeight);
  for (SkinnedWindow* editor :
       {static_cast<SkinnedWindow*>(Form1), static_cast<SkinnedWindow*>(Form2)}) {
    SCOPED_TRACE(editor->objectName().toStdString());
    editor->show();
    editor->activateWindow();
    // Key clicks reach the window's shortcuts only once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    const auto* history = editor->findChild<HistoryWindow*>();
    const auto* recovery = editor->findChild<RecoveryDialog*>();
    ASSERT_NE(history, nullptr);
    ASSERT_NE(recovery, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(recovery->isVisible());
    // Each editor's shortcut opens the recovery with its own model chosen.
    EXPECT_EQ(recovery->Model(), editor == Form2 ? kServoPro : kServoStandard);
    const_cast<HistoryWindow*>(history)->close();
    const_cast<RecoveryDialog*>(recovery)->close();
    editor->hide();
  }
}

TEST_F(HistoryWindowTest, TheWindowsAdviceAfterAnUnconfirmedExitNamesTheirOwnRecovery) {
  // The standard editor's advice must be the shared window text, which names the window's recovery
  // and not the command-line tool.
  EXPECT_EQ(Form1->RecoveryAdvice(), upgrade_text::kWindowRecovery);
  const std::string advice(upgrade_text::kWindowRecovery);
  EXPECT_THAT(advice, HasSubstr("\"Recover a servo\xE2\x80\xA6\""));
  EXPECT_THAT(advice, ::testing::Not(HasSubstr("quorvel-cli")));
}

}  // namespace
}  // namespace quorvel::testing
