/*
 * Draws a list of rectangles owned by the scene, each with one text centred on it. A press and
 * release on the same element become that element's onClick. Colours stay as "#AARRGGBB" strings
 * on each element and are parsed only at paint time, so SetFill just stores the string and
 * repaints. Presses on the bare background are ignored, so they travel on to the parent widget.
 */
#include "ui/widgets/vector_scene.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace quorvel {

void VectorElement::SetFill(const QString& argb) {
  fill_ = argb;
  scene_->update();
}

VectorScene::VectorScene(QWidget* parent, const QString& name, const QRect& geometry)
    : QWidget(parent) {
  setObjectName(name);
  setGeometry(geometry);
  setAttribute(Qt::WA_TranslucentBackground);
}

VectorScene::~VectorScene() {
  // The elements are plain objects with no Qt parent, so the scene alone deletes them.
  for (auto* r : rectangles_) delete r;
  for (auto* t : texts_) delete t;
}

VectorRectangle* VectorScene::AddRectangle(const QString& name, const QRectF& bounds,
                                           const QString& textName, const QString& text,
                                           const QFont& font) {
  auto* rectangle = new VectorRectangle(this, name);
  rectangle->bounds = bounds;
  auto* label = new VectorText(this, textName);
  label->text = text;
  label->font = font;
  rectangle->text = label;
  rectangles_.push_back(rectangle);
  texts_.push_back(label);
  update();
  return rectangle;
}

QRectF VectorScene::TextBounds(const VectorRectangle* rectangle) const {
  const QFontMetricsF metrics(rectangle->text->font);
  const QRectF visible = rectangle->bounds.intersected(QRectF(rect()));
  QRectF box(0, 0, metrics.horizontalAdvance(rectangle->text->text), metrics.height());
  // The text centres on the visible part of its rectangle. With the scene spanning x 0 to 100 and
  // a rectangle from −40 to 60, the text centres at 30, not 10.
  box.moveCenter(visible.center());
  return box;
}

void VectorScene::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (const VectorRectangle* r : rectangles_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromString(r->Fill()));
    p.drawRect(r->bounds);
    p.setFont(r->text->font);
    p.setPen(QColor::fromString(r->text->Fill()));
    p.drawText(TextBounds(r), Qt::AlignCenter, r->text->text);
  }
}

VectorElement* VectorScene::ElementAt(QPointF point) const {
  // Texts lie on top of their rectangles; later rectangles on top of earlier ones.
  for (auto it = rectangles_.rbegin(); it != rectangles_.rend(); ++it) {
    // Each rectangle's text is checked before the rectangle, and a later rectangle before an
    // earlier one. A later rectangle therefore wins even over an earlier rectangle's text.
    if (TextBounds(*it).contains(point)) return (*it)->text;
    if ((*it)->bounds.contains(point)) return *it;
  }
  return nullptr;
}

void VectorScene::mousePressEvent(QMouseEvent* event) {
  pressed_ = ElementAt(event->position());
  // A press on the bare background is left to whoever watches it (dragging).
  if (pressed_ == nullptr) event->ignore();
}

void VectorScene::mouseReleaseEvent(QMouseEvent* event) {
  VectorElement* pressed = pressed_;
  pressed_ = nullptr;
  if (pressed == nullptr) {
    event->ignore();
    return;
  }
  // Fires only when the release lands on the very element pressed. Pressing a text and releasing
  // on its rectangle's bare part reports nothing.
  if (ElementAt(event->position()) == pressed && pressed->onClick) pressed->onClick(pressed);
}

}  // namespace quorvel
