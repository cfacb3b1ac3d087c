#pragma once
// Building blocks shared by the three window painters: palette, fonts, the
// title band with logo and window glyphs, and the framed panels.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QRgb>
#include <QString>

namespace quorvel::artwork::chrome {

// Fixed colours of the controls, and the accents the artwork builds on.
inline constexpr QRgb kWindowColour = 0xFFF0F0F0;
inline constexpr QRgb kRed = 0xFFCF241C;
inline constexpr QRgb kPurple = 0xFF7030A0;
inline constexpr QRgb kCaption = 0xFF424242;
inline constexpr QRgb kBandDark = 0xFF2B2B30;
inline constexpr QRgb kBandLight = 0xFF45444A;
inline constexpr QRgb kPanel = 0xFFFBFBFB;
inline constexpr QRgb kHint = 0xFF7A7A80;

// Saves the painter state for one scope, so helpers never leak pens or transforms.
class PainterState {
 public:
  explicit PainterState(QPainter& painter) : painter_(painter) { painter_.save(); }
  ~PainterState() { painter_.restore(); }
  PainterState(const PainterState&) = delete;
  PainterState& operator=(const PainterState&) = delete;

 private:
  QPainter& painter_;
};

// Arial at a pixel size; the platform maps Arial to a metric-compatible face.
QFont Font(qreal pixel_size, bool bold = true, bool italic = false, qreal letter_spacing = 0);

// Window colour with a faint vertical sheen.
void PaintWindowBackground(QPainter& painter);

// Dark band across the top with a thin accent line along its lower edge.
void PaintTitleBand(QPainter& painter, const QRectF& band, QRgb accent);

// The Quorvel mark: a ring (the output spline) whose tail is a servo horn.
void PaintLogoMark(QPainter& painter, const QRectF& box, QRgb accent);

// Mark plus the small "QUORVEL" line and the window title, for the editors' bands.
void PaintBandBrand(QPainter& painter, const QPointF& top_left, QRgb accent, const QString& title);

// Title-band glyphs drawn into their hit areas; hover fills the area.
void PaintMinimiseGlyph(QPainter& painter, const QRectF& hit, bool hover);
void PaintCloseGlyph(QPainter& painter, const QRectF& hit, bool hover, QRgb hover_fill);

// Light card with a thin accent frame, pixel-aligned to the given rectangle.
void PaintPanel(QPainter& painter, const QRectF& rect, QRgb accent);

// Caption with a short accent bar in front; top_left is where the bar starts.
void PaintCaption(QPainter& painter, const QPointF& top_left, const QString& text, QRgb accent,
                  qreal pixel_size = 13, qreal letter_spacing = 0);

// Band behind a row of push buttons, spanning the window.
void PaintButtonBand(QPainter& painter, qreal top, qreal height);

// Dark strip along the bottom edge of the editors, with the wordmark at the right.
void PaintFooter(QPainter& painter, QRgb accent);

}  // namespace quorvel::artwork::chrome
