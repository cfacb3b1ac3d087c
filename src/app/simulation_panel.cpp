#include "app/simulation_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QString ServoName(sim::ServoKind kind) {
  switch (kind) {
    case sim::ServoKind::kStandard:
      return QStringLiteral("standard servo (QX-MDXXX)");
    case sim::ServoKind::kPro:
      return QStringLiteral("pro servo (QX-MDPRO)");
    case sim::ServoKind::kUnknownTag:
      return QStringLiteral("servo with an unknown tag");
    case sim::ServoKind::kNone:
      break;
  }
  return QStringLiteral("no servo");
}

}  // namespace

SimulationPanel::SimulationPanel(std::shared_ptr<sim::SimulatedAdapter> adapter)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), adapter_(std::move(adapter)) {
  setWindowTitle(QStringLiteral("Quorvel — simulated adapter"));
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  layout->addWidget(status_);

  auto* adapterBox = new QGroupBox(QStringLiteral("USB adapter"), this);
  auto* adapterRow = new QGridLayout(adapterBox);
  auto* plug = new QPushButton(QStringLiteral("Plug in"), adapterBox);
  auto* unplug = new QPushButton(QStringLiteral("Unplug"), adapterBox);
  adapterRow->addWidget(plug, 0, 0);
  adapterRow->addWidget(unplug, 0, 1);
  layout->addWidget(adapterBox);
  connect(plug, &QPushButton::clicked, this, [this] { SetPlugged(true); });
  connect(unplug, &QPushButton::clicked, this, [this] { SetPlugged(false); });

  auto* servoBox = new QGroupBox(QStringLiteral("Servo on the adapter"), this);
  auto* servoGrid = new QGridLayout(servoBox);
  const std::pair<const char*, sim::ServoKind> choices[] = {
      {"Standard servo", sim::ServoKind::kStandard},
      {"Pro servo", sim::ServoKind::kPro},
      {"Unknown servo", sim::ServoKind::kUnknownTag},
      {"Remove servo", sim::ServoKind::kNone},
  };
  int index = 0;
  for (const auto& [text, kind] : choices) {
    auto* button = new QPushButton(QString::fromUtf8(text), servoBox);
    servoGrid->addWidget(button, index / 2, index % 2);
    connect(button, &QPushButton::clicked, this, [this, kind = kind] { SetServo(kind); });
    ++index;
  }
  auto* exchange = new QPushButton(QStringLiteral("Exchange standard ⇄ pro at once"), servoBox);
  exchange->setToolTip(QStringLiteral("Swaps the servo without a pause, so no poll sees it missing."));
  servoGrid->addWidget(exchange, 2, 0, 1, 2);
  connect(exchange, &QPushButton::clicked, this, [this] {
    SetServo(servo_ == sim::ServoKind::kPro ? sim::ServoKind::kStandard : sim::ServoKind::kPro);
  });
  layout->addWidget(servoBox);
  servo_ = adapter_->ServoAttached() ? (BlockHasTag(adapter_->Memory(), kProModelTag)
                                            ? sim::ServoKind::kPro
                                            : sim::ServoKind::kStandard)
                                     : sim::ServoKind::kNone;
  Refresh();
}

void SimulationPanel::SetServo(sim::ServoKind kind) {
  servo_ = kind;
  adapter_->AttachServo(kind);
  Refresh();
}

void SimulationPanel::SetPlugged(bool plugged) {
  adapter_->SetPlugged(plugged);
  Refresh();
}

void SimulationPanel::Refresh() {
  status_->setText(QStringLiteral("Adapter %1, %2.")
                       .arg(adapter_->Plugged() ? QStringLiteral("plugged in")
                                                : QStringLiteral("unplugged"),
                            ServoName(servo_)));
}

}  // namespace quorvel
