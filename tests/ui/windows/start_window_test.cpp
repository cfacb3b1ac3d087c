/*
 * Checks the start window (Form3): its model buttons, how windows and messages are placed, window
 * dragging, hit areas, minimise and program exit. A model button either shows a message placed
 * from Form3 or hides Form3 and shows one editor at Form3's position. The pure placement helpers
 * StartWindowPosition and MessageBoxPosition are checked with worked numbers. Some tests pass a
 * real Dialogs and close the modal box or file dialog from a zero-delay timer, which runs inside
 * the dialog's own event loop. Drag tests send press, move and release events and check which
 * windows follow and when.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/QTest>

#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

using sim::ServoKind;
using ::testing::ElementsAre;

class StartWindowTest : public GuiFixture {};

TEST_F(StartWindowTest, ModelButtonsAnswerFromTheLinkState) {
  struct Case {
    bool ready;
    ServoModel model;
    const char* standardAnswer;  // nullptr: opens the standard editor
    const char* proAnswer;       // nullptr: opens the pro editor
  };
  // An adapter that is not ready is reported first, whatever the model. With a ready adapter, only
  // the matching button opens an editor; the other button names the button to use.
  const Case cases[] = {
      {false, kServoNone, "Error! Please connect USB adapter!", "Error! Please connect USB adapter!"},
      {false, kServoStandard, "Error! Please connect USB adapter!",
       "Error! Please connect USB adapter!"},
      {false, kServoPro, "Error! Please connect USB adapter!", "Error! Please connect USB adapter!"},
      {true, kServoNone, "Please connect Servo!", "Please connect Servo!"},
      {true, kServoPro, "Please click QX-MD Pro.", nullptr},
      {true, kServoStandard, nullptr, "Please click QX-MD."},
  };
  // Form3 sits at (100, 50), so messages are expected at (450, 400) and an opened editor at (100,
  // 50).
  Form3->move(100, 50);
  for (const Case& c : cases) {
    for (HitArea* button : {Form3->imgST, Form3->imgSTPro}) {
      const char* answer = button == Form3->imgST ? c.standardAnswer : c.proAnswer;
      SCOPED_TRACE(::testing::Message() << c.ready << " model " << c.model << " tag " << button->Tag());
      // The windows are reset on each pass, so an editor shown in an earlier pass cannot pass for
      // this one.
      Form1->hide();
      Form2->hide();
      Form3->show();
      Form1->move(0, 0);
      Form2->move(0, 0);
      dialogs.shown.clear();
      State().adapterReady = c.ready;
      State().servoModel = c.model;
      Form3->imgSTClick(button);
      if (answer != nullptr) {
        EXPECT_THAT(dialogs.Texts(), ElementsAre(QString::fromLatin1(answer)));
        EXPECT_EQ(dialogs.shown[0].window, Form3);
        EXPECT_EQ(dialogs.shown[0].Position(), QPoint(450, 400));
        EXPECT_TRUE(Form3->isVisible());
        EXPECT_FALSE(Form1->isVisible());
        EXPECT_FALSE(Form2->isVisible());
        continue;
      }
      EXPECT_TRUE(dialogs.shown.empty());
      EXPECT_FALSE(Form3->isVisible());
      // The button with tag 1 opens Form1; the other button opens Form2.
      QWidget* editor = button->Tag() == 1 ? static_cast<QWidget*>(Form1) : Form2;
      QWidget* other = button->Tag() == 1 ? static_cast<QWidget*>(Form2) : Form1;
      EXPECT_TRUE(editor->isVisible());
      EXPECT_FALSE(other->isVisible());
      EXPECT_EQ(editor->pos(), QPoint(100, 50));
      // The opened editor takes Form3's position and the 995 by 720 size.
      EXPECT_EQ(editor->size(), QSize(995, 720));
      if (editor == Form2) {
        EXPECT_TRUE(Form2->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(Form2->imgSTPic->isHidden());
      }
    }
  }
}

TEST_F(StartWindowTest, OpensOnlyTheEditorOfTheIdentifiedServoEndToEnd) {
  StartWithServo(ServoKind::kPro);
  Form3->show();
  Form3->imgSTClick(Form3->imgST);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("Please click QX-MD Pro."));
  Form3->imgSTClick(Form3->imgSTPro);
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_FALSE(Form1->isVisible());
}

TEST(StartWindowPlacement, CentredByIntegerHalvesWithoutClamping) {
  // Each half is taken by integer division before subtracting: (1024/2 - 995/2, 768/2 - 720/2) =
  // (512 - 497, 384 - 360) = (15, 24).
  EXPECT_EQ(StartWindowPosition({1024, 768}), QPoint(15, 24));
  // A screen smaller than the window gives negative coordinates, which are kept: 400 - 497 = -97
  // and 300 - 360 = -60.
  EXPECT_EQ(StartWindowPosition({800, 600}), QPoint(-97, -60));
  EXPECT_EQ(StartWindowPosition({1365, 768}).x(), 185);
}

TEST(MessagePlacement, OffsetFromTheWindowAndCentredPerAxisWhenNegative) {
  const QRect screen(0, 0, 1280, 1024);
  const QSize box(300, 120);
  // The box is offset (350, 350) from the window: (100, 50) + 350 = (450, 400).
  EXPECT_EQ(MessageBoxPosition({100, 50}, box, screen), QPoint(450, 400));
  EXPECT_EQ(MessageBoxPosition({-350, -350}, box, screen), QPoint(0, 0)) << "zero is not negative";
  // Only the negative axis is centred: x = (1280 - 300)/2 = 490, while y = 20 + 350 = 370.
  EXPECT_EQ(MessageBoxPosition({-400, 20}, box, screen), QPoint(490, 370));
  // y = (1024 - 120)/2 = 452, and x = 20 + 350 = 370.
  EXPECT_EQ(MessageBoxPosition({20, -400}, box, screen), QPoint(370, 452));
  EXPECT_EQ(MessageBoxPosition({-900, -900}, box, screen), QPoint(490, 452));
}

TEST_F(StartWindowTest, TheRealBoxHasTheTitleNoIconOneButtonAndItsPlace) {
  Dialogs real;
  Form3->move(120, 80);
  QString text, title;
  QPoint position;
  QMessageBox::Icon icon = QMessageBox::Warning;
  int buttons = 0;
  // The zero-delay timer fires inside the box's modal loop, records its details and accepts it, so
  // ShowMessage returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    position = box->pos();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->accept();
  });
  real.ShowMessage(Form3, QStringLiteral("Please connect Servo!"));
  EXPECT_EQ(text, "Please connect Servo!");
  EXPECT_EQ(title, "Quorvel");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
  // The real box uses the same offset: (120, 80) + (350, 350) = (470, 430).
  EXPECT_EQ(position, QPoint(470, 430));
}

TEST_F(StartWindowTest, DraggingCopiesPositionsWhenTheMoveEnds) {
  Form3->show();
  Form1->move(5, 5);
  Form2->move(6, 6);
  const QPoint start = Form3->pos();
  QTest::mousePress(Form3, Qt::LeftButton, {}, QPoint(400, 300));
  QMouseEvent move(QEvent::MouseMove, QPointF(430, 320), Form3->mapToGlobal(QPointF(430, 320)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(Form3, &move);
  // While the button is still held, the editors have not moved.
  EXPECT_EQ(Form1->pos(), QPoint(5, 5)) << "nothing is copied during the move";
  QTest::mouseRelease(Form3, Qt::LeftButton, {}, QPoint(430, 320));
  // The 30 by 20 pointer movement between press and release moves Form3 by the same amount.
  EXPECT_EQ(Form3->pos(), start + QPoint(30, 20));
  EXPECT_EQ(Form1->pos(), Form3->pos());
  EXPECT_EQ(Form2->pos(), Form3->pos());
}

TEST_F(StartWindowTest, DraggingTheProEditorMovesTheStandardEditorAlongButNotTheOtherWay) {
  Form2->MakeBorderless();
  Form2->move(200, 100);
  Form2->show();
  Form1->move(0, 0);
  Form3->move(1, 1);
  // The pro editor's top image is dragged with the right button here.
  QTest::mousePress(Form2->img2, Qt::RightButton, {}, QPoint(100, 20));
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 60), Form2->img2->mapToGlobal(QPointF(150, 60)),
                   Qt::NoButton, Qt::RightButton, {});
  QApplication::sendEvent(Form2->img2, &move);
  QTest::mouseRelease(Form2->img2, Qt::RightButton, {}, QPoint(150, 60));
  // The 50 by 40 pointer movement takes Form2 from (200, 100) to (250, 140), and Form1 follows.
  EXPECT_EQ(Form2->pos(), QPoint(250, 140));
  EXPECT_EQ(Form1->pos(), QPoint(250, 140));

  // The standard editor's own drag copies nowhere.
  Form1->show();
  QTest::mousePress(Form1, Qt::LeftButton, {}, QPoint(500, 690));
  QMouseEvent move2(QEvent::MouseMove, QPointF(510, 700), Form1->mapToGlobal(QPointF(510, 700)),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(Form1, &move2);
  QTest::mouseRelease(Form1, Qt::LeftButton, {}, QPoint(510, 700));
  // Form1's own 10 by 10 drag moves it to (260, 150) while Form2 and Form3 stay put.
  EXPECT_EQ(Form1->pos(), QPoint(260, 150));
  EXPECT_EQ(Form2->pos(), QPoint(250, 140));
  EXPECT_EQ(Form3->pos(), QPoint(1, 1));
}

TEST_F(StartWindowTest, TheRealSaveDialogIsTitledAsTheEditorsAskAndNothingMore) {
  Dialogs real;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    // Rejecting the dialog makes ChooseSaveFile return an empty result, which the EXPECT_FALSE
    // below checks.
    dialog->reject();
  });
  EXPECT_FALSE(real.ChooseSaveFile(Form1, {QStringLiteral("Quorvel Servo Program"),
                                           QStringLiteral("Quorvel Servo Config(*.qvm)|*.qvm"), 1}));
  EXPECT_EQ(title, "Quorvel Servo Program");
}

// Presses that must not move a window: on a group box, a label, a slider, a
// button. The move and the release go to the window itself, so a drag that
// had started anyway would show.
TEST_F(StartWindowTest, OnlyTheBareBackgroundDragsTheStandardEditor) {
  Form1->move(200, 100);
  Form1->show();
  const std::vector<QWidget*> controls = {
      Form1->cxgrpbx4, Form1->cxgrpbx1,    Form1->cxgrpbx3, Form1->cxgrpbx2, Form1->cxGroupBox1,
      Form1->cxlblHID, Form1->cxlblToruqe, Form1->cxLabel3, Form1->cxlbl2,   Form1->cxlblDir,
  };
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    // Each press lands 3 pixels above the control's bottom edge, in its middle.
    const QPoint inside(control->width() / 2, control->height() - 3);
    QTest::mousePress(control, Qt::LeftButton, {}, inside);
    const QPointF to = Form1->mapFromGlobal(control->mapToGlobal(QPointF(inside))) + QPointF(40, 30);
    QMouseEvent move(QEvent::MouseMove, to, Form1->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Form1, &move);
    // The release goes to Form1 itself, so only the press decides whether a drag started.
    QTest::mouseRelease(Form1, Qt::LeftButton, {}, to.toPoint());
    EXPECT_EQ(Form1->pos(), QPoint(200, 100));
  }
  // The bare background between the boxes still drags.
  QTest::mousePress(Form1, Qt::LeftButton, {}, QPoint(500, 690));
  QMouseEvent move(QEvent::MouseMove, QPointF(520, 700), Form1->mapToGlobal(QPointF(520, 700)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(Form1, &move);
  QTest::mouseRelease(Form1, Qt::LeftButton, {}, QPoint(520, 700));
  // The press on the background at (500, 690) starts a drag, and the 20 by 10 movement takes Form1
  // from (200, 100) to (220, 110).
  EXPECT_EQ(Form1->pos(), QPoint(220, 110));
}

TEST_F(StartWindowTest, OnlyTheTopEdgeDragsTheProEditorAndOnlyTheArtworkTheStartWindow) {
  Form2->MakeBorderless();
  Form2->move(200, 100);
  Form2->show();
  Form3->move(50, 40);
  Form3->show();
  struct Press {
    QWidget* window;
    QWidget* control;
  };
  const Press presses[] = {
      {Form2, Form2->cxl2},
      {Form2, Form2->cxtTorque_sysamp},
      {Form2, Form2->btnOpen},
      {Form2, Form2->imgSTPic},
      {Form2, Form2},
      {Form3, Form3->imgST},
      {Form3, Form3->imgSetDefau},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.control->objectName().toStdString());
    const QPoint start = p.window->pos();
    // Controls are pressed 3 pixels from their top. Form2 itself is pressed at (500, 690), far
    // from its top edge.
    const QPoint inside = p.control == Form2 ? QPoint(500, 690) : QPoint(p.control->width() / 2, 3);
    QTest::mousePress(p.control, Qt::LeftButton, {}, inside);
    const QPointF to =
        p.window->mapFromGlobal(p.control->mapToGlobal(QPointF(inside))) + QPointF(40, 30);
    QMouseEvent move(QEvent::MouseMove, to, p.window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(p.window, &move);
    QTest::mouseRelease(p.window, Qt::LeftButton, {}, to.toPoint());
    // None of these presses may move its window.
    EXPECT_EQ(p.window->pos(), start);
  }
}

TEST_F(StartWindowTest, ProEditorMessagesAppearAtItsPlaceAfterADrag) {
  StartWithServo(ServoKind::kPro);
  Form2->move(300, 200);
  Form1->move(0, 0);
  Form2->btnReadClick(Form2->btnRead);
  ASSERT_THAT(dialogs.Texts(), ElementsAre("Success read parameter!"));
  // The message is placed from Form2's (300, 200), not Form1's (0, 0): (300, 200) + 350 = (650,
  // 550).
  EXPECT_EQ(dialogs.shown[0].Position(), QPoint(650, 550));
}

TEST_F(StartWindowTest, HitAreasSitExactlyWhereTheArtworkPutsThem) {
  EXPECT_EQ(Form3->img2->geometry(), QRect(918, 21, 40, 40));
  EXPECT_EQ(Form3->imgmin->geometry(), QRect(816, 16, 65, 49));
  EXPECT_EQ(Form3->imgST->geometry(), QRect(128, 528, 321, 81));
  EXPECT_EQ(Form3->imgSTPro->geometry(), QRect(552, 528, 321, 81));
  EXPECT_EQ(Form3->imgSetDefau->geometry(), QRect(816, 656, 145, 49));
  EXPECT_EQ(Form1->imgMin->geometry(), QRect(896, 0, 41, 33));
  EXPECT_EQ(Form1->imgClose->geometry(), QRect(948, 0, 41, 33));
  EXPECT_EQ(Form1->img3->geometry(), QRect(696, 40, 25, 25));
  EXPECT_EQ(Form1->vgscn1->geometry(), QRect(20, 0, 345, 68));
  EXPECT_EQ(Form2->img2->geometry(), QRect(8, -8, 881, 81));
  EXPECT_EQ(Form2->imgMini->geometry(), QRect(896, 0, 41, 33));
  EXPECT_EQ(Form2->imgClose->geometry(), QRect(952, 0, 33, 33));
  EXPECT_EQ(Form3->size(), QSize(995, 720));
  EXPECT_TRUE(Form3->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(Form1->windowFlags().testFlag(Qt::FramelessWindowHint));
  // Until shown, the pro editor keeps a 1181 by 822 size.
  EXPECT_EQ(Form2->size(), QSize(1181, 822)) << "made 995 x 720 only when shown";
}

TEST_F(StartWindowTest, MinimiseTakesAllVisibleWindowsDown) {
  Form3->show();
  // Only Form3 is shown here, so only its minimised state is checked.
  QTest::mouseClick(Form3->imgmin, Qt::LeftButton);
  EXPECT_TRUE(Form3->isMinimized());
}

TEST_F(StartWindowTest, ClosingEitherWindowEndsTheProgram) {
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    Form3->show();
    // The click runs from a zero-delay timer so that it happens inside the event loop started by
    // exec() below.
    QTimer::singleShot(0, [which] {
      if (which == 0) {
        QTest::mouseClick(Form3->img2, Qt::LeftButton);
      } else if (which == 1) {
        Form3->hide();
        Form1->show();
        QTest::mouseClick(Form1->imgClose, Qt::LeftButton);
      } else {
        Form3->hide();
        Form2->show();
        QTest::mouseClick(Form2->imgClose, Qt::LeftButton);
      }
    });
    // A watchdog turns a hang into a failure.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the program is still running after 5000 ms, the loop is ended with code 1 and the hang is
    // recorded, so the test fails.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::exit(1);
    });
    watchdog.start(5000);
    // A close through any of the three windows ends the event loop with code 0.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form2->isVisible());
  }
}

}  // namespace
}  // namespace quorvel::testing
