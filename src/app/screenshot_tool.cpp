// Takes the README's screenshots from the program itself, on the simulated
// adapter: the start window, both editors with a servo read, an upgrade in
// progress and the message box that ends it, the History after a few
// changes and the recovery dialog.
//   quorvel-screenshots DIR
// Not installed; scripts/screenshots.sh builds and runs it.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/application.h"
#include "firmware/firmware_key.h"
#include "firmware/txaes.h"
#include "link/memory_journal.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_bootloader.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

using namespace quorvel;

namespace {

bool Save(QWidget* widget, const QString& path) {
  widget->ensurePolished();
  const bool ok = widget->grab().save(path);
  std::printf("%s%s\n", qPrintable(path), ok ? "" : ": cannot write");
  return ok;
}

// Answers the file dialog with the firmware file; a message box is shown for
// real (not modal) and photographed, then closed.
class ScriptedDialogs : public Dialogs {
 public:
  QString firmwareFile;
  QString messagePicture;
  bool ok = true;

  void ShowMessage(QWidget* window, const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, window);
    box.setWindowModality(Qt::NonModal);
    if (QAbstractButton* button = box.button(QMessageBox::Ok))
      button->setIcon(QIcon());  // as the program's
    box.show();
    if (!messagePicture.isEmpty()) ok &= Save(&box, messagePicture);
    messagePicture.clear();
    std::printf("message: %s\n", qPrintable(text));
  }
  std::optional<QString> ChooseOpenFile(QWidget*, const FileDialogOptions&) override {
    return firmwareFile;
  }
};

// A firmware image for the simulated standard servo, long enough for the
// progress bar to be seen half-way.
bool WriteFirmwareFile(const QString& plain, const QString& sealed) {
  std::string text = "@0100QX-MDXXX firmware 1.0\n";
  static const char* const kDigits = "0123456789ABCDEF";
  for (int line = 0; line < 40; ++line) {
    const int address = line * 16;
    std::string record = ":10";
    int sum = 0x10 + (address >> 8) + (address & 0xFF);
    for (const int byte : {address >> 8, address & 0xFF, 0}) {
      record += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
    for (int i = 0; i < 16; ++i) {
      const int byte = (line * 16 + i) & 0xFF;
      sum += byte;
      record += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
    const int check = (0x100 - (sum & 0xFF)) & 0xFF;
    record += {kDigits[check >> 4], kDigits[check & 0xF]};
    text += record + "\n";
  }
  text += ":00000001FF\n";
  QFile file(plain);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.close();
  const FirmwareKeyBytes key = FirmwareKey(kDefaultFirmwareKeyByte);
  return TXAes().AESEncFile(plain.toLocal8Bit().constData(), sealed.toLocal8Bit().constData(), key);
}

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel-screenshots DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  ScriptedDialogs dialogs;
  QuorvelApplication app(argc, argv, dialogs);
  QTemporaryDir work;
  if (!QDir().mkpath(dir) || !work.isValid()) return 1;
  dialogs.firmwareFile = work.filePath(QStringLiteral("firmware.sfw"));
  if (!WriteFirmwareFile(work.filePath(QStringLiteral("firmware.txt")), dialogs.firmwareFile)) return 1;

  auto adapter = std::make_shared<sim::SimulatedAdapter>();
  sim::SimulatedBootloader bootloader(1);
  bootloader.AttachTo(adapter);
  adapter->AttachServo(sim::ServoKind::kStandard);
  SimulatedDeviceController controller;
  controller.AddAdapter(adapter);

  bool upgrading = false;
  bool ok = true;
  // During the upgrade: photograph the editor once the bar is half-way.
  auto form3 = std::make_unique<TForm3>();
  Form3 = form3.get();
  auto form1 = std::make_unique<TForm1>(controller, dialogs, [](int) {});
  Form1 = form1.get();
  QObject::connect(Form1->cxprgrsbr1, &QProgressBar::valueChanged, [&](int value) {
    if (upgrading && value >= 50) {
      upgrading = false;
      ok &= Save(Form1, dir + QStringLiteral("/upgrade.png"));
    }
  });
  // The simulation's journal, as the program keeps it: in memory.
  MemoryJournal journal;
  Form1->controller.SetJournal(&journal);
  auto form2 = std::make_unique<TForm2>(form1->controller, dialogs);
  Form2 = form2.get();
  controller.Start();
  Form3->move(0, 0);
  Form3->show();
  Pump();
  Form1->tmr1Timer();  // the poll finds the standard servo and reads it
  Pump();
  ok &= Save(Form3, dir + QStringLiteral("/start-window.png"));

  Form3->imgSTClick(Form3->imgST);
  Pump();
  ok &= Save(Form1, dir + QStringLiteral("/standard-editor.png"));

  upgrading = true;
  dialogs.messagePicture = dir + QStringLiteral("/upgrade-done.png");
  Form1->btnUPFClick(Form1->btnUPF);
  Pump();
  if (upgrading) {
    std::fprintf(stderr, "quorvel-screenshots: the upgrade ended before its progress was seen\n");
    ok = false;
  }

  // The pro servo replaces the standard one; the next polls see it go and come.
  adapter->RemoveServo();
  Form1->tmr1Timer();
  adapter->AttachServo(sim::ServoKind::kPro);
  Form1->tmr1Timer();
  Pump();
  Form1->hide();
  Form2->resize(kWindowWidth, kWindowHeight);
  Form2->imgSTPic->setVisible(true);
  Form2->show();
  Pump();
  ok &= Save(Form2, dir + QStringLiteral("/pro-editor.png"));

  // A few changes to the pro servo, then its History with the Write chosen.
  Form2->btnTranBasicClick(Form2->btnTranFutaba);
  Form2->cxtTorque_sysamp->SetPosition(Form2->cxtTorque_sysamp->Position() + 8);
  Form2->cxtDamper_fbkamp->SetPosition(Form2->cxtDamper_fbkamp->Position() - 40);
  Form2->btnWriteClick(Form2->btnWrite);
  Form2->btnHistoryClick();
  Form2->historyWindow->SelectRow(0);
  Form2->historyWindow->move(0, 0);
  Pump();
  ok &= Save(Form2->historyWindow, dir + QStringLiteral("/history.png"));
  Form2->historyWindow->close();

  Form2->OpenRecovery(kServoPro);
  Pump();
  Form2->recoveryDialog->adjustSize();
  Pump();
  ok &= Save(Form2->recoveryDialog, dir + QStringLiteral("/recovery.png"));
  Form2->recoveryDialog->close();
  ok &= dialogs.ok;

  Form2 = nullptr;
  Form1 = nullptr;
  Form3 = nullptr;
  return ok ? 0 : 1;
}
