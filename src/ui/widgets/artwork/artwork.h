#pragma once
#include <QPainter>
#include <QRectF>
namespace quorvel::artwork {
// Which hit area the mouse is over, for hover hints.
enum class Hover { kNone, kMinimise, kClose, kReset, kStandardButton, kProButton };
inline constexpr int kWindowWidth = 995;
inline constexpr int kWindowHeight = 720;
// Whole-window backgrounds, painted at (0,0) in window coordinates, 995 × 720.
void PaintStartWindow(QPainter& painter, Hover hover);
void PaintStandardEditor(QPainter& painter, Hover hover);
void PaintProEditor(QPainter& painter, Hover hover);
// Pictures shown and hidden by the program, drawn into the given rectangle.
void PaintStandardServo(QPainter& painter, const QRectF& rect);   // TForm1 img1, 143 × 103
void PaintProServo(QPainter& painter, const QRectF& rect);        // TForm2 imgSTPic, 290 × 127
void PaintUsbIcon(QPainter& painter, const QRectF& rect, bool connected);  // 35 × 30, imgUSBC / imgUSBD
}  // namespace quorvel::artwork
