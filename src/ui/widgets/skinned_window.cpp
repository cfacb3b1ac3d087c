/*
 * Turns one painted picture into a working window. SkinnedWindow draws everything through its
 * Painter, HitArea children mark the clickable parts, and WindowDragger moves the window when its
 * bare surface is dragged. Entering a HitArea sends its Hover kind to the window, which stores it
 * and repaints so the painter can light that part; leaving sends kNone. A HitArea accepts its own
 * presses, so they never reach the window beneath.
 */
#include "ui/widgets/skinned_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "ui/widgets/dialogs.h"

namespace quorvel {

HitArea::HitArea(QWidget* parent, const QString& name, const QRect& rect, artwork::Hover hover, int tag)
    : QWidget(parent), tag_(tag), hover_(hover) {
  setObjectName(name);
  setGeometry(rect);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  if (hover != artwork::Hover::kNone) setCursor(Qt::PointingHandCursor);
}

void HitArea::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  // Accepting keeps the press from travelling on to the parent, so a click here never starts a
  // drag on the window.
  event->accept();
}

void HitArea::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  // Moving off the area before release cancels the click.
  if (pressed_ && inside) emit clicked(this);
  pressed_ = false;
}

void HitArea::enterEvent(QEnterEvent*) { emit hovered(hover_); }
void HitArea::leaveEvent(QEvent*) { emit hovered(artwork::Hover::kNone); }

WindowDragger::WindowDragger(QWidget* window, QWidget* handle, std::function<void()> afterMove)
    : QObject(handle), window_(window), afterMove_(std::move(afterMove)) {
  handle->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      // A press that a control on the handle let pass (a group box, a label)
      // reaches the handle too; only the handle's own bare surface drags.
      const auto* handle = static_cast<QWidget*>(watched);
      if (handle->childAt(at) != nullptr) break;
      if (accepts && !accepts(at)) break;
      dragging_ = true;
      // The offset stays fixed for the whole drag. A window at (100, 100) pressed at global (150,
      // 120) gives (50, 20), and the cursor at (300, 200) then places the window at (250, 180).
      grabOffset_ = mouse->globalPosition().toPoint() - window_->pos();
      // Returning true consumes the event, so the handle itself never sees a press, move or
      // release that belongs to a drag.
      return true;
    }
    case QEvent::MouseMove:
      if (dragging_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        window_->move(mouse->globalPosition().toPoint() - grabOffset_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (dragging_) {
        dragging_ = false;
        if (afterMove_) afterMove_();
        return true;
      }
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

SkinnedWindow::SkinnedWindow(Painter painter, QWidget* parent) : QWidget(parent), painter_(painter) {
  setWindowTitle(kApplicationTitle);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  // With autofill on, any part the painter leaves bare shows this grey.
  palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  setPalette(palette);
}

void SkinnedWindow::MakeBorderless() {
  // Qt hides an already shown widget when its flags change, so a visible window must be shown
  // again after this.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(kWindowWidth, kWindowHeight);
}

HitArea* SkinnedWindow::AddHitArea(const QString& name, const QRect& rect, artwork::Hover hover,
                                   int tag) {
  auto* area = new HitArea(this, name, rect, hover, tag);
  connect(area, &HitArea::hovered, this, [this](artwork::Hover h) {
    hover_ = h;
    update();
  });
  return area;
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // hover_ holds whatever the last HitArea enter or leave reported.
  if (painter_ != nullptr) painter_(painter, hover_);
}

void MinimiseApplication() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Hidden windows are skipped and stay hidden.
    if (window->isVisible()) window->showMinimized();
  }
}

}  // namespace quorvel
