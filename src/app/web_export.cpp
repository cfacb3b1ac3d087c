// Exports what the web page draws with, from the desktop program's own code,
// when the site is built: each window's background (the artwork without its
// controls), the pictures the windows show and hide, the app icons, and a
// layout of every control of the three windows as the program creates them
// on the simulated adapter (name, class, geometry, text, font and the
// values the page's controls need).
//   quorvel-web-export DIR
// With --reference it runs the windows' flows on the simulated adapter
// instead and writes what they leave (servo memory, sliders, messages, a
// flashed image) for the web page's tests to compare with:
//   quorvel-web-export --reference DIR
// Not installed; scripts/build-web.sh builds and runs it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "app/application.h"
#include "app/svg_picture.h"
#include "firmware/firmware_key.h"
#include "firmware/txaes.h"
#include "link/journal_document.h"
#include "link/memory_journal.h"
#include "params/settings_fields.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_bootloader.h"
#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/skin_widgets.h"
#include "ui/widgets/track_bar.h"
#include "ui/widgets/vector_scene.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

using namespace quorvel;

namespace {

// Dialogs for the export run: messages are dropped and every open-file request is cancelled, so no
// window waits for a user.
class SilentDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget*, const QString&) override {}
  std::optional<QString> ChooseOpenFile(QWidget*, const FileDialogOptions&) override {
    return std::nullopt;
  }
};

// The picture as vector paths (an SVG document), sharp at any scale and far
// smaller than images at each screen's pixel ratio.
bool SavePicture(const QString& dir, const QString& name, QSize size,
                 const std::function<void(QPainter&)>& paint) {
  // Writes dir/name.svg. A picture PaintSvg cannot hold, or a failed write, is reported on stderr
  // and returns false, and the caller still goes on with the other pictures.
  const QString path = dir + QStringLiteral("/") + name + QStringLiteral(".svg");
  const std::optional<QByteArray> svg = PaintSvg(size, paint);
  if (!svg) {
    std::fprintf(stderr, "quorvel-web-export: %s draws what an SVG document cannot hold\n",
                 qPrintable(name));
    return false;
  }
  QFile file(path);
  // A write shorter than the document counts as a failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(*svg) != svg->size()) {
    std::fprintf(stderr, "quorvel-web-export: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// pixelSize is -1 for a font set in points, and the JSON then carries -1.
QJsonObject FontOf(const QFont& font) {
  return {{QStringLiteral("family"), font.family()},
          {QStringLiteral("px"), font.pixelSize()},
          {QStringLiteral("bold"), font.bold()},
          {QStringLiteral("italic"), font.italic()}};
}

QString Argb(const QString& fill) { return fill; }

// Every named control of a window, in creation order, with its geometry in
// window coordinates.
QJsonArray Controls(QWidget* window) {
  QJsonArray controls;
  // findChildren searches recursively, so controls inside group boxes and other containers are
  // included; those get a parent entry further down.
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // Unnamed widgets and Qt's internal children, whose names begin with qt_, are skipped.
    if (widget->objectName().isEmpty() || widget->objectName().startsWith(QStringLiteral("qt_")))
      continue;
    // The page offers these in its own bar.
    if (widget->property(kDesktopOnlyProperty).toBool()) continue;
    // mapTo gives the widget's top-left corner in the window's coordinates, so nested controls get
    // window-relative positions.
    const QRect geometry(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // The class name loses its quorvel:: prefix, so the page sees names such as SkinButton or
    // TrackBar.
    QJsonObject control{
        {QStringLiteral("name"), widget->objectName()},
        {QStringLiteral("class"),
         QString::fromLatin1(widget->metaObject()->className()).remove(QStringLiteral("quorvel::"))},
        {QStringLiteral("x"), geometry.x()},
        {QStringLiteral("y"), geometry.y()},
        {QStringLiteral("width"), geometry.width()},
        {QStringLiteral("height"), geometry.height()},
        {QStringLiteral("visible"), !widget->isHidden()},
        {QStringLiteral("enabled"), widget->isEnabled()},
        {QStringLiteral("font"), FontOf(widget->font())},
    };
    // Only a parent other than the window is recorded, by its object name, which is empty for an
    // unnamed container.
    if (widget->parentWidget() != window && widget->parentWidget() != nullptr) {
      control.insert(QStringLiteral("parent"), widget->parentWidget()->objectName());
    }
    if (auto* label = qobject_cast<QLabel*>(widget))
      control.insert(QStringLiteral("text"), label->text());
    if (auto* button = qobject_cast<QPushButton*>(widget))
      control.insert(QStringLiteral("text"), button->text());
    if (auto* skin = qobject_cast<SkinButton*>(widget)) {
      const ButtonColours& c = skin->Colours();
      control.insert(QStringLiteral("colours"),
                     QJsonObject{{QStringLiteral("normal"), c.normal.name()},
                                 {QStringLiteral("text"), c.text.name()},
                                 {QStringLiteral("hot"), c.hot.name()},
                                 {QStringLiteral("hotText"), c.hotText.name()},
                                 {QStringLiteral("border"), c.border.name()}});
      // Tells the page whether the button takes keyboard focus.
      control.insert(QStringLiteral("focusable"), skin->focusPolicy() != Qt::NoFocus);
    }
    if (auto* slider = qobject_cast<TrackBar*>(widget)) {
      control.insert(QStringLiteral("min"), slider->Min());
      control.insert(QStringLiteral("max"), slider->Max());
      control.insert(QStringLiteral("position"), slider->Position());
      control.insert(QStringLiteral("frequency"), slider->Frequency());
      control.insert(QStringLiteral("tag"), slider->Tag());
    }
    if (auto* bar = qobject_cast<QProgressBar*>(widget))
      control.insert(QStringLiteral("value"), bar->value());
    controls.append(control);
  }
  return controls;
}

// The mode strip's two buttons: rectangles and texts in scene coordinates.
QJsonArray ModeStrip(TForm1& form) {
  QJsonArray elements;
  // The two rectangles belong to the vector scene, not to the widget tree, so Controls cannot see
  // them and they are listed here instead.
  for (VectorRectangle* rectangle : {form.vgrctnglRectangle1, form.vgrctnglRectangle2}) {
    elements.append(QJsonObject{
        {QStringLiteral("name"), rectangle->Name()},
        {QStringLiteral("x"), rectangle->bounds.x()},
        {QStringLiteral("y"), rectangle->bounds.y()},
        {QStringLiteral("width"), rectangle->bounds.width()},
        {QStringLiteral("height"), rectangle->bounds.height()},
        {QStringLiteral("fill"), Argb(rectangle->Fill())},
        {QStringLiteral("textName"), rectangle->text->Name()},
        {QStringLiteral("text"), rectangle->text->text},
        {QStringLiteral("textFill"), Argb(rectangle->text->Fill())},
        {QStringLiteral("font"), FontOf(rectangle->text->font)},
    });
  }
  return elements;
}

// Which slider and value label show each settings field, in the order of the
// editor's table of fields: found by moving one field at a time through the
// window's own ShowSettings and seeing which slider and label follow.
template <typename Settings, std::size_t N, typename Show>
QJsonArray FieldControls(QWidget* window, const SettingField<Settings> (&fields)[N], Show show) {
  QJsonArray controls;
  const Settings start;
  // start is a default-constructed settings value. Each field is nudged by one, upwards unless it
  // is already at its range maximum: with a maximum of 100, a value of 100 becomes 99.
  for (const SettingField<Settings>& field : fields) {
    Settings moved = start;
    const int value = start.*field.member;
    moved.*field.member = value < field.range.maximum ? value + 1 : value - 1;
    // Showing start before taking the snapshot undoes whatever the previous field's change left on
    // the window.
    show(start);
    std::map<TrackBar*, int> positions;
    std::map<QLabel*, QString> texts;
    for (TrackBar* slider : window->findChildren<TrackBar*>()) positions[slider] = slider->Position();
    for (QLabel* label : window->findChildren<QLabel*>()) texts[label] = label->text();
    show(moved);
    QJsonObject control{
        {QStringLiteral("field"),
         QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()))}};
    // A slider whose position changed, or a label whose text changed, is tied to the field. If
    // several change, the last in the maps' pointer order wins; if none changes, the entry holds
    // only the field name.
    for (const auto& [slider, position] : positions) {
      if (slider->Position() != position)
        control.insert(QStringLiteral("slider"), slider->objectName());
    }
    for (const auto& [label, text] : texts) {
      if (label->text() != text) control.insert(QStringLiteral("label"), label->objectName());
    }
    controls.append(control);
  }
  // Leaves the window showing the default settings again.
  show(start);
  return controls;
}

// The fills of the mode strip's elements in each look the program gives it.
QJsonObject ModeLooks(TForm1& form) {
  // Fills are recorded once before any SelectModeLook call and once after each of the two looks,
  // so the form is left in the second look.
  auto fills = [&form] {
    QJsonObject look;
    for (VectorRectangle* rectangle : {form.vgrctnglRectangle1, form.vgrctnglRectangle2}) {
      look.insert(rectangle->Name(), rectangle->Fill());
      look.insert(rectangle->text->Name(), rectangle->text->Fill());
    }
    return look;
  };
  QJsonObject looks{{QStringLiteral("initial"), fills()}};
  form.SelectModeLook(false);
  looks.insert(QStringLiteral("standard"), fills());
  form.SelectModeLook(true);
  looks.insert(QStringLiteral("zelta"), fills());
  return looks;
}

// Every window reports the artwork's fixed size rather than its own geometry, and names its
// background file after the class.
QJsonObject Window(QWidget* window, const QString& className) {
  return {{QStringLiteral("class"), className},
          {QStringLiteral("title"), window->windowTitle()},
          {QStringLiteral("width"), artwork::kWindowWidth},
          {QStringLiteral("height"), artwork::kWindowHeight},
          {QStringLiteral("background"), className + QStringLiteral(".svg")},
          {QStringLiteral("controls"), Controls(window)}};
}

// --- the desktop's flows, for the page's tests -----------------------------------

class RecordingDialogs : public Dialogs {
 public:
  // Messages and errors are collected in order. The file choosers always return the preset names,
  // which are empty unless a flow sets them, and overwrites are always confirmed.
  QStringList messages;
  QString openFile;
  QString saveFile;
  void ShowMessage(QWidget*, const QString& text) override { messages.append(text); }
  void ShowError(QWidget*, const QString& text) override { messages.append(text); }
  std::optional<QString> ChooseOpenFile(QWidget*, const FileDialogOptions&) override {
    return openFile;
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const FileDialogOptions&) override {
    return saveFile;
  }
  bool ConfirmOverwrite(QWidget*, const QString&) override { return true; }
};

// The program on a simulated adapter with a servo of `kind`, the poll run
// once, and the editor of the servo's model opened from the start window.
// It keeps a journal, as the page does, so both send the same requests.
struct Desktop {
  MemoryJournal journal;
  std::shared_ptr<sim::SimulatedAdapter> adapter = std::make_shared<sim::SimulatedAdapter>();
  sim::SimulatedBootloader bootloader{1};
  SimulatedDeviceController controller;
  RecordingDialogs dialogs;
  // Members are destroyed in reverse order, so the three forms go before the dialogs, controller,
  // bootloader, adapter and journal they were built on.
  std::unique_ptr<TForm3> form3;
  std::unique_ptr<TForm1> form1;
  std::unique_ptr<TForm2> form2;

  explicit Desktop(sim::ServoKind kind) {
    // The bootloader is attached and the servo set before the controller learns of the adapter.
    // Each global form pointer is set right after its form is built and before the next form is
    // made.
    bootloader.AttachTo(adapter);
    adapter->AttachServo(kind);
    controller.AddAdapter(adapter);
    form3 = std::make_unique<TForm3>();
    Form3 = form3.get();
    form1 = std::make_unique<TForm1>(controller, dialogs, [](int) {});
    Form1 = form1.get();
    form1->session.SetJournal(&journal, "window");
    form1->controller.Flows().SetHistory(&journal);
    form2 = std::make_unique<TForm2>(form1->controller, dialogs);
    Form2 = form2.get();
    controller.Start();
    // processEvents lets the started controller's queued work run. tmr1Timer then runs one poll by
    // hand, before the start window opens the editor for the servo's model.
    QCoreApplication::processEvents();
    form1->tmr1Timer();
    form3->imgSTClick(kind == sim::ServoKind::kPro ? form3->imgSTPro : form3->imgST);
    // Start-up messages are cleared, so a Result holds only what the flow under test produced.
    dialogs.messages.clear();
  }
  // Only the globals are cleared here. The forms are freed by their unique_ptrs after this body,
  // so the globals never point at a destroyed form.
  ~Desktop() {
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
  }
  // The adapter's parameter block as lowercase hex, two digits per byte.
  QString Memory() const {
    const ParameterBlock& memory = adapter->Memory();
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(memory.data()), static_cast<qsizetype>(memory.size()))
            .toHex());
  }
};

template <typename Settings, std::size_t N>
QJsonArray Values(const SettingField<Settings> (&fields)[N], const Settings& settings) {
  QJsonArray values;
  // Field values in table order, the same order FromValues reads them back in.
  for (const auto& field : fields) values.append(settings.*field.member);
  return values;
}

template <typename Settings, std::size_t N>
Settings FromValues(const SettingField<Settings> (&fields)[N], const QJsonArray& values) {
  Settings settings;
  // Entry i of values feeds field i; entries beyond the table are ignored.
  for (std::size_t i = 0; i < N; ++i)
    settings.*fields[i].member = values[static_cast<qsizetype>(i)].toInt();
  return settings;
}

// The journal's entries, oldest first: what was done, how it ended and the
// blocks before and after, as the entry format writes them.
QJsonArray Entries(const Desktop& desktop) {
  QJsonArray entries;
  const std::vector<StoredJournalEntry> kept = desktop.journal.List();
  // Walked from the back, so the entries come out in the reverse of List's order.
  for (auto stored = kept.rbegin(); stored != kept.rend(); ++stored) {
    const JournalEntry& entry = stored->entry;
    // A side without a block is written as an empty string.
    const auto hex = [](const JournalBlock& side) {
      return side.block ? QString::fromStdString(BlockHex(*side.block)) : QString();
    };
    entries.append(
        QJsonObject{{QStringLiteral("operation"),
                     QString::fromStdString(std::string(JournalOperationName(entry.operation)))},
                    {QStringLiteral("succeeded"), entry.succeeded},
                    {QStringLiteral("before"), hex(entry.before)},
                    {QStringLiteral("after"), hex(entry.after)}});
  }
  return entries;
}

// values comes from the editor of the model under test: Form2 for pro, Form1 for standard.
QJsonObject Result(Desktop& desktop, bool pro) {
  return {{QStringLiteral("memory"), desktop.Memory()},
          {QStringLiteral("messages"), QJsonArray::fromStringList(desktop.dialogs.messages)},
          {QStringLiteral("values"), pro ? Values(kProFields, desktop.form2->CurrentSettings())
                                         : Values(kStandardFields, desktop.form1->CurrentSettings())},
          {QStringLiteral("journal"), Entries(desktop)}};
}

// A firmware image for the simulated servo of a model, sealed with the
// built-in key: 40 records of 16 bytes.
QByteArray FirmwareText(bool pro) {
  // Each record follows the Intel HEX layout: byte count 16, two address bytes and record type 0,
  // then sixteen data bytes and a checksum that brings the bytes' sum to 0 modulo 256. The text
  // ends with the end-of-file record.
  QByteArray text = pro ? "@0100QX-MDPRO firmware 1.0\n" : "@0100QX-MDXXX firmware 1.0\n";
  for (int line = 0; line < 40; ++line) {
    const int address = line * 16;
    QByteArray record(1, ':');
    QByteArray bytes;
    bytes.append(char(16)).append(char(address >> 8)).append(char(address & 0xFF)).append(char(0));
    // The data bytes are a fixed pattern of line and position, so every run produces the same
    // image.
    for (int i = 0; i < 16; ++i) bytes.append(char((line * 7 + i * 13) & 0xFF));
    int sum = 0;
    for (const char b : bytes) sum += static_cast<unsigned char>(b);
    // The checksum is the two's complement of the sum's low byte: a low byte of 0x37 gives 0xC9,
    // and a low byte of 0 gives 0.
    bytes.append(char((0x100 - (sum & 0xFF)) & 0xFF));
    record += bytes.toHex().toUpper();
    text += record + "\n";
  }
  return text + ":00000001FF\n";
}

// Each flow runs on a fresh Desktop, so no state carries from one flow to the next. The results
// land in reference.json, with the encrypted firmware files beside it; the scratch directory is
// removed at the end.
int Reference(const QString& dir) {
  if (!QDir().mkpath(dir)) return 1;
  const QString scratch = dir + QStringLiteral("/scratch");
  QDir().mkpath(scratch);
  // The inputs are written into the output too, so the page's tests can enter the same values.
  const QJsonArray standardInput{-7, 20, 321, 4, 99, 120, 7, 33, 88, 0};
  const QJsonArray proInput{5, 9, 40, 12, 55, 200, 450, 77, 150, 17, 100, 6, 18, 0};
  QJsonObject out{{QStringLiteral("standardInput"), standardInput},
                  {QStringLiteral("proInput"), proInput}};

  // The standard model runs first, then pro; each adds its read, write, reset, presets, save and
  // upgrade results under its own name.
  for (const bool pro : {false, true}) {
    const sim::ServoKind kind = pro ? sim::ServoKind::kPro : sim::ServoKind::kStandard;
    QJsonObject model;
    {
      Desktop d(kind);
      if (pro)
        d.form2->btnReadClick(d.form2->btnRead);
      else
        d.form1->btnReadClick(d.form1->btnRead);
      model.insert(QStringLiteral("read"), Result(d, pro));
    }
    {
      Desktop d(kind);
      if (pro) {
        d.form2->ShowSettings(FromValues(kProFields, proInput));
        d.form2->btnWriteClick(d.form2->btnWrite);
      } else {
        d.form1->ShowSettings(FromValues(kStandardFields, standardInput));
        d.form1->btnWriteClick(d.form1->btnWrite);
      }
      model.insert(QStringLiteral("write"), Result(d, pro));
      // Messages from the write are cleared, so the reset result shows only the reset's own
      // messages.
      d.dialogs.messages.clear();
      // The pro reset goes through the start window, reached through the global Form3, which this
      // Desktop set.
      if (pro)
        Form3->imgSetDefauClick(Form3->imgSetDefau);
      else
        d.form1->img3Click(d.form1->img3);
      model.insert(QStringLiteral("reset"), Result(d, pro));
    }
    QJsonObject presets;
    // Presets are numbered from 1, two for standard and three for pro, and each one runs on its
    // own Desktop.
    for (int tag = 1; tag <= (pro ? 3 : 2); ++tag) {
      Desktop d(kind);
      if (pro) {
        d.form2->btnTranBasicClick(tag == 1   ? d.form2->btnTranBasic
                                   : tag == 2 ? d.form2->btnTranFutaba
                                              : d.form2->btnTranSanwa);
      } else if (tag == 1) {
        d.form1->vgrctnglRectangle1Click();
      } else {
        d.form1->vgrctnglRectangle2Click();
      }
      presets.insert(QString::number(tag), Result(d, pro));
    }
    model.insert(QStringLiteral("presets"), presets);
    {
      Desktop d(kind);
      // The save path has no extension; the saved file is then read back from the same path with
      // .qvm added.
      d.dialogs.saveFile = scratch + (pro ? QStringLiteral("/pro") : QStringLiteral("/standard"));
      if (pro) {
        d.form2->ShowSettings(FromValues(kProFields, proInput));
        d.form2->btnSaveClick();
      } else {
        d.form1->ShowSettings(FromValues(kStandardFields, standardInput));
        d.form1->cxButton1Click();
      }
      QFile saved(d.dialogs.saveFile + QStringLiteral(".qvm"));
      saved.open(QIODevice::ReadOnly);
      model.insert(QStringLiteral("save"), QString::fromLatin1(saved.readAll().toHex()));
    }
    {
      Desktop d(kind);
      const QString plain = scratch + QStringLiteral("/firmware.txt");
      const QString name = pro ? QStringLiteral("pro.sfw") : QStringLiteral("standard.sfw");
      QFile text(plain);
      text.open(QIODevice::WriteOnly);
      text.write(FirmwareText(pro));
      text.close();
      // The image is encrypted with the built-in key into dir, where it stays for the page's
      // tests; the plain text stays in scratch.
      TXAes().AESEncFile(plain.toLocal8Bit().constData(),
                         (dir + QStringLiteral("/") + name).toLocal8Bit().constData(),
                         FirmwareKey(kDefaultFirmwareKeyByte));
      d.dialogs.openFile = dir + QStringLiteral("/") + name;
      if (pro)
        d.form2->btnFirmUpgradeClick(d.form2->btnFirmUpgrade);
      else
        d.form1->btnUPFClick(d.form1->btnUPF);
      QJsonArray firmware;
      // The bytes the simulated bootloader received, as pairs of address and byte.
      for (const auto& [address, byte] : d.bootloader.Firmware())
        firmware.append(QJsonArray{int(address), int(byte)});
      QJsonObject upgrade = Result(d, pro);
      upgrade.insert(QStringLiteral("file"), name);
      // The same firmware's header line alone, encrypted as a file: one the
      // page must refuse before the servo hears anything of it.
      const QString headerOnly =
          pro ? QStringLiteral("pro-header-only.sfw") : QStringLiteral("standard-header-only.sfw");
      // Truncate drops the full image that was written to the same scratch file earlier.
      QFile header(plain);
      header.open(QIODevice::WriteOnly | QIODevice::Truncate);
      // left(indexOf('\n') + 1) keeps the first line together with its newline.
      header.write(FirmwareText(pro).left(FirmwareText(pro).indexOf('\n') + 1));
      header.close();
      TXAes().AESEncFile(plain.toLocal8Bit().constData(),
                         (dir + QStringLiteral("/") + headerOnly).toLocal8Bit().constData(),
                         FirmwareKey(kDefaultFirmwareKeyByte));
      upgrade.insert(QStringLiteral("headerOnlyFile"), headerOnly);
      upgrade.insert(QStringLiteral("firmware"), firmware);
      model.insert(QStringLiteral("upgrade"), upgrade);
    }
    out.insert(pro ? QStringLiteral("pro") : QStringLiteral("standard"), model);
  }
  QDir(scratch).removeRecursively();
  QFile file(dir + QStringLiteral("/reference.json"));
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(QJsonDocument(out).toJson());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // offscreen is used unless a platform is already set, so the export runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Only two shapes are accepted: a single directory, or --reference followed by exactly one
  // directory. Anything else prints the usage line and returns 2.
  const bool reference = argc == 3 && std::strcmp(argv[1], "--reference") == 0;
  if (argc != 2 && !reference) {
    std::fprintf(stderr, "usage: quorvel-web-export [--reference] DIR\n");
    return 2;
  }
  SilentDialogs dialogs;
  QuorvelApplication app(argc, argv, dialogs);
  // The reference run builds its own windows on Desktops with RecordingDialogs; the windows below
  // are made only for the export.
  if (reference) return Reference(QString::fromLocal8Bit(argv[2]));
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) return 1;

  // The windows as the program creates them, on the simulated adapter.
  auto adapter = std::make_shared<sim::SimulatedAdapter>();
  SimulatedDeviceController controller;
  controller.AddAdapter(adapter);
  auto form3 = std::make_unique<TForm3>();
  Form3 = form3.get();
  auto form1 = std::make_unique<TForm1>(controller, dialogs, [](int) {});
  Form1 = form1.get();
  auto form2 = std::make_unique<TForm2>(form1->controller, dialogs);
  Form2 = form2.get();
  // Form2 is made borderless and resized before its controls are measured by Window.
  Form2->MakeBorderless();
  Form2->resize(kWindowWidth, kWindowHeight);

  const QSize window(artwork::kWindowWidth, artwork::kWindowHeight);
  using artwork::Hover;
  // ok collects each step's outcome with &=, so one failure does not stop the rest, but the run
  // still returns 1.
  bool ok = true;
  ok &= SavePicture(dir, QStringLiteral("TForm3"), window,
                    [](QPainter& p) { artwork::PaintStartWindow(p, Hover::kNone); });
  ok &= SavePicture(dir, QStringLiteral("TForm1"), window,
                    [](QPainter& p) { artwork::PaintStandardEditor(p, Hover::kNone); });
  ok &= SavePicture(dir, QStringLiteral("TForm2"), window,
                    [](QPainter& p) { artwork::PaintProEditor(p, Hover::kNone); });
  ok &= SavePicture(dir, QStringLiteral("standard-servo"), QSize(143, 103),
                    [](QPainter& p) { artwork::PaintStandardServo(p, QRectF(0, 0, 143, 103)); });
  ok &= SavePicture(dir, QStringLiteral("pro-servo"), QSize(290, 127),
                    [](QPainter& p) { artwork::PaintProServo(p, QRectF(0, 0, 290, 127)); });
  ok &= SavePicture(dir, QStringLiteral("usb-connected"), QSize(35, 30),
                    [](QPainter& p) { artwork::PaintUsbIcon(p, QRectF(0, 0, 35, 30), true); });
  ok &= SavePicture(dir, QStringLiteral("usb-disconnected"), QSize(35, 30),
                    [](QPainter& p) { artwork::PaintUsbIcon(p, QRectF(0, 0, 35, 30), false); });
  // The app icons: the logo as drawn in the windows, and a maskable one with
  // the room around it that launchers may cut away.
  for (const int size : {192, 512}) {
    const QString name = dir + QStringLiteral("/icon-%1.png").arg(size);
    ok &= artwork::RenderLogo(size).save(name);
    QImage maskable(size, size, QImage::Format_ARGB32_Premultiplied);
    maskable.fill(QColor(0x2B, 0x2B, 0x30));
    QPainter painter(&maskable);
    painter.setRenderHint(QPainter::Antialiasing);
    // The maskable icon's logo fills the middle 60 per cent of a dark square, leaving 20 per cent
    // on every side: at 512 pixels, a 307.2-pixel logo placed at 102.4.
    artwork::PaintLogo(painter, QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6));
    painter.end();
    ok &= maskable.save(dir + QStringLiteral("/icon-maskable-%1.png").arg(size));
  }
  ok &= artwork::RenderLogo(32).save(dir + QStringLiteral("/favicon.png"));

  QJsonObject standard = Window(Form1, QStringLiteral("TForm1"));
  standard.insert(QStringLiteral("modeStrip"), ModeStrip(*Form1));
  // ModeLooks leaves Form1 in its second look, after Window has already read its controls.
  standard.insert(QStringLiteral("modeLooks"), ModeLooks(*Form1));
  standard.insert(QStringLiteral("fields"),
                  FieldControls(Form1, kStandardFields,
                                [](const StandardSettings& s) { Form1->ShowSettings(s); }));
  QJsonObject pro = Window(Form2, QStringLiteral("TForm2"));
  pro.insert(QStringLiteral("fields"),
             FieldControls(Form2, kProFields, [](const ProSettings& s) { Form2->ShowSettings(s); }));
  // The windows are listed with the start window first, then the standard and pro editors.
  const QJsonObject layout{{QStringLiteral("title"), QApplication::applicationDisplayName()},
                           {QStringLiteral("windows"),
                            QJsonArray{Window(Form3, QStringLiteral("TForm3")), standard, pro}}};
  QFile file(dir + QStringLiteral("/layout.json"));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(layout).toJson(QJsonDocument::Compact)) < 0) {
    std::fprintf(stderr, "quorvel-web-export: cannot write %s\n", qPrintable(file.fileName()));
    ok = false;
  }
  // The globals are cleared before the forms' unique_ptrs free the forms at the end of main.
  Form2 = nullptr;
  Form1 = nullptr;
  Form3 = nullptr;
  return ok ? 0 : 1;
}
