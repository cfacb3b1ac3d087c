#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "platform/adapter_locker.h"
#include "platform/hidapi_device_controller.h"
#include "platform/journal_folder.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Ctrl-C, a closed terminal or a TERM: the command looks at it between
  // servos and between an upgrade's packets, so a servo is never left in its
  // bootloader; a short transfer runs to its end.
  static const std::string acknowledgement =
      "quorvel-cli: " + std::string(quorvel::cli::kInterruptAcknowledgement);
  quorvel::InstallTerminationHandlers(acknowledgement);
  quorvel::HidapiDeviceController devices;
  quorvel::cli::Environment environment{std::cout, std::cerr};
  environment.devices = &devices;
  environment.locker = quorvel::FileAdapterLocker("quorvel-cli");
  environment.journalFolder = quorvel::DefaultJournalFolder();
  environment.interrupted = [] { return quorvel::TerminationRequested(); };
  environment.acknowledgesInterrupt = true;
  environment.terminal = ::isatty(STDOUT_FILENO) == 1;
  return quorvel::cli::RunCli(args, environment);
}
