/*
 * Builds the servo session from the pause, the answer timeout and the adapter locker, then the
 * flows on that session and the view. flows_ is declared after session_ and view_, so both exist
 * when the flows are made.
 */
#include "ui/windows/session_controller.h"

#include <utility>

#include "link/commands.h"

namespace quorvel {

SessionController::SessionController(DeviceOperations::Pause pause, AdapterLocker locker,
                                     EditorView& view)
    : session_(std::move(pause), kAnswerTimeoutMs, std::move(locker)),
      view_(view),
      flows_(session_, view_) {}

void SessionController::SetJournal(JournalStore* journal, const QString& folder) {
  session_.SetJournal(journal, "window");
  flows_.SetHistory(journal);
  journalFolder = folder;
}

}  // namespace quorvel
