#pragma once
// quorvel-cli run in-process beside the windows, against the window
// fixture's simulated adapter. The windows hold the adapter, so the tool
// reaches it through a controller of its own, as another program would.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/simulated_device_controller.h"
#include "ui/windows/gui_fixture.h"

namespace quorvel::testing {

class CliBesideWindows : public GuiFixture {
 protected:
  struct CliRun {
    int status;
    std::string out;
    std::string err;
  };

  CliRun Cli(const std::vector<std::string>& args) {
    if (cliDevices.Adapters().empty()) cliDevices.AddAdapter(adapter);
    std::ostringstream out;
    std::ostringstream err;
    cli::Environment env{out, err};
    env.devices = &cliDevices;
    env.answerTimeoutMs = 5;
    env.pause = [this](int ms) { adapter->RecordPause(ms); };
    const int status = cli::RunCli(args, env);
    return {status, out.str(), err.str()};
  }

  // A file in the test's own temporary folder.
  QString Path(const std::string& name) const {
    return QDir(dir.path()).filePath(QString::fromStdString(name));
  }

  SimulatedDeviceController cliDevices;
  QTemporaryDir dir;
};

}  // namespace quorvel::testing
