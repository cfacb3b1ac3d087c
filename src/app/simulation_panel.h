#pragma once
// A small control window for running without hardware: plug and unplug the
// simulated adapter, attach, remove or exchange its servo.

#include <QWidget>
#include <memory>

#include "sim/simulated_adapter.h"

class QLabel;

namespace quorvel {

class SimulationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SimulationPanel(std::shared_ptr<sim::SimulatedAdapter> adapter);

  void SetServo(sim::ServoKind kind);
  void SetPlugged(bool plugged);

 private:
  void Refresh();

  std::shared_ptr<sim::SimulatedAdapter> adapter_;
  sim::ServoKind servo_ = sim::ServoKind::kNone;
  QLabel* status_;
};

}  // namespace quorvel
