#include "platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorvel {

namespace {

// What the handler may touch: lock-free atomics and plain words set before
// the handlers are installed.
volatile std::sig_atomic_t requested = 0;
int wakeReadEnd = -1;
int wakeWriteEnd = -1;
const char* acknowledgementText = nullptr;
std::size_t acknowledgementSize = 0;

extern "C" void NoteTermination(int) {
  const int savedErrno = errno;
  if (requested == 0 && acknowledgementText != nullptr) {
    // Nothing can be done about a failed write here.
    if (::write(STDERR_FILENO, acknowledgementText, acknowledgementSize) < 0 ||
        ::write(STDERR_FILENO, "\n", 1) < 0) {
    }
  }
  requested = 1;
  if (wakeWriteEnd >= 0 && ::write(wakeWriteEnd, "t", 1) < 0) {
    // A full pipe already wakes the loop.
  }
  errno = savedErrno;
}

}  // namespace

int InstallTerminationHandlers(std::string_view acknowledgement) {
  if (!acknowledgement.empty()) {
    acknowledgementText = acknowledgement.data();
    acknowledgementSize = acknowledgement.size();
  }
  if (wakeWriteEnd < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeReadEnd = ends[0];
      wakeWriteEnd = ends[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = NoteTermination;
  sigemptyset(&action.sa_mask);
  // Reads and writes in flight go on; the request is looked at between steps.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    // Fails only for an invalid signal number or action.
    ::sigaction(signal, &action, nullptr);
  }
  return wakeReadEnd;
}

bool TerminationRequested() { return requested != 0; }

void DrainTerminationPipe(int fd) {
  char buffer[64];
  while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace quorvel
