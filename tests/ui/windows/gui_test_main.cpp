// Test main for window tests: one application object for the whole run,
// whose error boxes are recorded instead of shown.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/application.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {
RecordingDialogs& ApplicationDialogs() {
  static RecordingDialogs dialogs;
  return dialogs;
}
}  // namespace quorvel::testing

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings (the firmware key byte) come from a folder of the test's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::QuorvelApplication app(argc, argv, quorvel::testing::ApplicationDialogs());
  return RUN_ALL_TESTS();
}
