/*
 * Builds a floating control window that drives a shared simulated adapter. Its buttons change the
 * plug state and the attached servo through the adapter, and each change ends in Refresh. Refresh
 * rewrites the status line from the adapter's plug state and from the panel's own record of the
 * servo kind. SimulationPanelPosition picks where the panel goes next to the program window: it
 * tries the four sides of the window and then the screen corners, and keeps the place that
 * overlaps the window least.
 */
#include "app/simulation_panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel {

namespace {

// Any value outside the four named kinds falls out of the switch to the same text as kNone.
QString ServoName(sim::ServoKind kind) {
  switch (kind) {
    case sim::ServoKind::kStandard: return QStringLiteral("standard servo (QX-MDXXX)");
    case sim::ServoKind::kPro: return QStringLiteral("pro servo (QX-MDPRO)");
    case sim::ServoKind::kUnknownTag: return QStringLiteral("servo with an unknown tag");
    case sim::ServoKind::kNone: break;
  }
  return QStringLiteral("no servo");
}

}  // namespace

QPoint SimulationPanelPosition(const QRect& screen, const QRect& window, const QSize& panel) {
  constexpr int kGap = 8;
  // Keeps a place inside the screen; a panel larger than the screen keeps
  // its top-left corner on it.
  auto inside = [&](QPoint at) {
    // Qt's right() is left() + width() - 1, hence the + 1. On a screen spanning x 0..1279, a
    // 120-wide panel is held to x 0..1160. When the panel is wider than the screen, the min gives
    // less than left() and the max then puts the panel at left().
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - panel.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - panel.height())));
    return at;
  };
  // The corners are passed through inside too, so topRight becomes the place whose right edge
  // meets the screen's right edge.
  const QPoint places[] = {
      inside({window.right() + 1 + kGap, window.top()}),
      inside({window.left() - kGap - panel.width(), window.top()}),
      inside({window.left(), window.bottom() + 1 + kGap}),
      inside({window.left(), window.top() - kGap - panel.height()}),
      inside(screen.topRight()),
      inside(screen.topLeft()),
      inside(screen.bottomRight()),
      inside(screen.bottomLeft()),
  };
  QPoint best = places[0];
  // -1 marks that nothing has been measured yet, so the first place is always taken before any
  // comparison.
  long long leastCovered = -1;
  for (const QPoint& place : places) {
    const QRect covered = QRect(place, panel).intersected(window);
    // Width times height is computed in 64 bits so that large rectangles cannot overflow an int;
    // an empty intersection counts as 0.
    const long long area = covered.isEmpty() ? 0 : 1LL * covered.width() * covered.height();
    // Only a strictly smaller overlap replaces the best place, so earlier places win ties: the
    // right side wins whenever it covers nothing.
    if (leastCovered < 0 || area < leastCovered) {
      best = place;
      leastCovered = area;
    }
  }
  return best;
}

// The window has no parent and stays above other windows; the adapter is shared with every other
// holder of the pointer.
SimulationPanel::SimulationPanel(std::shared_ptr<sim::SimulatedAdapter> adapter)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), adapter_(std::move(adapter)) {
  setWindowTitle(QStringLiteral("Quorvel — simulated adapter"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  layout->addWidget(status_);

  auto* adapterBox = new QGroupBox(QStringLiteral("USB adapter"), this);
  auto* adapterColumn = new QVBoxLayout(adapterBox);
  adapterColumn->setContentsMargins(4, 4, 4, 4);
  auto* plug = new QPushButton(QStringLiteral("Plug in"), adapterBox);
  auto* unplug = new QPushButton(QStringLiteral("Unplug"), adapterBox);
  adapterColumn->addWidget(plug);
  adapterColumn->addWidget(unplug);
  layout->addWidget(adapterBox);
  // Both buttons go through SetPlugged, so the status line is refreshed after every change.
  connect(plug, &QPushButton::clicked, this, [this] { SetPlugged(true); });
  connect(unplug, &QPushButton::clicked, this, [this] { SetPlugged(false); });

  auto* servoBox = new QGroupBox(QStringLiteral("Servo"), this);
  auto* servoColumn = new QVBoxLayout(servoBox);
  servoColumn->setContentsMargins(4, 4, 4, 4);
  const std::pair<const char*, sim::ServoKind> choices[] = {
      {"Standard", sim::ServoKind::kStandard},
      {"Pro", sim::ServoKind::kPro},
      {"Unknown tag", sim::ServoKind::kUnknownTag},
      {"Remove", sim::ServoKind::kNone},
  };
  for (const auto& [text, kind] : choices) {
    auto* button = new QPushButton(QString::fromUtf8(text), servoBox);
    servoColumn->addWidget(button);
    // kind = kind copies the loop's binding into the lambda, so each button keeps its own kind.
    connect(button, &QPushButton::clicked, this, [this, kind = kind] { SetServo(kind); });
  }
  auto* exchange = new QPushButton(QStringLiteral("Exchange ⇄"), servoBox);
  exchange->setToolTip(QStringLiteral(
      "Exchanges a standard servo for a pro servo or back without a pause, so no poll sees it "
      "missing."));
  servoColumn->addWidget(exchange);
  connect(exchange, &QPushButton::clicked, this, [this] {
    // Any kind other than pro, including none and unknown tag, exchanges to pro. The exchange is a
    // single AttachServo call, with no removal step in between.
    SetServo(servo_ == sim::ServoKind::kPro ? sim::ServoKind::kStandard : sim::ServoKind::kPro);
  });
  layout->addWidget(servoBox);
  layout->addStretch();
  setFixedWidth(kPanelWidth);
  // The starting kind is read from the adapter. An attached servo whose memory carries the pro
  // model tag counts as pro, and any other attached servo counts as standard, so an unknown-tag
  // servo starts out shown as standard.
  servo_ = adapter_->ServoAttached()
               ? (BlockHasTag(adapter_->Memory(), kProModelTag) ? sim::ServoKind::kPro
                                                                : sim::ServoKind::kStandard)
               : sim::ServoKind::kNone;
  Refresh();
}

// adjustSize runs first so that size() is the laid-out size. The frame allowance is added because
// the panel's own frame is not known yet. Without a screen, the panel stays where it is.
void SimulationPanel::PlaceBeside(const QWidget& window) {
  adjustSize();
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  move(SimulationPanelPosition(screen->availableGeometry(), window.frameGeometry(),
                               size() + kPanelFrameAllowance));
}

void SimulationPanel::SetServo(sim::ServoKind kind) {
  // servo_ is set before attaching, so Refresh and the exchange button both see the new kind; it
  // is never reread from the adapter afterwards.
  servo_ = kind;
  adapter_->AttachServo(kind);
  Refresh();
}

void SimulationPanel::SetPlugged(bool plugged) {
  adapter_->SetPlugged(plugged);
  Refresh();
}

// The plug state is asked of the adapter each time, but the servo text comes from servo_. A servo
// change made on the adapter by other code therefore does not show here.
void SimulationPanel::Refresh() {
  status_->setText(
      QStringLiteral("Adapter %1, %2.")
          .arg(adapter_->Plugged() ? QStringLiteral("plugged in") : QStringLiteral("unplugged"),
               ServoName(servo_)));
}

}  // namespace quorvel
