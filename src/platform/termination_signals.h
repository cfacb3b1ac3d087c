#pragma once
// TERM, HUP and INT ask the program to end: the session is logging out, the
// terminal was closed, or the user pressed Ctrl-C. Ending at once could leave
// a servo in its bootloader halfway through an upgrade, so the handler only
// notes the request; a change under way looks at it between its steps and
// ends in its own way (an upgrade stops before its next packet and leaves the
// bootloader), and the program quits after that.
// Plain POSIX, no Qt.

#include <string_view>

namespace quorvel {

// Installs the handlers. `acknowledgement`, when given, must outlive the
// program (a literal); it is written to standard error, with a newline, on
// the first signal, so the user knows it was seen. Returns the read end of a
// pipe that turns readable when a signal arrives, for an event loop to watch
// (non-blocking; drain it with DrainTerminationPipe), or -1 when none could
// be made; the request is noted either way.
int InstallTerminationHandlers(std::string_view acknowledgement = {});

// Whether one of the signals has arrived since the handlers were installed.
bool TerminationRequested();

// Reads whatever the pipe holds, so the event loop is not woken again.
void DrainTerminationPipe(int fd);

}  // namespace quorvel
