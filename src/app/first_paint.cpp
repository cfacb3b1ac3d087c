#include "app/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <utility>

namespace quorvel {

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::ContextMenu: return true;
    default: return false;
  }
}

// Watches every event of the application until the work has run, then
// removes itself.
class FirstPaintWatch final : public QObject {
 public:
  FirstPaintWatch(QWidget& window, std::function<void()> work)
      : QObject(QCoreApplication::instance()), window_(&window), work_(std::move(work)) {
    QCoreApplication::instance()->installEventFilter(this);
    // The work belongs to the window: it goes with it.
    connect(&window, &QObject::destroyed, this, [this] { Stop(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (IsUserInput(event->type())) {
      Run();
    } else if (!queued_ && event->type() == QEvent::Paint && watched == window_) {
      // Queued behind the paint, which puts the window on screen before it
      // returns.
      queued_ = true;
      QMetaObject::invokeMethod(this, &FirstPaintWatch::Run, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Run() {
    if (done_) return;
    std::function<void()> work = std::move(work_);
    Stop();
    work();
  }

  void Stop() {
    if (done_) return;
    done_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
  }

  const QObject* window_;
  std::function<void()> work_;
  bool queued_ = false;
  bool done_ = false;
};

}  // namespace

void RunAfterFirstPaint(QWidget& window, std::function<void()> work) {
  new FirstPaintWatch(window, std::move(work));
}

}  // namespace quorvel
