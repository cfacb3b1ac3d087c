#pragma once
// The start window: the user picks the servo model here, and may ask the
// servo to restore its factory defaults.

#include <QSize>

#include "ui/widgets/skinned_window.h"

namespace quorvel {
// Centred on the screen by integer halves, without clamping.
QPoint StartWindowPosition(QSize screen);
}  // namespace quorvel

class TForm3 : public quorvel::SkinnedWindow {
  Q_OBJECT

 public:
  TForm3();

  quorvel::HitArea* img2;  // close
  quorvel::HitArea* imgmin;
  quorvel::HitArea* imgST;
  quorvel::HitArea* imgSTPro;
  quorvel::HitArea* imgSetDefau;

  void FormCreate();
  void img1MouseUpAfterDrag();
  void img2Click();
  void imgminClick();
  void imgSTClick(quorvel::HitArea* sender);
  void imgSetDefauClick(QObject* sender);

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The program-wide reference to the start window.
extern TForm3* Form3;
