#include "app/application.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <csignal>
#include <stdexcept>

#include "platform/termination_signals.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
namespace {

// The start-up around the windows: the application's title and the exception
// guard.
class ApplicationTest : public GuiFixture {};

// The title is what the task bar shows for a window: the application title
// alone, for every window. The platform appends an application display name
// to every title, so none is set.
TEST_F(ApplicationTest, EveryWindowIsTitledWithTheApplicationTitleAlone) {
  for (QWidget* window :
       {static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
    EXPECT_EQ(window->windowTitle(), "Quorvel") << window->objectName().toStdString();
  }
  const QString name = QCoreApplication::applicationName();
  EXPECT_EQ(name, "Quorvel");
  // Without a display name of its own the display name follows the name.
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  const QString displayName = QGuiApplication::applicationDisplayName();
  QCoreApplication::setApplicationName(name);
  EXPECT_EQ(displayName, "probe") << "a display name is set and would be appended to every title";
}

// TERM, HUP and INT end the program through its event loop, as closing its
// window does, also while a message box runs a loop of its own.
TEST(TerminationSignals, EachEndsTheEventLoopsAndIsNoted) {
  QuitOnTerminationSignals(*QCoreApplication::instance());
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    bool nestedEnded = false;
    bool stuck = false;
    QTimer::singleShot(0, [&] {
      QEventLoop messageBox;
      ASSERT_EQ(std::raise(signal), 0);
      messageBox.exec();
      nestedEnded = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      stuck = true;
      QCoreApplication::exit(1);
    });
    guard.start(10000);
    QCoreApplication::exec();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(nestedEnded);
    EXPECT_TRUE(TerminationRequested());
  }
}

// A handler that fails with an exception.
class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("Cannot open file x.qvm");
    if (e->type() == QEvent::User + 1) throw 42;
    return QObject::event(e);
  }
};

TEST(ExceptionGuard, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
  RecordingDialogs& recording = ApplicationDialogs();
  recording.shown.clear();
  Thrower thrower;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  QEvent other(static_cast<QEvent::Type>(QEvent::User + 1));
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &other));
  ASSERT_EQ(recording.shown.size(), 2u);
  EXPECT_TRUE(recording.shown[0].error);
  EXPECT_EQ(recording.shown[0].text, "Cannot open file x.qvm");
  EXPECT_EQ(recording.shown[1].text, "");
  // And the program goes on: events are still delivered.
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

TEST(ExceptionGuard, WhatEscapesStartUpIsShownAndTheResultIsZero) {
  RecordingDialogs recording;
  EXPECT_EQ(RunGuarded(recording, [] { throw std::runtime_error("no screen"); }), 0);
  EXPECT_EQ(RunGuarded(recording, [] { throw 7; }), 0);
  EXPECT_EQ(RunGuarded(recording, [] {}), 0);
  ASSERT_EQ(recording.shown.size(), 2u);
  EXPECT_TRUE(recording.shown[0].error);
  EXPECT_EQ(recording.shown[0].text, "no screen");
  EXPECT_EQ(recording.shown[1].text, "");
}

}  // namespace
}  // namespace quorvel::testing
