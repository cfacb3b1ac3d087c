#pragma once
// Start-up in two steps: the first window is put on screen, and what only
// later windows and the devices need is done once it is there.

#include <QWidget>
#include <functional>

namespace quorvel {

// Runs `work` once from the event loop, just after `window`'s first paint
// has been handled, so that the window appears without waiting for it.
// Should user input (a mouse button, a key, a wheel or touch) reach any
// object before that, `work` runs first, just before the input is handled,
// so that no handler ever runs without it. Nothing runs if the window is
// destroyed or the application ends before either happens.
void RunAfterFirstPaint(QWidget& window, std::function<void()> work);

}  // namespace quorvel
