#pragma once
// The application object: title, font stand-ins, and the error box for
// failures that escape an event handler.

#include <QApplication>

#include "dialogs.h"

namespace quorvel {

class QuorvelApplication : public QApplication {
 public:
  QuorvelApplication(int& argc, char** argv, Dialogs& dialogs);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Dialogs& dialogs_;
};

// Window placement needs X11: a Wayland session lets no program place its own
// windows. Keeps the user's own choice of platform.
void PreferX11Platform(int argc, char** argv);

// Arial and Tahoma are rarely installed on Linux; use metric-compatible fonts.
void MapMissingFonts();

// Shows what escaped start-up, the way the default error box does.
void ReportStartupFailure(Dialogs& dialogs, const QString& text);

}  // namespace quorvel
