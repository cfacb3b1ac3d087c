#pragma once
// A small control window for running without hardware: plug and unplug the
// simulated adapter, attach, remove or exchange its servo.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

#include "sim/simulated_adapter.h"

class QLabel;

namespace quorvel {

// Where the panel (`panel`: its size with the window frame) goes on `screen`
// next to the program's window at `window`: right of it, else left of it,
// else below, else above, wherever it covers none of the window; with no such
// room, the one of these places or of the screen's corners that covers the
// least of it. The place is always inside the screen.
QPoint SimulationPanelPosition(const QRect& screen, const QRect& window, const QSize& panel);

// Room the window manager's frame takes around the panel, besides its own
// size; the frame is not known before the panel is shown.
inline constexpr QSize kPanelFrameAllowance(8, 32);

// The panel is one narrow column, so that it fits beside the 995 pixels
// wide program window even on a 1280 pixels wide screen.
inline constexpr int kPanelWidth = 120;

class SimulationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SimulationPanel(std::shared_ptr<sim::SimulatedAdapter> adapter);

  void SetServo(sim::ServoKind kind);
  void SetPlugged(bool plugged);

  // Moves the panel beside `window` on its screen (see SimulationPanelPosition).
  void PlaceBeside(const QWidget& window);

 private:
  void Refresh();

  std::shared_ptr<sim::SimulatedAdapter> adapter_;
  sim::ServoKind servo_ = sim::ServoKind::kNone;
  QLabel* status_;
};

}  // namespace quorvel
