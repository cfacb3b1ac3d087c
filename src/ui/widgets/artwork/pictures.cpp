// Servo pictures and USB state icons. Drawn in millimetres of a typical
// standard-size servo (40 x 20 x 38 mm) and scaled to the target rectangle.
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/widgets/artwork/servo_drawing.h"

namespace quorvel::artwork {
namespace drawing {
namespace {

using chrome::PainterState;

// Bounds of the side view in millimetres, horn to ground, ear tip to cable.
constexpr QRectF kSideBounds(-7.5, 0.5, 57, 40);
// Top view bounds: x from -7.5 to 47.5 and y from -0.5 to 20.5, enough for the 54 mm ear plate,
// the 40 x 20 mm cap and the horn tips.
constexpr QRectF kTopBounds(-7.5, -0.5, 55, 21);

// Top and bottom stops of the vertical gradient for each part, plus the horn's edge pen and an
// outline shared by all parts.
struct Palette {
  QColor case_top, case_bottom;  // caps
  QColor body_top, body_bottom;  // middle case
  QColor ear_top, ear_bottom;
  QColor horn_top, horn_bottom, horn_edge;
  QColor outline;
};

// Only kStandard gets the first set; every other look, kPro included, falls through to the second.
Palette PaletteFor(ServoLook look) {
  if (look == ServoLook::kStandard) {
    return {QColor(0x4A, 0x4A, 0x50), QColor(0x1E, 0x1E, 0x22), QColor(0x3A, 0x3A, 0x40),
            QColor(0x18, 0x18, 0x1B), QColor(0x44, 0x44, 0x4A), QColor(0x22, 0x22, 0x26),
            QColor(0xF2, 0xF2, 0xF4), QColor(0xB4, 0xB5, 0xBB), QColor(0x6E, 0x6F, 0x76),
            QColor(0x0E, 0x0E, 0x10)};
  }
  return {QColor(0x96, 0x5C, 0xC6), QColor(0x55, 0x1F, 0x80), QColor(0xEE, 0xEF, 0xF2),
          QColor(0x9C, 0x9E, 0xA6), QColor(0xE6, 0xE7, 0xEB), QColor(0xA4, 0xA6, 0xAE),
          QColor(0xA8, 0x6C, 0xD8), QColor(0x62, 0x26, 0x90), QColor(0x3E, 0x14, 0x60),
          QColor(0x2A, 0x2A, 0x30)};
}

// Maps a millimetre box into rect, keeping the aspect, with a margin in pixels.
void FitInto(QPainter& painter, const QRectF& rect, const QRectF& bounds, qreal margin) {
  // Scales uniformly by the tighter axis and centres the millimetre box. Example: rect 200 x 150
  // with margin 2 gives inner 196 x 146, scale min(196/57, 146/40) = 3.44 for kSideBounds, and the
  // bounds centre (21, 20.5) lands on pixel (100, 75).
  const QRectF inner = rect.adjusted(margin, margin, -margin, -margin);
  const qreal scale = std::min(inner.width() / bounds.width(), inner.height() / bounds.height());
  painter.translate(inner.center());
  painter.scale(scale, scale);
  painter.translate(-bounds.center());
}

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

void FillPart(QPainter& painter, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
              const QColor& outline) {
  painter.setBrush(Vertical(r, top, bottom));
  painter.setPen(QPen(outline, 0.25));
  painter.drawRoundedRect(r, radius, radius);
}

void PaintLeads(QPainter& painter) {
  // Three leads leave the end cap through a grommet and drop to the ground.
  const QColor colours[] = {QColor(0x3A, 0x2A, 0x22), QColor(0xC8, 0x2A, 0x22),
                            QColor(0xE8, 0xA0, 0x30)};
  // Leads start at y 34.6, 35.45 and 36.3 and fan out to x 47.4, 48.25 and 49.1 at y 39.6. The
  // grommet is drawn afterwards so it covers their starting ends at x 40.
  for (int i = 0; i < 3; ++i) {
    const qreal y = 34.6 + i * 0.85;
    QPainterPath lead(QPointF(40, y));
    lead.cubicTo(QPointF(45.5 + i * 0.6, y), QPointF(47.2 + i * 0.8, y + 1.5),
                 QPointF(47.4 + i * 0.85, 39.6));
    painter.setPen(QPen(colours[i], 0.9, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lead);
  }
  painter.setPen(QPen(QColor(0x10, 0x10, 0x12), 0.2));
  painter.setBrush(QColor(0x2C, 0x2C, 0x30));
  painter.drawRoundedRect(QRectF(39.4, 33.8, 2.4, 3.6), 0.6, 0.6);
}

void PaintGroundShadow(QPainter& painter) {
  QRadialGradient shadow(QPointF(20, 39.2), 28);
  shadow.setColorAt(0, QColor(0, 0, 0, 70));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shadow);
  // The flattening transform stays local to the ellipse; a circle of radius 28 scaled by 0.07
  // gives a 56 x 3.92 mm oval centred at (20, 39.2).
  painter.save();
  painter.translate(20, 39.2);
  painter.scale(1, 0.07);
  painter.drawEllipse(QPointF(0, 0), 28, 28);
  painter.restore();
}

void PaintFins(QPainter& painter, const QRectF& body) {
  // NOLINTNEXTLINE(cert-flp30-c): a fin every 1.5 px; one fin more or less at the bottom is no fault
  for (qreal y = body.top() + 1.2; y < body.bottom() - 0.6; y += 1.5) {
    painter.fillRect(QRectF(body.left() + 0.3, y, body.width() - 0.6, 0.35),
                     QColor(0x50, 0x52, 0x5A, 120));
    painter.fillRect(QRectF(body.left() + 0.3, y + 0.35, body.width() - 0.6, 0.3),
                     QColor(255, 255, 255, 150));
  }
}

// Standard servos get a red plate and other looks a dark one; the text is the same apart from the
// PRO extras.
void PaintSideLabel(QPainter& painter, ServoLook look) {
  const QRectF plate(4.5, 14.2, 31, 8.6);
  QFont big = chrome::Font(10, true);
  big.setPixelSize(10);
  if (look == ServoLook::kStandard) {
    painter.setPen(QPen(QColor(0x8A, 0x12, 0x0E), 0.2));
    painter.setBrush(Vertical(plate, QColor(0xE0, 0x34, 0x2A), QColor(0xB0, 0x1C, 0x15)));
    painter.drawRoundedRect(plate, 0.8, 0.8);
  } else {
    painter.setPen(QPen(QColor(0x15, 0x15, 0x18), 0.2));
    painter.setBrush(Vertical(plate, QColor(0x3A, 0x3A, 0x42), QColor(0x1C, 0x1C, 0x22)));
    painter.drawRoundedRect(plate, 0.8, 0.8);
  }
  // Text is laid out at 10 px and scaled down, so it stays crisp at any size.
  painter.save();
  painter.translate(plate.left() + 2.0, plate.top() + 1.2);
  // At 0.42 the 10 px font comes out 4.2 mm tall, and the 60-unit text box spans 25.2 mm of the 31
  // mm plate.
  painter.scale(0.42, 0.42);
  painter.setFont(chrome::Font(10, true));
  painter.setPen(QColor(Qt::white));
  painter.drawText(QRectF(0, 0, 60, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QX-MD"));
  if (look == ServoLook::kPro) {
    painter.setPen(QColor(0xC9, 0xA2, 0xEA));
    // At x 37 in unscaled units, 15.5 mm into the text, this sits after "QX-MD".
    painter.drawText(QRectF(37, 0, 30, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PRO"));
  }
  painter.setFont(chrome::Font(6, false, false, 0.8));
  painter.setPen(QColor(255, 255, 255, 200));
  painter.drawText(QRectF(0, 11, 70, 8), Qt::AlignLeft | Qt::AlignVCenter,
                   look == ServoLook::kPro ? QStringLiteral("HV DIGITAL SERVO")
                                           : QStringLiteral("DIGITAL SERVO"));
  painter.restore();
}

}  // namespace

// Parts are painted back to front: shadow, leads, ears, case, label, then shaft and horn, so each
// later part covers the earlier ones where they overlap.
void PaintServoSide(QPainter& painter, const QRectF& rect, ServoLook look) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  FitInto(painter, rect, kSideBounds, 2);
  const Palette p = PaletteFor(look);

  PaintGroundShadow(painter);
  PaintLeads(painter);

  // Mounting ears with their rubber grommets; only the ends show past the case.
  FillPart(painter, QRectF(-7, 24.4, 54, 2.7), 0.9, p.ear_top, p.ear_bottom, p.outline);
  // The grommets sit at x -3.6 and 43.6, outside the 0 to 40 mm case, so they stay visible when
  // the case is painted over the ear strip.
  for (qreal x : {-3.6, 43.6}) {
    FillPart(painter, QRectF(x - 1.7, 22.9, 3.4, 5.7), 0.7, QColor(0x3C, 0x3C, 0x40),
             QColor(0x16, 0x16, 0x18), QColor(0x0A, 0x0A, 0x0C));
    painter.fillRect(QRectF(x - 0.9, 22.9, 1.8, 5.7), QColor(0xC8, 0xA0, 0x50, 110));
  }

  // Case: bottom cap, middle, top cap, gear dome.
  const QRectF bottom_cap(0, 32.8, 40, 5.9);
  // The middle case is inset 0.35 mm each side, so both caps overhang it slightly.
  const QRectF body(0.35, 12, 39.3, 21);
  const QRectF top_cap(0, 7.4, 40, 4.8);
  FillPart(painter, bottom_cap, 1.2, p.case_top, p.case_bottom, p.outline);
  FillPart(painter, body, 0.4, p.body_top, p.body_bottom, p.outline);
  // Fins go on before the top cap so the cap covers any fin that reaches past the body's top.
  if (look == ServoLook::kPro) PaintFins(painter, body);
  FillPart(painter, top_cap, 1.2, p.case_top, p.case_bottom, p.outline);
  // Gear dome, 15 x 2 mm, overlapping the top cap by half a millimetre so no gap shows between
  // them.
  FillPart(painter, QRectF(2.6, 5.9, 15, 2.0), 0.9, p.case_top, p.case_bottom, p.outline);
  // Seams and a highlight along the left edges.
  painter.fillRect(QRectF(0.35, 12.0, 39.3, 0.3), QColor(0, 0, 0, 110));
  painter.fillRect(QRectF(0.35, 32.6, 39.3, 0.3), QColor(0, 0, 0, 110));
  painter.fillRect(QRectF(0.5, 8.2, 0.4, 30), QColor(255, 255, 255, 45));
  // Ledge where the ear flange meets the case.
  painter.fillRect(QRectF(0.35, 24.4, 39.3, 0.35), QColor(255, 255, 255, 40));
  painter.fillRect(QRectF(0.35, 26.8, 39.3, 0.35), QColor(0, 0, 0, 90));

  PaintSideLabel(painter, look);

  // Output shaft, horn hub and arm.
  FillPart(painter, QRectF(7.6, 4.3, 4.8, 1.9), 0.3, QColor(0xD8, 0xD8, 0xDC), QColor(0x80, 0x82, 0x88),
           QColor(0x40, 0x40, 0x46));
  // Shaft and hub are both centred on x 10, the same x as the horn hub in the top view.
  FillPart(painter, QRectF(6.7, 2.7, 6.6, 1.9), 0.5, p.horn_top, p.horn_bottom, p.horn_edge);
  // A 29.8 x 1.5 mm bar with 0.7 mm rounded ends, built from lines and quad curves.
  QPainterPath arm;
  arm.moveTo(-4.2, 1.5);
  arm.lineTo(24.2, 1.5);
  arm.quadTo(24.9, 1.5, 24.9, 2.2);
  arm.lineTo(24.9, 2.4);
  arm.quadTo(24.9, 3.0, 24.2, 3.0);
  arm.lineTo(-4.2, 3.0);
  arm.quadTo(-4.9, 3.0, -4.9, 2.4);
  arm.lineTo(-4.9, 2.2);
  arm.quadTo(-4.9, 1.5, -4.2, 1.5);
  painter.setBrush(Vertical(arm.boundingRect(), p.horn_top, p.horn_bottom));
  painter.setPen(QPen(p.horn_edge, 0.2));
  painter.drawPath(arm);
}

void PaintProServoTop(QPainter& painter, const QRectF& rect) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  FitInto(painter, rect, kTopBounds, 2);
  const Palette p = PaletteFor(ServoLook::kPro);

  // Ears with two grommeted holes at each end.
  FillPart(painter, QRectF(-7, 1.5, 54, 17), 1.2, p.ear_top, p.ear_bottom, p.outline);
  for (qreal x : {-3.6, 43.6}) {
    for (qreal y : {5.5, 14.5}) {
      painter.setPen(QPen(QColor(0x0A, 0x0A, 0x0C), 0.2));
      painter.setBrush(QColor(0x26, 0x26, 0x2A));
      painter.drawEllipse(QPointF(x, y), 2.1, 2.1);
      painter.setBrush(QColor(0xC8, 0xA0, 0x50));
      painter.drawEllipse(QPointF(x, y), 1.05, 1.05);
      painter.setBrush(QColor(0x30, 0x30, 0x34));
      painter.drawEllipse(QPointF(x, y), 0.6, 0.6);
    }
  }
  // Top cap with its four screws and the gear dome.
  FillPart(painter, QRectF(0, 0, 40, 20), 1.6, p.case_top, p.case_bottom, p.outline);
  painter.setBrush(QColor(255, 255, 255, 30));
  painter.setPen(QPen(QColor(0x3E, 0x14, 0x60), 0.2));
  // A 15 mm square with a 7.5 mm radius draws a circle centred at (10, 10), under the horn hub.
  painter.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 7.5, 7.5);
  for (const QPointF& s : {QPointF(2.0, 2.0), QPointF(38, 2.0), QPointF(2.0, 18), QPointF(38, 18)}) {
    painter.setPen(QPen(QColor(0x50, 0x50, 0x58), 0.15));
    painter.setBrush(QColor(0xD0, 0xD2, 0xD8));
    painter.drawEllipse(s, 0.8, 0.8);
  }
  // Model mark on the cap, laid out at 10 px and scaled down.
  painter.save();
  painter.translate(27.2, 7.6);
  painter.scale(0.4, 0.4);
  painter.setFont(chrome::Font(10, true));
  painter.setPen(QColor(255, 255, 255, 225));
  painter.drawText(QRectF(0, 0, 30, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PRO"));
  painter.restore();

  // Double-sided aluminium horn across the output shaft.
  QPainterPath arm;
  arm.setFillRule(Qt::WindingFill);
  arm.addEllipse(QPointF(10, 10), 4.2, 4.2);
  arm.addEllipse(QPointF(-4.3, 10), 1.8, 1.8);
  arm.addEllipse(QPointF(24.3, 10), 1.8, 1.8);
  arm.moveTo(10, 7.0);
  arm.lineTo(24.3, 8.2);
  arm.lineTo(24.3, 11.8);
  arm.lineTo(10, 13.0);
  arm.lineTo(-4.3, 11.8);
  arm.lineTo(-4.3, 8.2);
  arm.closeSubpath();
  arm = arm.simplified();
  painter.setBrush(Vertical(arm.boundingRect(), p.horn_top, p.horn_bottom));
  painter.setPen(QPen(p.horn_edge, 0.25));
  painter.drawPath(arm);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2A, 0x0C, 0x44));
  // Three holes per side, 2.7 mm apart, starting at each tip centre.
  for (qreal x : {-4.3, -1.6, 1.1, 18.9, 21.6, 24.3}) painter.drawEllipse(QPointF(x, 10), 0.55, 0.55);
  // Hub screw with its cross slot.
  painter.setPen(QPen(QColor(0x50, 0x50, 0x58), 0.2));
  painter.setBrush(QColor(0xDA, 0xDC, 0xE2));
  painter.drawEllipse(QPointF(10, 10), 1.6, 1.6);
  painter.setPen(QPen(QColor(0x50, 0x50, 0x58), 0.35));
  painter.drawLine(QPointF(9.1, 10), QPointF(10.9, 10));
  painter.drawLine(QPointF(10, 9.1), QPointF(10, 10.9));
}

}  // namespace drawing

void PaintStandardServo(QPainter& painter, const QRectF& rect) {
  drawing::PaintServoSide(painter, rect, drawing::ServoLook::kStandard);
}

void PaintProServo(QPainter& painter, const QRectF& rect) {
  // Side view on the left, top view with the horn on the right.
  const qreal side_width = rect.width() * 0.5;
  drawing::PaintServoSide(painter, QRectF(rect.left(), rect.top(), side_width, rect.height()),
                          drawing::ServoLook::kPro);
  const QRectF top(rect.left() + side_width, rect.top() + rect.height() * 0.12,
                   rect.width() - side_width, rect.height() * 0.7);
  drawing::PaintProServoTop(painter, top);
}

void PaintUsbIcon(QPainter& painter, const QRectF& rect, bool connected) {
  chrome::PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  // Tile, then the USB trident in a 24-unit box centred in it.
  const QRectF tile = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(connected ? QColor(0x2E, 0x9E, 0x4F) : QColor(0xB8, 0xB8, 0xBE), 1));
  painter.setBrush(connected ? QColor(0xEE, 0xF8, 0xF1) : QColor(0xFA, 0xFA, 0xFB));
  painter.drawRoundedRect(tile, 5, 5);

  // A 30-unit scale around the 24-unit symbol leaves about 3 units of margin. Translating by (-12,
  // -12.5) puts symbol point (12, 12.5) on the rect centre; a 60 x 40 rect gives unit 1.33.
  const qreal unit = std::min(rect.width(), rect.height()) / 30.0;
  painter.translate(rect.center());
  painter.scale(unit, unit);
  painter.translate(-12, -12.5);
  const QColor ink = connected ? QColor(0x2E, 0x9E, 0x4F) : QColor(0x9A, 0x9A, 0xA2);
  painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(QPointF(12, 4), QPointF(12, 19));
  QPainterPath left(QPointF(12, 15.5));
  left.lineTo(6.5, 12);
  left.lineTo(6.5, 9.5);
  painter.drawPath(left);
  QPainterPath right(QPointF(12, 13));
  right.lineTo(17.5, 9.5);
  right.lineTo(17.5, 7.5);
  painter.drawPath(right);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  QPainterPath head;
  head.moveTo(12, 0.8);
  head.lineTo(15, 5.2);
  head.lineTo(9, 5.2);
  head.closeSubpath();
  painter.drawPath(head);
  painter.drawEllipse(QPointF(12, 21), 2.6, 2.6);
  painter.drawEllipse(QPointF(6.5, 8.3), 1.7, 1.7);
  painter.drawRect(QRectF(16, 4.6, 3, 3));
  if (!connected) {
    // Red slash with a light edge, so it reads over the grey symbol.
    painter.setPen(QPen(QColor(0xFA, 0xFA, 0xFB), 4.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3, 3), QPointF(21, 22));
    painter.setPen(QPen(QColor(chrome::kRed), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3, 3), QPointF(21, 22));
  }
}

}  // namespace quorvel::artwork
