/*
 * These tests register work against a LoggingWindow through RunAfterFirstPaint and read one shared
 * Log of paints, handled input and a "work" marker to see when the work ran. It must run from the
 * event loop once the first paint of its own window has ended, and only once. Another window's
 * paint must not run it, and it must not run after its window is destroyed. Input sent to any
 * window before that paint makes the work run first, ahead of the handler. Pump drains the event
 * loop several times so that queued work gets its chance to run before the log is checked.
 */
#include "app/first_paint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Log = std::vector<std::string>;

// A window that notes its paints and the input it handles in one log with
// the deferred work.
class LoggingWindow : public QWidget {
 public:
  // The fixed size gives the window an area that can be exposed and painted once it is shown.
  explicit LoggingWindow(Log& log) : log_(log) { resize(200, 100); }

 protected:
  // The two entries bracket the paint, so the log shows whether the work ran inside the paint or
  // after it.
  void paintEvent(QPaintEvent*) override {
    log_.push_back("paint begins");
    QPainter(this).fillRect(rect(), Qt::darkRed);
    log_.push_back("paint ends");
  }
  void mousePressEvent(QMouseEvent*) override { log_.push_back("mouse press"); }
  void keyPressEvent(QKeyEvent*) override { log_.push_back("key press"); }

 private:
  // A reference: every test declares its Log before its windows, so the log outlives them.
  Log& log_;
};

void Pump() {
  // Several passes let events that were posted while earlier ones were handled run as well.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Counts only entries that are exactly "work", whatever paints and input surround them.
long Works(const Log& log) { return std::count(log.begin(), log.end(), "work"); }

TEST(RunAfterFirstPaintTest, RunsOnceFromTheEventLoopAfterTheFirstPaintEnds) {
  Log log;
  LoggingWindow window(log);
  RunAfterFirstPaint(window, [&] { log.push_back("work"); });
  window.show();
  // show() alone must not run the work; it may run only once a paint has ended.
  EXPECT_TRUE(log.empty()) << "ran from inside show";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Pump();
  ASSERT_GE(log.size(), 3u);
  // Later entries may be further paints, so only the first three are compared.
  EXPECT_EQ(Log(log.begin(), log.begin() + 3), (Log{"paint begins", "paint ends", "work"}));

  // A forced repaint and a hide and show give later paints; the count must still be one.
  window.repaint();
  window.hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Pump();
  EXPECT_EQ(Works(log), 1) << "ran again on a later paint";
}

TEST(RunAfterFirstPaintTest, NothingRunsBeforeAPaintOfItsWindowOrInput) {
  Log log;
  LoggingWindow watched(log);
  LoggingWindow other(log);
  RunAfterFirstPaint(watched, [&] { log.push_back("work"); });
  Pump();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  Pump();
  // watched is never shown, so it never paints and its work stays pending.
  EXPECT_EQ(Works(log), 0) << "another window's paint ran it";
}

TEST(RunAfterFirstPaintTest, NothingRunsOnceItsWindowIsGone) {
  Log log;
  LoggingWindow other(log);
  {
    // The inner scope destroys watched before any paint or input, so the work must be dropped.
    LoggingWindow watched(log);
    RunAfterFirstPaint(watched, [&] { log.push_back("work"); });
  }
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QCoreApplication::sendEvent(&other, &key);
  Pump();
  // Only the handler's entry appears: the key press to other did not run the dropped work.
  EXPECT_EQ(log, Log{"key press"});
}

// Input that comes before the first paint, to any window, is handled after
// the work, so that no handler runs without what the work sets up; the paint
// then runs nothing.
TEST(RunAfterFirstPaintTest, InputBeforeTheFirstPaintIsHandledAfterTheWork) {
  struct Case {
    const char* name;
    std::function<void(QWidget&)> send;
    const char* handled;
  };
  const std::vector<Case> cases = {
      {"a mouse button",
       [](QWidget& w) {
         QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(&w, &press);
       },
       "mouse press"},
      {"a key",
       [](QWidget& w) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
         QCoreApplication::sendEvent(&w, &key);
       },
       "key press"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    Log paints;
    // The watched window logs into its own paints log, so log holds only the work and the input.
    LoggingWindow watched(paints);
    LoggingWindow other(log);
    RunAfterFirstPaint(watched, [&] { log.push_back("work"); });
    c.send(other);
    // sendEvent delivers synchronously, so the work has already run before the handler's entry is
    // added.
    EXPECT_EQ(log, (Log{"work", c.handled}));
    watched.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&watched));
    Pump();
    // The first paint, coming after the input, finds the work done and does not run it again.
    EXPECT_EQ(Works(log), 1);
  }
}

}  // namespace
}  // namespace quorvel
