/*
 * Builds a dialog that explains bootloader recovery, lets the user name the servo's model with a
 * pair of radio buttons, and offers two ways out. Both click handlers read the model through
 * Model() at the moment of the click and hand it to EditorFlows, which does all the servo work.
 * The dialog opens with the standard model checked and stays open after either action, so the user
 * can try the other one.
 */
#include "ui/windows/recovery_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "firmware/upgrade/firmware_file_check.h"
#include "ui/widgets/artwork/chrome.h"

namespace quorvel {

namespace {

// Makes a skinned button sized to its caption. The minimum width is the caption's advance in the
// bold 14-pixel font plus 24, and the minimum height is 32. For example, a caption 100 pixels wide
// gets a minimum width of 124. The empty QRect leaves placement to the layouts the buttons are
// added to.
SkinButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                       const ButtonColours& colours) {
  const QFont font = PixelFont(QStringLiteral("Arial"), 14, true);
  auto* button = new SkinButton(parent, name, QRect(), caption, font);
  button->SetColours(colours);
  button->setMinimumSize(QFontMetrics(font).horizontalAdvance(caption) + 24, 32);
  return button;
}

}  // namespace

// flows_ is held by reference, so the flows must outlive the dialog.
RecoveryDialog::RecoveryDialog(EditorFlows& flows, const ButtonColours& colours, QWidget* parent)
    : QDialog(parent), flows_(flows) {
  setObjectName(QStringLiteral("RecoveryDialog"));
  setWindowTitle(QStringLiteral("Recover a servo"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(artwork::chrome::kWindowColour));
  setPalette(palette);
  setFont(PixelFont(QStringLiteral("Arial"), 13, false));

  auto* intro = new QLabel(
      QStringLiteral("A servo whose firmware upgrade was cut off can stay in its bootloader: it "
                     "answers no Read and the editors say \"Please connect Servo!\". Connect it "
                     "through the adapter, name its model, then first try leaving the bootloader; "
                     "if it still does not answer, flash a firmware file for it."),
      this);
  intro->setWordWrap(true);

  auto* modelCaption = new QLabel(QStringLiteral("The servo is a"), this);
  modelCaption->setFont(PixelFont(QStringLiteral("Arial"), 14, true));
  rbStandard = new QRadioButton(QString::fromStdString(ProductName(kServoStandard)), this);
  rbStandard->setObjectName(QStringLiteral("rbStandard"));
  rbPro = new QRadioButton(QString::fromStdString(ProductName(kServoPro)), this);
  rbPro->setObjectName(QStringLiteral("rbPro"));
  // The group makes the two radio buttons exclusive. Because the standard one is checked at the
  // start, exactly one is always checked and Model() always has an answer.
  auto* models = new QButtonGroup(this);
  models->addButton(rbStandard);
  models->addButton(rbPro);
  rbStandard->setChecked(true);

  btnLeaveBootloader = MakeButton(this, QStringLiteral("btnLeaveBootloader"),
                                  QStringLiteral("Leave the bootloader"), colours);
  btnFlashFirmware = MakeButton(this, QStringLiteral("btnFlashFirmware"),
                                QStringLiteral("Flash a firmware file\u2026"), colours);
  btnClose = MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("Close"), colours);
  // Enter presses Leave the bootloader, the way out the intro says to try first.
  btnLeaveBootloader->setDefault(true);

  auto* modelRow = new QHBoxLayout;
  modelRow->addWidget(modelCaption);
  modelRow->addWidget(rbStandard);
  modelRow->addWidget(rbPro);
  modelRow->addStretch();
  auto* actions = new QHBoxLayout;
  actions->addWidget(btnLeaveBootloader);
  actions->addWidget(btnFlashFirmware);
  actions->addStretch();
  actions->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addSpacing(6);
  layout->addLayout(modelRow);
  layout->addSpacing(6);
  layout->addLayout(actions);
  // The fixed width gives the word-wrapped intro a set width to wrap at.
  setFixedWidth(560);

  connect(btnLeaveBootloader, &QPushButton::clicked, this, [this] { LeaveBootloaderClick(); });
  connect(btnFlashFirmware, &QPushButton::clicked, this, [this] { FlashFirmwareClick(); });
  // Close only closes the window; it starts and stops nothing in the flows.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Anything other than a checked pro button reads as the standard model.
ServoModel RecoveryDialog::Model() const { return rbPro->isChecked() ? kServoPro : kServoStandard; }

// Any model other than kServoPro checks the standard button.
void RecoveryDialog::SelectModel(ServoModel model) {
  (model == kServoPro ? rbPro : rbStandard)->setChecked(true);
}

// The dialog stays open: when one way out fails, the other is at hand.
void RecoveryDialog::LeaveBootloaderClick() { flows_.RecoverLeaveBootloader(Model()); }

// Hands over the model the same way leaving the bootloader does; choosing and checking the
// firmware file are left to the flows.
void RecoveryDialog::FlashFirmwareClick() { flows_.RecoverWithFirmware(Model()); }

}  // namespace quorvel
