#pragma once
// A small vector-drawn strip of rectangles carrying texts, recoloured from
// "#AARRGGBB" strings. A rectangle and its text are one button: clicking
// either reports which element was hit.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace quorvel {

class VectorScene;

class VectorElement {
 public:
  VectorElement(VectorScene* scene, QString name) : scene_(scene), name_(std::move(name)) {}
  const QString& Name() const { return name_; }
  const QString& Fill() const { return fill_; }
  void SetFill(const QString& argb);
  std::function<void(VectorElement*)> onClick;

 protected:
  VectorScene* scene_;
  QString name_;
  QString fill_ = QStringLiteral("#FFFFFFFF");
};

class VectorText : public VectorElement {
 public:
  using VectorElement::VectorElement;
  QString text;
  QFont font;
};

class VectorRectangle : public VectorElement {
 public:
  using VectorElement::VectorElement;
  QRectF bounds;  // scene coordinates; may reach past the scene's edges
  VectorText* text = nullptr;
};

class VectorScene : public QWidget {
  Q_OBJECT

 public:
  VectorScene(QWidget* parent, const QString& name, const QRect& geometry);
  ~VectorScene() override;

  VectorRectangle* AddRectangle(const QString& name, const QRectF& bounds, const QString& textName,
                                const QString& text, const QFont& font);

  // The element under a point, or nothing for the bare background.
  VectorElement* ElementAt(QPointF point) const;

  // Where an element's text is drawn, for tests and for hit testing.
  QRectF TextBounds(const VectorRectangle* rectangle) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<VectorRectangle*> rectangles_;
  std::vector<VectorText*> texts_;
  VectorElement* pressed_ = nullptr;
};

}  // namespace quorvel
