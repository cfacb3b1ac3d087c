// Writes the application icon, drawn by the same code as the logo in the
// windows, into an icon theme folder:
//   icon-render DIR  ->  DIR/scalable/apps/NAME.svg, DIR/NxN/apps/NAME.png
// NAME is the application id, given as QUORVEL_APP_ID at build time.
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "ui/widgets/artwork/artwork.h"

namespace {

bool WriteSvg(const QString& path) {
  constexpr int kViewBox = 256;
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(QSize(kViewBox, kViewBox));
  svg.setViewBox(QRect(0, 0, kViewBox, kViewBox));
  svg.setTitle(QStringLiteral("Quorvel"));
  svg.setDescription(QStringLiteral("The Quorvel logo"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  quorvel::artwork::PaintLogo(painter, QRectF(0, 0, kViewBox, kViewBox));
  return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon-render DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString name = QStringLiteral(QUORVEL_APP_ID);
  bool ok = QDir().mkpath(dir + QStringLiteral("/scalable/apps")) &&
            WriteSvg(dir + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg"));
  for (const int size : quorvel::artwork::kLogoIconSizes) {
    const QString sub = QStringLiteral("/%1x%1/apps").arg(size);
    ok = ok && QDir().mkpath(dir + sub) &&
         quorvel::artwork::RenderLogo(size).save(dir + sub + QLatin1Char('/') + name +
                                                 QStringLiteral(".png"));
  }
  if (!ok) std::fprintf(stderr, "icon-render: cannot write the icons into %s\n", argv[1]);
  return ok ? 0 : 1;
}
