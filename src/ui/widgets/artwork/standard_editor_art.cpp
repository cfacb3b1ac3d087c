// Background of the standard-model editor: title band, group-box frames and
// their captions. Box positions match the controls laid over them.
#include <QPainterPath>
#include <QPen>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"

namespace quorvel::artwork {
namespace {

using chrome::PainterState;

// A group-box frame and the caption that PaintBox writes on its top edge.
struct CaptionedBox {
  QRectF rect;
  const char* caption;
};

// Group boxes of the sliders, 289 x 80 each.
constexpr CaptionedBox kSliderBoxes[] = {
    {{24, 291, 289, 80}, "Torque"},        {{353, 291, 289, 80}, "Damper"},
    {{683, 291, 289, 80}, "Frequency"},    {{24, 379, 289, 80}, "Torque Curve"},
    {{353, 379, 289, 80}, "Damper Point"}, {{683, 379, 289, 80}, "Dead Band"},
    {{24, 472, 289, 80}, "Speed Curve"},   {{353, 472, 289, 80}, "Max Power"},
    {{683, 472, 289, 80}, "Direction"},
};
// The trim box spans y 208..278, above the first slider row at 291. The info box runs from y 120
// down to 273, level with the bottom of the trim row.
constexpr QRectF kTrimBox(33, 208, 608, 70);
constexpr QRectF kConnectBox(32, 112, 289, 59);
constexpr QRectF kFileBox(352, 120, 289, 59);
constexpr QRectF kInfoBox(688, 120, 288, 153);

constexpr QRectF kBand(0, 0, 995, 68);
constexpr QRectF kMinimise(896, 0, 41, 33);
// The close hit area here is 41 px wide, against 33 px in the pro editor.
constexpr QRectF kClose(948, 0, 41, 33);
// The reset glyph sits inside the 68 px band at x 696..721 and y 40..65, below the minimise and
// close glyphs.
constexpr QRectF kReset(696, 40, 25, 25);

// Circular arrow around a dot: "back to the factory state".
void PaintResetGlyph(QPainter& painter, const QRectF& hit, bool hover) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF c = hit.center();
  // r = 25 / 2 - 0.75 = 11.75, so the 1 px outline stays inside the 25 px hit area.
  const qreal r = hit.width() / 2 - 0.75;
  // On hover the disc turns solid red with no outline; otherwise it is a faint white fill ringed
  // in grey.
  painter.setPen(hover ? Qt::NoPen : QPen(QColor(0x8E, 0x8E, 0x96), 1));
  painter.setBrush(hover ? QColor(chrome::kRed) : QColor(255, 255, 255, 18));
  painter.drawEllipse(c, r, r);

  const QColor ink = hover ? QColor(Qt::white) : QColor(0xE4, 0xE4, 0xE8);
  const qreal arc_r = 6.2;
  const QRectF arc_box(c.x() - arc_r, c.y() - arc_r, 2 * arc_r, 2 * arc_r);
  QPainterPath arc;
  // Qt angles run anticlockwise from three o'clock. The arc starts at 110° and sweeps 290° to
  // 400°, that is 40°, which leaves a 70° gap between 40° and 110°.
  arc.arcMoveTo(arc_box, 110);
  arc.arcTo(arc_box, 110, 290);
  painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(arc);
  // Arrow head at the start of the arc, pointing anticlockwise.
  const QPointF tip = arc.pointAtPercent(0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  QPainterPath head;
  head.moveTo(tip + QPointF(-3.6, -0.6));
  head.lineTo(tip + QPointF(1.6, -3.2));
  head.lineTo(tip + QPointF(1.4, 2.6));
  head.closeSubpath();
  painter.drawPath(head);
  // The centre dot, radius 1.6, sits inside the 6.2 px arc.
  painter.drawEllipse(c, 1.6, 1.6);
}

void PaintBand(QPainter& painter, Hover hover) {
  chrome::PaintTitleBand(painter, kBand, chrome::kRed);
  chrome::PaintBandBrand(painter, QPointF(388, 12), chrome::kRed,
                         QStringLiteral("QX-MD Servo Program"));
  PaintResetGlyph(painter, kReset, hover == Hover::kReset);
  if (hover == Hover::kReset) {
    // Only the glyph is clickable, so its name shows as a hint, not as a label.
    PainterState state(painter);
    painter.setFont(chrome::Font(12));
    painter.setPen(QColor(Qt::white));
    // The hint begins 8 px right of the glyph, at x 729, and uses the glyph's 25 px height, so
    // both are centred on one line.
    painter.drawText(QRectF(kReset.right() + 8, kReset.top(), 120, kReset.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Factory reset"));
  }
  chrome::PaintMinimiseGlyph(painter, kMinimise, hover == Hover::kMinimise);
  chrome::PaintCloseGlyph(painter, kClose, hover == Hover::kClose, chrome::kRed);
}

// Standard captions sit 9 px in and only 3 px below the box top, in the size and spacing
// PaintCaption takes when none are passed.
void PaintBox(QPainter& painter, const QRectF& box, const QString& caption) {
  chrome::PaintPanel(painter, box, chrome::kRed);
  chrome::PaintCaption(painter, QPointF(box.left() + 9, box.top() + 3), caption, chrome::kRed);
}

void PaintTrimBox(QPainter& painter) {
  chrome::PaintPanel(painter, kTrimBox, chrome::kRed);
  chrome::PaintCaption(painter, QPointF(kTrimBox.left() + 9, kTrimBox.top() + 2),
                       QStringLiteral("Servo Trim"), chrome::kRed);
  // L and R sit at the two ends of the trim slider (40..561 inside the box).
  PainterState state(painter);
  painter.setFont(chrome::Font(15));
  painter.setPen(QColor(chrome::kCaption));
  // slider_top = 208 + 21 = 229. The L box covers x 41..73, up to the slider's start, and the R
  // box covers 594..634 from its end; both are 28 px tall.
  const qreal slider_top = kTrimBox.top() + 21;
  painter.drawText(QRectF(kTrimBox.left() + 8, slider_top, 32, 28), Qt::AlignCenter,
                   QStringLiteral("L"));
  painter.drawText(QRectF(kTrimBox.left() + 561, slider_top, 40, 28), Qt::AlignCenter,
                   QStringLiteral("R"));
}

void PaintInfoBox(QPainter& painter) {
  PaintBox(painter, kInfoBox, QStringLiteral("Infomation"));
  PainterState state(painter);
  painter.setFont(chrome::Font(12));
  painter.setPen(QColor(chrome::kHint));
  // The label sits at x 696, y 148, 28 px below the box top and under the caption.
  painter.drawText(QRectF(kInfoBox.left() + 8, kInfoBox.top() + 28, 60, 16),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Model:"));
}

}  // namespace

// Order: background, band with its glyphs, the four top boxes, the nine slider boxes, the button
// band spanning y 598..656, then the red footer.
void PaintStandardEditor(QPainter& painter, Hover hover) {
  PainterState state(painter);
  chrome::PaintWindowBackground(painter);
  PaintBand(painter, hover);
  PaintBox(painter, kConnectBox, QStringLiteral("Connect"));
  PaintBox(painter, kFileBox, QStringLiteral("File Open and Save"));
  PaintInfoBox(painter);
  PaintTrimBox(painter);
  for (const CaptionedBox& box : kSliderBoxes)
    PaintBox(painter, box.rect, QString::fromLatin1(box.caption));
  chrome::PaintButtonBand(painter, 598, 58);
  chrome::PaintFooter(painter, chrome::kRed);
}

}  // namespace quorvel::artwork
