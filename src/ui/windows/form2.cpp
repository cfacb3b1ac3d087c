#include "ui/windows/form2.h"

#include <QLabel>
#include <QProgressBar>

#include "ui/widgets/artwork/artwork.h"
#include "ui/windows/form1.h"
#include "ui/windows/form3.h"
#include "ui/windows/settings_file_actions.h"

using namespace quorvel;

namespace {

struct SliderLayout {
  int tag;
  const char* name;
  QPoint position;
  const char* labelName;
  QPoint labelPosition;
  const char* labelText;
  SliderRange createdRange;
  int createdFrequency;
  int start;
};

}  // namespace

TForm2::TForm2() : SkinnedWindow(&artwork::PaintProEditor) {
  setObjectName(QStringLiteral("Form2"));
  // Designed with an ordinary border; the start window makes it borderless
  // 995 × 720 every time it shows it.
  resize(1181, 822);

  const SliderLayout layout[] = {
      {1, "cxtrNutral", {64, 200}, "cxl1", {311, 224}, "0", pro_range::kNutral, 1, 0},
      {2, "cxtTorque_sysamp", {32, 288}, "cxl2", {163, 304}, "1", {0, 10}, 1, 1},
      {3, "cxtIntTorque_pwmL1", {32, 352}, "cxl3", {163, 368}, "1", {0, 10}, 1, 1},
      {4, "cxtMidTorque_pwmL2", {32, 424}, "cxl4", {163, 440}, "1", {0, 10}, 1, 1},
      {5, "cxtMaxTorque_pwmL3", {32, 488}, "cxl5", {163, 504}, "1", {0, 10}, 1, 1},
      {6, "cxtTorqueCurve_boost", {32, 552}, "cxl6", {163, 568}, "1", {0, 10}, 1, 1},
      {7, "cxtDamper_fbkamp", {352, 288}, "cxl7", {483, 304}, "1", {0, 10}, 1, 1},
      {8, "cxtcxtDamperPoint_minpwm", {352, 352}, "cxl8", {483, 368}, "1", {0, 10}, 1, 1},
      {9, "cxtSpeedCurve_Speed", {352, 424}, "cxl9", {483, 440}, "1", {0, 10}, 1, 1},
      {10, "cxtMaxSpeed_MaxPwm", {672, 288}, "cxl10", {803, 304}, "1", {0, 10}, 1, 1},
      {11, "cxtFreqency_fbkStep", {672, 352}, "cxl11", {803, 368}, "1", {0, 10}, 1, 1},
      {12, "cxtDB_DeadBand", {672, 424}, "cxl12", {803, 440}, "1", {0, 10}, 1, 1},
      {13, "cxtDir", {672, 488}, "cxl13", {803, 504}, "CW", {0, 1}, 1, 0},
      {14, "cxtCounterAss", {352, 488}, "cxLabel1", {483, 504}, "1", pro_range::kCounterAssist, 4, 1},
  };
  std::array<TrackBar*, 15> sliders{};
  for (const SliderLayout& s : layout) {
    const int width = s.tag == 1 ? 505 : 289;
    auto* slider = new TrackBar(this, QString::fromLatin1(s.name), QRect(s.position, QSize(width, 22)),
                                s.createdRange.minimum, s.createdRange.maximum, s.createdFrequency,
                                s.start, s.tag);
    slider->SetAccent(QColor(0x70, 0x30, 0xA0));
    slider->onChange = [this](TrackBar* sender) { cxtrNutralPropertiesChange(sender); };
    sliders[s.tag] = slider;
    QLabel* label = MakeValueLabel(this, QString::fromLatin1(s.labelName), s.labelPosition,
                                   QString::fromLatin1(s.labelText));
    labelsByTag_[s.tag] = label;
  }
  cxtrNutral = sliders[1];
  cxtTorque_sysamp = sliders[2];
  cxtIntTorque_pwmL1 = sliders[3];
  cxtMidTorque_pwmL2 = sliders[4];
  cxtMaxTorque_pwmL3 = sliders[5];
  cxtTorqueCurve_boost = sliders[6];
  cxtDamper_fbkamp = sliders[7];
  cxtcxtDamperPoint_minpwm = sliders[8];
  cxtSpeedCurve_Speed = sliders[9];
  cxtMaxSpeed_MaxPwm = sliders[10];
  cxtFreqency_fbkStep = sliders[11];
  cxtDB_DeadBand = sliders[12];
  cxtDir = sliders[13];
  cxtCounterAss = sliders[14];
  cxl1 = labelsByTag_[1];
  cxl2 = labelsByTag_[2];
  cxl3 = labelsByTag_[3];
  cxl4 = labelsByTag_[4];
  cxl5 = labelsByTag_[5];
  cxl6 = labelsByTag_[6];
  cxl7 = labelsByTag_[7];
  cxl8 = labelsByTag_[8];
  cxl9 = labelsByTag_[9];
  cxl10 = labelsByTag_[10];
  cxl11 = labelsByTag_[11];
  cxl12 = labelsByTag_[12];
  cxl13 = labelsByTag_[13];
  cxLabel1 = labelsByTag_[14];

  const QFont italic = PixelFont(QStringLiteral("Arial"), 15, false, true);
  const QFont bold = PixelFont(QStringLiteral("Arial"), 15, true);
  btnOpen = new SkinButton(this, QStringLiteral("btnOpen"), QRect(379, 120, 102, 25), QStringLiteral("Open"), italic);
  btnSave = new SkinButton(this, QStringLiteral("btnSave"), QRect(491, 120, 102, 25), QStringLiteral("Save"), italic);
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
  btnTranBasic->setProperty("Tag", 1);
  btnTranFutaba->setProperty("Tag", 2);
  btnTranSanwa->setProperty("Tag", 3);
  ButtonColours colours;
  colours.normal = QColor(0xFF, 0xFF, 0xFF);
  colours.hot = QColor(0x70, 0x30, 0xA0);  // 10498160
  colours.hotText = palette().color(QPalette::Light);
  colours.border = QColor(0x70, 0x30, 0xA0);
  for (SkinButton* button : {btnOpen, btnSave, btnRead, btnWrite, btnFirmUpgrade, btnTranBasic,
                             btnTranFutaba, btnTranSanwa}) {
    button->SetColours(colours);
    button->setFocusPolicy(Qt::NoFocus);
  }

  imgUSBC = new PictureBox(this, QStringLiteral("imgUSBC"), QRect(130, 682, 35, 30),
                           [](QPainter& p, const QRectF& r) { artwork::PaintUsbIcon(p, r, true); });
  imgUSBD = new PictureBox(this, QStringLiteral("imgUSBD"), QRect(130, 682, 35, 30),
                           [](QPainter& p, const QRectF& r) { artwork::PaintUsbIcon(p, r, false); });
  imgUSBD->raise();  // both visible at first, the disconnected one on top
  imgSTPic = new PictureBox(this, QStringLiteral("imgSTPic"), QRect(658, 117, 290, 127),
                            &artwork::PaintProServo);
  cxprgrsbr1 = MakeProgressBar(this, QStringLiteral("cxprgrsbr1"), QRect(184, 596, 625, 17),
                               QColor(0x70, 0x30, 0xA0));

  img2 = AddHitArea(QStringLiteral("img2"), QRect(8, -8, 881, 81), artwork::Hover::kNone);
  imgMini = AddHitArea(QStringLiteral("imgMini"), QRect(896, 0, 41, 33), artwork::Hover::kMinimise);
  imgClose = AddHitArea(QStringLiteral("imgClose"), QRect(952, 0, 33, 33), artwork::Hover::kClose);
  new WindowDragger(this, img2, [this] { Form1->move(pos()); });
  connect(imgMini, &HitArea::clicked, this, [this] { imgMiniClick(); });
  connect(imgClose, &HitArea::clicked, this, [this] { imgCloseClick(); });

  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnRead, &QPushButton::clicked, this, [this] { btnReadClick(btnRead); });
  connect(btnWrite, &QPushButton::clicked, this, [this] { btnWriteClick(btnWrite); });
  connect(btnFirmUpgrade, &QPushButton::clicked, this, [this] { btnFirmUpgradeClick(btnFirmUpgrade); });
  for (SkinButton* button : {btnTranBasic, btnTranFutaba, btnTranSanwa}) {
    connect(button, &QPushButton::clicked, this, [this, button] { btnTranBasicClick(button); });
  }

  FormCreate();
}

void TForm2::FormCreate() {
  struct Setting {
    TrackBar* slider;
    int maximum;
    int minimum;
    int frequency;
  };
  const Setting settings[] = {
      {cxtrNutral, 20, -20, 1},           {cxtTorque_sysamp, 35, 1, 4},
      {cxtIntTorque_pwmL1, 60, 1, 6},     {cxtMidTorque_pwmL2, 60, 1, 6},
      {cxtMaxTorque_pwmL3, 60, 1, 6},     {cxtTorqueCurve_boost, 250, 1, 25},
      {cxtDamper_fbkamp, 600, 1, 60},     {cxtcxtDamperPoint_minpwm, 200, 1, 20},
      {cxtSpeedCurve_Speed, 200, 1, 20},  {cxtMaxSpeed_MaxPwm, 120, 1, 12},
      {cxtFreqency_fbkStep, 7, 1, 1},     {cxtDB_DeadBand, 20, 1, 2},
      {cxtDir, 1, 0, 1},
  };
  // Labels keep their initial texts, which match the initial positions; the
  // handlers are quiet while the ranges are set.
  for (const Setting& s : settings) {
    auto handler = std::exchange(s.slider->onChange, nullptr);
    s.slider->SetMax(s.maximum);
    s.slider->SetMin(s.minimum);
    s.slider->SetFrequency(s.frequency);
    s.slider->onChange = std::move(handler);
  }
}

void TForm2::cxtrNutralPropertiesChange(TrackBar* sender) {
  const int tag = sender->Tag();
  if (tag == 13) {
    cxl13->setText(sender->Position() == 1 ? QStringLiteral("CCW") : QStringLiteral("CW"));
  } else if ((tag >= 1 && tag <= 12) || tag == 14) {
    labelsByTag_[tag]->setText(QString::number(sender->Position()));
  }
}

void TForm2::LoadServoBlock(const ParameterBlock& block) { ShowSettings(DecodeProBlock(block)); }

ProSettings TForm2::CurrentSettings() const {
  ProSettings s;
  s.cxtrNutral = cxtrNutral->Position();
  s.cxtSpeedCurve_Speed = cxtSpeedCurve_Speed->Position();
  s.cxtTorque_sysamp = cxtTorque_sysamp->Position();
  s.cxtDamper_fbkamp = cxtDamper_fbkamp->Position();
  s.cxtDB_DeadBand = cxtDB_DeadBand->Position();
  s.cxtMaxSpeed_MaxPwm = cxtMaxSpeed_MaxPwm->Position();
  s.cxtFreqency_fbkStep = cxtFreqency_fbkStep->Position();
  s.cxtcxtDamperPoint_minpwm = cxtcxtDamperPoint_minpwm->Position();
  s.cxtTorqueCurve_boost = cxtTorqueCurve_boost->Position();
  s.cxtDir = cxtDir->Position();
  s.cxtIntTorque_pwmL1 = cxtIntTorque_pwmL1->Position();
  s.cxtMidTorque_pwmL2 = cxtMidTorque_pwmL2->Position();
  s.cxtMaxTorque_pwmL3 = cxtMaxTorque_pwmL3->Position();
  s.cxtCounterAss = cxtCounterAss->Position();
  return s;
}

void TForm2::ShowSettings(const ProSettings& s) {
  cxtDir->SetPosition(s.cxtDir);
  cxtMaxSpeed_MaxPwm->SetPosition(s.cxtMaxSpeed_MaxPwm);
  cxtrNutral->SetPosition(s.cxtrNutral);
  cxtTorque_sysamp->SetPosition(s.cxtTorque_sysamp);
  cxtDamper_fbkamp->SetPosition(s.cxtDamper_fbkamp);
  cxtDB_DeadBand->SetPosition(s.cxtDB_DeadBand);
  cxtTorqueCurve_boost->SetPosition(s.cxtTorqueCurve_boost);
  cxtFreqency_fbkStep->SetPosition(s.cxtFreqency_fbkStep);
  cxtcxtDamperPoint_minpwm->SetPosition(s.cxtcxtDamperPoint_minpwm);
  cxtSpeedCurve_Speed->SetPosition(s.cxtSpeedCurve_Speed);
  cxtIntTorque_pwmL1->SetPosition(s.cxtIntTorque_pwmL1);
  cxtMidTorque_pwmL2->SetPosition(s.cxtMidTorque_pwmL2);
  cxtMaxTorque_pwmL3->SetPosition(s.cxtMaxTorque_pwmL3);
  cxtCounterAss->SetPosition(s.cxtCounterAss);
}

bool TForm2::PassesModelTests() {
  const LinkState& state = Form1->linkState;
  if (!state.proEditorActive && state.servoModel == kServoStandard) {
    Form1->dialogs.ShowMessage(this, QStringLiteral("Please use QX-MD version!"));
    return false;
  }
  if (state.servoModel == kServoNone) {
    Form1->dialogs.ShowMessage(this, QStringLiteral("Please connect Servo!"));
    return false;
  }
  return true;
}

template <typename Operation>
void TForm2::RunBorrowed(Operation operation) {
  if (!PassesModelTests()) return;
  Form1->move(pos());
  Form1->linkState.proEditorActive = true;
  operation();
  Form1->linkState.proEditorActive = false;
}

void TForm2::btnReadClick(QObject* sender) {
  RunBorrowed([sender] { Form1->btnReadClick(sender); });
}

void TForm2::btnWriteClick(QObject* sender) {
  RunBorrowed([sender] { Form1->btnWriteClick(sender); });
}

void TForm2::btnFirmUpgradeClick(QObject* sender) {
  RunBorrowed([sender] { Form1->btnUPFClick(sender); });
}

void TForm2::btnTranBasicClick(SkinButton* sender) {
  if (!PassesModelTests()) return;
  Form1->move(pos());
  const int tag = sender->property("Tag").toInt();
  const std::uint8_t modeId = static_cast<std::uint8_t>(tag + 3);  // 1..3 -> Basic, Futaba, Sanwa
  Form1->linkState.modeId = modeId;
  Form1->ApplyProPreset(modeId);
}

void TForm2::btnOpenClick() {
  OpenSettingsFile(this, Form1->dialogs, kSettingsFilter, fileBlock,
                   [this](const ParameterBlock& block) { ShowSettings(DecodeProBlock(block)); });
}

void TForm2::btnSaveClick() {
  SaveSettingsFile(this, Form1->dialogs, fileBlock,
                   [this](ParameterBlock& block) { EncodeProBlock(CurrentSettings(), block); });
}

void TForm2::imgMiniClick() { MinimiseApplication(); }

void TForm2::imgCloseClick() {
  close();
  Form3->close();
}
