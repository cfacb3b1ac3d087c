#include "app/application.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/termination_signals.h"
#include "ui/widgets/artwork/artwork.h"

namespace quorvel {

QuorvelApplication::QuorvelApplication(int& argc, char** argv, Dialogs& dialogs, StartUp startUp)
    : QApplication(argc, argv), dialogs_(dialogs) {
  // No display name: the platform would append it to every window title
  // (the file dialogs' own titles included), and each window is already
  // titled with the application title alone.
  setApplicationName(kApplicationTitle);
  setOrganizationName(QStringLiteral("Quorvel"));
  setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
  SubstituteMissingFonts();
  if (startUp == StartUp::kAllAtOnce) FinishStartUp();
}

void QuorvelApplication::FinishStartUp() {
  if (finished_) return;
  finished_ = true;
  // Drawing the icon in all its sizes and handing them to the window system
  // costs about as much as creating both editors; the first window gets it
  // a moment after it is on screen.
  setWindowIcon(artwork::LogoIcon());
  PinApplicationFont();
}

bool QuorvelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    dialogs_.ShowError(activeWindow(), QString::fromLocal8Bit(error.what()));
  } catch (...) {
    dialogs_.ShowError(activeWindow(), QString());
  }
  return false;
}

void QuitOnTerminationSignals(QCoreApplication& app) {
  const int fd = InstallTerminationHandlers();
  if (fd < 0) return;  // the request is still noted for a change under way
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [fd] {
    DrainTerminationPipe(fd);
    // Every event loop ends, the nested ones of open message boxes and file
    // dialogs too, and none starts again; a running upgrade has seen the
    // request and leaves the bootloader before its handler returns.
    QCoreApplication::quit();
  });
}

void PreferX11Platform(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return;
  }
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
}

void MapMissingFonts() {
  SubstituteMissingFonts();
  PinApplicationFont();
}

void SubstituteMissingFonts() {
  const QStringList families = QFontDatabase::families();
  if (!families.contains(QStringLiteral("Arial"))) {
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  }
  if (!families.contains(QStringLiteral("Tahoma"))) {
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  }
  // Characters a family lacks are looked for in its substitutes, so the
  // fallback font goes after the stand-ins of Arial and Tahoma (which are
  // tried first) and after the fonts themselves.
  for (const QString& family : {QStringLiteral("Arial"), QStringLiteral("Tahoma"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}) {
    if (!QFont::substitutes(family).contains(kFallbackFontFamily, Qt::CaseInsensitive)) {
      QFont::insertSubstitution(family, kFallbackFontFamily);
    }
  }
}

void PinApplicationFont() {
  // The application font, which message boxes use, is a generic name ("Sans
  // Serif") that fontconfig resolves; substitutes of such a name would replace
  // it. It is pinned to the family it resolves to, with the fallback after it.
  QFont font = QApplication::font();
  const QString resolved = QFontInfo(font).family();
  if (resolved.compare(kFallbackFontFamily, Qt::CaseInsensitive) != 0) {
    font.setFamilies({resolved, kFallbackFontFamily});
    QApplication::setFont(font);
  }
}

namespace {
void ReportStartupFailure(Dialogs& dialogs, const QString& text) noexcept {
  try {
    std::fprintf(stderr, "quorvel: %s\n", text.toLocal8Bit().constData());
    if (QApplication::instance() != nullptr) dialogs.ShowError(nullptr, text);
  } catch (...) {
    // Nothing more can be reported.
  }
}
}  // namespace

int RunGuarded(Dialogs& dialogs, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    ReportStartupFailure(dialogs, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ReportStartupFailure(dialogs, QString());
  }
  return 0;
}

}  // namespace quorvel
