#pragma once
// Borderless 995 × 720 windows whose look is one painted picture, with
// invisible hit areas over it for dragging, minimising and closing.

#include <QPoint>
#include <QWidget>
#include <functional>

#include "ui/widgets/artwork/artwork.h"

namespace quorvel {

inline constexpr int kWindowWidth = 995;
inline constexpr int kWindowHeight = 720;

// An invisible control over a part of the artwork.
class HitArea : public QWidget {
  Q_OBJECT

 public:
  HitArea(QWidget* parent, const QString& name, const QRect& rect, artwork::Hover hover, int tag = 0);
  int Tag() const { return tag_; }
  artwork::Hover HoverKind() const { return hover_; }

 signals:
  void clicked(quorvel::HitArea* sender);
  void hovered(artwork::Hover hover);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int tag_;
  artwork::Hover hover_;
  bool pressed_ = false;
};

// Lets the user move a window by dragging `handle` with any mouse button;
// `afterMove` runs once the move has ended. Only presses on the handle's own
// surface drag, never presses on a control that lies on it.
class WindowDragger : public QObject {
  Q_OBJECT

 public:
  WindowDragger(QWidget* window, QWidget* handle, std::function<void()> afterMove);
  // Only presses this accepts (in handle coordinates) start a drag.
  std::function<bool(QPoint)> accepts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  std::function<void()> afterMove_;
  bool dragging_ = false;
  QPoint grabOffset_;
};

class SkinnedWindow : public QWidget {
  Q_OBJECT

 public:
  using Painter = void (*)(QPainter&, artwork::Hover);
  // Every window is titled with the application title alone: the title is
  // what the task bar shows for it.
  explicit SkinnedWindow(Painter painter, QWidget* parent = nullptr);

  void MakeBorderless();
  artwork::Hover CurrentHover() const { return hover_; }
  HitArea* AddHitArea(const QString& name, const QRect& rect, artwork::Hover hover, int tag = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter painter_;
  artwork::Hover hover_ = artwork::Hover::kNone;
};

// Minimises every window of the program together.
void MinimiseApplication();

}  // namespace quorvel
