#pragma once
// Runs the Qt event loop until a condition holds or a time bound passes.

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace quorvel::testing {

// Returns whether done() holds; gives up after boundMs. The bound only ends a
// broken run: what a test waits for should come in a small part of it.
inline bool RunLoopUntil(const std::function<bool()>& done, int boundMs) {
  QEventLoop loop;
  QTimer check;
  QTimer giveUp;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
  check.start(10);
  giveUp.setSingleShot(true);
  giveUp.start(boundMs);
  if (!done()) loop.exec();
  return done();
}

}  // namespace quorvel::testing
