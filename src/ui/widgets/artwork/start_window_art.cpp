// Background of the start window: brand band, the two servos on show, the
// framed model buttons and the factory-reset label.
#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/widgets/artwork/servo_drawing.h"

namespace quorvel::artwork {
namespace {

using chrome::PainterState;

// The band is 88 px tall here, against 68 px in both editors.
constexpr QRectF kBand(0, 0, 995, 88);
// These hit areas are larger than the round buttons drawn in them; PaintBand centres a circle of
// radius 17 in each.
constexpr QRectF kMinimise(816, 16, 65, 49);
constexpr QRectF kClose(918, 21, 40, 40);
// Both buttons are 321 x 81 at y 528..609. Their x ranges also set the columns in which PaintStage
// centres a servo.
constexpr QRectF kStandardButton(128, 528, 321, 81);
constexpr QRectF kProButton(552, 528, 321, 81);
// The reset area spans x 816..961 and y 656..705, the same vertical band as the footer hint text.
constexpr QRectF kReset(816, 656, 145, 49);

void PaintBand(QPainter& painter, Hover hover) {
  PainterState state(painter);
  QLinearGradient fill(kBand.topLeft(), kBand.bottomLeft());
  fill.setColorAt(0, QColor(chrome::kBandLight));
  fill.setColorAt(1, QColor(chrome::kBandDark));
  painter.fillRect(kBand, fill);
  // Accent runs from the standard model's red to the pro model's purple.
  QLinearGradient accent(0, 0, 995, 0);
  accent.setColorAt(0.3, QColor(chrome::kRed));
  accent.setColorAt(0.7, QColor(chrome::kPurple));
  // The stripe covers the band's last 3 px, y 85..88. With stops at 0.3 and 0.7 of 995 px, it
  // stays solid red up to about x 299, solid purple from about x 697, and blends in between.
  painter.fillRect(QRectF(0, kBand.bottom() - 3, 995, 3), accent);

  chrome::PaintLogoMark(painter, QRectF(38, 16, 56, 56), chrome::kRed);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(QColor(Qt::white));
  painter.setFont(chrome::Font(32));
  painter.drawText(QRectF(108, 14, 300, 38), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Quorvel"));
  painter.setPen(QColor(0xB9, 0xB9, 0xC0));
  painter.setFont(chrome::Font(12, true, false, 2));
  painter.drawText(QRectF(110, 50, 400, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("SERVO PROGRAMMER"));

  // Round buttons centred in the larger hit areas of this window.
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal r = 17;
  for (const QRectF& hit : {kMinimise, kClose}) {
    // Each hit area is matched by value against the constants to find its hover state. A hovered
    // close fills red; a hovered minimise fills a brighter translucent white.
    const bool over =
        (hit == kMinimise && hover == Hover::kMinimise) || (hit == kClose && hover == Hover::kClose);
    painter.setPen(over ? Qt::NoPen : QPen(QColor(255, 255, 255, 70), 1.2));
    painter.setBrush(over ? (hit == kClose ? QColor(chrome::kRed) : QColor(255, 255, 255, 45))
                          : QColor(255, 255, 255, 10));
    // The 34 px close circle fits inside its 40 px hit area.
    painter.drawEllipse(hit.center(), r, r);
  }
  const QColor ink = QColor(0xEE, 0xEE, 0xF0);
  painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
  const QPointF m = kMinimise.center();
  // Minimise is a 14 px bar 4 px below the centre; close is an X made of two 12 px diagonals.
  painter.drawLine(QPointF(m.x() - 7, m.y() + 4), QPointF(m.x() + 7, m.y() + 4));
  const QPointF c = kClose.center();
  painter.drawLine(QPointF(c.x() - 6, c.y() - 6), QPointF(c.x() + 6, c.y() + 6));
  painter.drawLine(QPointF(c.x() - 6, c.y() + 6), QPointF(c.x() + 6, c.y() - 6));
}

// Both lines are centred across the full 995 px width, at y 112 and y 158.
void PaintHeadline(QPainter& painter) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(QColor(chrome::kBandDark));
  painter.setFont(chrome::Font(34));
  painter.drawText(QRectF(0, 112, 995, 42), Qt::AlignCenter, QStringLiteral("QX-MD Servo Program"));
  painter.setPen(QColor(chrome::kHint));
  painter.setFont(chrome::Font(17, false));
  painter.drawText(QRectF(0, 158, 995, 24), Qt::AlignCenter, QStringLiteral("Choose your servo"));
}

// A servo on a soft spotlight, centred over its model button.
void PaintStage(QPainter& painter, const QRectF& button, drawing::ServoLook look) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  // The stage spans y 204..504, ending 24 px above the buttons, and shares the button's x range.
  const QRectF stage(button.left(), 204, button.width(), 300);
  // The gradient radius is 0.55 × 321 ≈ 176.6, equal to the ellipse's horizontal radius, so the
  // glow fades out fully at the sides; the vertical radius is only 150.
  QRadialGradient light(stage.center(), stage.width() * 0.55);
  light.setColorAt(0, QColor(255, 255, 255, 235));
  light.setColorAt(0.6, QColor(255, 255, 255, 90));
  light.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(light);
  painter.drawEllipse(stage.center(), stage.width() * 0.55, stage.height() * 0.5);
  // The servo gets the stage less 28 px at each side and 40 px at top and bottom, a 265 x 220
  // rectangle.
  drawing::PaintServoSide(painter, stage.adjusted(28, 40, -28, -40), look);
}

// Hover swaps roles: the frame fills with the accent, the text turns white, and the chevron disc
// turns white with an accent chevron.
void PaintModelButton(QPainter& painter, const QRectF& rect, const QString& label, const QString& sub,
                      QRgb accent, bool hover) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The frame leaves room for its shadow inside the hit area.
  const QRectF frame = rect.adjusted(1, 1, -1, -3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, hover ? 40 : 22));
  painter.drawRoundedRect(frame.translated(0, 2), 9, 9);
  painter.setPen(QPen(QColor(accent), 2));
  painter.setBrush(hover ? QColor(accent) : QColor(Qt::white));
  painter.drawRoundedRect(frame, 8, 8);

  const QColor text = hover ? QColor(Qt::white) : QColor(chrome::kBandDark);
  painter.setPen(text);
  painter.setFont(chrome::Font(28));
  // Text boxes are width - 90 = 231 px wide. For the standard button they end at x 387, 6 px
  // before the chevron disc at 393..425.
  painter.drawText(QRectF(rect.left() + 28, rect.top() + 12, rect.width() - 90, 34),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
  painter.setPen(hover ? QColor(255, 255, 255, 220) : QColor(chrome::kHint));
  painter.setFont(chrome::Font(13, true, false, 1.2));
  painter.drawText(QRectF(rect.left() + 29, rect.top() + 46, rect.width() - 90, 20),
                   Qt::AlignLeft | Qt::AlignVCenter, sub);
  // Chevron in a circle at the right end.
  const QPointF c(rect.right() - 40, rect.center().y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(hover ? QColor(Qt::white) : QColor(accent));
  painter.drawEllipse(c, 16, 16);
  painter.setPen(QPen(hover ? QColor(accent) : QColor(Qt::white), 2.6, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(QPolygonF(
      {QPointF(c.x() - 3, c.y() - 6.5), QPointF(c.x() + 3.5, c.y()), QPointF(c.x() - 3, c.y() + 6.5)}));
}

void PaintResetLabel(QPainter& painter, bool hover) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The rounded backdrop over the whole hit area appears only while the label is hovered.
  if (hover) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 14));
    painter.drawRoundedRect(kReset, 6, 6);
  }
  // Check box glyph, drawn rather than taken from a font.
  const QRectF box(kReset.left() + 12, kReset.center().y() - 9, 18, 18);
  painter.setPen(QPen(hover ? QColor(chrome::kRed) : QColor(0x8A, 0x8A, 0x90), 1.6));
  painter.setBrush(QColor(Qt::white));
  painter.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 3, 3);
  painter.setPen(hover ? QColor(chrome::kRed) : QColor(chrome::kCaption));
  painter.setFont(chrome::Font(15));
  // The text fills the rest of the hit area, from box.right() + 9 to kReset.right(), which is 106
  // px here.
  painter.drawText(QRectF(box.right() + 9, kReset.top(), kReset.right() - box.right() - 9,
                          kReset.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Factory reset"));
}

void PaintFooterHint(QPainter& painter) {
  PainterState state(painter);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A 1 px rule runs from x 40 to 955. The hint text below it, at y 656..705, ends by x 740,
  // before the reset label at 816.
  painter.fillRect(QRectF(40, 640, 915, 1), QColor(0xD4, 0xD4, 0xD8));
  painter.setPen(QColor(chrome::kHint));
  painter.setFont(chrome::Font(13, false));
  painter.drawText(QRectF(40, 656, 700, 49), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Plug the servo into the USB adapter, then pick its model above."));
}

}  // namespace

// Drawing order: background, band, headline, both stages, both buttons, then the footer rule and
// hint, with the reset label last.
void PaintStartWindow(QPainter& painter, Hover hover) {
  PainterState state(painter);
  chrome::PaintWindowBackground(painter);
  PaintBand(painter, hover);
  PaintHeadline(painter);
  PaintStage(painter, kStandardButton, drawing::ServoLook::kStandard);
  PaintStage(painter, kProButton, drawing::ServoLook::kPro);
  PaintModelButton(painter, kStandardButton, QStringLiteral("QX-MD"), QStringLiteral("STANDARD SERVO"),
                   chrome::kRed, hover == Hover::kStandardButton);
  PaintModelButton(painter, kProButton, QStringLiteral("QX-MD Pro"), QStringLiteral("PRO SERVO"),
                   chrome::kPurple, hover == Hover::kProButton);
  PaintFooterHint(painter);
  PaintResetLabel(painter, hover == Hover::kReset);
}

}  // namespace quorvel::artwork
