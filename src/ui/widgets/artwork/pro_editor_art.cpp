// Background of the pro-model editor: title band, framed sections and the
// captions above each slider. Purple marks the pro model where the standard
// editor uses red.
#include <QFontMetricsF>
#include <QPen>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"

namespace quorvel::artwork {
namespace {

using chrome::PainterState;

// A slider's top-left corner paired with the caption that PaintSliderCaption paints 18 px above
// it.
struct SliderCaption {
  QPointF slider;  // top-left of the 289 x 22 slider below the caption
  const char* caption;
};

// Thirteen captions in three columns at x 32, 352 and 672. The first column has five rows, down to
// y 552, and the other two have four, down to y 488, which is why the first column panel is 332 px
// tall and the others 268.
constexpr SliderCaption kSliderCaptions[] = {
    {{32, 288}, "TORQUE"},        {{32, 352}, "INTL TORQUE"},  {{32, 424}, "MID-TORQUE"},
    {{32, 488}, "MAX-TORQUE"},    {{32, 552}, "TORQUE CURVE"}, {{352, 288}, "DAMPER"},
    {{352, 352}, "DAMPER POINT"}, {{352, 424}, "SPEED CURVE"}, {{352, 488}, "COUNTER ASSIST"},
    {{672, 288}, "MAX POWER"},    {{672, 352}, "FREQUENCY"},   {{672, 424}, "DEADBAND"},
    {{672, 488}, "DIRECTION"},
};
// The L and R labels keep a 4 px gap at each end: L spans x 34..60 before the slider starts at 64,
// and R spans 573..599 after the slider ends at 64 + 505 = 569.
constexpr QPointF kTrimSlider(64, 200);  // 505 x 22

constexpr QRectF kBand(0, 0, 995, 68);
constexpr QRectF kMinimise(896, 0, 41, 33);
constexpr QRectF kClose(952, 0, 33, 33);

constexpr QRectF kTransmitterPanel(22, 84, 309, 72);
constexpr QRectF kFilePanel(342, 84, 305, 72);
constexpr QRectF kInfoPanel(656, 84, 315, 168);
// The info panel spans both rows: its bottom, 84 + 168 = 252, matches the trim panel's 166 + 86,
// while the transmitter and file panels stop at 156.
constexpr QRectF kTrimPanel(22, 166, 625, 86);
// Panel edges line up with the rows above: gutters at 331..342 and 647..656.
constexpr QRectF kColumnPanels[] = {{22, 260, 309, 332}, {342, 260, 305, 268}, {656, 260, 315, 268}};

// Slider captions use 12 pt with 0.8 letter spacing; section captions use 13 pt with the same
// spacing.
constexpr qreal kCaptionSize = 12;
constexpr qreal kCaptionSpacing = 0.8;

// Section captions sit 9 px in from the panel's left edge and 8 px below its top.
void PaintSectionCaption(QPainter& painter, const QRectF& panel, const QString& text) {
  chrome::PaintCaption(painter, QPointF(panel.left() + 9, panel.top() + 8), text, chrome::kPurple, 13,
                       0.8);
}

void PaintSliderCaption(QPainter& painter, const QPointF& slider, const QString& text) {
  chrome::PaintCaption(painter, QPointF(slider.x(), slider.y() - 18), text, chrome::kPurple,
                       kCaptionSize, kCaptionSpacing);
}

void PaintTrim(QPainter& painter) {
  chrome::PaintPanel(painter, kTrimPanel, chrome::kPurple);
  PaintSliderCaption(painter, kTrimSlider, QStringLiteral("SERVO TRIM"));
  PainterState state(painter);
  painter.setFont(chrome::Font(14));
  painter.setPen(QColor(chrome::kCaption));
  painter.drawText(QRectF(kTrimSlider.x() - 30, kTrimSlider.y(), 26, 22), Qt::AlignCenter,
                   QStringLiteral("L"));
  painter.drawText(QRectF(kTrimSlider.x() + 509, kTrimSlider.y(), 26, 22), Qt::AlignCenter,
                   QStringLiteral("R"));
}

void PaintInfo(QPainter& painter) {
  chrome::PaintPanel(painter, kInfoPanel, chrome::kPurple);
  PaintSectionCaption(painter, kInfoPanel, QStringLiteral("INFORMATION"));
  // "MODEL:" follows the caption on its line; the picture below names the model.
  PainterState state(painter);
  // The width is measured with the same 13 pt, 0.8-spaced font the section caption is drawn in, so
  // MODEL: always starts past the caption. For a 100 px caption it lands at x 656 + 17 + 100 + 16
  // = 789.
  const QFont font = chrome::Font(13, true, false, 0.8);
  const qreal caption_width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("INFORMATION"));
  painter.setFont(chrome::Font(12, true, false, 0.8));
  painter.setPen(QColor(chrome::kHint));
  painter.drawText(QRectF(kInfoPanel.left() + 17 + caption_width + 16, kInfoPanel.top() + 8, 120, 17),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MODEL:"));
}

// The caption box ends at x 120, 10 px short of the icon at 130, and is right-aligned, so the text
// ends there whatever its width.
void PaintFooter(QPainter& painter) {
  chrome::PaintFooter(painter, chrome::kPurple);
  PainterState state(painter);
  painter.setFont(chrome::Font(11, true, false, 1.5));
  painter.setPen(QColor(0xB9, 0xB9, 0xC0));
  // The USB state icon sits at 130, 682 (35 x 30); its caption goes to its left.
  painter.drawText(QRectF(22, 682, 98, 30), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("ADAPTER"));
}

}  // namespace

// Painting order sets the stacking: window background, title band and glyphs, then each panel
// before the captions drawn over it, with the button band and footer last.
void PaintProEditor(QPainter& painter, Hover hover) {
  PainterState state(painter);
  chrome::PaintWindowBackground(painter);
  chrome::PaintTitleBand(painter, kBand, chrome::kPurple);
  chrome::PaintBandBrand(painter, QPointF(24, 12), chrome::kPurple,
                         QStringLiteral("QX-MD Pro Servo Program"));
  // Only the hovered glyph is highlighted; Hover values other than kMinimise and kClose leave both
  // plain.
  chrome::PaintMinimiseGlyph(painter, kMinimise, hover == Hover::kMinimise);
  chrome::PaintCloseGlyph(painter, kClose, hover == Hover::kClose, chrome::kPurple);

  chrome::PaintPanel(painter, kTransmitterPanel, chrome::kPurple);
  PaintSectionCaption(painter, kTransmitterPanel, QStringLiteral("TRANSMITTER"));
  chrome::PaintPanel(painter, kFilePanel, chrome::kPurple);
  PaintSectionCaption(painter, kFilePanel, QStringLiteral("FILE OPEN & SAVE"));
  PaintInfo(painter);
  PaintTrim(painter);
  for (const QRectF& panel : kColumnPanels) chrome::PaintPanel(painter, panel, chrome::kPurple);
  for (const SliderCaption& c : kSliderCaptions)
    PaintSliderCaption(painter, c.slider, QString::fromLatin1(c.caption));
  // Starts below the progress bar (184, 596) and hugs the button row at 618..659.
  chrome::PaintButtonBand(painter, 613, 51);
  // The button band drawn just before spans y 613..664, 5 px beyond each edge of the 618..659
  // button row.
  PaintFooter(painter);
}

}  // namespace quorvel::artwork
