/*
 * Runs the start window. It opens borderless, centred on the primary screen, and any drag of it
 * moves both editors to its position once the drag ends. Choosing standard or pro first asks the
 * flows whether that model may start; on a refusal it shows the message and stays. Otherwise it
 * hides itself and shows the chosen editor at its position. The reset hit area moves both editors
 * and runs the standard editor's img3Click, and closing this window quits the program. Form1 and
 * Form2 must both be set before any of these clicks.
 */
#include "ui/windows/form3.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "ui/widgets/artwork/artwork.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"

using namespace quorvel;

TForm3* Form3 = nullptr;

namespace quorvel {
// Example: a 1920 × 1080 screen gives (960 − 497, 540 − 360) = (463, 180); an 800 × 600 screen
// gives (−97, −60).
QPoint StartWindowPosition(QSize screen) {
  return {screen.width() / 2 - 497, screen.height() / 2 - 360};
}
}  // namespace quorvel

TForm3::TForm3() : SkinnedWindow(&artwork::PaintStartWindow) {
  setObjectName(QStringLiteral("Form3"));
  MakeBorderless();
  new WindowDragger(this, this, [this] { img1MouseUpAfterDrag(); });
  img2 = AddHitArea(QStringLiteral("img2"), QRect(918, 21, 40, 40), artwork::Hover::kClose);
  imgmin = AddHitArea(QStringLiteral("imgmin"), QRect(816, 16, 65, 49), artwork::Hover::kMinimise);
  imgST =
      AddHitArea(QStringLiteral("imgST"), QRect(128, 528, 321, 81), artwork::Hover::kStandardButton, 1);
  imgSTPro =
      AddHitArea(QStringLiteral("imgSTPro"), QRect(552, 528, 321, 81), artwork::Hover::kProButton, 2);
  imgSetDefau =
      AddHitArea(QStringLiteral("imgSetDefau"), QRect(816, 656, 145, 49), artwork::Hover::kReset);
  connect(img2, &HitArea::clicked, this, [this] { img2Click(); });
  connect(imgmin, &HitArea::clicked, this, [this] { imgminClick(); });
  connect(imgST, &HitArea::clicked, this, &TForm3::imgSTClick);
  connect(imgSTPro, &HitArea::clicked, this, &TForm3::imgSTClick);
  connect(imgSetDefau, &HitArea::clicked, this, [this](HitArea* sender) { imgSetDefauClick(sender); });
  FormCreate();
}

void TForm3::FormCreate() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen it centres on 1024 × 768, placing the window at (15, 24).
  const QSize size = screen != nullptr ? screen->size() : QSize(1024, 768);
  move(StartWindowPosition(size));
  resize(kWindowWidth, kWindowHeight);
}

void TForm3::img1MouseUpAfterDrag() {
  // Both editors follow, so whichever is shown next opens where the start window now stands.
  Form1->move(pos());
  Form2->move(pos());
}

void TForm3::img2Click() { close(); }

void TForm3::imgminClick() { MinimiseApplication(); }

void TForm3::imgSTClick(HitArea* sender) {
  // Tag 1 is the standard model; any other tag is treated as pro.
  const ServoModel chosen = sender->Tag() == 1 ? kServoStandard : kServoPro;
  if (const std::optional<std::string> refusal = Form1->flows.StartRefusal(chosen)) {
    Form1->dialogs.ShowMessage(this, MessageText(*refusal));
    return;
  }
  if (sender->Tag() == 1) {
    Form1->move(pos());
    hide();
    Form1->show();
    return;
  }
  if (sender->Tag() == 2) {
    // The pro editor is made borderless and its servo picture shown on every opening, since it is
    // built with a border.
    Form2->MakeBorderless();
    Form2->move(pos());
    Form2->imgSTPic->show();
    hide();
    Form2->show();
  }
}

void TForm3::imgSetDefauClick(QObject* sender) {
  Form1->move(pos());
  Form2->move(pos());
  Form1->img3Click(sender);
}

void TForm3::closeEvent(QCloseEvent* event) {
  // The start window is the main window: closing it ends the program.
  event->accept();
  QCoreApplication::quit();
}
