#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/adapter_locker.h"
#include "platform/hidapi_device_controller.h"

namespace {

// Set by Ctrl-C; the command looks at it only between servos, so a transfer
// or an upgrade always runs to its end.
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void RequestInterrupt(int) { interruptRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::signal(SIGINT, RequestInterrupt);
  std::signal(SIGTERM, RequestInterrupt);
  quorvel::HidapiDeviceController devices;
  quorvel::cli::Environment environment{std::cout, std::cerr};
  environment.devices = &devices;
  environment.locker = quorvel::FileAdapterLocker("quorvel-cli");
  environment.interrupted = [] { return interruptRequested != 0; };
  environment.terminal = ::isatty(STDOUT_FILENO) == 1;
  return quorvel::cli::RunCli(args, environment);
}
