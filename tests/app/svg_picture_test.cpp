/*
 * These tests check PaintSvg by drawing the same painter callback twice and comparing the results
 * pixel by pixel with DifferingShare. One copy is drawn straight into an ARGB image. The other is
 * the SVG that PaintSvg returns, rendered back through QSvgRenderer into an image of the same
 * size. The cases cover the program's artwork, and one drawing that mixes gradients, a transform,
 * a dashed pen, text and opacity. A drawing with an image or a pattern brush must make PaintSvg
 * return no value.
 */
#include "app/svg_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/widgets/artwork/artwork.h"
#include "ui/widgets/artwork/chrome.h"

namespace quorvel {
namespace {

QImage Raster(QSize size, const std::function<void(QPainter&)>& paint) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // Both sides start transparent, so pixels neither side covers compare equal.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Both images are produced through this function, so both get the same antialiasing hints.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paint(painter);
  return image;
}

QImage FromSvg(const QByteArray& svg, QSize size) {
  QSvgRenderer renderer(svg);
  // EXPECT rather than ASSERT, since this helper returns a value. An invalid SVG still yields an
  // image, which then fails the comparison.
  EXPECT_TRUE(renderer.isValid());
  return Raster(size,
                [&renderer, size](QPainter& p) { renderer.render(&p, QRectF(QPointF(0, 0), size)); });
}

// The share of pixels whose colour differs by more than a few levels in any
// channel: antialiased edges may differ by a little, and the raster's hinting
// moves small glyphs by up to a pixel, shapes and colours not.
double DifferingShare(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      // A pixel counts only if some channel differs by more than 24 of 255 levels: a red of 200
      // against 220 is not counted, against 230 it is.
      if (d > 24) ++differing;
    }
  }
  // Both images are made with the same size. For 200 x 120, a share below 0.01 allows up to 239 of
  // the 24000 pixels to differ.
  return static_cast<double>(differing) / (a.width() * a.height());
}

TEST(SvgPicture, EveryPictureOfThePageLooksAsThePainterDrawsIt) {
  using artwork::Hover;
  struct Case {
    const char* name;
    QSize size;
    std::function<void(QPainter&)> paint;
  };
  const QSize window(artwork::kWindowWidth, artwork::kWindowHeight);
  const Case cases[] = {
      {"start window", window, [](QPainter& p) { artwork::PaintStartWindow(p, Hover::kNone); }},
      {"standard editor", window, [](QPainter& p) { artwork::PaintStandardEditor(p, Hover::kNone); }},
      {"pro editor", window, [](QPainter& p) { artwork::PaintProEditor(p, Hover::kNone); }},
      {"standard servo", QSize(143, 103),
       [](QPainter& p) { artwork::PaintStandardServo(p, QRectF(0, 0, 143, 103)); }},
      {"pro servo", QSize(290, 127),
       [](QPainter& p) { artwork::PaintProServo(p, QRectF(0, 0, 290, 127)); }},
      {"usb connected", QSize(35, 30),
       [](QPainter& p) { artwork::PaintUsbIcon(p, QRectF(0, 0, 35, 30), true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QByteArray> svg = PaintSvg(c.size, c.paint);
    ASSERT_TRUE(svg.has_value());
    // Text is kept as outlines, so no font of the viewer's changes it.
    EXPECT_FALSE(svg->contains("<text"));
    // For the 143 x 103 servo, 0.02 allows about 294 of its 14729 pixels to differ.
    EXPECT_LT(DifferingShare(Raster(c.size, c.paint), FromSvg(*svg, c.size)), 0.02);
  }
}

TEST(SvgPicture, TextStrokesGradientsAndTransformsKeepTheirPlaceAndColour) {
  const QSize size(200, 120);
  const auto paint = [](QPainter& p) {
    QLinearGradient band(0, 0, 0, 40);
    band.setColorAt(0, QColor(0xcf, 0x24, 0x1c));
    band.setColorAt(1, QColor(0x20, 0x20, 0x80, 128));
    p.fillRect(QRectF(0, 0, 200, 40), band);
    p.save();
    p.translate(100, 80);
    p.rotate(20);
    QRadialGradient spot(QPointF(0, 0), 30);
    spot.setColorAt(0, Qt::white);
    spot.setColorAt(1, Qt::darkGreen);
    p.setBrush(spot);
    p.setPen(QPen(Qt::black, 3, Qt::DashLine));
    p.drawEllipse(QPointF(0, 0), 40, 25);
    p.restore();
    p.setPen(Qt::white);
    p.setFont(artwork::chrome::Font(16, true, false, 2));
    p.drawText(QRectF(8, 8, 180, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QX-MD"));
    // Half opacity and a cosmetic zero-width pen check that the line keeps both its alpha and its
    // one-pixel width.
    p.setOpacity(0.5);
    p.setPen(QPen(Qt::blue, 0));
    p.drawLine(QPointF(0, 119), QPointF(199, 60));
  };
  const std::optional<QByteArray> svg = PaintSvg(size, paint);
  ASSERT_TRUE(svg.has_value());
  // A tighter bound than the artwork's, since this drawing has little text.
  EXPECT_LT(DifferingShare(Raster(size, paint), FromSvg(*svg, size)), 0.01);
}

// A drawn image and a Dense4Pattern brush cannot be expressed as filled and stroked paths.
TEST(SvgPicture, ADrawingAnSvgOfPathsCannotHoldGivesNothing) {
  const QImage stamp = Raster(QSize(4, 4), [](QPainter& p) { p.fillRect(0, 0, 4, 4, Qt::red); });
  const std::function<void(QPainter&)> drawings[] = {
      [&stamp](QPainter& p) { p.drawImage(QPointF(2, 2), stamp); },
      [](QPainter& p) { p.fillRect(QRectF(0, 0, 10, 10), QBrush(Qt::black, Qt::Dense4Pattern)); },
  };
  // Each of these drawings alone must make PaintSvg return an empty optional.
  for (const auto& drawing : drawings) EXPECT_FALSE(PaintSvg(QSize(10, 10), drawing).has_value());
}

}  // namespace
}  // namespace quorvel
