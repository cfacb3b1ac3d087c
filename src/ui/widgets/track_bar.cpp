/*
 * Keeps an integer position clamped to [minimum, maximum] and maps it to and from x. Mouse, keys,
 * wheel and program calls all go through SetPosition. After construction SetPosition is the only
 * place the position changes and the only caller of onChange, which it runs only when the clamped
 * value differs. The track runs kMargin in from each side, so the thumb's centre never leaves the
 * widget.
 */
#include "ui/widgets/track_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
constexpr double kMargin = 10.0;  // half the thumb width
}

TrackBar::TrackBar(QWidget* parent, const QString& name, const QRect& geometry, int minimum,
                   int maximum, int frequency, int position, int tag)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(maximum),
      frequency_(frequency),
      position_(std::clamp(position, minimum, maximum)),
      tag_(tag),
      accent_(0xCF, 0x24, 0x1C) {
  setObjectName(name);
  setGeometry(geometry);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
}

void TrackBar::SetMin(int minimum) {
  minimum_ = minimum;
  // Keeps minimum ≤ maximum: a minimum above the maximum drags the maximum up with it.
  if (maximum_ < minimum_) maximum_ = minimum_;
  SetPosition(position_);
  // Always repaints, because SetPosition repaints only when the position moves, while the ticks
  // and the filled track change with the range anyway.
  update();
}

void TrackBar::SetMax(int maximum) {
  maximum_ = maximum;
  if (minimum_ > maximum_) minimum_ = maximum_;
  SetPosition(position_);
  update();
}

void TrackBar::SetFrequency(int frequency) {
  frequency_ = frequency;
  update();
}

void TrackBar::SetPosition(int position) {
  const int clamped = std::clamp(position, minimum_, maximum_);
  if (clamped == position_) return;
  position_ = clamped;
  update();
  if (onChange) onChange(this);
}

void TrackBar::SetAccent(const QColor& accent) {
  accent_ = accent;
  update();
}

double TrackBar::XOf(int position) const {
  const double span = std::max(1, maximum_ - minimum_);
  // With a range of 0 to 100 on a 220 px wide bar, position 25 lands at 10 + 200 × 25 / 100 = 60.
  // A one-value range divides by 1 instead of 0.
  return kMargin + (width() - 2 * kMargin) * (position - minimum_) / span;
}

int TrackBar::PositionAt(double x) const {
  const double usable = std::max(1.0, width() - 2 * kMargin);
  const double fraction = std::clamp((x - kMargin) / usable, 0.0, 1.0);
  // Inverse of XOf, rounded to the nearest step and clamped to the ends. On that same bar, x = 60
  // gives 0.25 of 100, which is position 25.
  return minimum_ + static_cast<int>(std::lround(fraction * (maximum_ - minimum_)));
}

void TrackBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centre line of the track, at most 11 px down, so tall bars keep it near the top.
  const double trackY = std::min(height() / 2.0, 11.0);
  const double left = kMargin;
  const double right = width() - kMargin;
  // Tick marks below the track.
  if (frequency_ > 0 && maximum_ > minimum_) {
    p.setPen(QPen(QColor(0x8A, 0x8A, 0x90), 1));
    for (int v = minimum_; v <= maximum_; v += frequency_) {
      const double x = XOf(v);
      p.drawLine(QPointF(x, trackY + 7), QPointF(x, trackY + 10));
    }
    const double xEnd = XOf(maximum_);
    // Always marks the maximum, which the loop misses when the range is not a multiple of the
    // frequency. For 0 to 10 every 3, the loop ticks 0, 3, 6 and 9, and this adds 10.
    p.drawLine(QPointF(xEnd, trackY + 7), QPointF(xEnd, trackY + 10));
  }
  // Track: grey groove with the filled part in the accent colour.
  const double thumbX = XOf(position_);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC8, 0xC8, 0xCC));
  p.drawRoundedRect(QRectF(left, trackY - 2.5, right - left, 5), 2.5, 2.5);
  p.setBrush(accent_);
  p.drawRoundedRect(QRectF(left, trackY - 2.5, thumbX - left, 5), 2.5, 2.5);
  // Thumb.
  const QRectF thumb(thumbX - 6, trackY - 8, 12, 16);
  p.setBrush(hasFocus() ? accent_.darker(115) : QColor(0x45, 0x44, 0x4A));
  p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1.5));
  p.drawRoundedRect(thumb, 3, 3);
}

void TrackBar::mousePressEvent(QMouseEvent* event) {
  // Takes focus first, so the arrow keys work right after a click and the thumb shows the focus
  // colour.
  setFocus(Qt::MouseFocusReason);
  SetPosition(PositionAt(event->position().x()));
}

void TrackBar::mouseMoveEvent(QMouseEvent* event) {
  // The thumb follows the mouse only while a button is held.
  if (event->buttons() != Qt::NoButton) SetPosition(PositionAt(event->position().x()));
}

void TrackBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: SetPosition(position_ - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Up: SetPosition(position_ + 1); break;
    // A frequency of zero or less still pages by one.
    case Qt::Key_PageDown: SetPosition(position_ - std::max(1, frequency_)); break;
    case Qt::Key_PageUp: SetPosition(position_ + std::max(1, frequency_)); break;
    case Qt::Key_Home: SetPosition(minimum_); break;
    case Qt::Key_End: SetPosition(maximum_); break;
    default: QWidget::keyPressEvent(event);
  }
}

void TrackBar::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units; smaller deltas round to zero steps and move nothing.
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) SetPosition(position_ + steps);
  event->accept();
}

}  // namespace quorvel
