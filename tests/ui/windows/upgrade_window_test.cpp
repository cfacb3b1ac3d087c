/*
 * Drives the upgrade buttons of both editor windows against a simulated bootloader attached to the
 * fixture's adapter, with the fixture's scripted dialogs answering the file dialog and recording
 * every message box. Each test encrypts a small HEX-style image with the built-in key, clicks
 * Upgrade, and then checks the boxes shown and where they stood, the progress bars, the poll timer
 * and what the bootloader received. The whileDialogOpen and whileBoxOpen callbacks run while the
 * file dialog or a box is open, so a test can observe or change state in the middle of the
 * upgrade.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "firmware/firmware_key.h"
#include "firmware/txaes.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/commands.h"
#include "platform/firmware_key_setting.h"
#include "sim/simulated_bootloader.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::ServoKind;
using ::testing::ElementsAre;

// Taken from upgrade_text so the expectations follow the window's own success and failure texts.
const QString kSuccess = QString::fromUtf8(upgrade_text::kSuccess.data());
const QString kFailed = QString::fromUtf8(upgrade_text::kFailed.data());

class UpgradeWindowTest : public GuiFixture {
 protected:
  // Attached before any test starts a servo, so every report the windows write reaches the
  // bootloader.
  UpgradeWindowTest() { bootloader.AttachTo(adapter); }

  // An encrypted firmware file with the built-in key.
  QString FirmwareFile(const std::string& text) {
    // Every call writes the same two paths in the per-test directory, so a test holds at most one
    // firmware file at a time.
    const QString plain = QDir(dir.path()).filePath("fw.txt");
    const QString sealed = QDir(dir.path()).filePath("fw.sfw");
    QFile file(plain);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    // The same key byte the window falls back to, so the upgrade can decrypt the file with no key
    // setting present.
    const FirmwareKeyBytes key = FirmwareKey(kDefaultFirmwareKeyByte);
    EXPECT_TRUE(
        TXAes().AESEncFile(plain.toLocal8Bit().constData(), sealed.toLocal8Bit().constData(), key));
    return sealed;
  }

  // A header line carrying the model tag, two data records and an end record: four lines, which
  // the progress and size checks below depend on.
  static std::string Image(const char* tag) {
    return std::string("@0100") + tag +
           " test\n"
           ":10000000000102030405060708090A0B0C0D0E0F78\n"
           ":04001000DEADBEEFB4\n"
           ":00000001FF\n";
  }

  QTemporaryDir dir;
  sim::SimulatedBootloader bootloader{7};
};

TEST_F(UpgradeWindowTest, StandardEditorUpgradesTheServoWithProgressInBothEditors) {
  StartWithServo(ServoKind::kStandard);
  dialogs.openAnswers = {FirmwareFile(Image("QX-MDXXX"))};
  Form1->move(30, 40);
  bool barsShownAtTheEnd = false;
  int progressAtTheEnd = -1;
  bool pollStoppedDuringTransfer = false;
  // Runs while the success box is open, before the window hides the bars and restarts the poll, so
  // it captures the state at the end of the transfer.
  dialogs.whileBoxOpen = [&](const ShownBox&) {
    barsShownAtTheEnd = !Form1->cxprgrsbr1->isHidden() && !Form2->cxprgrsbr1->isHidden();
    progressAtTheEnd = Form2->cxprgrsbr1->value();
    pollStoppedDuringTransfer = !Form1->tmr1->isActive();
  };
  Form1->btnUPFClick(Form1->btnUPF);

  ASSERT_THAT(dialogs.Texts(), ElementsAre(kSuccess));
  EXPECT_EQ(dialogs.shown[0].window, Form1);
  // The box sits 350 right and 350 below the window's corner: (30, 40) gives (380, 390).
  EXPECT_EQ(dialogs.shown[0].Position(), QPoint(380, 390));
  ASSERT_EQ(dialogs.openRequests.size(), 1u);
  // The dialog offers the settings and firmware filters and preselects the second, the .sfw files.
  EXPECT_EQ(dialogs.openRequests[0].filterIndex, 2);
  EXPECT_EQ(dialogs.openRequests[0].filter,
            "Quorvel Servo Config(*.qvm)|*.qvm|Servo Firmware file(*.sfw)|*.sfw");
  // Four lines: the message comes while the bars show line 3's progress.
  EXPECT_TRUE(barsShownAtTheEnd);
  // Four lines give 25 percent each, so the bars still read 3 × 25 = 75 when the box opens after
  // the last line.
  EXPECT_EQ(progressAtTheEnd, 75);
  EXPECT_TRUE(pollStoppedDuringTransfer);
  EXPECT_TRUE(Form1->cxprgrsbr1->isHidden());
  EXPECT_TRUE(Form2->cxprgrsbr1->isHidden());
  // Once the box is closed the poll runs again.
  EXPECT_TRUE(Form1->tmr1->isActive());
  EXPECT_FALSE(Form1->UpgradeRunning());
  EXPECT_EQ(bootloader.Firmware().size(), 20u);
  // The byte at 0x13 is compared with the last data byte of Image's second record.
  EXPECT_EQ(bootloader.Firmware().at(0x13), 0xEF);
  // Exactly one exit: the bootloader is left once after the transfer.
  EXPECT_EQ(bootloader.ExitPayloads().size(), 1u);
}

TEST_F(UpgradeWindowTest, ProEditorForwardsAndMessagesAppearWhereItStands) {
  StartWithServo(ServoKind::kPro);
  dialogs.openAnswers = {FirmwareFile(Image("qx-mdpro"))};
  // Form1 goes to the origin so a box placed over it could not land at (600, 470); Form2 at (250,
  // 120) plus the same 350 offset gives that point.
  Form2->move(250, 120);
  Form1->move(0, 0);
  bool forwarded = false;
  // Read while the file dialog is open: the pro editor has handed the upgrade on, and the flag is
  // cleared once the click returns.
  dialogs.whileDialogOpen = [&] { forwarded = Controller().proEditorActive; };
  Form2->btnFirmUpgradeClick(Form2->btnFirmUpgrade);
  ASSERT_THAT(dialogs.Texts(), ElementsAre(kSuccess));
  EXPECT_EQ(dialogs.shown[0].Position(), QPoint(600, 470));
  EXPECT_TRUE(forwarded);
  EXPECT_FALSE(Controller().proEditorActive);
  EXPECT_EQ(bootloader.Firmware().size(), 20u);

  // The standard editor's own button refuses a pro servo and keeps the poll.
  dialogs.shown.clear();
  Form1->btnUPFClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Please use QX-MD Pro version!"));
  EXPECT_TRUE(Form1->tmr1->isActive());
}

TEST_F(UpgradeWindowTest, CancelledDialogExitsTheBootloaderAndRestartsThePollBeforeTheMessage) {
  StartWithServo(ServoKind::kStandard);
  // An empty answer is the user cancelling the file dialog.
  dialogs.openAnswers = {std::nullopt};
  bool pollRunningAtMessage = false;
  std::size_t exitsAtMessage = 0;
  // Captured at the moment the failure box opens: by then the bootloader has been exited once and
  // the poll restarted, before the user closes the box.
  dialogs.whileBoxOpen = [&](const ShownBox&) {
    pollRunningAtMessage = Form1->tmr1->isActive();
    exitsAtMessage = bootloader.ExitPayloads().size();
  };
  Form1->btnUPFClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre(kFailed));
  EXPECT_TRUE(pollRunningAtMessage);
  EXPECT_EQ(exitsAtMessage, 1u);
  // Cancelling ends the upgrade before any packet is sent.
  EXPECT_TRUE(bootloader.Packets().empty());
}

TEST_F(UpgradeWindowTest, AnArrivalDuringTheDialogDoesNotRestartThePollInsideTheSession) {
  StartWithServo(ServoKind::kStandard);
  dialogs.openAnswers = {FirmwareFile(Image("QX-MDXXX"))};
  bool pollRunningInDialog = true;
  dialogs.whileDialogOpen = [&] {
    // Another adapter comes, and the held one is checked again by nobody.
    controller.AddAdapter(std::make_shared<sim::SimulatedAdapter>("sim:adapter-2"));
    Pump();
    pollRunningInDialog = Form1->tmr1->isActive();
  };
  Form1->btnUPFClick(nullptr);
  EXPECT_FALSE(pollRunningInDialog);
  EXPECT_THAT(dialogs.Texts(), ElementsAre(kSuccess));
  // Byte 1 of each written report is compared with the adapter-check command; none may be one.
  for (const Report& r : adapter->WrittenReports()) EXPECT_NE(r[1], CMD_ADAPTER_CHECK);
  EXPECT_TRUE(Form1->tmr1->isActive());
}

TEST_F(UpgradeWindowTest, UnplugAndReplugDuringTheDialogEndsWithTheMaskFailure) {
  StartWithServo(ServoKind::kStandard);
  dialogs.openAnswers = {FirmwareFile(Image("QX-MDXXX"))};
  bool pollRunningInDialog = true;
  dialogs.whileDialogOpen = [&] {
    // The replugged adapter is taken again and checked, but the servo's bootloader session is
    // gone, so the upgrade fails at the mask exchange.
    adapter->SetPlugged(false);
    Pump();
    adapter->SetPlugged(true);
    Pump();
    pollRunningInDialog = Form1->tmr1->isActive();
  };
  Form1->btnUPFClick(nullptr);
  EXPECT_FALSE(pollRunningInDialog);
  EXPECT_TRUE(State().adapterReady) << "the new adapter was taken and checked";
  // The bootloader session did not survive the replug; the mask exchange
  // fails, and no exit can be confirmed by a servo that is not in its bootloader.
  EXPECT_THAT(dialogs.Texts(), ElementsAre(QString::fromUtf8(upgrade_text::kMaskFailed.data()),
                                           QString::fromStdString(UnconfirmedExitMessage(
                                               upgrade_text::kExitUnconfirmedNothingSent,
                                               upgrade_text::kWindowRecovery))));
  EXPECT_TRUE(Form1->tmr1->isActive());
}

// Asked to end (a signal) in the middle of an upgrade: the window stops
// before the next packet, leaves the bootloader and shows no box that would
// keep the program from ending.
TEST_F(UpgradeWindowTest, AnUpgradeAskedToEndStopsBetweenPacketsAndLeavesTheBootloader) {
  StartWithServo(ServoKind::kStandard);
  dialogs.openAnswers = {FirmwareFile(Image("QX-MDXXX"))};
  // Turns true as soon as one packet has arrived, so the window stops after the first packet
  // instead of sending the rest.
  Form1->abortRequested = [this] { return bootloader.Packets().size() >= 1; };
  Form1->btnUPFClick(Form1->btnUPF);
  // No box at all, not even the failure box, because a box would keep the program from ending.
  EXPECT_TRUE(dialogs.Texts().empty());
  EXPECT_EQ(bootloader.Packets().size(), 1u);
  EXPECT_THAT(bootloader.ExitPayloads(), ::testing::SizeIs(1));
  EXPECT_FALSE(bootloader.InSession());
  EXPECT_FALSE(Form1->UpgradeRunning());
  EXPECT_TRUE(Form1->cxprgrsbr1->isHidden());
}

TEST_F(UpgradeWindowTest, AdapterNotReadyLeavesThePollStopped) {
  StartWithServo(ServoKind::kStandard);
  // With the adapter marked not ready the click refuses at once: nothing is written, and the poll
  // is left stopped rather than restarted.
  State().adapterReady = false;
  Form1->btnUPFClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Error :Please check connect of module!"));
  EXPECT_FALSE(Form1->tmr1->isActive());
  EXPECT_TRUE(adapter->WrittenReports().empty());
  EXPECT_FALSE(Form1->UpgradeRunning());
}

TEST_F(UpgradeWindowTest, ABadFileIsRefusedBeforeAnyPacket) {
  StartWithServo(ServoKind::kStandard);
  // Image's first data record with its last byte changed from 78 to 00 and no end record; it is
  // refused before the mask exchange, yet the bootloader is still exited once.
  dialogs.openAnswers = {FirmwareFile("@0100QX-MDXXX\n:10000000000102030405060708090A0B0C0D0E0F00\n")};
  Form1->btnUPFClick(nullptr);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Error 104:Firmware is incorrect."));
  EXPECT_TRUE(bootloader.Packets().empty());
  EXPECT_FALSE(bootloader.MaskAgreed());
  EXPECT_EQ(bootloader.ExitPayloads().size(), 1u);
  EXPECT_TRUE(Form1->tmr1->isActive());
  EXPECT_TRUE(Form1->cxprgrsbr1->isHidden());
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  // Installed at construction; the filter counts Paint events and returns false, so each one still
  // reaches the widget.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(UpgradeWindowTest, TheBarsArePaintedDuringTheTransferOncePerPercentageShown) {
  StartWithServo(ServoKind::kStandard);
  // The header and 250 records: 251 lines, progress 0 .. 99, every value shown.
  std::string image = "@0100QX-MDXXX test\n";
  for (int line = 0; line < 250; ++line) {
    const unsigned address = static_cast<unsigned>(line) * 16;
    char record[64];
    // The checksum sum starts with the byte count 0x10 and the two address bytes; the 16 data
    // bytes are added in the loop.
    unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
    int length = std::snprintf(record, sizeof record, ":10%04X00", address);
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (address + i * 7) & 0xFF;
      sum += byte;
      length += std::snprintf(record + length, sizeof record - length, "%02X", byte);
    }
    // The two's complement of the sum's low byte, so all the bytes of a record add to 0 mod 256; a
    // low byte of 0 gives (0x100 - 0) & 0xFF = 00.
    std::snprintf(record + length, sizeof record - length, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    image += record;
  }
  dialogs.openAnswers = {FirmwareFile(image)};
  // Shown and pumped before the counters are installed, so the windows' first paints are not
  // counted.
  Form1->show();
  Form2->show();
  Pump();
  PaintCounter standardBar(Form1->cxprgrsbr1);
  PaintCounter proBar(Form2->cxprgrsbr1);
  std::vector<int> shown;
  QObject::connect(Form2->cxprgrsbr1, &QProgressBar::valueChanged, [&](int value) {
    shown.push_back(value);
    // Each new percentage is on both bars at once.
    EXPECT_EQ(Form1->cxprgrsbr1->value(), value);
  });
  int paintsAtTheEnd[2] = {-1, -1};
  dialogs.whileBoxOpen = [&](const ShownBox&) {
    paintsAtTheEnd[0] = standardBar.paints;
    paintsAtTheEnd[1] = proBar.paints;
  };
  Form1->btnUPFClick(Form1->btnUPF);
  ASSERT_THAT(dialogs.Texts(), ElementsAre(kSuccess));
  // Values 1 through 99: the starting 0 emits no valueChanged.
  ASSERT_EQ(shown.size(), 99u);
  EXPECT_EQ(shown.front(), 1);
  EXPECT_EQ(shown.back(), 99);
  // Painted while the transfer runs, once for every new percentage and not
  // for each of the 251 lines.
  EXPECT_EQ(paintsAtTheEnd[0], 99);
  EXPECT_EQ(paintsAtTheEnd[1], 99);
  Form1->hide();
  Form2->hide();
}

// A firmware/keyByte setting that is no key byte: once a firmware file is
// used, the user hears that it is invalid and the built-in key byte is used,
// without its value, and the upgrade goes on with the built-in byte.
TEST_F(UpgradeWindowTest, AnInvalidKeySettingIsToldWithoutItsValueAndTheBuiltInKeyIsUsed) {
  StartWithServo(ServoKind::kStandard);
  QSettings settings(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
  // 0x1C3 is 451, more than a byte holds; synced so the window reads it from the same settings.
  settings.setValue(QLatin1String(kFirmwareKeySettingKey), QStringLiteral("0x1C3"));
  settings.sync();
  dialogs.openAnswers = {FirmwareFile(Image("QX-MDXXX"))};
  Form1->btnUPFClick(nullptr);
  // Removed straight after the click so later tests see no key setting.
  settings.remove(QLatin1String(kFirmwareKeySettingKey));
  settings.sync();

  // The key warning comes first and the success second, so the upgrade went on with the built-in
  // key.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  const QString warning = dialogs.shown[0].text;
  EXPECT_TRUE(warning.contains(QLatin1String("firmware/keyByte")));
  EXPECT_TRUE(warning.contains(QLatin1String("built-in firmware key is used")));
  EXPECT_FALSE(warning.contains(QLatin1String("1C3"))) << warning.toStdString();
  EXPECT_EQ(dialogs.shown[0].window, Form1);
  EXPECT_EQ(dialogs.shown[1].text, kSuccess);
  EXPECT_EQ(bootloader.Firmware().size(), 20u);
}

TEST_F(UpgradeWindowTest, AValidOrMissingKeySettingSaysNothing) {
  StartWithServo(ServoKind::kStandard);
  dialogs.openAnswers = {FirmwareFile(Image("QX-MDXXX"))};
  Form1->btnUPFClick(nullptr);
  // The only box is the success: no key setting is present, because the previous test removes its
  // own.
  EXPECT_THAT(dialogs.Texts(), ElementsAre(kSuccess));
}

}  // namespace
}  // namespace quorvel::testing
