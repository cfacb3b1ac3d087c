/*
 * Stateless paint helpers that draw the window chrome into a caller's QPainter: background, dark
 * title and footer bands, the logo mark, brand text, title-bar glyphs, panels, captions and button
 * bands. Each helper opens with a PainterState, so the pens, brushes, hints and transforms it sets
 * are undone on return and the helpers can be called in any order. Several helpers hard-code a 995
 * x 720 px surface, so they expect painter coordinates in window pixels.
 */
#include "ui/widgets/artwork/chrome.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>

namespace quorvel::artwork::chrome {

// The static_cast truncates toward zero, so a pixel_size of 12.9 becomes 12. The sans-serif hint
// guides the font matcher when Arial itself is missing, and spacing is set only when non-zero, so
// the default keeps the face's own spacing.
QFont Font(qreal pixel_size, bool bold, bool italic, qreal letter_spacing) {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(static_cast<int>(pixel_size));
  font.setBold(bold);
  font.setItalic(italic);
  if (letter_spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letter_spacing);
  return font;
}

void PaintWindowBackground(QPainter& painter) {
  PainterState state(painter);
  QLinearGradient sheen(0, 0, 0, 720);
  sheen.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
  sheen.setColorAt(1, QColor(0xEC, 0xEC, 0xED));
  painter.fillRect(QRectF(0, 0, 995, 720), QColor(kWindowColour));
  painter.fillRect(QRectF(0, 0, 995, 720), sheen);
  // Hairline around the window: borderless windows need an edge on light desktops.
  painter.setPen(QPen(QColor(0xB8, 0xB8, 0xBC), 1));
  painter.setBrush(Qt::NoBrush);
  // A 1 px pen centred on half-pixel coordinates covers whole pixels: this rectangle strokes
  // exactly column 0, column 994, row 0 and row 719 of the 995 x 720 surface.
  painter.drawRect(QRectF(0.5, 0.5, 994, 719));
}

// The gradient goes first and the highlight and stripe are painted over it. For a band at y 0 with
// height 60, the accent stripe covers y 57 to 60.
void PaintTitleBand(QPainter& painter, const QRectF& band, QRgb accent) {
  PainterState state(painter);
  QLinearGradient fill(band.topLeft(), band.bottomLeft());
  fill.setColorAt(0, QColor(kBandLight));
  fill.setColorAt(1, QColor(kBandDark));
  painter.fillRect(band, fill);
  painter.fillRect(QRectF(band.left(), band.top(), band.width(), 1), QColor(255, 255, 255, 28));
  painter.fillRect(QRectF(band.left(), band.bottom() - 3, band.width(), 3), QColor(accent));
}

// Every measure is a fraction of box.width(), so the mark scales with its box and is laid out as
// if the box were square. For s = 44 the corner radius is 9.68 px.
void PaintLogoMark(QPainter& painter, const QRectF& box, QRgb accent) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = box.width();
  // Accent tile.
  QLinearGradient tile(box.topLeft(), box.bottomLeft());
  tile.setColorAt(0, QColor(accent).lighter(118));
  tile.setColorAt(1, QColor(accent).darker(112));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(box, 0.22 * s, 0.22 * s);

  // The bowl of the Q is the output spline ring; its tail is a servo horn.
  const QPointF hub(box.left() + 0.45 * s, box.top() + 0.45 * s);
  painter.setPen(QPen(QColor(Qt::white), 0.1 * s));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(hub, 0.245 * s, 0.245 * s);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(Qt::white));
  painter.drawEllipse(hub, 0.075 * s, 0.075 * s);

  // After moving the origin to the hub and rotating 45 degrees, the tail is built along the
  // positive x axis, which in Qt's y-down space points to the lower right.
  painter.translate(hub);
  painter.rotate(45);
  const qreal from = 0.16 * s;
  const qreal to = 0.5 * s;
  const qreal root = 0.085 * s;
  const qreal tip = 0.06 * s;
  // Two circles joined by a tapered quad; WindingFill plus simplified() merges them into one
  // outline, so the rim pen strokes only the outer contour. For s = 44 the tail runs from 7.04 to
  // 22 px.
  QPainterPath arm;
  arm.setFillRule(Qt::WindingFill);
  arm.addEllipse(QPointF(from, 0), root, root);
  arm.addEllipse(QPointF(to, 0), tip, tip);
  arm.moveTo(from, -root);
  arm.lineTo(to, -tip);
  arm.lineTo(to, tip);
  arm.lineTo(from, root);
  arm.closeSubpath();
  arm = arm.simplified();
  // A rim in the tile colour separates the tail from the ring it crosses.
  painter.setPen(QPen(QColor(accent).darker(112), 0.05 * s));
  painter.setBrush(QColor(Qt::white));
  painter.drawPath(arm);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(accent).darker(112));
  painter.drawEllipse(QPointF(to, 0), 0.025 * s, 0.025 * s);
}

// The mark is 44 px square and both text lines start 54 px to its right. The small line spans y +
// 2 to y + 16 and the title y + 16 to y + 44, so the title ends level with the mark's bottom.
void PaintBandBrand(QPainter& painter, const QPointF& top_left, QRgb accent, const QString& title) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PaintLogoMark(painter, QRectF(top_left, QSizeF(44, 44)), accent);
  painter.setPen(QColor(0xB9, 0xB9, 0xC0));
  painter.setFont(Font(11, true, false, 2.5));
  painter.drawText(QRectF(top_left.x() + 54, top_left.y() + 2, 300, 14),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUORVEL"));
  painter.setPen(QColor(Qt::white));
  painter.setFont(Font(21));
  painter.drawText(QRectF(top_left.x() + 54, top_left.y() + 16, 400, 28),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
}

void PaintMinimiseGlyph(QPainter& painter, const QRectF& hit, bool hover) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hover) painter.fillRect(hit, QColor(255, 255, 255, 38));
  const QPointF c = hit.center();
  painter.setPen(
      QPen(QColor(hover ? Qt::white : QColor(0xD8, 0xD8, 0xDC)), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(c.x() - 6.5, c.y() + 4), QPointF(c.x() + 6.5, c.y() + 4));
}

void PaintCloseGlyph(QPainter& painter, const QRectF& hit, bool hover, QRgb hover_fill) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hover) painter.fillRect(hit, QColor(hover_fill));
  const QPointF c = hit.center();
  painter.setPen(
      QPen(QColor(hover ? Qt::white : QColor(0xD8, 0xD8, 0xDC)), 2, Qt::SolidLine, Qt::RoundCap));
  const qreal r = 5.5;
  painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
  painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
}

// The shadow is drawn first and the card over it, so only the 1.5 px shift shows below. Insetting
// by half a pixel puts the 1 px frame on the rectangle's edge pixels.
void PaintPanel(QPainter& painter, const QRectF& rect, QRgb accent) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  // Soft drop shadow one pixel down, then the card and its frame on half pixels.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 14));
  painter.drawRoundedRect(rect.translated(0, 1.5), 4, 4);
  painter.setBrush(QColor(kPanel));
  painter.setPen(QPen(QColor(accent), 1));
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
}

// For the default pixel_size 13 the row is 17 px tall, the bar runs from y + 2 to y + 15, and the
// text starts 8 px right of the bar.
void PaintCaption(QPainter& painter, const QPointF& top_left, const QString& text, QRgb accent,
                  qreal pixel_size, qreal letter_spacing) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const qreal h = pixel_size + 4;
  painter.fillRect(QRectF(top_left.x(), top_left.y() + 2, 3, h - 4), QColor(accent));
  painter.setPen(QColor(kCaption));
  painter.setFont(Font(pixel_size, true, false, letter_spacing));
  painter.drawText(QRectF(top_left.x() + 8, top_left.y(), 400, h), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
}

// Spans x 1 to 994, so the hairline window border of PaintWindowBackground stays visible at both
// sides.
void PaintButtonBand(QPainter& painter, qreal top, qreal height) {
  PainterState state(painter);
  QLinearGradient fill(0, top, 0, top + height);
  fill.setColorAt(0, QColor(0xE4, 0xE4, 0xE6));
  fill.setColorAt(1, QColor(0xDA, 0xDA, 0xDD));
  painter.fillRect(QRectF(1, top, 993, height), fill);
  painter.fillRect(QRectF(1, top, 993, 1), QColor(0xC8, 0xC8, 0xCC));
  painter.fillRect(QRectF(1, top + 1, 993, 1), QColor(255, 255, 255, 150));
  painter.fillRect(QRectF(1, top + height - 1, 993, 1), QColor(0xC8, 0xC8, 0xCC));
}

// The strip covers y 676 to 720; the right-aligned wordmark box ends at x 971, 24 px from the
// window edge.
void PaintFooter(QPainter& painter, QRgb accent) {
  PainterState state(painter);
  const QRectF strip(0, 676, 995, 44);
  QLinearGradient fill(strip.topLeft(), strip.bottomLeft());
  fill.setColorAt(0, QColor(kBandLight));
  fill.setColorAt(1, QColor(kBandDark));
  painter.fillRect(strip, fill);
  painter.fillRect(QRectF(0, strip.top(), 995, 2), QColor(accent));
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(Font(11, true, false, 2.5));
  painter.setPen(QColor(0x8E, 0x8E, 0x96));
  painter.drawText(QRectF(600, strip.top() + 2, 371, strip.height() - 2),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("QUORVEL"));
}

}  // namespace quorvel::artwork::chrome
