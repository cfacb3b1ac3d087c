/*
 * The standard-model editor window builds its widgets in the constructor, including ten sliders
 * made from one table, and hands every button, timer and adapter event to the editor flows. After
 * each such call it refreshes the change counts. In turn it is the flows' view: the flows call
 * methods such as ShowSettings, ShowAdapter and SetProgress, which update this window and also
 * forward to the pro editor whenever the controller holds one. Slider state lives in sliders_,
 * which is filled in table order: CurrentSettings reads from it, and ShowSettings writes to it by
 * moving each slider. Each move runs that slider's handler, which ends in ShowPosition, so the
 * value label and change count follow the slider. The constructor has to build every widget before
 * FormCreate styles them and starts the flows.
 */
#include "ui/windows/form1.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <iterator>

#include "params/presets.h"
#include "platform/firmware_key_setting.h"
#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/form2.h"
#include "ui/windows/settings_file_actions.h"
#include "ui/windows/share_actions.h"

using namespace quorvel;

// Starts null and nothing in this file assigns it.
TForm1* Form1 = nullptr;

namespace {

// SelectModeLook gives the chosen mode's rectangle and text the Selected pair and the other mode
// the NotSelected pair. FormCreate starts both modes in the NotSelected pair.
const QString kSelectedFill = QStringLiteral("#FFF0F0F0");
const QString kSelectedText = QStringLiteral("#FF424242");
const QString kNotSelectedFill = QStringLiteral("#FFFC0301");
const QString kNotSelectedText = QStringLiteral("#FFFFFFFF");

// The ten sliders, each in a group box of its own with its value label: the
// settings field behind it (range and label text come from it), the box, the
// slider and label inside the box, the tick frequency and the change handler.
struct SliderRow {
  // The settings field this row edits. RowOf and FieldOf find rows by it, so each member appears
  // in the table once.
  int StandardSettings::*member;
  // Pointers to TForm1's own fields. The constructor stores each table-built widget through them,
  // so named members such as cxtrTorque point at the widgets made here.
  GroupBox* TForm1::*box;
  const char* boxName;
  QRect boxGeometry;
  TrackBar* TForm1::*slider;
  const char* sliderName;
  QRect sliderGeometry;
  // Tick frequency handed to the TrackBar.
  int frequency;
  QLabel* TForm1::*label;
  const char* labelName;
  QPoint labelPosition;
  // Wired to the slider's onChange. Each handler calls ShowPosition with its own named slider.
  void (TForm1::*onChange)();
};

// A slider box: track bar at 2,23 (285 × 28), label at 139,56.
constexpr QSize kBox(289, 80);
// Slider and label positions are relative to the group box, not the window.
constexpr QRect kBoxSlider(2, 23, 285, 28);
constexpr QPoint kBoxLabel(139, 56);

// clang-format off
const SliderRow kSliders[] = {
    {&StandardSettings::cxtrNutral, &TForm1::cxGroupBox1, "cxGroupBox1", {33, 208, 608, 70},
     &TForm1::cxtrNutral, "cxtrNutral", {40, 21, 521, 28}, 1, &TForm1::cxLabel3, "cxLabel3", {294, 48},
     &TForm1::cxtrNutralPropertiesChange},
    {&StandardSettings::cxtrTorque, &TForm1::cxgrpbx4, "cxgrpbx4", {{24, 291}, kBox}, &TForm1::cxtrTorque,
     "cxtrTorque", kBoxSlider, 4, &TForm1::cxlblToruqe, "cxlblToruqe", kBoxLabel,
     &TForm1::cxtrTorquePropertiesChange},
    {&StandardSettings::cxtrBoost, &TForm1::cxgrpbx6, "cxgrpbx6", {{353, 291}, kBox}, &TForm1::cxtrBoost,
     "cxtrBoost", kBoxSlider, 60, &TForm1::cxlblBoost, "cxlblBoost", kBoxLabel,
     &TForm1::cxtrBoostPropertiesChange},
    {&StandardSettings::cxtrSpeed, &TForm1::cxgrpbx5, "cxgrpbx5", {{683, 291}, kBox}, &TForm1::cxtrSpeed,
     "cxtrSpeed", kBoxSlider, 1, &TForm1::cxlblSpeed, "cxlblSpeed", kBoxLabel,
     &TForm1::cxtrSpeedPropertiesChange},
    {&StandardSettings::cxtrTorqueCurve, &TForm1::cxgrpbx7, "cxgrpbx7", {{24, 379}, kBox},
     &TForm1::cxtrTorqueCurve, "cxtrTorqueCurve", kBoxSlider, 25, &TForm1::cxlbl3, "cxlbl3", kBoxLabel,
     &TForm1::cxtrTorqueCurvePropertiesChange},
    {&StandardSettings::cxtrCurve, &TForm1::cxgrpbx8, "cxgrpbx8", {{353, 379}, kBox}, &TForm1::cxtrCurve,
     "cxtrCurve", kBoxSlider, 20, &TForm1::cxlblCurve, "cxlblCurve", kBoxLabel,
     &TForm1::cxtrCurvePropertiesChange},
    {&StandardSettings::cxtrDB, &TForm1::cxgrpbx11, "cxgrpbx11", {{683, 379}, kBox}, &TForm1::cxtrDB,
     "cxtrDB", kBoxSlider, 2, &TForm1::cxlbl5, "cxlbl5", kBoxLabel, &TForm1::cxtrDBPropertiesChange},
    {&StandardSettings::cxtrSpeedCurve, &TForm1::cxgrpbx10, "cxgrpbx10", {{24, 472}, kBox},
     &TForm1::cxtrSpeedCurve, "cxtrSpeedCurve", kBoxSlider, 20, &TForm1::cxlbl4, "cxlbl4", kBoxLabel,
     &TForm1::cxtrSpeedCurvePropertiesChange},
    {&StandardSettings::cxtrMaxPower, &TForm1::cxGroupBox2, "cxGroupBox2", {{353, 472}, kBox},
     &TForm1::cxtrMaxPower, "cxtrMaxPower", kBoxSlider, 12, &TForm1::cxLabel4, "cxLabel4", kBoxLabel,
     &TForm1::cxtrMaxPowerPropertiesChange},
    // The direction's label ("CW", "CCW") sits a little left.
    {&StandardSettings::cxtrDir, &TForm1::cxgrpbx9, "cxgrpbx9", {{683, 472}, kBox}, &TForm1::cxtrDir,
     "cxtrDir", kBoxSlider, 1, &TForm1::cxlblDir, "cxlblDir", {133, 56}, &TForm1::cxtrDirPropertiesChange},
};
// clang-format on

// The order ShowSettings moves the sliders in; each move runs the change handler.
constexpr int StandardSettings::*kShowOrder[] = {
    &StandardSettings::cxtrDir,         &StandardSettings::cxtrMaxPower,
    &StandardSettings::cxtrNutral,      &StandardSettings::cxtrTorque,
    &StandardSettings::cxtrBoost,       &StandardSettings::cxtrDB,
    &StandardSettings::cxtrTorqueCurve, &StandardSettings::cxtrSpeedCurve,
    &StandardSettings::cxtrSpeed,       &StandardSettings::cxtrCurve,
};

// Linear search over the ten rows, used by ShowSettings and SliderOf. The member passed must be
// one listed in kSliders.
const SliderRow& RowOf(int StandardSettings::*member) {
  return *std::find_if(std::begin(kSliders), std::end(kSliders),
                       [member](const SliderRow& row) { return row.member == member; });
}

}  // namespace

// Builds the controller first with this window as its view. The session and flows references are
// then bound to the controller's, which works because controller is declared before them in the
// class.
TForm1::TForm1(HidDeviceController& devices, Dialogs& dialogBoxes, DeviceOperations::Pause pause,
               AdapterLocker locker)
    : SkinnedWindow(&artwork::PaintStandardEditor),
      controller(std::move(pause), std::move(locker), *this),
      session(controller.Session()),
      flows(controller.Flows()),
      jv1(devices),
      dialogs(dialogBoxes),
      tmr1(new QTimer(this)),
      inUseRetry_(new QTimer(this)) {
  setObjectName(QStringLiteral("Form1"));
  MakeBorderless();
  // Both timers use the poll interval. RunPoll starts and stops tmr1, which drives PollTick.
  // RunAdapterRetry drives inUseRetry_.
  tmr1->setInterval(kPollIntervalMs);
  connect(tmr1, &QTimer::timeout, this, &TForm1::tmr1Timer);
  inUseRetry_->setInterval(kPollIntervalMs);
  connect(inUseRetry_, &QTimer::timeout, this, &TForm1::RetryAdapterInUse);

  // The background is the drag handle; the mode strip's bare background too.
  new WindowDragger(this, this, [] {});

  cxgrpbx1 = new GroupBox(this, QStringLiteral("cxgrpbx1"), QRect(32, 112, 289, 59));
  cxlblHID = new QLabel(QStringLiteral("USB: NONE"), cxgrpbx1);
  cxlblHID->setObjectName(QStringLiteral("cxlblHID"));
  cxlblHID->setFont(PixelFont(QStringLiteral("Arial"), 15, true));
  cxlblHID->setGeometry(11, 26, 260, 22);

  cxgrpbx2 = new GroupBox(this, QStringLiteral("cxgrpbx2"), QRect(352, 120, 289, 59));
  const QFont openSaveFont = PixelFont(QStringLiteral("Arial"), 15, true);
  cxButton2 = new SkinButton(cxgrpbx2, QStringLiteral("cxButton2"), QRect(19, 24, 122, 25),
                             QStringLiteral("Open"), openSaveFont);
  cxButton1 = new SkinButton(cxgrpbx2, QStringLiteral("cxButton1"), QRect(155, 24, 122, 25),
                             QStringLiteral("Save"), openSaveFont);

  cxgrpbx3 = new GroupBox(this, QStringLiteral("cxgrpbx3"), QRect(688, 120, 288, 153));
  img1 = new PictureBox(cxgrpbx3, QStringLiteral("img1"), QRect(72, 18, 143, 103),
                        &artwork::PaintStandardServo);
  img1->hide();
  // Blank placeholder text until ShowServo sets the servo label.
  cxlbl2 = new QLabel(QStringLiteral("           "), cxgrpbx3);
  cxlbl2->setObjectName(QStringLiteral("cxlbl2"));
  cxlbl2->setFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
  cxlbl2->setGeometry(8, 48, 70, 18);

  // Each slider starts at the default-constructed settings value, and its label is filled from
  // that same value.
  const StandardSettings start;  // the positions the sliders start at
  for (const SliderRow& row : kSliders) {
    // The field supplies the slider's range and how its value is shown (shownAs).
    const StandardField& field = FieldOf(kStandardFields, row.member);
    GroupBox* box = new GroupBox(this, QString::fromLatin1(row.boxName), row.boxGeometry);
    auto* slider =
        new TrackBar(box, QString::fromLatin1(row.sliderName), row.sliderGeometry, field.range.minimum,
                     field.range.maximum, row.frequency, start.*row.member);
    QLabel* label = MakeValueLabel(box, QString::fromLatin1(row.labelName), row.labelPosition,
                                   ShownText(field.shownAs, start.*row.member));
    // Store the new widgets into the named members, so later code can reach them by name as well
    // as through sliders_.
    this->*row.box = box;
    this->*row.slider = slider;
    this->*row.label = label;
    // The TrackBar argument is ignored. The row's handler pointer is captured by value and called
    // on this window.
    slider->onChange = [this, handler = row.onChange](TrackBar*) { (this->*handler)(); };
    // sliders_ keeps kSliders order. CurrentSettings and ShowPosition both scan it.
    sliders_.push_back({slider, label, &field});
  }

  const QFont deviceButtonFont = PixelFont(QStringLiteral("Arial"), 16, true);
  btnRead = new SkinButton(this, QStringLiteral("btnRead"), QRect(243, 607, 159, 40),
                           QStringLiteral("Read Parameter"), deviceButtonFont);
  btnWrite = new SkinButton(this, QStringLiteral("btnWrite"), QRect(417, 607, 159, 40),
                            QStringLiteral("Write parameter"), deviceButtonFont);
  btnUPF = new SkinButton(this, QStringLiteral("btnUPF"), QRect(591, 607, 159, 40),
                          QStringLiteral("Upgrade firmware"), deviceButtonFont);
  // The upgrade progress bar. ShowProgressBars shows or hides it, and SetProgress fills it.
  cxprgrsbr1 = MakeProgressBar(this, QStringLiteral("cxprgrsbr1"), QRect(240, 580, 513, 17),
                               QColor(artwork::chrome::kRed));

  // Compare and share sit in the button band's free ends, the count in the
  // strip under Write.
  const QFont shareFont = PixelFont(QStringLiteral("Arial"), 13, true);
  btnCompare = new SkinButton(this, QStringLiteral("btnCompare"), QRect(40, 604, 190, 22),
                              QStringLiteral("Compare…"), shareFont);
  btnSheet = new SkinButton(this, QStringLiteral("btnSheet"), QRect(40, 630, 190, 22),
                            QStringLiteral("Set-up sheet…"), shareFont);
  btnCopyCode = new SkinButton(this, QStringLiteral("btnCopyCode"), QRect(763, 604, 190, 22),
                               QStringLiteral("Copy set-up code"), shareFont);
  btnPasteCode = new SkinButton(this, QStringLiteral("btnPasteCode"), QRect(763, 630, 190, 22),
                                QStringLiteral("Paste set-up code"), shareFont);
  // Shows this editor's change count. ShowPosition and ShowChangeCounts refresh it.
  lblChanges = new QLabel(this);
  lblChanges->setObjectName(QStringLiteral("lblChanges"));
  lblChanges->setFont(PixelFont(QStringLiteral("Arial"), 12, true));
  lblChanges->setAlignment(Qt::AlignCenter);
  lblChanges->setGeometry(417, 656, 159, 18);

  // Rectangle 1 covers x 0 to 173 and rectangle 2 starts at 172, so they overlap by one unit. Both
  // start above the scene's top edge.
  vgscn1 = new VectorScene(this, QStringLiteral("vgscn1"), QRect(20, 0, 345, 68));
  const QFont modeFont = PixelFont(QStringLiteral("Arial"), 24, true);
  vgrctnglRectangle1 =
      vgscn1->AddRectangle(QStringLiteral("vgrctnglRectangle1"), QRectF(0, -15, 173, 92),
                           QStringLiteral("vgtxtText1"), QStringLiteral("STANDARD"), modeFont);
  vgtxtText1 = vgrctnglRectangle1->text;
  vgrctnglRectangle2 =
      vgscn1->AddRectangle(QStringLiteral("vgrctnglRectangle2"), QRectF(172, -20, 173, 97),
                           QStringLiteral("vgtxtText2"), QStringLiteral("ZELTA"), modeFont);
  vgtxtText2 = vgrctnglRectangle2->text;
  auto* stripDragger = new WindowDragger(this, vgscn1, [] {});
  // The strip drags the window only where the press hits no element, so clicks on a rectangle or
  // its text still reach their onClick.
  stripDragger->accepts = [this](QPoint p) { return vgscn1->ElementAt(p) == nullptr; };
  // A rectangle and its text pick the same mode, so a click anywhere on a mode button counts.
  vgrctnglRectangle1->onClick = [this](VectorElement*) { vgrctnglRectangle1Click(); };
  vgtxtText1->onClick = [this](VectorElement*) { vgtxtText1Click(); };
  vgrctnglRectangle2->onClick = [this](VectorElement*) { vgrctnglRectangle2Click(); };
  vgtxtText2->onClick = [this](VectorElement*) { vgtxtText2Click(); };

  imgMin = AddHitArea(QStringLiteral("imgMin"), QRect(896, 0, 41, 33), artwork::Hover::kMinimise);
  imgClose = AddHitArea(QStringLiteral("imgClose"), QRect(948, 0, 41, 33), artwork::Hover::kClose);
  img3 = AddHitArea(QStringLiteral("img3"), QRect(696, 40, 25, 25), artwork::Hover::kReset);
  connect(imgMin, &HitArea::clicked, this, [this] { imgMinClick(); });
  connect(imgClose, &HitArea::clicked, this, [this] { imgCloseClick(); });
  // Only the reset area passes its sender on. The minimise and close lambdas take no arguments.
  connect(img3, &HitArea::clicked, this, [this](HitArea* sender) { img3Click(sender); });

  connect(btnRead, &QPushButton::clicked, this, [this] { btnReadClick(btnRead); });
  connect(btnWrite, &QPushButton::clicked, this, [this] { btnWriteClick(btnWrite); });
  connect(btnUPF, &QPushButton::clicked, this, [this] { btnUPFClick(btnUPF); });
  connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
  connect(cxButton2, &QPushButton::clicked, this, [this] { cxButton2Click(); });
  connect(btnCompare, &QPushButton::clicked, this, [this] { btnCompareClick(); });
  connect(btnSheet, &QPushButton::clicked, this, [this] { btnSheetClick(); });
  connect(btnCopyCode, &QPushButton::clicked, this, [this] { btnCopyCodeClick(); });
  connect(btnPasteCode, &QPushButton::clicked, this, [this] { btnPasteCodeClick(); });
  // Adds keyboard shortcuts for the compare and share buttons.
  AddShareShortcuts(this, {btnCompare, btnCopyCode, btnPasteCode, btnSheet});

  const FooterActions footer = AddFooterActions(
      this, QColor(artwork::chrome::kRed), [this] { btnHistoryClick(); },
      [this] { btnRecoverClick(); });
  btnHistory = footer.history;
  btnRecover = footer.recover;
  // Marks the footer buttons and the compare and share controls as desktop only.
  MarkDesktopOnly(btnHistory, btnRecover, btnCompare, btnSheet, btnCopyCode, btnPasteCode, lblChanges);

  // Adapter plug and unplug signals from the device controller go to the flows through jv1Arrival
  // and jv1DeviceUnplug.
  connect(&jv1, &HidDeviceController::Arrival, this, &TForm1::jv1Arrival);
  connect(&jv1, &HidDeviceController::DeviceUnplug, this, &TForm1::jv1DeviceUnplug);

  // Must run last: it styles widgets created above and starts the flows, which may already call
  // back into this view.
  FormCreate();
}

// Gives up the servo adapter when the window is destroyed.
TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  resize(kWindowWidth, kWindowHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(artwork::chrome::kWindowColour));  // 15790320
  setPalette(palette);

  // Neither mode starts selected. The flows choose one later through ShowModeLook.
  for (VectorElement* rectangle : {static_cast<VectorElement*>(vgrctnglRectangle1),
                                   static_cast<VectorElement*>(vgrctnglRectangle2)}) {
    rectangle->SetFill(kNotSelectedFill);
  }
  vgtxtText1->SetFill(kNotSelectedText);
  vgtxtText2->SetFill(kNotSelectedText);

  // Only btnRead's colours are set here. The eight other buttons copy them, so change the colours
  // through btnRead.
  ButtonColours colours = btnRead->Colours();
  colours.hot = QColor(artwork::chrome::kBandLight);         // 4867141
  colours.hotText = QColor(artwork::chrome::kWindowColour);  // 15790320
  btnRead->SetColours(colours);
  for (SkinButton* button :
       {btnWrite, btnUPF, cxButton2, cxButton1, btnCompare, btnSheet, btnCopyCode, btnPasteCode}) {
    button->SetColours(btnRead->Colours());
  }

  // The style is set on cxgrpbx1 and copied to the other twelve group boxes.
  GroupBoxStyle style;
  style.font = PixelFont(QStringLiteral("Arial"), 15, true);
  style.borderNone = true;
  style.borderColor = QColor(artwork::chrome::kRed);  // 1844431
  cxgrpbx1->SetStyle(style);
  for (GroupBox* box : {cxgrpbx2, cxGroupBox1, cxgrpbx3, cxgrpbx4, cxgrpbx5, cxgrpbx6, cxgrpbx7,
                        cxgrpbx8, cxgrpbx9, cxgrpbx10, cxGroupBox2, cxgrpbx11}) {
    box->SetStyle(cxgrpbx1->Style());
  }

  // Runs after every widget exists, so the flows can set ranges, labels and the adapter state at
  // once.
  flows.FormCreate();
}

void TForm1::FormDestroy() { session.ReleaseAdapter(); }

void TForm1::ApplySliderRanges() { flows.ApplySliderRanges(); }

void TForm1::LoadServoBlock(const ParameterBlock& block) { flows.LoadServoBlock(block); }

// Starts from default settings, then overwrites each field that has a slider with that slider's
// position.
StandardSettings TForm1::CurrentSettings() const {
  StandardSettings settings;
  for (const Slider& s : sliders_) settings.*(s.field->member) = s.slider->Position();
  return settings;
}

// Moves the sliders in kShowOrder, with direction first and maximum power second. Each SetPosition
// runs the slider's handler, so its label and the change count update as it moves.
void TForm1::ShowSettings(const StandardSettings& settings) {
  for (int StandardSettings::*member : kShowOrder) {
    (this->*RowOf(member).slider)->SetPosition(settings.*member);
  }
}

// Sets the label of the slider that matches, if any. Only this editor's count is refreshed here;
// ShowChangeCounts also refreshes the pro editor's.
void TForm1::ShowPosition(const TrackBar* slider) {
  for (const Slider& s : sliders_) {
    if (s.slider == slider) s.label->setText(ShownText(s.field->shownAs, slider->Position()));
  }
  ShowChangeCount(lblChanges, flows, kServoStandard);
}

// Each handler passes its own slider to ShowPosition.
void TForm1::cxtrNutralPropertiesChange() { ShowPosition(cxtrNutral); }
void TForm1::cxtrTorquePropertiesChange() { ShowPosition(cxtrTorque); }
void TForm1::cxtrBoostPropertiesChange() { ShowPosition(cxtrBoost); }
void TForm1::cxtrSpeedPropertiesChange() { ShowPosition(cxtrSpeed); }
void TForm1::cxtrTorqueCurvePropertiesChange() { ShowPosition(cxtrTorqueCurve); }
void TForm1::cxtrCurvePropertiesChange() { ShowPosition(cxtrCurve); }
void TForm1::cxtrDBPropertiesChange() { ShowPosition(cxtrDB); }
void TForm1::cxtrSpeedCurvePropertiesChange() { ShowPosition(cxtrSpeedCurve); }
void TForm1::cxtrMaxPowerPropertiesChange() { ShowPosition(cxtrMaxPower); }
void TForm1::cxtrDirPropertiesChange() { ShowPosition(cxtrDir); }

// --- the handlers: the flows run them ------------------------------------------

void TForm1::btnReadClick(QObject*) {
  // The sender is unused. The flow runs first, then both editors' counts are refreshed because a
  // read may change the servo's block.
  flows.ReadClick();
  ShowChangeCounts();
}
void TForm1::btnWriteClick(QObject*) {
  flows.WriteClick();
  ShowChangeCounts();
}
void TForm1::btnUPFClick(QObject*) {
  flows.UpgradeClick();
  ShowChangeCounts();
}

// Saves the current slider positions, encoded as a standard block, through fileBlock.
void TForm1::cxButton1Click() {
  SaveSettingsFile(this, dialogs, fileBlock,
                   [this](ParameterBlock& block) { EncodeStandardBlock(CurrentSettings(), block); });
}

// The filter offers settings and firmware files. A loaded block is decoded and shown on the
// sliders, and the journal folder is passed on.
void TForm1::cxButton2Click() {
  OpenSettingsFile(
      this, dialogs, kSettingsAndFirmwareFilter, fileBlock,
      [this](const ParameterBlock& block) { ShowSettings(DecodeStandardBlock(block)); },
      controller.journalFolder);
  ShowChangeCounts();
}

void TForm1::btnCompareClick() {
  // Compares from a menu anchored on btnCompare, for the standard model.
  CompareFromMenu(this, btnCompare, dialogs, flows, kServoStandard, controller.journalFolder);
  ShowChangeCounts();
}
// Copying changes nothing, so no count refresh follows.
void TForm1::btnCopyCodeClick() { CopySetupCode(this, dialogs, flows, kServoStandard); }
void TForm1::btnPasteCodeClick() {
  // Pasting may move the sliders, so both counts are refreshed afterwards.
  PasteSetupCode(flows, kServoStandard);
  ShowChangeCounts();
}
void TForm1::btnSheetClick() { ShowSetupSheet(this, dialogs, flows, kServoStandard); }

// Refreshes this editor's label, and the pro editor's count when one exists.
void TForm1::ShowChangeCounts() {
  ShowChangeCount(lblChanges, flows, kServoStandard);
  if (controller.proEditor != nullptr) controller.proEditor->ShowChangeCount();
}

void TForm1::jv1Arrival(const HidDeviceInfo& HidDev) {
  // Hands the flows a CheckOut callable so they can take the adapter themselves.
  flows.AdapterArrived(HidDev, CheckOut());
  ShowChangeCounts();
}
void TForm1::jv1DeviceUnplug(const HidDeviceInfo& HidDev) {
  // The flows are told which device went away.
  flows.DeviceUnplugged(HidDev);
  ShowChangeCounts();
}
void TForm1::UpdateAdapterState() {
  // Asks the flows to check the adapter again.
  flows.RecheckAdapter();
  ShowChangeCounts();
}
void TForm1::ShowAdapterDisconnected() {
  // The flows show the adapter as disconnected.
  flows.ShowAdapterDisconnected();
  ShowChangeCounts();
}
void TForm1::RetryAdapterInUse() {
  // Run by inUseRetry_ while RunAdapterRetry keeps it going. Each tick offers the adapter again.
  flows.RetryAdapterInUse(CheckOut());
  ShowChangeCounts();
}
void TForm1::tmr1Timer() {
  // Run by tmr1 on every poll interval while RunPoll has it started.
  flows.PollTick();
  ShowChangeCounts();
}

// Returns a callable, not an offer: the adapter is checked out only when the flows call it. If no
// device is returned, openError holds the controller's last open error as text.
AdapterCheckOut TForm1::CheckOut() {
  return [this] {
    AdapterOffer offer{jv1.CheckOutByID(kAdapterVendorId, kAdapterProductId), {}};
    if (!offer.device) offer.openError = jv1.LastOpenError().toStdString();
    return offer;
  };
}

// Writes the preset for modeId through the flows.
void TForm1::WritePreset(std::uint8_t modeId) {
  flows.WritePreset(modeId);
  ShowChangeCounts();
}
// Applies the pro preset for modeId through the flows.
void TForm1::ApplyProPreset(std::uint8_t modeId) {
  flows.ApplyProPreset(modeId);
  ShowChangeCounts();
}

void TForm1::vgrctnglRectangle1Click() {
  // Both STANDARD handlers pick kModeIdStandard. The second argument is the handler's own name as
  // text.
  flows.ModeButtonClick(kModeIdStandard, "vgrctnglRectangle1Click");
  ShowChangeCounts();
}
void TForm1::vgtxtText1Click() {
  flows.ModeButtonClick(kModeIdStandard, "vgtxtText1Click");
  ShowChangeCounts();
}
void TForm1::vgrctnglRectangle2Click() {
  // Both ZELTA handlers pick kModeIdZelta.
  flows.ModeButtonClick(kModeIdZelta, "vgrctnglRectangle2Click");
  ShowChangeCounts();
}
void TForm1::vgtxtText2Click() {
  flows.ModeButtonClick(kModeIdZelta, "vgtxtText2Click");
  ShowChangeCounts();
}

void TForm1::img3Click(QObject*) {
  // The reset area asks the flows to reset, then both counts are refreshed.
  flows.ResetClick();
  ShowChangeCounts();
}

void TForm1::SelectModeLook(bool zelta) {
  // Each branch sets all four fills, so the look never depends on the previous selection.
  if (zelta) {
    vgrctnglRectangle1->SetFill(kNotSelectedFill);
    vgrctnglRectangle2->SetFill(kSelectedFill);
    vgtxtText2->SetFill(kSelectedText);
    vgtxtText1->SetFill(kNotSelectedText);
  } else {
    vgrctnglRectangle2->SetFill(kNotSelectedFill);
    vgrctnglRectangle1->SetFill(kSelectedFill);
    vgtxtText1->SetFill(kSelectedText);
    vgtxtText2->SetFill(kNotSelectedText);
  }
}

// --- the flows' view ---------------------------------------------------------------

void TForm1::ShowMessage(EditorWindow window, std::string_view text) {
  // Messages meant for the pro editor open over it when it exists, otherwise over this window.
  QWidget* from = this;
  if (window == EditorWindow::kPro && controller.proEditor != nullptr) from = controller.proEditor;
  dialogs.ShowMessage(from, MessageText(text));
}

void TForm1::ShowComparison(EditorWindow window, const Comparison& comparison) {
  QWidget* from = this;
  // Same choice of parent window as ShowMessage.
  if (window == EditorWindow::kPro && controller.proEditor != nullptr) from = controller.proEditor;
  dialogs.ShowTable(from, kCompareTitle, ComparisonTable(comparison));
}

void TForm1::ShowSettings(const ProSettings& settings) {
  // Does nothing when there is no pro editor.
  if (controller.proEditor != nullptr) controller.proEditor->ShowSettings(settings);
}

ProSettings TForm1::ProSettingsShown() {
  // Without a pro editor this is default-constructed ProSettings.
  return controller.proEditor != nullptr ? controller.proEditor->CurrentSettings() : ProSettings{};
}

TrackBar* TForm1::SliderOf(const StandardField& field) const {
  return this->*RowOf(field.member).slider;
}

// Sets min then max. The value label is not touched here; ShowSliderLabel refreshes it.
void TForm1::SetSliderRange(const StandardField& field) {
  TrackBar* slider = SliderOf(field);
  slider->SetMin(field.range.minimum);
  slider->SetMax(field.range.maximum);
}

void TForm1::ShowSliderLabel(const StandardField& field) { ShowPosition(SliderOf(field)); }

void TForm1::ShowAdapter(const AdapterLook& look) {
  // The pro editor gets only the connected flag, not the label or tooltip.
  cxlblHID->setText(MessageText(look.label));
  cxlblHID->setToolTip(QString::fromStdString(look.toolTip));
  if (controller.proEditor != nullptr) controller.proEditor->ShowAdapterState(look.connected);
}

void TForm1::ShowServo(EditorWindow editor, bool shown, std::string_view label) {
  // A kPro request goes only to the pro editor, when one exists. This window's servo label and
  // picture are left as they are.
  if (editor == EditorWindow::kPro) {
    if (controller.proEditor != nullptr) controller.proEditor->ShowServoPicture(shown);
    return;
  }
  cxlbl2->setText(MessageText(label));
  img1->setVisible(shown);
}

void TForm1::EnableDeviceButtons(bool enabled) {
  // Disables or enables Write, Read and Upgrade together, here and in the pro editor.
  btnWrite->setEnabled(enabled);
  btnRead->setEnabled(enabled);
  btnUPF->setEnabled(enabled);
  if (controller.proEditor != nullptr) controller.proEditor->SetDeviceButtonsEnabled(enabled);
}

void TForm1::ShowProgressBars(bool visible) {
  // Shows or hides the progress bar here and in the pro editor.
  cxprgrsbr1->setVisible(visible);
  if (controller.proEditor != nullptr) controller.proEditor->ShowUpgradeProgress(visible);
}

void TForm1::SetProgress(int percent) {
  // Sets the same percent here and in the pro editor.
  ShowProgressNow(cxprgrsbr1, percent);
  if (controller.proEditor != nullptr) controller.proEditor->SetUpgradeProgress(percent);
}

void TForm1::RunPoll(bool run) {
  if (run) {
    // QTimer::start restarts the interval even if the timer is already running.
    tmr1->start();
  } else {
    tmr1->stop();
  }
}

void TForm1::RunAdapterRetry(bool run) {
  // Checks isActive before start, so repeated calls do not restart the retry interval.
  if (!run) {
    inUseRetry_->stop();
  } else if (!inUseRetry_->isActive()) {
    inUseRetry_->start();
  }
}

void TForm1::StandInForProEditor() {
  // Takes the pro editor's position, so this window appears where the pro editor was.
  if (controller.proEditor != nullptr) move(controller.proEditor->pos());
}

std::optional<std::string> TForm1::ChooseFirmwareFile() {
  // Returns nullopt when no file is chosen. The path is converted with the local 8-bit encoding.
  const std::optional<QString> chosen =
      dialogs.ChooseOpenFile(this, {QString(), kSettingsAndFirmwareFilter, 2});
  if (!chosen) return std::nullopt;
  return chosen->toLocal8Bit().toStdString();
}

// Asked once the firmware file is chosen. A setting that is no key byte
// would make every file fail to decrypt, so the user hears why; its value
// is key material and is never shown.
std::uint8_t TForm1::FirmwareKeyByte() {
  // The key byte is returned even when a problem was reported; the message shows only the problem
  // text.
  const FirmwareKeySetting setting = ReadFirmwareKeySetting();
  if (!setting.problem.isEmpty()) dialogs.ShowMessage(this, setting.problem);
  return setting.keyByte;
}

// Debug output without quotes.
void TForm1::Trace(std::string_view text) { qDebug().noquote() << MessageText(text); }

// --- window chrome -----------------------------------------------------------

void TForm1::imgMinClick() { MinimiseApplication(); }

// Closes the editor.
void TForm1::imgCloseClick() { CloseEditor(this); }

// --- the way back -------------------------------------------------------------

void TForm1::btnHistoryClick() {
  // Created once, with this window as parent, then reloaded and brought to the front on every
  // click.
  if (historyWindow == nullptr) {
    historyWindow =
        new HistoryWindow(flows, dialogs, DialogButtonColours(QColor(artwork::chrome::kRed)), this);
  }
  historyWindow->Reload();
  historyWindow->show();
  historyWindow->raise();
  historyWindow->activateWindow();
}

// Opens recovery with the standard model chosen.
void TForm1::btnRecoverClick() { OpenRecovery(kServoStandard); }

void TForm1::OpenRecovery(ServoModel model) {
  // Created once, then given the model and brought to the front on every call.
  if (recoveryDialog == nullptr) {
    recoveryDialog =
        new RecoveryDialog(flows, DialogButtonColours(QColor(artwork::chrome::kRed)), this);
  }
  recoveryDialog->SelectModel(model);
  recoveryDialog->show();
  recoveryDialog->raise();
  recoveryDialog->activateWindow();
}

void TForm1::OfferRecovery(ServoModel model, std::string_view text) {
  TForm2* pro = controller.proEditor;
  // The question comes from the pro editor only when it is visible and this window is hidden. For
  // example, with the pro editor shown and this window hidden, the pro editor asks and opens its
  // own recovery. With both windows visible, this window does.
  const bool fromPro = pro != nullptr && pro->isVisible() && !isVisible();
  if (!dialogs.AskYesNo(fromPro ? static_cast<QWidget*>(pro) : this, MessageText(text))) return;
  if (fromPro) {
    pro->OpenRecovery(model);
  } else {
    OpenRecovery(model);
  }
}
