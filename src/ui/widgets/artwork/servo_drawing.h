#pragma once
// Servo drawings shared by the pictures and the start window.
#include <QPainter>
#include <QRectF>

namespace quorvel::artwork::drawing {

enum class ServoLook { kStandard, kPro };

// Side view, scaled to fit the rectangle and centred in it.
void PaintServoSide(QPainter& painter, const QRectF& rect, ServoLook look);

// Top view of the pro servo with its horn, scaled to fit and centred.
void PaintProServoTop(QPainter& painter, const QRectF& rect);

}  // namespace quorvel::artwork::drawing
