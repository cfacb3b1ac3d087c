/*
 * Turns QPainter drawing into an SVG document by installing a custom paint engine on an in-memory
 * paint device. Every path, polygon and stroke is recorded as a filled path in device coordinates,
 * and gradient fills are collected into defs. PaintSvg begins a painter on SvgDevice and runs the
 * caller's drawing. It then asks the engine whether anything it cannot express was met, and only
 * if nothing was does it assemble the document. Strokes become outlines through
 * QPainterPathStroker and clips are applied geometrically, while PathWriter encodes each path as
 * relative steps in tenths of a pixel.
 */
#include "app/svg_picture.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <cmath>

namespace quorvel {
namespace {

// Short numbers: two decimals are a hundredth of a pixel, finer than any
// screen shows the artwork.
QByteArray Number(qreal value) {
  // The value is rounded to hundredths and formatted with two decimals, then trailing zeros and a
  // bare point are chopped: 1.50 gives 1.5 and 2.00 gives 2. A value that rounds to negative zero
  // can print as -0, which is returned as 0.
  QByteArray text = QByteArray::number(std::round(value * 100) / 100, 'f', 2);
  while (text.endsWith('0')) text.chop(1);
  if (text.endsWith('.')) text.chop(1);
  return text == "-0" ? QByteArray("0") : text;
}

// Only #rrggbb is written here; alpha goes into a separate opacity attribute.
QByteArray Colour(const QColor& colour) { return colour.name(QColor::HexRgb).toLatin1(); }

// Path data in its shortest usual form: each point relative to the one
// before, in tenths of a pixel (a fifth of a pixel on a 2x screen), with no
// separator where a sign or a point already separates two numbers. The
// points are rounded where they lie, so rounding never adds up along a path.
class PathWriter {
 public:
  // x_ and y_ hold the last end point in tenths, so every value written is an integer difference
  // from the previous rounded point. For example, 1.04 and 2.06 round to 10 and 21, and the second
  // point is written as 1.1 after the first.
  QByteArray Write(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      const qint64 x = std::llround(e.x * 10);
      const qint64 y = std::llround(e.y * 10);
      switch (e.type) {
        case QPainterPath::MoveToElement:
          // Moves are relative too. For the first element x_ and y_ are still 0, so the first move
          // is effectively absolute.
          Command('m');
          Pair(x - x_, y - y_);
          Move(x, y);
          break;
        case QPainterPath::LineToElement:
          // A line with no change in y becomes h with one value, and one with no change in x
          // becomes v. A zero-length line takes the first branch and is written as h0.
          if (y == y_) {
            Command('h');
            Value(x - x_);
          } else if (x == x_) {
            Command('v');
            Value(y - y_);
          } else {
            Command('l');
            Pair(x - x_, y - y_);
          }
          Move(x, y);
          break;
        // Qt stores a cubic as a CurveToElement holding the first control point, followed by two
        // CurveToDataElements. All three are relative to the point before the curve, which is why
        // Move waits for the third.
        case QPainterPath::CurveToElement:
          Command('c');
          Pair(x - x_, y - y_);
          // Counts the points of the current curve, so that the end point, the third, becomes the
          // new current point.
          curve_points_ = 1;
          break;
        case QPainterPath::CurveToDataElement:
          Pair(x - x_, y - y_);
          if (++curve_points_ == 3) Move(x, y);
          break;
      }
    }
    return data_;
  }

 private:
  // A command repeats without its letter (but for a move, whose repeat
  // would draw a line).
  void Command(char command) {
    // A repeated letter is left out, so two lines in a row give l1 2 3 4. A repeated m is kept
    // because bare pairs after an m would be read as lines.
    if (command == last_command_ && command != 'm') return;
    data_ += command;
    last_command_ = command;
    // A fresh command letter already separates, so the next value needs no leading space.
    separate_ = false;
  }
  void Pair(qint64 dx, qint64 dy) {
    Value(dx);
    Value(dy);
  }
  void Value(qint64 tenths) {
    QByteArray text = tenths < 0 ? QByteArray("-") : QByteArray();
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    // The magnitude is in tenths. 15 gives 1.5, 10 gives 1, 0 gives 0, and 5 gives .5 (or -.5 when
    // negative), with no leading zero.
    if (magnitude >= 10 || magnitude == 0) text += QByteArray::number(magnitude / 10);
    if (magnitude % 10 != 0) text += '.' + QByteArray::number(magnitude % 10);
    const bool has_point = text.contains('.');
    // "1.5.5" reads as 1.5 and .5, "1-2" as 1 and -2.
    if (separate_ && !text.startsWith('-') && !(text.startsWith('.') && last_had_point_)) data_ += ' ';
    data_ += text;
    separate_ = true;
    last_had_point_ = has_point;
  }
  void Move(qint64 x, qint64 y) {
    x_ = x;
    y_ = y;
  }

  QByteArray data_;
  qint64 x_ = 0;
  qint64 y_ = 0;
  int curve_points_ = 0;
  char last_command_ = 0;
  bool separate_ = false;
  bool last_had_point_ = false;
};

QByteArray PathData(const QPainterPath& path) { return PathWriter().Write(path); }

QByteArray Matrix(const QTransform& t) {
  return "matrix(" + Number(t.m11()) + ' ' + Number(t.m12()) + ' ' + Number(t.m21()) + ' ' +
         Number(t.m22()) + ' ' + Number(t.dx()) + ' ' + Number(t.dy()) + ')';
}

// Records every fill as one SVG path in device coordinates.
class SvgEngine : public QPaintEngine {
 public:
  // Claims every feature, so the painter hands its calls straight to this engine.
  SvgEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  // Nothing is set up or flushed. begin and end always succeed, and the result lives in defs_ and
  // body_.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  // The state is read from the painter when something is drawn.
  void updateState(const QPaintEngineState&) override {}

  // A brush fill uses the path mapped to device coordinates. The device transform is passed along
  // as well, for clipping and gradients.
  void drawPath(const QPainterPath& path) override {
    const QPainter& p = *painter();
    const QTransform device = p.deviceTransform();
    if (p.brush().style() != Qt::NoBrush) Fill(device.map(path), p.brush(), device);
    const QPen pen = p.pen();
    if (pen.style() == Qt::NoPen) return;
    QPainterPathStroker stroker(pen);
    // A cosmetic pen's width is in device pixels, so the path is mapped first and then stroked,
    // with width 0 taken as one pixel. A normal pen is stroked in logical coordinates and the
    // outline is then mapped, so it scales with the transform.
    if (pen.isCosmetic()) {
      stroker.setWidth(pen.widthF() > 0 ? pen.widthF() : 1);
      Fill(stroker.createStroke(device.map(path)), pen.brush(), device);
    } else {
      Fill(device.map(stroker.createStroke(path)), pen.brush(), device);
    }
  }

  // The polygon is rebuilt as a path. For a polyline the brush is switched off during the call so
  // that only the stroke appears, and it is restored afterwards.
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode == PolylineMode) {
      const QBrush brush = painter()->brush();
      painter()->setBrush(Qt::NoBrush);
      drawPath(path);
      painter()->setBrush(brush);
      return;
    }
    path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    drawPath(path);
  }

  // A pixmap cannot be written as paths, so any pixmap marks the whole picture as failed.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { failed_ = true; }

  bool Failed() const { return failed_; }
  // width, height and viewBox all use the canvas size, so one SVG unit is one device pixel.
  QByteArray Document(QSize size) const {
    const QByteArray w = QByteArray::number(size.width());
    const QByteArray h = QByteArray::number(size.height());
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                     "\" viewBox=\"0 0 " + w + ' ' + h + "\">\n";
    if (!defs_.isEmpty()) svg += "<defs>\n" + defs_ + "</defs>\n";
    return svg + body_ + "</svg>\n";
  }

 private:
  // The brush's gradient stops, as SVG stops.
  static QByteArray Stops(const QGradient& gradient, qreal opacity) {
    QByteArray stops;
    for (const auto& [offset, colour] : gradient.stops()) {
      stops += "<stop offset=\"" + Number(offset) + "\" stop-color=\"" + Colour(colour) + '"';
      // A stop's opacity combines the colour's alpha with the painter's opacity; a fully opaque
      // stop gets no attribute.
      if (colour.alphaF() * opacity < 1)
        stops += " stop-opacity=\"" + Number(colour.alphaF() * opacity) + '"';
      stops += "/>";
    }
    return stops;
  }

  // Everything painted ends up here as one path element. Brushes it cannot express mark the
  // picture as failed: patterns, textures, other spreads or coordinate modes, and conical
  // gradients.
  void Fill(QPainterPath path, const QBrush& brush, const QTransform& device) {
    // drawText clips to its rectangle: what lies outside is cut away here,
    // which any viewer shows alike.
    if (painter()->hasClipping()) {
      const QPainterPath clip = device.map(painter()->clipPath());
      // The intersection is skipped when the clip wholly contains the path's bounds, which keeps
      // the path's own data.
      if (!clip.contains(path.boundingRect())) path = path.intersected(clip);
    }
    // A path clipped down to nothing writes no element.
    if (path.isEmpty()) return;
    const qreal opacity = painter()->opacity();
    QByteArray paint;
    const QGradient* gradient = brush.gradient();
    if (brush.style() == Qt::SolidPattern) {
      paint = "fill=\"" + Colour(brush.color()) + '"';
      if (brush.color().alphaF() * opacity < 1)
        paint += " fill-opacity=\"" + Number(brush.color().alphaF() * opacity) + '"';
    } else if (gradient != nullptr && gradient->coordinateMode() == QGradient::LogicalMode &&
               gradient->spread() == QGradient::PadSpread &&
               (gradient->type() == QGradient::LinearGradient ||
                gradient->type() == QGradient::RadialGradient)) {
      // Every gradient fill gets its own numbered id, g1, g2 and so on, even when the same
      // gradient is used again.
      const QByteArray id = "g" + QByteArray::number(++gradients_);
      // The gradient lies in the coordinates the brush was set in.
      const QTransform to_device =
          brush.transform() *
          QTransform::fromTranslate(painter()->brushOrigin().x(), painter()->brushOrigin().y()) *
          device;
      QByteArray common = "id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\"";
      // An identity transform is left out to keep the element short.
      if (!to_device.isIdentity()) common += " gradientTransform=\"" + Matrix(to_device) + '"';
      if (gradient->type() == QGradient::LinearGradient) {
        const auto* linear = static_cast<const QLinearGradient*>(gradient);
        defs_ += "<linearGradient " + common + " x1=\"" + Number(linear->start().x()) + "\" y1=\"" +
                 Number(linear->start().y()) + "\" x2=\"" + Number(linear->finalStop().x()) +
                 "\" y2=\"" + Number(linear->finalStop().y()) + "\">" + Stops(*gradient, opacity) +
                 "</linearGradient>\n";
      } else {
        const auto* radial = static_cast<const QRadialGradient*>(gradient);
        defs_ += "<radialGradient " + common + " cx=\"" + Number(radial->center().x()) + "\" cy=\"" +
                 Number(radial->center().y()) + "\" r=\"" + Number(radial->radius()) + "\" fx=\"" +
                 Number(radial->focalPoint().x()) + "\" fy=\"" + Number(radial->focalPoint().y()) +
                 "\">" + Stops(*gradient, opacity) + "</radialGradient>\n";
      }
      paint = "fill=\"url(#" + id + ")\"";
    } else {
      failed_ = true;
      return;
    }
    // SVG's default fill rule matches Qt's winding fill, so only odd-even fill needs an attribute.
    if (path.fillRule() == Qt::OddEvenFill) paint += " fill-rule=\"evenodd\"";
    body_ += "<path " + paint + " d=\"" + PathData(path) + "\"/>\n";
  }

  QByteArray defs_;
  QByteArray body_;
  int gradients_ = 0;
  bool failed_ = false;
};

class SvgDevice : public QPaintDevice {
 public:
  explicit SvgDevice(QSize size) : size_(size) {}
  // engine_ is mutable because paintEngine is const, while the painter needs a writable engine.
  QPaintEngine* paintEngine() const override { return &engine_; }
  SvgEngine& Engine() { return engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    constexpr int kDpi = 96;
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      // Millimetres at 96 dpi are width * 25.4 / 96, computed in integers as width * 254 / 960; a
      // width of 995 gives 263.
      case PdmWidthMM: return size_.width() * 254 / (kDpi * 10);
      case PdmHeightMM: return size_.height() * 254 / (kDpi * 10);
      case PdmNumColors: return 0;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return kDpi;
      case PdmDevicePixelRatio: return 1;
      // The device pixel ratio of 1, expressed at Qt's fixed scale for scaled ratios.
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return QPaintDevice::metric(metric);
    }
  }

 private:
  QSize size_;
  mutable SvgEngine engine_;
};

}  // namespace

// A failed begin returns nullopt. The failure flag is read only after end, so one unsupported
// drawing call anywhere drops the whole picture.
std::optional<QByteArray> PaintSvg(QSize size, const std::function<void(QPainter&)>& paint) {
  SvgDevice device(size);
  QPainter painter;
  if (!painter.begin(&device)) return std::nullopt;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paint(painter);
  painter.end();
  if (device.Engine().Failed()) return std::nullopt;
  return device.Engine().Document(size);
}

}  // namespace quorvel
