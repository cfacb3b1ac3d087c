#pragma once
// Buttons with a copyable colour set, transparent group boxes with a copyable
// style, and the program's label and font conventions.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace quorvel {

// Arial by name; the application maps it to a metric-compatible font where
// Arial is missing.
QFont PixelFont(const QString& family, int pixelSize, bool bold, bool italic = false);

struct ButtonColours {
  QColor normal{0xF0, 0xF0, 0xF0};
  QColor text{0x20, 0x20, 0x24};
  QColor hot{0x45, 0x44, 0x4A};
  QColor hotText{0xF0, 0xF0, 0xF0};
  QColor border{0xCF, 0x24, 0x1C};
  bool operator==(const ButtonColours&) const = default;
};

class SkinButton : public QPushButton {
  Q_OBJECT

 public:
  SkinButton(QWidget* parent, const QString& name, const QRect& geometry, const QString& caption,
             const QFont& font);
  const ButtonColours& Colours() const { return colours_; }
  void SetColours(const ButtonColours& colours);

 private:
  ButtonColours colours_;
};

struct GroupBoxStyle {
  QFont font;
  bool borderNone = true;
  QColor borderColor;
  bool operator==(const GroupBoxStyle&) const = default;
};

// A transparent box that only groups controls; its caption and frame are part
// of the window's artwork.
class GroupBox : public QWidget {
  Q_OBJECT

 public:
  GroupBox(QWidget* parent, const QString& name, const QRect& geometry);
  const GroupBoxStyle& Style() const { return style_; }
  void SetStyle(const GroupBoxStyle& style) { style_ = style; }

 private:
  GroupBoxStyle style_;
};

QLabel* MakeValueLabel(QWidget* parent, const QString& name, QPoint position, const QString& text);

// Progress bar of the firmware upgrade, hidden except during a transfer.
QProgressBar* MakeProgressBar(QWidget* parent, const QString& name, const QRect& geometry,
                              const QColor& accent);

// Sets the bar to percent and shows it at once, for loops that do not return
// to the event loop. A percentage the bar already shows costs nothing.
void ShowProgressNow(QProgressBar* bar, int percent);

// A picture control whose picture is drawn by `paint`.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  using Paint = void (*)(QPainter&, const QRectF&);
  PictureBox(QWidget* parent, const QString& name, const QRect& geometry, Paint paint);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Paint paint_;
};

}  // namespace quorvel
