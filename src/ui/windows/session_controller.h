#pragma once
// Between the windows and the servo session: the standard editor owns it,
// the pro editor and the start window follow it. The session holds the
// adapter and runs the flows; the signals tell the windows what to show, and
// the pro editor's buttons reach the standard editor's handlers through the
// requests below, so neither editor knows the other.

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>

#include "link/servo_session.h"
#include "params/codecs.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

class SessionController : public QObject {
  Q_OBJECT

 public:
  SessionController(DeviceOperations::Pause pause, AdapterLocker locker, QObject* parent = nullptr);

  ServoSession& Session() { return session_; }

  // The windows' own state between their handlers.
  // True while the standard editor runs a flow on behalf of the pro editor.
  bool proEditorActive = false;
  // A preset's read that shows no success message.
  bool silentRead = false;

  // The journal's folder, offered beside the editors' Open; empty when the
  // session keeps no journal.
  QString journalFolder;

  // The pro editor's slider positions, for a write it borrows.
  std::function<ProSettings()> proSettings;

  // What the pro editor's buttons ask of the standard editor.
  enum class ProRequest { kRead, kWrite, kUpgrade };

 public slots:
  // Runs a flow of the standard editor for the pro editor at `position`.
  void RequestForProEditor(quorvel::SessionController::ProRequest request, QPoint position) {
    emit ProEditorRequested(request, position);
  }
  // Writes a transmitter preset for the pro editor at `position`.
  void RequestProPreset(std::uint8_t modeId, QPoint position) {
    emit ProPresetRequested(modeId, position);
  }
  // The pro editor was dragged to `position`; the standard editor follows.
  void ProEditorMovedTo(QPoint position) { emit ProEditorMoved(position); }

 signals:
  // The adapter is ready (true) or not: the pro editor's USB icon.
  void AdapterShown(bool connected);
  void DeviceButtonsEnabled(bool enabled);
  // A newly attached servo was identified and read.
  void ServoIdentified(quorvel::ServoModel model, const quorvel::ParameterBlock& block);
  // No servo: the servo pictures are cleared.
  void ServoCleared();
  // A read the pro editor borrowed: its block, for the pro editor's sliders.
  void ProBlockRead(const quorvel::ParameterBlock& block);
  void UpgradeProgressShown(bool visible);
  void UpgradeProgress(int percent);

  void ProEditorRequested(quorvel::SessionController::ProRequest request, QPoint position);
  void ProPresetRequested(std::uint8_t modeId, QPoint position);
  void ProEditorMoved(QPoint position);

 private:
  ServoSession session_;
};

}  // namespace quorvel
