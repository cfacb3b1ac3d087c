#include "ui/windows/form1.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <iterator>

#include "link/commands.h"
#include "link/servo_messages.h"
#include "params/presets.h"
#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/settings_file_actions.h"

using namespace quorvel;

TForm1* Form1 = nullptr;

namespace {

const QString kSelectedFill = QStringLiteral("#FFF0F0F0");
const QString kSelectedText = QStringLiteral("#FF424242");
const QString kNotSelectedFill = QStringLiteral("#FFFC0301");
const QString kNotSelectedText = QStringLiteral("#FFFFFFFF");

// The ten sliders, each in a group box of its own with its value label: the
// settings field behind it (range and label text come from it), the box, the
// slider and label inside the box, the tick frequency and the change handler.
struct SliderRow {
  int StandardSettings::*member;
  GroupBox* TForm1::*box;
  const char* boxName;
  QRect boxGeometry;
  TrackBar* TForm1::*slider;
  const char* sliderName;
  QRect sliderGeometry;
  int frequency;
  QLabel* TForm1::*label;
  const char* labelName;
  QPoint labelPosition;
  void (TForm1::*onChange)();
};

// A slider box: track bar at 2,23 (285 × 28), label at 139,56.
constexpr QSize kBox(289, 80);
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

// The sliders whose ranges ApplySliderRanges sets, in its order (minimum,
// then maximum); the first four then show their positions again.
constexpr int StandardSettings::*kRangeOrder[] = {
    &StandardSettings::cxtrMaxPower, &StandardSettings::cxtrTorque,      &StandardSettings::cxtrBoost,
    &StandardSettings::cxtrDB,       &StandardSettings::cxtrTorqueCurve, &StandardSettings::cxtrSpeed,
    &StandardSettings::cxtrCurve,    &StandardSettings::cxtrSpeedCurve,
};
constexpr std::size_t kRangeRefreshed = 4;

// The order ShowSettings moves the sliders in; each move runs the change handler.
constexpr int StandardSettings::*kShowOrder[] = {
    &StandardSettings::cxtrDir,         &StandardSettings::cxtrMaxPower,
    &StandardSettings::cxtrNutral,      &StandardSettings::cxtrTorque,
    &StandardSettings::cxtrBoost,       &StandardSettings::cxtrDB,
    &StandardSettings::cxtrTorqueCurve, &StandardSettings::cxtrSpeedCurve,
    &StandardSettings::cxtrSpeed,       &StandardSettings::cxtrCurve,
};

const SliderRow& RowOf(int StandardSettings::*member) {
  return *std::find_if(std::begin(kSliders), std::end(kSliders),
                       [member](const SliderRow& row) { return row.member == member; });
}

}  // namespace

TForm1::TForm1(HidDeviceController& devices, Dialogs& dialogBoxes, DeviceOperations::Pause pause,
               AdapterLocker locker)
    : SkinnedWindow(&artwork::PaintStandardEditor),
      controller(std::move(pause), std::move(locker)),
      session(controller.Session()),
      linkState(session.State()),
      device(session.Device()),
      servo(session.Servo()),
      jv1(devices),
      dialogs(dialogBoxes),
      tmr1(new QTimer(this)),
      inUseRetry_(new QTimer(this)) {
  setObjectName(QStringLiteral("Form1"));
  MakeBorderless();
  tmr1->setInterval(kPollIntervalMs);
  connect(tmr1, &QTimer::timeout, this, &TForm1::tmr1Timer);
  inUseRetry_->setInterval(kPollIntervalMs);
  connect(inUseRetry_, &QTimer::timeout, this, &TForm1::RetryAdapterInUse);
  connect(&controller, &SessionController::ProEditorRequested, this, &TForm1::RunForProEditor);
  connect(&controller, &SessionController::ProPresetRequested, this,
          [this](std::uint8_t modeId, QPoint position) {
            move(position);
            ApplyProPreset(modeId);
          });
  connect(&controller, &SessionController::ProEditorMoved, this, [this](QPoint p) { move(p); });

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
  cxlbl2 = new QLabel(QStringLiteral("           "), cxgrpbx3);
  cxlbl2->setObjectName(QStringLiteral("cxlbl2"));
  cxlbl2->setFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
  cxlbl2->setGeometry(8, 48, 70, 18);

  const StandardSettings start;  // the positions the sliders start at
  for (const SliderRow& row : kSliders) {
    const StandardField& field = FieldOf(kStandardFields, row.member);
    GroupBox* box = new GroupBox(this, QString::fromLatin1(row.boxName), row.boxGeometry);
    auto* slider =
        new TrackBar(box, QString::fromLatin1(row.sliderName), row.sliderGeometry, field.range.minimum,
                     field.range.maximum, row.frequency, start.*row.member);
    QLabel* label = MakeValueLabel(box, QString::fromLatin1(row.labelName), row.labelPosition,
                                   ShownText(field.shownAs, start.*row.member));
    this->*row.box = box;
    this->*row.slider = slider;
    this->*row.label = label;
    slider->onChange = [this, handler = row.onChange](TrackBar*) { (this->*handler)(); };
    sliders_.push_back({slider, label, &field});
  }

  const QFont deviceButtonFont = PixelFont(QStringLiteral("Arial"), 16, true);
  btnRead = new SkinButton(this, QStringLiteral("btnRead"), QRect(243, 607, 159, 40),
                           QStringLiteral("Read Parameter"), deviceButtonFont);
  btnWrite = new SkinButton(this, QStringLiteral("btnWrite"), QRect(417, 607, 159, 40),
                            QStringLiteral("Write parameter"), deviceButtonFont);
  btnUPF = new SkinButton(this, QStringLiteral("btnUPF"), QRect(591, 607, 159, 40),
                          QStringLiteral("Upgrade firmware"), deviceButtonFont);
  cxprgrsbr1 = MakeProgressBar(this, QStringLiteral("cxprgrsbr1"), QRect(240, 580, 513, 17),
                               QColor(artwork::chrome::kRed));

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
  palette.setColor(QPalette::Window, QColor(artwork::chrome::kWindowColour));  // 15790320
  setPalette(palette);

  for (VectorElement* rectangle : {static_cast<VectorElement*>(vgrctnglRectangle1),
                                   static_cast<VectorElement*>(vgrctnglRectangle2)}) {
    rectangle->SetFill(kNotSelectedFill);
  }
  vgtxtText1->SetFill(kNotSelectedText);
  vgtxtText2->SetFill(kNotSelectedText);

  ButtonColours colours = btnRead->Colours();
  colours.hot = QColor(artwork::chrome::kBandLight);         // 4867141
  colours.hotText = QColor(artwork::chrome::kWindowColour);  // 15790320
  btnRead->SetColours(colours);
  for (SkinButton* button : {btnWrite, btnUPF, cxButton2, cxButton1}) {
    button->SetColours(btnRead->Colours());
  }

  GroupBoxStyle style;
  style.font = PixelFont(QStringLiteral("Arial"), 15, true);
  style.borderNone = true;
  style.borderColor = QColor(artwork::chrome::kRed);  // 1844431
  cxgrpbx1->SetStyle(style);
  for (GroupBox* box : {cxgrpbx2, cxGroupBox1, cxgrpbx3, cxgrpbx4, cxgrpbx5, cxgrpbx6, cxgrpbx7,
                        cxgrpbx8, cxgrpbx9, cxgrpbx10, cxGroupBox2, cxgrpbx11}) {
    box->SetStyle(cxgrpbx1->Style());
  }

  linkState.modeId = kModeIdStart;
  ApplySliderRanges();
  linkState.servoModel = kServoNone;
}

void TForm1::FormDestroy() { session.ReleaseAdapter(); }

void TForm1::ApplySliderRanges() {
  for (int StandardSettings::*member : kRangeOrder) {
    const SliderRow& row = RowOf(member);
    const SliderRange range = FieldOf(kStandardFields, member).range;
    (this->*row.slider)->SetMin(range.minimum);
    (this->*row.slider)->SetMax(range.maximum);
  }
  for (std::size_t i = 0; i < kRangeRefreshed; ++i) (this->*RowOf(kRangeOrder[i]).onChange)();
}

void TForm1::LoadServoBlock(const ParameterBlock& block) {
  ApplySliderRanges();
  ShowSettings(DecodeStandardBlock(block));
}

StandardSettings TForm1::CurrentSettings() const {
  StandardSettings settings;
  for (const Slider& s : sliders_) settings.*(s.field->member) = s.slider->Position();
  return settings;
}

void TForm1::ShowSettings(const StandardSettings& settings) {
  for (int StandardSettings::*member : kShowOrder) {
    (this->*RowOf(member).slider)->SetPosition(settings.*member);
  }
}

void TForm1::ShowPosition(const TrackBar* slider) {
  for (const Slider& s : sliders_) {
    if (s.slider == slider) s.label->setText(ShownText(s.field->shownAs, slider->Position()));
  }
}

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

void TForm1::ShowMessage(const QString& text) { dialogs.ShowMessage(this, text); }

void TForm1::ShowMessage(std::string_view text) { ShowMessage(MessageText(text)); }

bool TForm1::PassesModelTests() {
  const std::optional<QString> refusal =
      ModelRefusal(linkState, kServoStandard, controller.proEditorActive);
  if (refusal) ShowMessage(*refusal);
  return !refusal;
}

bool TForm1::PassesAdapterTest() {
  if (!session.CheckAdapterFree().ok()) {
    ShowMessage(servo_text::kCheckModule);
    return false;
  }
  return true;
}

ServoModel TForm1::EditedModel() const {
  return controller.proEditorActive ? kServoPro : kServoStandard;
}

void TForm1::btnReadClick(QObject*) {
  if (!PassesModelTests() || !PassesAdapterTest()) return;
  ParameterBlock block{};
  // A block of the other model than the one edited is not shown; the next
  // poll tick identifies the servo afresh.
  const ServoResult read = session.ReadSettings(EditedModel(), block);
  if (!read.ok()) {
    ShowMessage(servo_text::ReadOutcome(read));
    return;
  }
  if (controller.proEditorActive) {
    emit controller.ProBlockRead(block);
  } else {
    ShowSettings(DecodeStandardBlock(block));
  }
  if (controller.silentRead) {
    controller.silentRead = false;
    return;
  }
  ShowMessage(servo_text::ReadOutcome(read));
}

void TForm1::btnWriteClick(QObject*) {
  if (!PassesModelTests() || !PassesAdapterTest()) return;
  const bool forPro = controller.proEditorActive;
  const ProSettings proSettings =
      forPro && controller.proSettings ? controller.proSettings() : ProSettings{};
  const ServoResult written = session.WriteSettings(
      EditedModel(),
      [&](ParameterBlock& block) {
        if (forPro) {
          EncodeProBlock(proSettings, block);
        } else {
          EncodeStandardBlock(CurrentSettings(), block);
        }
      },
      ReadBack::kNo);
  ShowMessage(servo_text::WriteOutcome(written));
  ShowJournalProblem();
}

void TForm1::ShowJournalProblem() {
  if (const std::optional<std::string> problem = session.TakeJournalProblem()) {
    ShowMessage(QStringLiteral("The change could not be recorded in the journal of changes: %1")
                    .arg(QString::fromStdString(*problem)));
  }
}

void TForm1::cxButton1Click() {
  SaveSettingsFile(this, dialogs, fileBlock,
                   [this](ParameterBlock& block) { EncodeStandardBlock(CurrentSettings(), block); });
}

void TForm1::cxButton2Click() {
  OpenSettingsFile(
      this, dialogs, kSettingsAndFirmwareFilter, fileBlock,
      [this](const ParameterBlock& block) { ShowSettings(DecodeStandardBlock(block)); },
      controller.journalFolder);
}

// --- adapter attach, unplug and the servo poll ---------------------------

void TForm1::SetDeviceButtonsEnabled(bool enabled) {
  btnWrite->setEnabled(enabled);
  btnRead->setEnabled(enabled);
  btnUPF->setEnabled(enabled);
  emit controller.DeviceButtonsEnabled(enabled);
}

void TForm1::ShowUpgradeProgress(bool visible) {
  cxprgrsbr1->setVisible(visible);
  emit controller.UpgradeProgressShown(visible);
}

void TForm1::SetUpgradeProgress(int percent) {
  ShowProgressNow(cxprgrsbr1, percent);
  emit controller.UpgradeProgress(percent);
}

void TForm1::jv1Arrival(const HidDeviceInfo& HidDev) {
  if (HidDev.vendorId != kAdapterVendorId || HidDev.productId != kAdapterProductId) return;
  // The held adapter is talking to the bootloader: leave it alone.
  if (upgradeRunning_ && session.HoldsAdapter()) return;
  if (session.HoldsAdapter()) {
    UpdateAdapterState();
    return;
  }
  std::unique_ptr<HidDevice> taken = jv1.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  if (taken) {
    const AdapterAttach attach = session.TakeAdapter(std::move(taken));
    if (attach.refused()) {
      ShowAdapterRefused(attach);
      return;
    }
    inUseRetry_->stop();
    ShowAdapterCheck(attach);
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
  if (session.HoldsAdapter() && session.AdapterPath() != HidDev.path) return;
  session.ReleaseAdapter();  // releasing it leaves none held
  inUseRetry_->stop();
  tmr1->stop();
  ShowAdapterDisconnected();
}

void TForm1::UpdateAdapterState() { ShowAdapterCheck(session.CheckHeldAdapter()); }

void TForm1::ShowAdapterCheck(const AdapterAttach& attach) {
  if (attach.ready()) {
    SetDeviceButtonsEnabled(true);
    emit controller.AdapterShown(true);
    // During a firmware upgrade the upgrade owns the adapter and restarts
    // the poll itself when it ends.
    if (!upgradeRunning_) tmr1->start();
    cxlblHID->setText(QStringLiteral("USB: Connect "));
    cxlblHID->setToolTip(QString());
    return;
  }
  SetDeviceButtonsEnabled(false);
  tmr1->stop();
  emit controller.AdapterShown(false);
  cxlblHID->setText(QStringLiteral("USB: NONE"));
}

void TForm1::ShowAdapterRefused(const AdapterAttach& refusal) {
  ShowAdapterDisconnected();
  tmr1->stop();
  cxlblHID->setText(refusal.result == AdapterCheckResult::kInUse ? QStringLiteral("USB: in use")
                                                                 : QStringLiteral("USB: no lock"));
  cxlblHID->setToolTip(MessageText(servo_text::AdapterRefusalText(refusal).value_or(std::string())));
  if (!inUseRetry_->isActive()) inUseRetry_->start();
}

void TForm1::RetryAdapterInUse() {
  if (session.HoldsAdapter()) {
    inUseRetry_->stop();
    return;
  }
  // Gone, or it cannot be opened just now: its unplug stops the retries.
  std::unique_ptr<HidDevice> taken = jv1.CheckOutByID(kAdapterVendorId, kAdapterProductId);
  if (!taken) return;
  const AdapterAttach attach = session.TakeAdapter(std::move(taken));
  if (attach.refused()) {
    // Still refused, maybe for another reason now.
    ShowAdapterRefused(attach);
    return;
  }
  inUseRetry_->stop();
  ShowAdapterCheck(attach);
}

void TForm1::ShowAdapterDisconnected() {
  cxlblHID->setText(QStringLiteral("USB: NONE"));
  cxlblHID->setToolTip(QString());
  SetDeviceButtonsEnabled(false);
  emit controller.AdapterShown(false);
  session.MarkAdapterLost();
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
  const PollOutcome outcome = session.PollTick();
  switch (outcome.action) {
    case PollOutcome::Action::kIdentified:
      if (outcome.model == kServoPro) {
        emit controller.ServoIdentified(outcome.model, outcome.block);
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
      emit controller.ServoCleared();
      break;
    case PollOutcome::Action::kNone: break;
  }
}

// --- presets and factory reset --------------------------------------------

void TForm1::WritePreset(std::uint8_t modeId) {
  if (!PresetForMode(modeId)) return;  // names no preset: nothing is sent
  if (!PassesAdapterTest()) return;
  tmr1->stop();
  ShowMessage(servo_text::WriteOutcome(session.WritePreset(modeId)));
  ShowJournalProblem();
  tmr1->start();
}

void TForm1::ModeButtonClick(std::uint8_t modeId, const char* handlerName) {
  if (!PassesModelTests()) return;
  SelectModeLook(modeId == kModeIdZelta);
  linkState.modeId = modeId;
  ApplySliderRanges();
  if (linkState.adapterReady && !linkState.pollBusy) {
    WritePreset(linkState.modeId);
    controller.silentRead = true;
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
    controller.silentRead = true;
    controller.proEditorActive = true;
    btnReadClick(this);
    controller.proEditorActive = false;
  }
  qDebug().noquote() << "STProWrite:";
}

void TForm1::RunForProEditor(SessionController::ProRequest request, QPoint position) {
  move(position);
  controller.proEditorActive = true;
  // Cleared however the handler ends.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{controller.proEditorActive};
  switch (request) {
    case SessionController::ProRequest::kRead: btnReadClick(this); break;
    case SessionController::ProRequest::kWrite: btnWriteClick(this); break;
    case SessionController::ProRequest::kUpgrade: btnUPFClick(this); break;
  }
}

void TForm1::img3Click(QObject*) {
  if (!session.CheckAdapterFree().ok()) {
    ShowMessage(servo_text::AdapterRefusalText(session.AdapterRefusal())
                    .value_or(std::string(servo_text::kConnectAdapter)));
    return;
  }
  ShowMessage(servo_text::ResetOutcome(session.FactoryReset()));
  ShowJournalProblem();
}

// --- window chrome -----------------------------------------------------------

void TForm1::imgMinClick() { MinimiseApplication(); }

void TForm1::imgCloseClick() { CloseEditor(this); }
