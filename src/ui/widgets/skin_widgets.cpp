/*
 * Builds the program's standard controls, so every window gets the same look from one place.
 * Buttons and progress bars take their look from Qt style sheets filled in from colour values.
 * Group boxes and picture boxes stay see-through, so the window's painted artwork shows behind
 * them. A PictureBox draws only through the function it was given. ShowProgressNow relies on
 * MakeProgressBar's 0 to 100 range, which is what its percent means.
 */
#include "ui/widgets/skin_widgets.h"

#include <QPainter>

namespace quorvel {

QFont PixelFont(const QString& family, int pixelSize, bool bold, bool italic) {
  QFont font(family);
  // Size in pixels rather than points, matching the pixel geometry every control here is placed
  // with.
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

SkinButton::SkinButton(QWidget* parent, const QString& name, const QRect& geometry,
                       const QString& caption, const QFont& font)
    : QPushButton(caption, parent) {
  setObjectName(name);
  setGeometry(geometry);
  setFont(font);
  setCursor(Qt::PointingHandCursor);
  // Applies the default ButtonColours at once, so a button whose colours are never set still gets
  // a full style sheet.
  SetColours(colours_);
}

void SkinButton::SetColours(const ButtonColours& colours) {
  colours_ = colours;
  // The pressed state reuses the hover text colour over a darker hover background. The disabled
  // look is fixed and ignores the colour set.
  setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 4px; }"
                               "QPushButton:hover { background: %4; color: %5; }"
                               "QPushButton:pressed { background: %6; color: %5; }"
                               "QPushButton:disabled { background: #E2E2E4; color: #9A9AA0;"
                               " border-color: #C4C4C8; }")
                    .arg(colours.normal.name(), colours.text.name(), colours.border.name(),
                         colours.hot.name(), colours.hotText.name(), colours.hot.darker(130).name()));
}

GroupBox::GroupBox(QWidget* parent, const QString& name, const QRect& geometry) : QWidget(parent) {
  setObjectName(name);
  setGeometry(geometry);
  setAttribute(Qt::WA_TranslucentBackground);
}

QLabel* MakeValueLabel(QWidget* parent, const QString& name, QPoint position, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(PixelFont(QStringLiteral("Arial"), 15, true));
  label->setStyleSheet(QStringLiteral("color: #000000; background: transparent;"));
  label->move(position);
  // The size is fixed at 60 × 20 and does not follow the text, so a longer text does not fit
  // unless the caller resizes the label.
  label->resize(60, 20);
  return label;
}

QProgressBar* MakeProgressBar(QWidget* parent, const QString& name, const QRect& geometry,
                              const QColor& accent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setGeometry(geometry);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(true);
  bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #8A8A90; border-radius: 3px;"
                                    " background: #FFFFFF; text-align: center; color: #202024; }"
                                    "QProgressBar::chunk { background: %1; }")
                         .arg(accent.name()));
  // Starts hidden at 0; the caller shows it.
  bar->hide();
  return bar;
}

void ShowProgressNow(QProgressBar* bar, int percent) {
  if (bar->value() == percent) return;
  // A bar that shows its percentage as text repaints itself at once when the
  // text changes; any other bar is repainted here.
  bar->setValue(percent);
  if (!bar->isTextVisible()) bar->repaint();
}

PictureBox::PictureBox(QWidget* parent, const QString& name, const QRect& geometry, Paint paint)
    : QWidget(parent), paint_(paint) {
  setObjectName(name);
  setGeometry(geometry);
  setAttribute(Qt::WA_TranslucentBackground);
  // Clicks pass through to the widgets beneath, so a picture never blocks them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // With no paint function only the transparent background shows.
  if (paint_ != nullptr) paint_(painter, QRectF(rect()));
}

}  // namespace quorvel
