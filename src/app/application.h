#pragma once
// The application object: title, font stand-ins, and the error box for
// failures that escape an event handler.

#include <QApplication>
#include <functional>

#include "ui/widgets/dialogs.h"

namespace quorvel {

class QuorvelApplication : public QApplication {
 public:
  // What no window needs for its first paint, the window icon and the
  // message box font, is set up at once, or with kFirstWindowFirst only by
  // FinishStartUp(), which the program runs once its first window is on
  // screen.
  enum class StartUp { kAllAtOnce, kFirstWindowFirst };
  QuorvelApplication(int& argc, char** argv, Dialogs& dialogs, StartUp startUp = StartUp::kAllAtOnce);
  bool notify(QObject* receiver, QEvent* event) override;

  // Does what the constructor left; once.
  void FinishStartUp();

 private:
  Dialogs& dialogs_;
  bool finished_ = false;
};

// TERM, HUP and INT end the program through its event loop, as closing its
// window would; a change under way (an upgrade) sees the request through
// TerminationRequested() and ends in its own way first.
void QuitOnTerminationSignals(QCoreApplication& app);

// Window placement needs X11: a Wayland session lets no program place its own
// windows. Keeps the user's own choice of platform.
void PreferX11Platform(int argc, char** argv);

// Arial and Tahoma are rarely installed on Linux; use metric-compatible fonts.
// Characters that none of them has (the full-width "！" of the upgrade
// messages, the CJK key-length error) come from kFallbackFontFamily.
// MapMissingFonts does both of the steps below.
void MapMissingFonts();
// The stand-ins and the fallback for the fonts the artwork and the controls
// name; needed before anything is drawn.
void SubstituteMissingFonts();
// The application font, which message boxes use, resolved to its family
// with the fallback after it.
void PinApplicationFont();
inline const QString kFallbackFontFamily = QStringLiteral("WenQuanYi Micro Hei");

// Runs start-up and the message loop inside one guard: whatever escapes is
// shown in the default error box (a value that is no exception with an empty
// text), and the result is 0 in every case.
int RunGuarded(Dialogs& dialogs, const std::function<void()>& body) noexcept;

}  // namespace quorvel
