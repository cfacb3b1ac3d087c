#include "app/application.h"

#include <QFont>
#include <QFontDatabase>
#include <cstdio>
#include <cstring>
#include <exception>

namespace quorvel {

QuorvelApplication::QuorvelApplication(int& argc, char** argv, Dialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs) {
  // No display name: the platform would append it to every window title
  // (the file dialogs' own titles included), and each window is already
  // titled with the application title alone.
  setApplicationName(kApplicationTitle);
  setOrganizationName(QStringLiteral("Quorvel"));
  MapMissingFonts();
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

void PreferX11Platform(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return;
  }
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
}

void MapMissingFonts() {
  const QStringList families = QFontDatabase::families();
  if (!families.contains(QStringLiteral("Arial"))) {
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  }
  if (!families.contains(QStringLiteral("Tahoma"))) {
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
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
