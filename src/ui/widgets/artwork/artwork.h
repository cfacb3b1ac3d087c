#pragma once
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <array>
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
void PaintStandardServo(QPainter& painter, const QRectF& rect);  // TForm1 img1, 143 × 103
void PaintProServo(QPainter& painter, const QRectF& rect);       // TForm2 imgSTPic, 290 × 127
void PaintUsbIcon(QPainter& painter, const QRectF& rect, bool connected);  // 35 × 30, imgUSBC / imgUSBD
// The Quorvel logo, as on the start window: the application's window icon and
// the icon of its desktop entry.
void PaintLogo(QPainter& painter, const QRectF& box);
inline constexpr std::array<int, 7> kLogoIconSizes = {16, 24, 32, 48, 64, 128, 256};
QImage RenderLogo(int size);  // size × size, transparent around the tile
QIcon LogoIcon();             // every size of kLogoIconSizes
}  // namespace quorvel::artwork
