/*
 * Builds the pro-model editor from a table of fourteen sliders. Each row names a ProSettings
 * member, and that member's ProField gives the slider's range and its label's shown text. The
 * constructor creates the sliders, labels, buttons and hit areas, wires their signals, and
 * registers the window as the controller's proEditor. It then runs FormCreate. sliderByTag_ maps
 * each Tag to its slider, label and field, and the change handler, CurrentSettings and
 * ShowSettings all reach the widgets through it. Read, Write, upgrade, presets, compare, paste and
 * open go to the controller's flows and then refresh the change count.
 */
#include "ui/windows/form2.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/settings_file_actions.h"
#include "ui/windows/share_actions.h"

using namespace quorvel;

// Starts null and is not assigned anywhere in this file; the start window dereferences it when it
// moves or shows the pro editor.
TForm2* Form2 = nullptr;

namespace {

// The fourteen sliders in Tag order: the settings field behind each (range and
// label text come from it), where the slider and its label sit, the tick
// frequency, and whether FormCreate sets its range (COUNTER ASSIST keeps the
// one it is created with).
struct SliderRow {
  // Index into sliderByTag_ and the value the shared change handler reads back from the slider;
  // the table uses each of 1..14 exactly once.
  int tag;
  // The same member pointer finds the slider's ProField, reads its start value from a default
  // ProSettings and carries values in and out in CurrentSettings and ShowSettings.
  int ProSettings::*member;
  const char* name;
  QPoint position;
  const char* labelName;
  QPoint labelPosition;
  int frequency;
  // False only for the COUNTER ASSIST row (tag 14), whose range is left as the constructor gave it
  // from its field.
  bool setByFormCreate;
};

// clang-format off
const SliderRow kSliders[] = {
    {1, &ProSettings::cxtrNutral, "cxtrNutral", {64, 200}, "cxl1", {311, 224}, 1, true},
    {2, &ProSettings::cxtTorque_sysamp, "cxtTorque_sysamp", {32, 288}, "cxl2", {163, 304}, 4, true},
    {3, &ProSettings::cxtIntTorque_pwmL1, "cxtIntTorque_pwmL1", {32, 352}, "cxl3", {163, 368}, 6, true},
    {4, &ProSettings::cxtMidTorque_pwmL2, "cxtMidTorque_pwmL2", {32, 424}, "cxl4", {163, 440}, 6, true},
    {5, &ProSettings::cxtMaxTorque_pwmL3, "cxtMaxTorque_pwmL3", {32, 488}, "cxl5", {163, 504}, 6, true},
    {6, &ProSettings::cxtTorqueCurve_boost, "cxtTorqueCurve_boost", {32, 552}, "cxl6", {163, 568}, 25, true},
    {7, &ProSettings::cxtDamper_fbkamp, "cxtDamper_fbkamp", {352, 288}, "cxl7", {483, 304}, 60, true},
    {8, &ProSettings::cxtcxtDamperPoint_minpwm, "cxtcxtDamperPoint_minpwm", {352, 352}, "cxl8", {483, 368}, 20, true},
    {9, &ProSettings::cxtSpeedCurve_Speed, "cxtSpeedCurve_Speed", {352, 424}, "cxl9", {483, 440}, 20, true},
    {10, &ProSettings::cxtMaxSpeed_MaxPwm, "cxtMaxSpeed_MaxPwm", {672, 288}, "cxl10", {803, 304}, 12, true},
    {11, &ProSettings::cxtFreqency_fbkStep, "cxtFreqency_fbkStep", {672, 352}, "cxl11", {803, 368}, 1, true},
    {12, &ProSettings::cxtDB_DeadBand, "cxtDB_DeadBand", {672, 424}, "cxl12", {803, 440}, 2, true},
    {13, &ProSettings::cxtDir, "cxtDir", {672, 488}, "cxl13", {803, 504}, 1, true},
    {14, &ProSettings::cxtCounterAss, "cxtCounterAss", {352, 488}, "cxLabel1", {483, 504}, 4, false},
};
// clang-format on

// The order ShowSettings moves the sliders in; each move runs the change handler.
constexpr int ProSettings::*kShowOrder[] = {
    &ProSettings::cxtDir,
    &ProSettings::cxtMaxSpeed_MaxPwm,
    &ProSettings::cxtrNutral,
    &ProSettings::cxtTorque_sysamp,
    &ProSettings::cxtDamper_fbkamp,
    &ProSettings::cxtDB_DeadBand,
    &ProSettings::cxtTorqueCurve_boost,
    &ProSettings::cxtFreqency_fbkStep,
    &ProSettings::cxtcxtDamperPoint_minpwm,
    &ProSettings::cxtSpeedCurve_Speed,
    &ProSettings::cxtIntTorque_pwmL1,
    &ProSettings::cxtMidTorque_pwmL2,
    &ProSettings::cxtMaxTorque_pwmL3,
    &ProSettings::cxtCounterAss,
};

}  // namespace

TForm2::TForm2(SessionController& controller, Dialogs& dialogs)
    : SkinnedWindow(&artwork::PaintProEditor), controller_(controller), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form2"));
  // Designed with an ordinary border; the start window makes it borderless
  // 995 × 720 every time it shows it.
  resize(1181, 822);

  const QColor accent(artwork::chrome::kPurple);
  const ProSettings start;  // the positions the sliders start at
  for (const SliderRow& row : kSliders) {
    // The field table supplies the minimum and maximum used at creation; FormCreate applies the
    // same range again for every row but tag 14.
    const ProField& field = FieldOf(kProFields, row.member);
    // Only cxtrNutral, tag 1, gets the 505-pixel track; every other slider is 289 pixels wide and
    // 22 high.
    const int width = row.tag == 1 ? 505 : 289;
    // The start position is the member's value in a default-constructed ProSettings, so the window
    // opens showing default settings.
    auto* slider = new TrackBar(this, QString::fromLatin1(row.name),
                                QRect(row.position, QSize(width, 22)), field.range.minimum,
                                field.range.maximum, row.frequency, start.*row.member, row.tag);
    slider->SetAccent(accent);
    // All fourteen sliders share one handler, which tells them apart by the sender's Tag.
    slider->onChange = [this](TrackBar* sender) { cxtrNutralPropertiesChange(sender); };
    // The label starts with the field's shown form of the same start value, so label and slider
    // agree before any move.
    QLabel* label = MakeValueLabel(this, QString::fromLatin1(row.labelName), row.labelPosition,
                                   ShownText(field.shownAs, start.*row.member));
    // Stored at index row.tag, so index 0 stays empty and tags 1..14 fill the rest of the 15-entry
    // array.
    sliderByTag_[row.tag] = {slider, label, &field};
  }
  // The named members are aliases of the table's entries and can only be filled after the loop
  // above has populated sliderByTag_.
  cxtrNutral = sliderByTag_[1].slider;
  cxtTorque_sysamp = sliderByTag_[2].slider;
  cxtIntTorque_pwmL1 = sliderByTag_[3].slider;
  cxtMidTorque_pwmL2 = sliderByTag_[4].slider;
  cxtMaxTorque_pwmL3 = sliderByTag_[5].slider;
  cxtTorqueCurve_boost = sliderByTag_[6].slider;
  cxtDamper_fbkamp = sliderByTag_[7].slider;
  cxtcxtDamperPoint_minpwm = sliderByTag_[8].slider;
  cxtSpeedCurve_Speed = sliderByTag_[9].slider;
  cxtMaxSpeed_MaxPwm = sliderByTag_[10].slider;
  cxtFreqency_fbkStep = sliderByTag_[11].slider;
  cxtDB_DeadBand = sliderByTag_[12].slider;
  cxtDir = sliderByTag_[13].slider;
  cxtCounterAss = sliderByTag_[14].slider;
  cxl1 = sliderByTag_[1].label;
  cxl2 = sliderByTag_[2].label;
  cxl3 = sliderByTag_[3].label;
  cxl4 = sliderByTag_[4].label;
  cxl5 = sliderByTag_[5].label;
  cxl6 = sliderByTag_[6].label;
  cxl7 = sliderByTag_[7].label;
  cxl8 = sliderByTag_[8].label;
  cxl9 = sliderByTag_[9].label;
  cxl10 = sliderByTag_[10].label;
  cxl11 = sliderByTag_[11].label;
  cxl12 = sliderByTag_[12].label;
  cxl13 = sliderByTag_[13].label;
  cxLabel1 = sliderByTag_[14].label;

  const QFont italic = PixelFont(QStringLiteral("Arial"), 15, false, true);
  const QFont bold = PixelFont(QStringLiteral("Arial"), 15, true);
  btnOpen = new SkinButton(this, QStringLiteral("btnOpen"), QRect(379, 120, 102, 25),
                           QStringLiteral("Open"), italic);
  btnSave = new SkinButton(this, QStringLiteral("btnSave"), QRect(491, 120, 102, 25),
                           QStringLiteral("Save"), italic);
  btnRead = new SkinButton(this, QStringLiteral("btnRead"), QRect(180, 618, 190, 41),
                           QStringLiteral("Read Parameter"), bold);
  btnWrite = new SkinButton(this, QStringLiteral("btnWrite"), QRect(400, 618, 190, 41),
                            QStringLiteral("Write Parameter"), bold);
  btnFirmUpgrade = new SkinButton(this, QStringLiteral("btnFirmUpgrade"), QRect(620, 618, 190, 41),
                                  QStringLiteral("Firmware Upgrade"), bold);
  btnTranBasic = new SkinButton(this, QStringLiteral("btnTranBasic"), QRect(43, 120, 86, 25),
                                QStringLiteral("Basic"), italic);
  btnTranFutaba = new SkinButton(this, QStringLiteral("btnTranFutaba"), QRect(135, 120, 86, 25),
                                 QStringLiteral("Futaba"), italic);
  btnTranSanwa = new SkinButton(this, QStringLiteral("btnTranSanwa"), QRect(227, 120, 86, 25),
                                QStringLiteral("Sanwa"), italic);
  // Compare and share sit in the button band's free ends, the count in the
  // strip under Write.
  const QFont shareFont = PixelFont(QStringLiteral("Arial"), 13, false, true);
  btnCompare = new SkinButton(this, QStringLiteral("btnCompare"), QRect(14, 618, 156, 19),
                              QStringLiteral("Compare…"), shareFont);
  btnSheet = new SkinButton(this, QStringLiteral("btnSheet"), QRect(14, 640, 156, 19),
                            QStringLiteral("Set-up sheet…"), shareFont);
  btnCopyCode = new SkinButton(this, QStringLiteral("btnCopyCode"), QRect(822, 618, 160, 19),
                               QStringLiteral("Copy set-up code"), shareFont);
  btnPasteCode = new SkinButton(this, QStringLiteral("btnPasteCode"), QRect(822, 640, 160, 19),
                                QStringLiteral("Paste set-up code"), shareFont);
  lblChanges = new QLabel(this);
  lblChanges->setObjectName(QStringLiteral("lblChanges"));
  lblChanges->setFont(PixelFont(QStringLiteral("Arial"), 12, true));
  lblChanges->setAlignment(Qt::AlignCenter);
  lblChanges->setGeometry(400, 660, 190, 15);
  // The Tag passed to ProPresetClick picks the preset: 1 Basic, 2 Futaba, 3 Sanwa.
  btnTranBasic->setProperty("Tag", 1);
  btnTranFutaba->setProperty("Tag", 2);
  btnTranSanwa->setProperty("Tag", 3);
  // One colour set for all twelve skinned buttons; the hover state uses the window's accent for
  // fill and border.
  ButtonColours colours;
  colours.normal = QColor(0xFF, 0xFF, 0xFF);
  colours.hot = accent;  // 10498160
  colours.hotText = palette().color(QPalette::Light);
  colours.border = accent;
  for (SkinButton* button :
       {btnOpen, btnSave, btnRead, btnWrite, btnFirmUpgrade, btnTranBasic, btnTranFutaba, btnTranSanwa,
        btnCompare, btnSheet, btnCopyCode, btnPasteCode}) {
    button->SetColours(colours);
    // The buttons never take keyboard focus from a click.
    button->setFocusPolicy(Qt::NoFocus);
  }

  // Both USB icons share the same rectangle; ShowAdapterState keeps exactly one of them visible.
  imgUSBC = new PictureBox(this, QStringLiteral("imgUSBC"), QRect(130, 682, 35, 30),
                           [](QPainter& p, const QRectF& r) { artwork::PaintUsbIcon(p, r, true); });
  imgUSBD = new PictureBox(this, QStringLiteral("imgUSBD"), QRect(130, 682, 35, 30),
                           [](QPainter& p, const QRectF& r) { artwork::PaintUsbIcon(p, r, false); });
  imgUSBD->raise();  // both visible at first, the disconnected one on top
  imgSTPic = new PictureBox(this, QStringLiteral("imgSTPic"), QRect(658, 117, 290, 127),
                            &artwork::PaintProServo);
  cxprgrsbr1 = MakeProgressBar(this, QStringLiteral("cxprgrsbr1"), QRect(184, 596, 625, 17), accent);

  // The title band, starting 8 pixels above the window's top edge, is the drag area for the
  // borderless window.
  img2 = AddHitArea(QStringLiteral("img2"), QRect(8, -8, 881, 81), artwork::Hover::kNone);
  imgMini = AddHitArea(QStringLiteral("imgMini"), QRect(896, 0, 41, 33), artwork::Hover::kMinimise);
  imgClose = AddHitArea(QStringLiteral("imgClose"), QRect(952, 0, 33, 33), artwork::Hover::kClose);
  // The standard editor follows: its messages appear where this window stands.
  new WindowDragger(this, img2, [this] { controller_.View().StandInForProEditor(); });
  connect(imgMini, &HitArea::clicked, this, [this] { imgMiniClick(); });
  connect(imgClose, &HitArea::clicked, this, [this] { imgCloseClick(); });

  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnRead, &QPushButton::clicked, this, [this] { btnReadClick(btnRead); });
  connect(btnWrite, &QPushButton::clicked, this, [this] { btnWriteClick(btnWrite); });
  connect(btnFirmUpgrade, &QPushButton::clicked, this, [this] { btnFirmUpgradeClick(btnFirmUpgrade); });
  // The three preset buttons share one handler; each lambda captures its own button so the handler
  // can read that button's Tag.
  for (SkinButton* button : {btnTranBasic, btnTranFutaba, btnTranSanwa}) {
    connect(button, &QPushButton::clicked, this, [this, button] { btnTranBasicClick(button); });
  }
  connect(btnCompare, &QPushButton::clicked, this, [this] { btnCompareClick(); });
  connect(btnSheet, &QPushButton::clicked, this, [this] { btnSheetClick(); });
  connect(btnCopyCode, &QPushButton::clicked, this, [this] { btnCopyCodeClick(); });
  connect(btnPasteCode, &QPushButton::clicked, this, [this] { btnPasteCodeClick(); });
  AddShareShortcuts(this, {btnCompare, btnCopyCode, btnPasteCode, btnSheet});

  // The footer helper creates the History and Recover buttons with their click handlers already
  // bound; their pointers are kept in the members.
  const FooterActions footer = AddFooterActions(
      this, accent, [this] { btnHistoryClick(); }, [this] { btnRecoverClick(); });
  btnHistory = footer.history;
  btnRecover = footer.recover;
  MarkDesktopOnly(btnHistory, btnRecover, btnCompare, btnSheet, btnCopyCode, btnPasteCode, lblChanges);

  // The standard editor's view shows the flows' results here.
  controller_.proEditor = this;

  // Runs last, once every slider exists in sliderByTag_, since it reaches each one through that
  // array.
  FormCreate();
}

TForm2::~TForm2() {
  // Cleared only while it still names this window, so an editor registered later is not unhooked
  // by this one's destruction.
  if (controller_.proEditor == this) controller_.proEditor = nullptr;
}

void TForm2::FormCreate() {
  // Maximum, then minimum, then tick frequency, in Tag order. Labels keep
  // their initial texts, which match the initial positions; the handlers are
  // quiet while the ranges are set.
  for (const SliderRow& row : kSliders) {
    // Tag 14 is skipped, so its range stays as created.
    if (!row.setByFormCreate) continue;
    const Slider& s = sliderByTag_[row.tag];
    // The handler is taken out and left null while range and frequency change, so any position
    // change these setters cause does not rewrite labels or the count; it is put back afterwards.
    auto handler = std::exchange(s.slider->onChange, nullptr);
    s.slider->SetMax(s.field->range.maximum);
    s.slider->SetMin(s.field->range.minimum);
    s.slider->SetFrequency(row.frequency);
    s.slider->onChange = std::move(handler);
  }
}

void TForm2::cxtrNutralPropertiesChange(TrackBar* sender) {
  const int tag = sender->Tag();
  // sliderByTag_ holds 15 entries, so only tags 1..14 pass; a tag of 0 or 15 returns without
  // touching any label.
  if (tag < 1 || tag >= static_cast<int>(sliderByTag_.size())) return;
  const Slider& s = sliderByTag_[tag];
  // The label shows the field's shown form of the new position, and the change count is then
  // refreshed against the current sliders.
  s.label->setText(ShownText(s.field->shownAs, sender->Position()));
  ShowChangeCount();
}

// The block is decoded into ProSettings and shown; each slider move runs the change handler, so
// labels and count follow.
void TForm2::LoadServoBlock(const ParameterBlock& block) { ShowSettings(DecodeProBlock(block)); }

// Starts from a default ProSettings and overwrites the fourteen members kept in kSliders with the
// slider positions.
ProSettings TForm2::CurrentSettings() const {
  ProSettings settings;
  for (const SliderRow& row : kSliders) settings.*row.member = sliderByTag_[row.tag].slider->Position();
  return settings;
}

// Moves the sliders in kShowOrder, not in Tag order, finding each row by member with a linear
// search; every member in kShowOrder appears in kSliders, so the search always finds a row.
void TForm2::ShowSettings(const ProSettings& settings) {
  for (int ProSettings::*member : kShowOrder) {
    const auto row = std::find_if(std::begin(kSliders), std::end(kSliders),
                                  [member](const SliderRow& r) { return r.member == member; });
    sliderByTag_[row->tag].slider->SetPosition(settings.*member);
  }
}

// Both icons share one spot; the visible one is put back at x 130 with its current y, and the
// other is hidden.
void TForm2::ShowAdapterState(bool connected) {
  if (connected) {
    imgUSBC->move(130, imgUSBC->y());
    imgUSBC->show();
    imgUSBD->hide();
    return;
  }
  imgUSBC->hide();
  imgUSBD->move(130, imgUSBD->y());
  imgUSBD->show();
}

// Only the three device buttons change; Open, Save, presets and share buttons stay as they are.
void TForm2::SetDeviceButtonsEnabled(bool enabled) {
  btnFirmUpgrade->setEnabled(enabled);
  btnRead->setEnabled(enabled);
  btnWrite->setEnabled(enabled);
}

void TForm2::ShowServoPicture(bool shown) { imgSTPic->setVisible(shown); }

void TForm2::ShowUpgradeProgress(bool visible) { cxprgrsbr1->setVisible(visible); }

void TForm2::SetUpgradeProgress(int percent) { ShowProgressNow(cxprgrsbr1, percent); }

// The flow does the work; the count is refreshed afterwards because the read may have moved the
// sliders.
void TForm2::btnReadClick(QObject*) {
  controller_.Flows().ProReadClick();
  ShowChangeCount();
}

void TForm2::btnWriteClick(QObject*) {
  controller_.Flows().ProWriteClick();
  ShowChangeCount();
}

void TForm2::btnFirmUpgradeClick(QObject*) {
  controller_.Flows().ProUpgradeClick();
  ShowChangeCount();
}

// The button's Tag, 1 to 3, selects the preset the flow applies.
void TForm2::btnTranBasicClick(SkinButton* sender) {
  controller_.Flows().ProPresetClick(sender->property("Tag").toInt());
  ShowChangeCount();
}

void TForm2::btnCompareClick() {
  CompareFromMenu(this, btnCompare, dialogs_, controller_.Flows(), kServoPro,
                  controller_.journalFolder);
  ShowChangeCount();
}

// Copying leaves the settings as they are, so unlike paste no count refresh follows.
void TForm2::btnCopyCodeClick() { CopySetupCode(this, dialogs_, controller_.Flows(), kServoPro); }

void TForm2::btnPasteCodeClick() {
  PasteSetupCode(controller_.Flows(), kServoPro);
  ShowChangeCount();
}

void TForm2::btnSheetClick() { ShowSetupSheet(this, dialogs_, controller_.Flows(), kServoPro); }

void TForm2::ShowChangeCount() { quorvel::ShowChangeCount(lblChanges, controller_.Flows(), kServoPro); }

// fileBlock is handed to open and save alike; an opened block is decoded and moved onto the
// sliders through ShowSettings.
void TForm2::btnOpenClick() {
  OpenSettingsFile(
      this, dialogs_, kSettingsFilter, fileBlock,
      [this](const ParameterBlock& block) { ShowSettings(DecodeProBlock(block)); },
      controller_.journalFolder);
  ShowChangeCount();
}

void TForm2::btnSaveClick() {
  // On save the encoder writes the current slider settings into fileBlock before it is stored.
  SaveSettingsFile(this, dialogs_, fileBlock,
                   [this](ParameterBlock& block) { EncodeProBlock(CurrentSettings(), block); });
}

void TForm2::imgMiniClick() { MinimiseApplication(); }

void TForm2::imgCloseClick() { CloseEditor(this); }

// Created on the first click, with this window as parent, then reused; each click reloads the list
// before bringing the window to the front.
void TForm2::btnHistoryClick() {
  if (historyWindow == nullptr) {
    historyWindow = new HistoryWindow(controller_.Flows(), dialogs_,
                                      DialogButtonColours(QColor(artwork::chrome::kPurple)), this);
  }
  historyWindow->Reload();
  historyWindow->show();
  historyWindow->raise();
  historyWindow->activateWindow();
}

void TForm2::btnRecoverClick() { OpenRecovery(kServoPro); }

// Built on the first call and reused like the history window; the model is selected again on every
// call, so Recover always opens on the pro model.
void TForm2::OpenRecovery(ServoModel model) {
  if (recoveryDialog == nullptr) {
    recoveryDialog = new RecoveryDialog(controller_.Flows(),
                                        DialogButtonColours(QColor(artwork::chrome::kPurple)), this);
  }
  recoveryDialog->SelectModel(model);
  recoveryDialog->show();
  recoveryDialog->raise();
  recoveryDialog->activateWindow();
}
