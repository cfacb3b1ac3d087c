#pragma once
// A slider with a range, a tick frequency and a position that always stays
// within the range. onChange runs on every change of the position, whether
// the user or the program moved it.

#include <QWidget>
#include <functional>

namespace quorvel {

class TrackBar : public QWidget {
  Q_OBJECT

 public:
  TrackBar(QWidget* parent, const QString& name, const QRect& geometry, int minimum, int maximum,
           int frequency, int position, int tag = 0);

  int Min() const { return minimum_; }
  int Max() const { return maximum_; }
  int Position() const { return position_; }
  int Frequency() const { return frequency_; }
  int Tag() const { return tag_; }

  // Setting one end moves the position inside the new range if needed.
  void SetMin(int minimum);
  void SetMax(int maximum);
  void SetFrequency(int frequency);
  void SetPosition(int position);

  // Purely visual: the colour of the thumb and the filled part of the track.
  void SetAccent(const QColor& accent);

  std::function<void(TrackBar*)> onChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int PositionAt(double x) const;
  double XOf(int position) const;

  int minimum_;
  int maximum_;
  int frequency_;
  int position_;
  int tag_;
  QColor accent_;
};

}  // namespace quorvel
