// Renders the artwork to PNG files for review:
//   artwork-preview [--outlines] [--mockup] [--scale=N] [--crop=X,Y,W,H] [output-dir]
//   artwork-preview --check
// --outlines draws the hit areas (magenta) and control rectangles (cyan) on
// top; --mockup draws rough stand-ins for the controls, to judge the whole
// window; --crop keeps only that part of each window (window coordinates).
// Hover sheets show every hit area plain and hovered, enlarged.
// --check writes nothing; it verifies that the spots of sliders, value labels
// and pictures are left clear, that every caption is drawn, and that each
// hover hint changes only its own hit area. Exit status 1 on a failure.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/widgets/artwork/artwork.h"

namespace {

using quorvel::artwork::Hover;
using PaintFn = std::function<void(QPainter&, Hover)>;

// Rectangles are in window coordinates. The kind picks the mock-up drawing, and --check requires
// slider, label and picture rectangles to be a single colour in the plain artwork.
struct Control {
  QRectF rect;
  QString text;  // mock-up text; empty for hit areas and pictures
  enum Kind { kHit, kSlider, kLabel, kButton, kPicture, kProgress, kUsb } kind;
};

// Each builder also appends every hover rectangle as a kHit control, so the outlines draw hit
// areas in magenta; captions are where Check expects at least 20 dark pixels.
struct Window {
  QString name;
  PaintFn paint;
  std::vector<Control> controls;
  std::vector<std::pair<Hover, QRectF>> hovers;
  std::vector<QRectF> captions;  // where caption text must be drawn
};

// The start window has only hit areas, no sliders, labels or captions.
Window StartWindow() {
  Window w{QStringLiteral("start"), quorvel::artwork::PaintStartWindow, {}, {}, {}};
  w.hovers = {{Hover::kMinimise, {816, 16, 65, 49}},
              {Hover::kClose, {918, 21, 40, 40}},
              {Hover::kStandardButton, {128, 528, 321, 81}},
              {Hover::kProButton, {552, 528, 321, 81}},
              {Hover::kReset, {816, 656, 145, 49}}};
  for (const auto& [hover, rect] : w.hovers) w.controls.push_back({rect, {}, Control::kHit});
  return w;
}

// Nine parameter boxes form a 3 × 3 grid. Box (24,291) gives a slider at (26,314) of 285 × 28, a
// caption at (40,294) and a value label at (163,347); the box at (683,472) shows CW and its label
// sits 6 pixels further left.
Window StandardEditor() {
  Window w{QStringLiteral("standard"), quorvel::artwork::PaintStandardEditor, {}, {}, {}};
  w.hovers = {{Hover::kMinimise, {896, 0, 41, 33}},
              {Hover::kClose, {948, 0, 41, 33}},
              {Hover::kReset, {696, 40, 25, 25}}};
  for (const auto& [hover, rect] : w.hovers) w.controls.push_back({rect, {}, Control::kHit});
  // This area matches the clip of PaintModeStrip, where the program draws its mode strip over the
  // artwork.
  w.controls.push_back({{20, 0, 345, 68}, {}, Control::kHit});
  const QPointF boxes[] = {{24, 291},  {353, 291}, {683, 291}, {24, 379}, {353, 379},
                           {683, 379}, {24, 472},  {353, 472}, {683, 472}};
  for (const QPointF& b : boxes) {
    w.controls.push_back({QRectF(b + QPointF(2, 23), QSizeF(285, 28)), {}, Control::kSlider});
    w.captions.push_back(QRectF(b + QPointF(16, 3), QSizeF(40, 17)));
    const bool direction = b == QPointF(683, 472);
    w.controls.push_back({QRectF(b + QPointF(direction ? 133 : 139, 56), QSizeF(36, 18)),
                          direction ? QStringLiteral("CW") : QStringLiteral("1"), Control::kLabel});
  }
  // The wide slider, with its value label 0 below it and its caption among the four that follow.
  w.controls.push_back({{73, 229, 521, 28}, {}, Control::kSlider});
  for (const QPointF& b : {QPointF(33, 208), QPointF(32, 112), QPointF(352, 120), QPointF(688, 120)})
    w.captions.push_back(QRectF(b + QPointF(16, 3), QSizeF(40, 17)));
  w.controls.push_back({{327, 256, 30, 18}, QStringLiteral("0"), Control::kLabel});
  w.controls.push_back({{43, 138, 120, 18}, QStringLiteral("USB: NONE"), Control::kLabel});
  w.controls.push_back({{371, 144, 122, 25}, QStringLiteral("Open"), Control::kButton});
  w.controls.push_back({{507, 144, 122, 25}, QStringLiteral("Save"), Control::kButton});
  w.controls.push_back({{760, 138, 143, 103}, {}, Control::kPicture});
  w.controls.push_back({{696, 168, 60, 14}, QStringLiteral("QX-MD"), Control::kLabel});
  w.controls.push_back({{243, 607, 159, 40}, QStringLiteral("Read Parameter"), Control::kButton});
  w.controls.push_back({{417, 607, 159, 40}, QStringLiteral("Write parameter"), Control::kButton});
  w.controls.push_back({{591, 607, 159, 40}, QStringLiteral("Upgrade firmware"), Control::kButton});
  w.controls.push_back({{240, 580, 513, 17}, {}, Control::kProgress});
  return w;
}

// Thirteen sliders in columns at x 32, 352 and 672; each caption sits 18 pixels above its slider
// and each label 131 across and 16 down, so (32,288) gives a caption at (40,270) and a label at
// (163,304). The label of (672,488) shows CW.
Window ProEditor() {
  Window w{QStringLiteral("pro"), quorvel::artwork::PaintProEditor, {}, {}, {}};
  w.hovers = {{Hover::kMinimise, {896, 0, 41, 33}}, {Hover::kClose, {952, 0, 33, 33}}};
  for (const auto& [hover, rect] : w.hovers) w.controls.push_back({rect, {}, Control::kHit});
  // This hit area starts 8 pixels above the window's top edge.
  w.controls.push_back({{8, -8, 881, 81}, {}, Control::kHit});
  const QPointF sliders[] = {{32, 288},  {32, 352},  {32, 424},  {32, 488},  {32, 552},
                             {352, 288}, {352, 352}, {352, 424}, {352, 488}, {672, 288},
                             {672, 352}, {672, 424}, {672, 488}};
  for (const QPointF& s : sliders) {
    w.controls.push_back({QRectF(s, QSizeF(289, 22)), {}, Control::kSlider});
    w.captions.push_back(QRectF(s + QPointF(8, -18), QSizeF(40, 16)));
    w.controls.push_back({QRectF(s + QPointF(131, 16), QSizeF(36, 18)),
                          s == QPointF(672, 488) ? QStringLiteral("CW") : QStringLiteral("1"),
                          Control::kLabel});
  }
  w.controls.push_back({{64, 200, 505, 22}, {}, Control::kSlider});
  w.captions.push_back(QRectF(72, 182, 40, 16));
  for (const QPointF& p : {QPointF(22, 84), QPointF(342, 84), QPointF(656, 84)})
    w.captions.push_back(QRectF(p + QPointF(17, 8), QSizeF(40, 17)));
  w.controls.push_back({{311, 224, 30, 18}, QStringLiteral("0"), Control::kLabel});
  const char* presets[] = {"Basic", "Futaba", "Sanwa"};
  // Preset buttons step 92 pixels, at x 43, 135 and 227.
  for (int i = 0; i < 3; ++i)
    w.controls.push_back(
        {QRectF(43 + 92 * i, 120, 86, 25), QString::fromLatin1(presets[i]), Control::kButton});
  w.controls.push_back({{379, 120, 102, 25}, QStringLiteral("Open"), Control::kButton});
  w.controls.push_back({{491, 120, 102, 25}, QStringLiteral("Save"), Control::kButton});
  w.controls.push_back({{180, 618, 190, 41}, QStringLiteral("Read Parameter"), Control::kButton});
  w.controls.push_back({{400, 618, 190, 41}, QStringLiteral("Write Parameter"), Control::kButton});
  w.controls.push_back({{620, 618, 190, 41}, QStringLiteral("Firmware Upgrade"), Control::kButton});
  w.controls.push_back({{658, 117, 290, 127}, {}, Control::kPicture});
  w.controls.push_back({{130, 682, 35, 30}, {}, Control::kUsb});
  w.controls.push_back({{184, 596, 625, 17}, {}, Control::kProgress});
  return w;
}

// main substitutes Liberation Sans for Arial, so mock-up text renders where Arial is not
// installed.
QFont MockFont(int px, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// save and restore keep each control's pen, brush, font and antialiasing from leaking into the
// next one.
void PaintMockControl(QPainter& p, const Window& w, const Control& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  switch (c.kind) {
    // The track is 5 pixels high, inset 8 on each side, and the 10-pixel handle sits at the left
    // end, as at the slider's lowest value.
    case Control::kSlider: {
      const qreal y = c.rect.center().y();
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xC4, 0xC4, 0xC8));
      p.drawRoundedRect(QRectF(c.rect.left() + 8, y - 2.5, c.rect.width() - 16, 5), 2.5, 2.5);
      p.setBrush(QColor(0x45, 0x44, 0x4A));
      p.drawRoundedRect(QRectF(c.rect.left() + 4, c.rect.top() + 2, 10, c.rect.height() - 4), 3, 3);
      break;
    }
    case Control::kLabel:
      p.setPen(Qt::black);
      // The small model label uses 11 pixels; every other label uses 15.
      p.setFont(c.text == QStringLiteral("QX-MD") ? MockFont(11, true) : MockFont(15, true));
      p.drawText(c.rect, Qt::AlignLeft | Qt::AlignTop, c.text);
      break;
    case Control::kButton:
      p.setPen(QPen(QColor(0xA8, 0xA8, 0xAE), 1));
      p.setBrush(Qt::white);
      p.drawRoundedRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      p.setPen(Qt::black);
      // Buttons taller than 30 pixels, the editors' bottom row, get 15-pixel text; the smaller
      // ones get 14.
      p.setFont(MockFont(c.rect.height() > 30 ? 15 : 14, true));
      p.drawText(c.rect, Qt::AlignCenter, c.text);
      break;
    // The picture follows the window name, so only the pro window gets the pro servo.
    case Control::kPicture:
      if (w.name == QStringLiteral("pro"))
        quorvel::artwork::PaintProServo(p, c.rect);
      else
        quorvel::artwork::PaintStandardServo(p, c.rect);
      break;
    case Control::kUsb: quorvel::artwork::PaintUsbIcon(p, c.rect, true); break;
    case Control::kProgress:
    case Control::kHit: break;
  }
  p.restore();
}

// Drawn only on the standard window in the mock-up. The fills reach above the window's top, but
// the clip cuts everything to the strip's hit area.
void PaintModeStrip(QPainter& p) {
  // The program's STANDARD / ZELTA strip, STANDARD selected.
  p.save();
  p.setClipRect(QRectF(20, 0, 345, 68));
  p.setFont(MockFont(24, true));
  p.fillRect(QRectF(20, -15, 173, 92), QColor(0xF0, 0xF0, 0xF0));
  p.setPen(QColor(0x42, 0x42, 0x42));
  p.drawText(QRectF(20, 0, 173, 68), Qt::AlignCenter, QStringLiteral("STANDARD"));
  p.fillRect(QRectF(192, -20, 173, 97), QColor(0xFC, 0x03, 0x01));
  p.setPen(Qt::white);
  p.drawText(QRectF(192, 0, 173, 68), Qt::AlignCenter, QStringLiteral("ZELTA"));
  p.restore();
}

void PaintOutlines(QPainter& p, const Window& w) {
  p.save();
  for (const Control& c : w.controls) {
    // Hit areas are magenta and all other controls cyan, both slightly transparent.
    p.setPen(QPen(c.kind == Control::kHit ? QColor(255, 0, 255, 200) : QColor(0, 170, 220, 200), 1));
    p.setBrush(Qt::NoBrush);
    // Insetting by half a pixel puts the 1-pixel pen on pixel centres inside the rectangle.
    p.drawRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  p.restore();
}

QImage Render(const Window& w, Hover hover, bool outlines, bool mockup, qreal scale) {
  // The image has scale times the window's pixels and a device pixel ratio of scale, so painting
  // stays in window coordinates: scale 2 gives 1990 × 1440.
  QImage image(QSize(quorvel::artwork::kWindowWidth, quorvel::artwork::kWindowHeight) * scale,
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Background first, then the mock-ups, then the outlines, so each layer lies over the one
  // before.
  w.paint(p, hover);
  if (mockup) {
    if (w.name == QStringLiteral("standard")) PaintModeStrip(p);
    for (const Control& c : w.controls) PaintMockControl(p, w, c);
  }
  if (outlines) PaintOutlines(p, w);
  return image;
}

// Each hit area with some surroundings, plain on the left and hovered on the right, at 2x.
QImage HoverSheet(const Window& w) {
  // Each row takes the hit area grown by 24 on every side, at 2x, twice, with 12-pixel gaps. The
  // start window's 40 × 40 close area gives columns of 176, a row width of 364 and a row height of
  // 188.
  constexpr qreal kZoom = 2;
  constexpr qreal kPad = 24;
  qreal width = 0;
  qreal height = 0;
  for (const auto& [hover, rect] : w.hovers) {
    width = std::max(width, 2 * (rect.width() + 2 * kPad) * kZoom + 12);
    height += (rect.height() + 2 * kPad) * kZoom + 12;
  }
  QImage sheet(QSizeF(width, height).toSize(), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::darkGray);
  QPainter p(&sheet);
  qreal y = 0;
  for (const auto& [hover, rect] : w.hovers) {
    // Areas are clipped to the window, so a hit area at an edge takes less room than was reserved
    // for it.
    const QRectF area = rect.adjusted(-kPad, -kPad, kPad, kPad).intersected(QRectF(0, 0, 995, 720));
    for (int col = 0; col < 2; ++col) {
      QImage full = Render(w, col == 0 ? Hover::kNone : hover, false, true, kZoom);
      // With the ratio back at 1, the source rectangle is counted in the enlarged image's own
      // pixels.
      full.setDevicePixelRatio(1);
      const QRect src = QRectF(area.topLeft() * kZoom, area.size() * kZoom).toRect();
      p.drawImage(QPointF(col * (area.width() * kZoom + 12), y), full, src);
    }
    y += area.height() * kZoom + 12;
  }
  return sheet;
}

// Each picture is drawn at the size the program uses, then enlarged: the standard servo at 3x, the
// pro servo at 2x and both USB icons at 4x.
QImage PictureSheet() {
  QImage sheet(QSize(1100, 520), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xFB, 0xFB, 0xFB));
  QPainter p(&sheet);
  quorvel::artwork::PaintStandardServo(p, QRectF(10, 10, 143, 103));
  quorvel::artwork::PaintProServo(p, QRectF(170, 10, 290, 127));
  quorvel::artwork::PaintUsbIcon(p, QRectF(480, 10, 35, 30), true);
  quorvel::artwork::PaintUsbIcon(p, QRectF(530, 10, 35, 30), false);
  quorvel::artwork::PaintStandardServo(p, QRectF(10, 150, 429, 309));
  quorvel::artwork::PaintProServo(p, QRectF(450, 150, 580, 254));
  quorvel::artwork::PaintUsbIcon(p, QRectF(600, 10, 140, 120), true);
  quorvel::artwork::PaintUsbIcon(p, QRectF(760, 10, 140, 120), false);
  p.setPen(QPen(QColor(0, 170, 220, 160), 1));
  // Frames sit half a pixel outside the program-size pictures, so they show where the pictures end
  // without covering them.
  for (const QRectF& r : {QRectF(10, 10, 143, 103), QRectF(170, 10, 290, 127)})
    p.drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
  return sheet;
}

// Bounding box of the pixels that differ between two images of the same size.
QRect DiffBounds(const QImage& a, const QImage& b) {
  // An empty QRect means the images match; each differing pixel widens the bounds through the
  // union with its 1 × 1 rectangle.
  QRect bounds;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// Every pixel is compared with the top-left one; the right and bottom edges of a QRect are
// inclusive.
bool IsUniform(const QImage& image, const QRect& r) {
  const QRgb first = image.pixel(r.topLeft());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

// A pixel counts as dark when its qGray value is below 128.
int DarkPixels(const QImage& image, const QRect& r) {
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++count;
  return count;
}

bool Check(const Window& w) {
  bool ok = true;
  // Each failure is printed and checking goes on, so one run lists every problem.
  const auto fail = [&](const char* what, const QRectF& r) {
    std::fprintf(stderr, "%s: %s at %g,%g %gx%g\n", qPrintable(w.name), what, r.x(), r.y(), r.width(),
                 r.height());
    ok = false;
  };
  // The plain render has no mock-up, hover or outlines and is at scale 1, so only the artwork
  // itself is checked.
  const QImage plain = Render(w, Hover::kNone, false, false, 1);
  for (const Control& c : w.controls) {
    const bool must_be_clear =
        c.kind == Control::kSlider || c.kind == Control::kLabel || c.kind == Control::kPicture;
    if (must_be_clear && !IsUniform(plain, c.rect.toRect())) fail("artwork under a control", c.rect);
  }
  for (const QRectF& r : w.captions)
    if (DarkPixels(plain, r.toRect()) < 20) fail("caption missing", r);
  for (const auto& [hover, hit] : w.hovers) {
    const QRect changed = DiffBounds(plain, Render(w, hover, false, false, 1));
    // The editor's reset glyph shows its name to the right of the hit area.
    const qreal hint = hover == Hover::kReset && w.name == QStringLiteral("standard") ? 130 : 1;
    if (changed.isEmpty()) fail("no hover hint", hit);
    // The allowed area is the hit rectangle grown by one pixel left, top and bottom and by `hint`
    // pixels to the right.
    if (!hit.adjusted(-1, -1, hint, 1).contains(QRectF(changed)))
      fail("hover hint outside its hit area", hit);
  }
  return ok;
}

// On success the path goes to standard output, so a run lists every file written.
bool Save(const QImage& image, const QString& path) {
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Unless a platform was chosen, Qt renders off-screen, so the tool runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));

  bool check = false;
  bool outlines = false;
  bool mockup = false;
  qreal scale = 1;
  QRectF crop;
  QString dir = QStringLiteral(".");
  const QStringList args = app.arguments().mid(1);
  // Any argument that is not an option is taken as the output directory; the last one wins.
  for (const QString& arg : args) {
    if (arg == QStringLiteral("--check")) {
      check = true;
    } else if (arg == QStringLiteral("--outlines")) {
      outlines = true;
    } else if (arg == QStringLiteral("--mockup")) {
      mockup = true;
    } else if (arg.startsWith(QStringLiteral("--scale="))) {
      scale = arg.mid(8).toDouble();
      if (scale <= 0) scale = 1;
    } else if (arg.startsWith(QStringLiteral("--crop="))) {
      const QStringList v = arg.mid(7).split(QLatin1Char(','));
      // A crop with other than four values is ignored and the whole window is kept.
      if (v.size() == 4)
        crop = QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
    } else {
      dir = arg;
    }
  }
  // The check runs before the directory is created, so it writes nothing at all.
  if (check) {
    bool ok = true;
    // The &= runs Check on all three windows even after one fails.
    for (const Window& w : {StartWindow(), StandardEditor(), ProEditor()}) ok &= Check(w);
    std::printf("%s\n", ok ? "artwork layout ok" : "artwork layout FAILED");
    return ok ? 0 : 1;
  }
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
    return 1;
  }
  bool ok = true;
  for (const Window& w : {StartWindow(), StandardEditor(), ProEditor()}) {
    QImage image = Render(w, Hover::kNone, outlines, mockup, scale);
    if (!crop.isEmpty())
      image = image.copy(QRectF(crop.topLeft() * scale, crop.size() * scale).toRect());
    // ok &= keeps saving the remaining files after a failed save; any failure makes the exit
    // status 1.
    ok &= Save(image, dir + QLatin1Char('/') + w.name + QStringLiteral(".png"));
    ok &= Save(HoverSheet(w), dir + QLatin1Char('/') + w.name + QStringLiteral("-hover.png"));
  }
  ok &= Save(PictureSheet(), dir + QStringLiteral("/pictures.png"));
  return ok ? 0 : 1;
}
