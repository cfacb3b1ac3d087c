// Every change the windows make to a servo leaves one journal entry, and a
// block kept there can be put back with Open and Write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "firmware/firmware_key.h"
#include "firmware/sha256.h"
#include "firmware/txaes.h"
#include "link/journal_document.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "platform/journal_folder.h"
#include "sim/simulated_bootloader.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::ServoKind;

class JournalWindowTest : public GuiFixture {
 protected:
  // Members are built in declaration order, so dir exists before journal takes its path from it;
  // the session writes entries under the frontend name "window", which OnlyEntry checks, and the
  // controller's journal folder is the same root.
  JournalWindowTest() : journal(QDir(dir.path()).filePath("journal").toStdString()) {
    Form1->session.SetJournal(&journal, "window");
    Form1->controller.journalFolder = QString::fromStdString(journal.Root());
    // The flash cases need the simulated bootloader answering on this adapter.
    bootloader.AttachTo(adapter);
  }

  // Starts with a servo whose block differs from every preset, and returns it.
  // A later call exchanges the servo, which the next poll tick identifies.
  ParameterBlock Start(ServoKind kind) {
    // The first call runs the fixture's full start. Later calls swap the servo and run one poll
    // tick so the windows identify the new kind, then clear the adapter log so that only the
    // tested action's traffic remains.
    if (!started_) {
      StartWithServo(kind);
      started_ = true;
    } else {
      adapter->AttachServo(kind);
      Form1->UpdateAdapterState();
      Form1->tmr1Timer();
      adapter->ClearLog();
    }
    // Memory() is written through as a reference, but the return copies it, so the caller's before
    // snapshot stays fixed while later writes change the adapter.
    adapter->Memory()[6] = 123;
    adapter->Memory()[90] = 0x3C;
    return adapter->Memory();
  }

  // The one entry the last change left, with what every window entry says.
  StoredJournalEntry OnlyEntry(JournalOperation operation) {
    // Exactly one entry is expected, so each test empties the journal root before acting; an empty
    // list returns a default entry so the expectations fail instead of front() reading nothing.
    const std::vector<StoredJournalEntry> entries = journal.List();
    EXPECT_EQ(entries.size(), 1U);
    if (entries.empty()) return {};
    const StoredJournalEntry& stored = entries.front();
    EXPECT_EQ(stored.entry.operation, operation);
    EXPECT_EQ(stored.entry.frontend, "window");
    EXPECT_EQ(stored.entry.adapter, adapter->Open()->Info().path);
    return stored;
  }

  // Writes a one-record plain firmware text with the given tag to fw.txt, then seals it into
  // fw.sfw with the default firmware key and returns that path. Each call overwrites both files,
  // so the flash cases check the entry's file name and hash against the same fw.sfw.
  QString FirmwareFile(const char* tag) {
    const std::string text = std::string("@0100") + tag +
                             " test\n"
                             ":10000000000102030405060708090A0B0C0D0E0F78\n"
                             ":00000001FF\n";
    const QString plain = QDir(dir.path()).filePath("fw.txt");
    const QString sealed = QDir(dir.path()).filePath("fw.sfw");
    QFile file(plain);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    EXPECT_TRUE(TXAes().AESEncFile(plain.toLocal8Bit().constData(), sealed.toLocal8Bit().constData(),
                                   FirmwareKey(kDefaultFirmwareKeyByte)));
    return sealed;
  }

  QTemporaryDir dir;
  JournalFolder journal;
  sim::SimulatedBootloader bootloader{7};
  // Tells Start whether the fixture's own start has already run.
  bool started_ = false;
};

TEST_F(JournalWindowTest, WriteFromEitherEditorKeepsTheBlockBeforeAndAfter) {
  for (const ServoKind kind : {ServoKind::kStandard, ServoKind::kPro}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Wiping the root between kinds keeps the earlier kind's entry out of OnlyEntry's single-entry
    // count.
    std::filesystem::remove_all(journal.Root());
    const ParameterBlock before = Start(kind);
    // A standard servo is changed through the first window's torque slider and a Pro servo through
    // the second window's, so both editors' write paths are journaled.
    if (kind == ServoKind::kStandard) {
      Form1->cxtrTorque->SetPosition(3);
      Form1->btnWriteClick(Form1->btnWrite);
    } else {
      Form2->cxtTorque_sysamp->SetPosition(3);
      Form2->btnWriteClick(Form2->btnWrite);
    }
    const StoredJournalEntry stored = OnlyEntry(JournalOperation::kWrite);
    EXPECT_TRUE(stored.entry.succeeded);
    EXPECT_EQ(stored.entry.model, kind == ServoKind::kPro ? kServoPro : kServoStandard);
    EXPECT_EQ(stored.entry.before.block, before);
    EXPECT_EQ(stored.entry.after.block, adapter->Memory());
    // Guards against a write that changed nothing, which would make the before and after checks
    // pass trivially.
    EXPECT_NE(adapter->Memory(), before);
    dialogs.shown.clear();
  }
}

TEST_F(JournalWindowTest, PresetsResetAndUpgradeEachLeaveOneEntry) {
  struct Case {
    ServoKind kind;
    JournalOperation operation;
    std::function<void()> act;
    // Empty for the reset and flash cases, which record no preset name.
    std::string detail;  // a preset's name
  };
  const Case cases[] = {
      {ServoKind::kStandard, JournalOperation::kPreset, [] { Form1->vgtxtText2Click(); }, "zelta"},
      {ServoKind::kPro, JournalOperation::kPreset,
       [] { Form2->btnTranBasicClick(Form2->btnTranFutaba); }, "futaba"},
      {ServoKind::kStandard, JournalOperation::kReset,
       [] { Form3->imgSetDefauClick(Form3->imgSetDefau); }, ""},
      {ServoKind::kStandard, JournalOperation::kFlash,
       [this] {
         // The lambda captures this to reach FirmwareFile and the dialogs; openAnswers is what the
         // next open-file dialog returns.
         dialogs.openAnswers = {FirmwareFile("QX-MDXXX")};
         Form1->btnUPFClick(Form1->btnUPF);
       },
       ""},
      {ServoKind::kPro, JournalOperation::kFlash,
       [this] {
         dialogs.openAnswers = {FirmwareFile("QX-MDPRO")};
         Form2->btnFirmUpgradeClick(Form2->btnFirmUpgrade);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(JournalOperationName(c.operation)) + " " +
                 std::to_string(static_cast<int>(c.kind)));
    std::filesystem::remove_all(journal.Root());
    const ParameterBlock before = Start(c.kind);
    c.act();
    const StoredJournalEntry stored = OnlyEntry(c.operation);
    EXPECT_TRUE(stored.entry.succeeded) << stored.entry.outcome;
    EXPECT_EQ(stored.entry.state, JournalState::kFinished);
    EXPECT_EQ(stored.entry.detail, c.detail);
    EXPECT_EQ(stored.entry.before.block, before);
    EXPECT_EQ(stored.entry.after.block, adapter->Memory());
    // A flash need not change the parameter block, so instead of requiring a difference the entry
    // must name the sealed file by its bare name and carry the SHA-256 of its bytes.
    if (c.operation == JournalOperation::kFlash) {
      EXPECT_EQ(stored.entry.firmwareFile, "fw.sfw");
      EXPECT_EQ(stored.entry.firmwareSha256,
                FileSha256Hex(QDir(dir.path()).filePath("fw.sfw").toStdString()));
    } else {
      EXPECT_NE(adapter->Memory(), before);
    }
    // Each flow shows its own result box and nothing else, so a journal problem would show up here
    // as an extra box.
    EXPECT_EQ(dialogs.shown.size(), 1U) << "only the flow's own message";
    dialogs.shown.clear();
  }
}

// The program asked to end mid-upgrade: the upgrade stops between packets,
// leaves the bootloader, and its entry is completed as interrupted.
TEST_F(JournalWindowTest, AnUpgradeAskedToEndIsJournaledAsInterrupted) {
  const ParameterBlock before = Start(ServoKind::kStandard);
  dialogs.openAnswers = {FirmwareFile("QX-MDXXX")};
  // Reports an end request as soon as the bootloader has received any packet, so the upgrade stops
  // after its first packet rather than before starting.
  Form1->abortRequested = [this] { return !bootloader.Packets().empty(); };
  Form1->btnUPFClick(Form1->btnUPF);
  EXPECT_FALSE(bootloader.InSession()) << "the bootloader was left";
  const StoredJournalEntry stored = OnlyEntry(JournalOperation::kFlash);
  EXPECT_FALSE(stored.entry.succeeded);
  // The entry is still finished, not left open: it records a failed outcome that names the
  // interruption.
  EXPECT_EQ(stored.entry.state, JournalState::kFinished);
  EXPECT_NE(stored.entry.outcome.find("interrupted"), std::string::npos) << stored.entry.outcome;
  EXPECT_EQ(stored.entry.before.block, before);
  EXPECT_TRUE(dialogs.shown.empty()) << "no box holds the ending program open";
}

TEST_F(JournalWindowTest, OpenOfAKeptBlockAndWritePutTheValuesBack) {
  const ParameterBlock original = Start(ServoKind::kStandard);
  Form1->vgtxtText2Click();  // ZELTA: the set-up is gone
  dialogs.shown.clear();
  const StoredJournalEntry stored = OnlyEntry(JournalOperation::kPreset);

  // A change's folder keeps the block as it was before the change in before.qvm, and the open
  // dialog answers with that file.
  dialogs.openAnswers = {QString::fromStdString(stored.folder + "/before.qvm")};
  Form1->cxButton2Click();
  ASSERT_EQ(dialogs.openRequests.size(), 1U);
  // The open dialog offers the journal root in its sidebar so the user can browse to kept blocks.
  EXPECT_EQ(dialogs.openRequests[0].sidebarFolders,
            QStringList{QString::fromStdString(journal.Root())});
  Form1->btnWriteClick(Form1->btnWrite);

  // Decoded settings are compared rather than raw blocks, so bytes outside the decoded values need
  // not match.
  EXPECT_EQ(DecodeStandardBlock(adapter->Memory()), DecodeStandardBlock(original))
      << "every value the editor manages is back";
  // One entry for the preset and one for the write back.
  EXPECT_EQ(journal.List().size(), 2U) << "the write back is journaled too";
}

TEST_F(JournalWindowTest, AJournalThatCannotBeWrittenIsReportedOnceAndTheChangesGoOn) {
  // A plain file named blocked stands where the journal's parent folder would have to be, so that
  // journal can never create its folder.
  std::ofstream(QDir(dir.path()).filePath("blocked").toStdString()) << "x";
  JournalFolder blocked(QDir(dir.path()).filePath("blocked/journal").toStdString());
  Form1->session.SetJournal(&blocked, "window");
  Start(ServoKind::kStandard);
  Form1->cxtrTorque->SetPosition(2);
  Form1->btnWriteClick(Form1->btnWrite);
  Form1->vgtxtText2Click();
  // The success box of the write, then one journal error, then the preset's success box: the error
  // is shown once for two changes, and neither change is stopped by it.
  ASSERT_EQ(dialogs.shown.size(), 3U);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Success write parameter!"));
  EXPECT_TRUE(dialogs.shown[1].text.startsWith(
      QStringLiteral("The change could not be recorded in the journal of changes: ")))
      << dialogs.shown[1].text.toStdString();
  EXPECT_EQ(dialogs.shown[2].text, QStringLiteral("Success write parameter!"));
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdZelta)));
}

}  // namespace
}  // namespace quorvel::testing
