#include "ui/windows/form1.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>

#include "ui/widgets/artwork/artwork.h"
#include "link/commands.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "params/presets.h"
#include "ui/windows/settings_file_actions.h"

using namespace quorvel;

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;

namespace {

const QString kSelectedFill = QStringLiteral("#FFF0F0F0");
const QString kSelectedText = QStringLiteral("#FF424242");
const QString kNotSelectedFill = QStringLiteral("#FFFC0301");
const QString kNotSelectedText = QStringLiteral("#FFFFFFFF");

// A slider in its group box: track bar at 2,23 (285 × 28), label at 139,56.
TrackBar* BoxSlider(GroupBox* box, const QString& name, SliderRange range, int frequency,
                    int position) {
  return new TrackBar(box, name, QRect(2, 23, 285, 28), range.minimum, range.maximum, frequency,
                      position);
}

}  // namespace

TForm1::TForm1(HidDeviceController& controller, Dialogs& dialogBoxes, DeviceOperations::Pause pause)
    : SkinnedWindow(&artwork::PaintStandardEditor),
      device(linkState, std::move(pause), kAnswerTimeoutMs),
      jv1(controller),
      dialogs(dialogBoxes),
      tmr1(new QTimer(this)) {
  setObjectName(QStringLiteral("Form1"));
  MakeBorderless();
  tmr1->setInterval(kPollIntervalMs);
  connect(tmr1, &QTimer::timeout, this, &TForm1::tmr1Timer);

  // The background is the drag handle; the mode strip's bare background too.
  new WindowDragger(this, this, [] {});

  namespace r = standard_range;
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

  cxGroupBox1 = new GroupBox(this, QStringLiteral("cxGroupBox1"), QRect(33, 208, 608, 70));
  cxtrNutral = new TrackBar(cxGroupBox1, QStringLiteral("cxtrNutral"), QRect(40, 21, 521, 28),
                            r::kNutral.minimum, r::kNutral.maximum, 1, 0);
  cxLabel3 = MakeValueLabel(cxGroupBox1, QStringLiteral("cxLabel3"), QPoint(294, 48), QStringLiteral("0"));

  cxgrpbx3 = new GroupBox(this, QStringLiteral("cxgrpbx3"), QRect(688, 120, 288, 153));
  img1 = new PictureBox(cxgrpbx3, QStringLiteral("img1"), QRect(72, 18, 143, 103),
                        &artwork::PaintStandardServo);
  img1->hide();
  cxlbl2 = new QLabel(QStringLiteral("           "), cxgrpbx3);
  cxlbl2->setObjectName(QStringLiteral("cxlbl2"));
  cxlbl2->setFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
  cxlbl2->setGeometry(8, 48, 70, 18);

  // The nine boxes of one slider and its value label each.
  struct SliderBox {
    GroupBox* TForm1::*box;
    const char* boxName;
    QPoint position;
    TrackBar* TForm1::*slider;
    const char* sliderName;
    SliderRange range;
    int frequency;
    QLabel* TForm1::*label;
    const char* labelName;
  };
  const SliderBox boxes[] = {
      {&TForm1::cxgrpbx4, "cxgrpbx4", {24, 291}, &TForm1::cxtrTorque, "cxtrTorque", r::kTorque, 4, &TForm1::cxlblToruqe, "cxlblToruqe"},
      {&TForm1::cxgrpbx6, "cxgrpbx6", {353, 291}, &TForm1::cxtrBoost, "cxtrBoost", r::kBoost, 60, &TForm1::cxlblBoost, "cxlblBoost"},
      {&TForm1::cxgrpbx5, "cxgrpbx5", {683, 291}, &TForm1::cxtrSpeed, "cxtrSpeed", r::kSpeed, 1, &TForm1::cxlblSpeed, "cxlblSpeed"},
      {&TForm1::cxgrpbx7, "cxgrpbx7", {24, 379}, &TForm1::cxtrTorqueCurve, "cxtrTorqueCurve", r::kTorqueCurve, 25, &TForm1::cxlbl3, "cxlbl3"},
      {&TForm1::cxgrpbx8, "cxgrpbx8", {353, 379}, &TForm1::cxtrCurve, "cxtrCurve", r::kCurve, 20, &TForm1::cxlblCurve, "cxlblCurve"},
      {&TForm1::cxgrpbx11, "cxgrpbx11", {683, 379}, &TForm1::cxtrDB, "cxtrDB", r::kDB, 2, &TForm1::cxlbl5, "cxlbl5"},
      {&TForm1::cxgrpbx10, "cxgrpbx10", {24, 472}, &TForm1::cxtrSpeedCurve, "cxtrSpeedCurve", r::kSpeedCurve, 20, &TForm1::cxlbl4, "cxlbl4"},
      {&TForm1::cxGroupBox2, "cxGroupBox2", {353, 472}, &TForm1::cxtrMaxPower, "cxtrMaxPower", r::kMaxPower, 12, &TForm1::cxLabel4, "cxLabel4"},
      {&TForm1::cxgrpbx9, "cxgrpbx9", {683, 472}, &TForm1::cxtrDir, "cxtrDir", r::kDir, 1, &TForm1::cxlblDir, "cxlblDir"},
  };
  for (const SliderBox& b : boxes) {
    GroupBox* box = new GroupBox(this, QString::fromLatin1(b.boxName), QRect(b.position, QSize(289, 80)));
    this->*b.box = box;
    const bool direction = b.slider == &TForm1::cxtrDir;
    // Sliders start at 1, the direction at 0 ("CW"), whose label sits a little left.
    this->*b.slider = BoxSlider(box, QString::fromLatin1(b.sliderName), b.range, b.frequency, direction ? 0 : 1);
    this->*b.label = MakeValueLabel(box, QString::fromLatin1(b.labelName),
                                    direction ? QPoint(133, 56) : QPoint(139, 56),
                                    direction ? QStringLiteral("CW") : QStringLiteral("1"));
  }

  const QFont deviceButtonFont = PixelFont(QStringLiteral("Arial"), 16, true);
  btnRead = new SkinButton(this, QStringLiteral("btnRead"), QRect(243, 607, 159, 40),
                           QStringLiteral("Read Parameter"), deviceButtonFont);
  btnWrite = new SkinButton(this, QStringLiteral("btnWrite"), QRect(417, 607, 159, 40),
                            QStringLiteral("Write parameter"), deviceButtonFont);
  btnUPF = new SkinButton(this, QStringLiteral("btnUPF"), QRect(591, 607, 159, 40),
                          QStringLiteral("Upgrade firmware"), deviceButtonFont);
  cxprgrsbr1 = MakeProgressBar(this, QStringLiteral("cxprgrsbr1"), QRect(240, 580, 513, 17),
                               QColor(0xCF, 0x24, 0x1C));

  vgscn1 = new VectorScene(this, QStringLiteral("vgscn1"), QRect(20, 0, 345, 68));
  const QFont modeFont = PixelFont(QStringLiteral("Arial"), 24, true);
  vgrctnglRectangle1 = vgscn1->AddRectangle(QStringLiteral("vgrctnglRectangle1"), QRectF(0, -15, 173, 92),
                                            QStringLiteral("vgtxtText1"), QStringLiteral("STANDARD"), modeFont);
  vgtxtText1 = vgrctnglRectangle1->text;
  vgrctnglRectangle2 = vgscn1->AddRectangle(QStringLiteral("vgrctnglRectangle2"), QRectF(172, -20, 173, 97),
                                            QStringLiteral("vgtxtText2"), QStringLiteral("ZELTA"), modeFont);
  vgtxtText2 = vgrctnglRectangle2->text;
  auto* stripDragger = new WindowDragger(this, vgscn1, [] {});
  stripDragger->accepts = [this](QPoint p) { return vgscn1->ElementAt(p) == nullptr; };
  vgrctnglRectangle1->onClick = [this](VectorElement*) { vgrctnglRectangle1Click(); };
  vgtxtText1->onClick = [this](VectorElement*) { vgtxtText1Click(); };
  vgrctnglRectangle2->onClick = [this](VectorElement*) { vgrctnglRectangle2Click(); };
  vgtxtText2->onClick = [this](VectorElement*) { vgtxtText2Click(); };

  imgMin = AddHitArea(QStringLiteral("imgMin"), QRect(896, 0, 41, 33), artwork::Hover::kMinimise);
  imgClose = AddHitArea(QStringLiteral("imgClose"), QRect(948, 0, 41, 33), artwork::Hover::kClose);
  img3 = AddHitArea(QStringLiteral("img3"), QRect(696, 40, 25, 25), artwork::Hover::kReset);
  connect(imgMin, &HitArea::clicked, this, [this] { imgMinClick(); });
  connect(imgClose, &HitArea::clicked, this, [this] { imgCloseClick(); });
  connect(img3, &HitArea::clicked, this, [this](HitArea* sender) { img3Click(sender); });

  cxtrNutral->onChange = [this](TrackBar*) { cxtrNutralPropertiesChange(); };
  cxtrTorque->onChange = [this](TrackBar*) { cxtrTorquePropertiesChange(); };
  cxtrBoost->onChange = [this](TrackBar*) { cxtrBoostPropertiesChange(); };
  cxtrSpeed->onChange = [this](TrackBar*) { cxtrSpeedPropertiesChange(); };
  cxtrTorqueCurve->onChange = [this](TrackBar*) { cxtrTorqueCurvePropertiesChange(); };
  cxtrCurve->onChange = [this](TrackBar*) { cxtrCurvePropertiesChange(); };
  cxtrDB->onChange = [this](TrackBar*) { cxtrDBPropertiesChange(); };
  cxtrSpeedCurve->onChange = [this](TrackBar*) { cxtrSpeedCurvePropertiesChange(); };
  cxtrMaxPower->onChange = [this](TrackBar*) { cxtrMaxPowerPropertiesChange(); };
  cxtrDir->onChange = [this](TrackBar*) { cxtrDirPropertiesChange(); };

  connect(btnRead, &QPushButton::clicked, this, [this] { btnReadClick(btnRead); });
  connect(btnWrite, &QPushButton::clicked, this, [this] { btnWriteClick(btnWrite); });
  connect(btnUPF, &QPushButton::clicked, this, [this] { btnUPFClick(btnUPF); });
  connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
  connect(cxButton2, &QPushButton::clicked, this, [this] { cxButton2Click(); });

  connect(&jv1, &HidDeviceController::Arrival, this, &TForm1::jv1Arrival);
  connect(&jv1, &HidDeviceController::DeviceUnplug, this, &TForm1::jv1DeviceUnplug);

  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  resize(kWindowWidth, kWindowHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // 15790320
  setPalette(palette);

  for (VectorElement* rectangle : {static_cast<VectorElement*>(vgrctnglRectangle1),
                                   static_cast<VectorElement*>(vgrctnglRectangle2)}) {
    rectangle->SetFill(kNotSelectedFill);
  }
  vgtxtText1->SetFill(kNotSelectedText);
  vgtxtText2->SetFill(kNotSelectedText);

  ButtonColours colours = btnRead->Colours();
  colours.hot = QColor(0x45, 0x44, 0x4A);      // 4867141
  colours.hotText = QColor(0xF0, 0xF0, 0xF0);  // 15790320
  btnRead->SetColours(colours);
  for (SkinButton* button : {btnWrite, btnUPF, cxButton2, cxButton1}) {
    button->SetColours(btnRead->Colours());
  }

  GroupBoxStyle style;
  style.font = PixelFont(QStringLiteral("Arial"), 15, true);
  style.borderNone = true;
  style.borderColor = QColor(0xCF, 0x24, 0x1C);  // 1844431
  cxgrpbx1->SetStyle(style);
  for (GroupBox* box : {cxgrpbx2, cxGroupBox1, cxgrpbx3, cxgrpbx4, cxgrpbx5, cxgrpbx6, cxgrpbx7,
                        cxgrpbx8, cxgrpbx9, cxgrpbx10, cxGroupBox2, cxgrpbx11}) {
    box->SetStyle(cxgrpbx1->Style());
  }

  linkState.modeId = kModeIdStart;
  ApplySliderRanges();
  linkState.servoModel = kServoNone;
}

void TForm1::FormDestroy() {
  linkState.adapterDevice.reset();
}

void TForm1::ApplySliderRanges() {
  namespace r = standard_range;
  const std::pair<TrackBar*, SliderRange> ranges[] = {
      {cxtrMaxPower, r::kMaxPower}, {cxtrTorque, r::kTorque},       {cxtrBoost, r::kBoost},
      {cxtrDB, r::kDB},             {cxtrTorqueCurve, r::kTorqueCurve}, {cxtrSpeed, r::kSpeed},
      {cxtrCurve, r::kCurve},       {cxtrSpeedCurve, r::kSpeedCurve},
  };
  for (const auto& [slider, range] : ranges) {
    slider->SetMin(range.minimum);
    slider->SetMax(range.maximum);
  }
  cxtrMaxPowerPropertiesChange();
  cxtrTorquePropertiesChange();
  cxtrBoostPropertiesChange();
  cxtrDBPropertiesChange();
}

void TForm1::LoadServoBlock(const ParameterBlock& block) {
  ApplySliderRanges();
  ShowSettings(DecodeStandardBlock(block));
}

StandardSettings TForm1::CurrentSettings() const {
  StandardSettings s;
  s.cxtrNutral = cxtrNutral->Position();
  s.cxtrSpeedCurve = cxtrSpeedCurve->Position();
  s.cxtrTorque = cxtrTorque->Position();
  s.cxtrBoost = cxtrBoost->Position();
  s.cxtrDB = cxtrDB->Position();
  s.cxtrMaxPower = cxtrMaxPower->Position();
  s.cxtrSpeed = cxtrSpeed->Position();
  s.cxtrCurve = cxtrCurve->Position();
  s.cxtrTorqueCurve = cxtrTorqueCurve->Position();
  s.cxtrDir = cxtrDir->Position();
  return s;
}

void TForm1::ShowSettings(const StandardSettings& s) {
  cxtrDir->SetPosition(s.cxtrDir);
  cxtrMaxPower->SetPosition(s.cxtrMaxPower);
  cxtrNutral->SetPosition(s.cxtrNutral);
  cxtrTorque->SetPosition(s.cxtrTorque);
  cxtrBoost->SetPosition(s.cxtrBoost);
  cxtrDB->SetPosition(s.cxtrDB);
  cxtrTorqueCurve->SetPosition(s.cxtrTorqueCurve);
  cxtrSpeedCurve->SetPosition(s.cxtrSpeedCurve);
  cxtrSpeed->SetPosition(s.cxtrSpeed);
  cxtrCurve->SetPosition(s.cxtrCurve);
}

void TForm1::cxtrNutralPropertiesChange() {
  cxLabel3->setText(QString::number(std::abs(cxtrNutral->Position())));
}
void TForm1::cxtrTorquePropertiesChange() { cxlblToruqe->setText(QString::number(cxtrTorque->Position())); }
void TForm1::cxtrBoostPropertiesChange() { cxlblBoost->setText(QString::number(cxtrBoost->Position())); }
void TForm1::cxtrSpeedPropertiesChange() { cxlblSpeed->setText(QString::number(cxtrSpeed->Position())); }
void TForm1::cxtrTorqueCurvePropertiesChange() { cxlbl3->setText(QString::number(cxtrTorqueCurve->Position())); }
void TForm1::cxtrCurvePropertiesChange() { cxlblCurve->setText(QString::number(cxtrCurve->Position())); }
void TForm1::cxtrDBPropertiesChange() { cxlbl5->setText(QString::number(cxtrDB->Position())); }
void TForm1::cxtrSpeedCurvePropertiesChange() { cxlbl4->setText(QString::number(cxtrSpeedCurve->Position())); }
void TForm1::cxtrMaxPowerPropertiesChange() { cxLabel4->setText(QString::number(cxtrMaxPower->Position())); }
void TForm1::cxtrDirPropertiesChange() {
  cxlblDir->setText(cxtrDir->Position() == 1 ? QStringLiteral("CCW") : QStringLiteral("CW"));
}

void TForm1::ShowMessage(const QString& text) { dialogs.ShowMessage(this, text); }

bool TForm1::PassesModelTests() {
  if (!linkState.proEditorActive && linkState.servoModel == kServoPro) {
    ShowMessage(QStringLiteral("Please use QX-MD Pro version!"));
    return false;
  }
  if (linkState.servoModel == kServoNone) {
    ShowMessage(QStringLiteral("Please connect Servo!"));
    return false;
  }
  return true;
}

bool TForm1::PassesAdapterTest() {
  if (!linkState.adapterReady || linkState.pollBusy) {
    ShowMessage(QStringLiteral("Please check connect of module!"));
    return false;
  }
  return true;
}

bool TForm1::ReadBlockOfEditedModel(ParameterBlock& block) {
  if (!device.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kParameterBlockSize)) return false;
  const auto tag = linkState.proEditorActive ? kProModelTag : kStandardModelTag;
  if (BlockHasTag(block, tag)) return true;
  // Another servo than the one identified: let the next poll tick look again.
  linkState.servoWasPresent = false;
  return false;
}

void TForm1::btnReadClick(QObject*) {
  if (!PassesModelTests() || !PassesAdapterTest()) return;
  ParameterBlock block{};
  if (!ReadBlockOfEditedModel(block)) {
    ShowMessage(QStringLiteral("Can't read parameter!"));
    return;
  }
  if (linkState.proEditorActive) {
    Form2->ShowSettings(DecodeProBlock(block));
  } else {
    ShowSettings(DecodeStandardBlock(block));
  }
  if (linkState.silentRead) {
    linkState.silentRead = false;
    return;
  }
  ShowMessage(QStringLiteral("Success read parameter!"));
}

void TForm1::btnWriteClick(QObject*) {
  if (!PassesModelTests() || !PassesAdapterTest()) return;
  ParameterBlock block{};
  if (!ReadBlockOfEditedModel(block)) {
    ShowMessage(QStringLiteral("Can't write parameter!"));
    return;
  }
  if (linkState.proEditorActive) {
    EncodeProBlock(Form2->CurrentSettings(), block);
  } else {
    EncodeStandardBlock(CurrentSettings(), block);
  }
  const bool written =
      device.WriteServoMemory(CMD_WRITE_MEMORY, 0, block.data(), kParameterBlockSize);
  ShowMessage(written ? QStringLiteral("Success write parameter!")
                      : QStringLiteral("Can't write parameter!"));
}

void TForm1::cxButton1Click() {
  SaveSettingsFile(this, dialogs, fileBlock,
                   [this](ParameterBlock& block) { EncodeStandardBlock(CurrentSettings(), block); });
}

void TForm1::cxButton2Click() {
  OpenSettingsFile(this, dialogs, kSettingsAndFirmwareFilter, fileBlock,
                   [this](const ParameterBlock& block) { ShowSettings(DecodeStandardBlock(block)); });
}

// --- adapter attach, unplug and the servo poll ---------------------------

void TForm1::SetDeviceButtonsEnabled(bool enabled) {
  btnWrite->setEnabled(enabled);
  btnRead->setEnabled(enabled);
  btnUPF->setEnabled(enabled);
  Form2->btnFirmUpgrade->setEnabled(enabled);
  Form2->btnRead->setEnabled(enabled);
  Form2->btnWrite->setEnabled(enabled);
}

void TForm1::jv1Arrival(const HidDeviceInfo& HidDev) {
  if (HidDev.vendorId != kAdapterVendorId || HidDev.productId != kAdapterProductId) return;
  // The held adapter is talking to the bootloader: leave it alone.
  if (upgradeRunning_ && linkState.adapterDevice) return;
  if (!linkState.adapterDevice) {
    linkState.adapterDevice = jv1.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  }
  if (linkState.adapterDevice) {
    UpdateAdapterState();
    linkState.servoWasPresent = false;
    linkState.servoPresent = false;
    return;
  }
  cxlblHID->setText(QStringLiteral("USB: NONE"));
  ShowAdapterDisconnected();
  tmr1->stop();
  if (!jv1.LastOpenError().isEmpty()) ShowMessage(jv1.LastOpenError());
}

void TForm1::jv1DeviceUnplug(const HidDeviceInfo& HidDev) {
  if (HidDev.vendorId != kAdapterVendorId || HidDev.productId != kAdapterProductId) return;
  // Another adapter going away leaves the one in use alone.
  if (linkState.adapterDevice && linkState.adapterDevice->Info().path != HidDev.path) return;
  linkState.adapterDevice.reset();  // releasing it leaves none held
  tmr1->stop();
  ShowAdapterDisconnected();
}

void TForm1::UpdateAdapterState() {
  linkState.adapterReady = true;
  if (device.CheckAdapter()) {
    SetDeviceButtonsEnabled(true);
    Form2->imgUSBC->move(130, Form2->imgUSBC->y());
    Form2->imgUSBC->show();
    Form2->imgUSBD->hide();
    // During a firmware upgrade the upgrade owns the adapter and restarts
    // the poll itself when it ends.
    if (!upgradeRunning_) tmr1->start();
    cxlblHID->setText(QStringLiteral("USB: Connect "));
    return;
  }
  SetDeviceButtonsEnabled(false);
  tmr1->stop();
  Form2->imgUSBC->hide();
  Form2->imgUSBD->move(130, Form2->imgUSBD->y());
  Form2->imgUSBD->show();
  linkState.adapterReady = false;
  cxlblHID->setText(QStringLiteral("USB: NONE"));
}

void TForm1::ShowAdapterDisconnected() {
  cxlblHID->setText(QStringLiteral("USB: NONE"));
  SetDeviceButtonsEnabled(false);
  Form2->imgUSBC->hide();
  Form2->imgUSBD->move(130, Form2->imgUSBD->y());
  Form2->imgUSBD->show();
  linkState.adapterReady = false;
  linkState.servoWasPresent = false;
  linkState.servoPresent = false;
  cxlbl2->setText(QStringLiteral(" "));
  img1->hide();
}

void TForm1::SelectModeLook(bool zelta) {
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

void TForm1::tmr1Timer() {
  const PollOutcome outcome = RunPollTick(linkState, device);
  switch (outcome.action) {
    case PollOutcome::Action::kIdentified:
      if (outcome.model == kServoPro) {
        Form2->imgSTPic->show();
        Form2->LoadServoBlock(outcome.block);
      } else if (outcome.model == kServoStandard) {
        cxlbl2->setText(QString::fromLatin1(kStandardModelTag.substr(0, 5)));
        img1->show();
        SelectModeLook(outcome.zelta);
        LoadServoBlock(outcome.block);
      }
      break;
    case PollOutcome::Action::kCleared:
      cxlbl2->setText(QStringLiteral(" "));
      img1->hide();
      Form2->imgSTPic->hide();
      break;
    case PollOutcome::Action::kNone:
      break;
  }
}

// --- presets and factory reset --------------------------------------------

void TForm1::WritePreset(std::uint8_t modeId) {
  const std::optional<PresetBlock> preset = PresetForMode(modeId);
  if (!preset) return;  // names no preset: nothing is sent
  if (!linkState.adapterReady || linkState.pollBusy) {
    ShowMessage(QStringLiteral("Please check connect of module!"));
    return;
  }
  tmr1->stop();
  const bool written = device.WriteServoMemory(CMD_WRITE_MEMORY, 0, preset->data(),
                                               static_cast<std::uint16_t>(kParameterBlockSize));
  ShowMessage(written ? QStringLiteral("Success write parameter!")
                      : QStringLiteral("Can't write parameter!"));
  tmr1->start();
}

void TForm1::ModeButtonClick(std::uint8_t modeId, const char* handlerName) {
  if (!PassesModelTests()) return;
  SelectModeLook(modeId == kModeIdZelta);
  linkState.modeId = modeId;
  ApplySliderRanges();
  if (linkState.adapterReady && !linkState.pollBusy) {
    WritePreset(linkState.modeId);
    linkState.silentRead = true;
    btnReadClick(this);
  }
  qDebug().noquote() << handlerName;
}

void TForm1::vgrctnglRectangle1Click() { ModeButtonClick(kModeIdStandard, "vgrctnglRectangle1Click"); }
void TForm1::vgtxtText1Click() { ModeButtonClick(kModeIdStandard, "vgtxtText1Click"); }
void TForm1::vgrctnglRectangle2Click() { ModeButtonClick(kModeIdZelta, "vgrctnglRectangle2Click"); }
void TForm1::vgtxtText2Click() { ModeButtonClick(kModeIdZelta, "vgtxtText2Click"); }

void TForm1::ApplyProPreset(std::uint8_t modeId) {
  linkState.modeId = modeId;
  if (linkState.adapterReady && !linkState.pollBusy) {
    WritePreset(linkState.modeId);
    linkState.silentRead = true;
    linkState.proEditorActive = true;
    btnReadClick(this);
    linkState.proEditorActive = false;
  }
  qDebug().noquote() << "STProWrite:";
}

void TForm1::img3Click(QObject*) {
  if (!linkState.adapterReady || linkState.pollBusy) {
    ShowMessage(QStringLiteral("Error! Please connect USB adapter!"));
    return;
  }
  std::uint8_t answer = 0;
  const bool done = device.ReadServoMemory(CMD_FACTORY_RESET, 0, &answer, 1);
  ShowMessage(done && answer == 0xAA ? QStringLiteral("Success to default!")
                                     : QStringLiteral("Error! Can't set default!"));
}

// --- window chrome -----------------------------------------------------------

void TForm1::imgMinClick() { MinimiseApplication(); }

void TForm1::imgCloseClick() {
  close();
  Form3->close();
}
