#include "app/simulation_panel.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <memory>
#include <vector>

#include "ui/windows/form3.h"

namespace quorvel {
namespace {

// The program's window where the start window opens on a screen of this size.
QRect StartWindowOn(QSize screen) { return {StartWindowPosition(screen), QSize(995, 720)}; }

TEST(SimulationPanelPositionTest, BesideTheWindowWhereverThereIsRoomElseCoveringTheLeast) {
  const QSize column(128, 330);  // the panel with its frame
  const QSize strip(900, 120);   // a wide, low panel
  struct Case {
    const char* name;
    QRect screen;
    QRect window;
    QSize panel;
    QPoint expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"room on the right", {0, 0, 1920, 1080}, StartWindowOn({1920, 1080}), column, {1466, 180}},
      {"room on the right of a 1280 x 1024 screen", {0, 0, 1280, 1024}, StartWindowOn({1280, 1024}),
       column, {1146, 152}},
      {"room on the left only", {0, 0, 1920, 1080}, {900, 100, 995, 720}, column, {764, 100}},
      {"room below only", {0, 0, 1280, 1024}, StartWindowOn({1280, 1024}), strip, {143, 880}},
      {"room above only", {0, 0, 1280, 1024}, {143, 290, 995, 720}, strip, {143, 162}},
      {"a window dragged above the screen: the panel stays on it", {0, 0, 1920, 1080},
       {100, -50, 995, 720}, column, {1103, 0}},
      {"a second screen right of the first", {1920, 0, 1280, 1024}, {2063, 152, 995, 720}, column,
       {3066, 152}},
      {"a screen below a taskbar", {0, 40, 1920, 1040}, {463, 20, 995, 720}, column, {1466, 40}},
      // Every place covers some of the window: the screen's top-left corner
      // covers the least (the right side covers one column more).
      {"no room at all", {0, 0, 1024, 768}, StartWindowOn({1024, 768}), column, {0, 0}},
      {"a panel larger than the screen", {0, 0, 800, 600}, {10, 10, 995, 720}, {1000, 700}, {0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint at = SimulationPanelPosition(c.screen, c.window, c.panel);
    EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
    if (c.panel.width() <= c.screen.width() && c.panel.height() <= c.screen.height()) {
      EXPECT_TRUE(c.screen.contains(QRect(at, c.panel))) << "off the screen";
    }
  }
}

// The panel as built is narrow enough for the room beside the start window
// on a 1280 x 1024 screen, and low enough for the screen.
TEST(SimulationPanelTest, FitsBesideTheStartWindowOnA1280By1024Screen) {
  SimulationPanel panel(std::make_shared<sim::SimulatedAdapter>());
  panel.adjustSize();
  EXPECT_EQ(panel.width(), kPanelWidth);
  const QRect screen(0, 0, 1280, 1024);
  const QRect window = StartWindowOn(screen.size());
  const QSize outer = panel.size() + kPanelFrameAllowance;
  const QPoint at = SimulationPanelPosition(screen, window, outer);
  EXPECT_FALSE(QRect(at, outer).intersects(window))
      << "panel " << outer.width() << " x " << outer.height() << " at " << at.x() << "," << at.y();
  EXPECT_TRUE(screen.contains(QRect(at, outer)));
}

}  // namespace
}  // namespace quorvel
