#pragma once
// What the three windows share: the servo session, the editor flows that
// run the windows' handlers on it, and the windows those flows show things
// in. The standard editor owns it and is the flows' view; the pro editor
// registers here when it is created, and the standard editor's view hands
// it what concerns it.

#include <QString>

#include "editor/editor_flows.h"
#include "editor/editor_view.h"
#include "link/journal_store.h"
#include "link/servo_session.h"

class TForm2;

namespace quorvel {

class SessionController {
 public:
  SessionController(DeviceOperations::Pause pause, AdapterLocker locker, EditorView& view);
  SessionController(const SessionController&) = delete;
  SessionController& operator=(const SessionController&) = delete;

  ServoSession& Session() { return session_; }
  EditorFlows& Flows() { return flows_; }
  EditorView& View() { return view_; }

  // The journal the session records its changes in and the History lists
  // and restores from: one and the same. `folder`, where it is a folder on
  // disk, is offered beside the editors' Open.
  void SetJournal(JournalStore* journal, const QString& folder = QString());

  // The journal's folder, offered beside the editors' Open; empty when the
  // session keeps no journal.
  QString journalFolder;

  // The pro editor, while it exists.
  TForm2* proEditor = nullptr;

 private:
  ServoSession session_;
  EditorView& view_;
  EditorFlows flows_;
};

}  // namespace quorvel
