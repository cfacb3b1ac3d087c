#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "platform/adapter_locker.h"
#include "platform/hidapi_device_controller.h"
#include "platform/journal_folder.h"

namespace {

// Set by Ctrl-C (or SIGTERM); the command looks at it only between servos, so
// a transfer or an upgrade always runs to its end.
volatile std::sig_atomic_t interruptRequested = 0;

// Says at once that the signal was seen; write() with fixed text is all a
// signal handler may do.
extern "C" void RequestInterrupt(int) {
  if (interruptRequested == 0) {
    constexpr std::string_view prefix = "quorvel-cli: ";
    constexpr std::string_view text = quorvel::cli::kInterruptAcknowledgement;
    // Nothing can be done about a failed write here.
    if (::write(STDERR_FILENO, prefix.data(), prefix.size()) < 0 ||
        ::write(STDERR_FILENO, text.data(), text.size()) < 0 || ::write(STDERR_FILENO, "\n", 1) < 0) {
    }
  }
  interruptRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // signal() fails only for a signal number or handler that is not valid.
  std::signal(SIGINT, RequestInterrupt);   // NOLINT(cert-err33-c): cannot fail
  std::signal(SIGTERM, RequestInterrupt);  // NOLINT(cert-err33-c): cannot fail
  quorvel::HidapiDeviceController devices;
  quorvel::cli::Environment environment{std::cout, std::cerr};
  environment.devices = &devices;
  environment.locker = quorvel::FileAdapterLocker("quorvel-cli");
  environment.journalFolder = quorvel::DefaultJournalFolder();
  environment.interrupted = [] { return interruptRequested != 0; };
  environment.acknowledgesInterrupt = true;
  environment.terminal = ::isatty(STDOUT_FILENO) == 1;
  return quorvel::cli::RunCli(args, environment);
}
