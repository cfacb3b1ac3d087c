/*
 * Renders the logo mark with the red accent, painted into a caller's box, rasterised to a
 * transparent square image, or gathered at every size in kLogoIconSizes into one QIcon.
 */
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"

namespace quorvel::artwork {

QImage RenderLogo(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // Clearing to transparent keeps the area outside the rounded tile see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  PaintLogo(painter, QRectF(0, 0, size, size));
  return image;
}

void PaintLogo(QPainter& painter, const QRectF& box) {
  // The start window's mark, in the standard model's red.
  chrome::PaintLogoMark(painter, box, chrome::kRed);
}

QIcon LogoIcon() {
  QIcon icon;
  for (const int size : kLogoIconSizes) icon.addPixmap(QPixmap::fromImage(RenderLogo(size)));
  return icon;
}

}  // namespace quorvel::artwork
