#pragma once
// Running a changing command on the servo attached, or with --each on one
// servo after another: each waited for, changed, and waited for to be
// removed, as the windows' poll sees servos come and go.

#include <string>

#include "cli/cli.h"
#include "link/servo_session.h"

namespace quorvel::cli {

// What one servo got.
struct Applied {
  std::string what;       // "wrote x.qvm to the standard servo and read it back"
  bool restarts = false;  // the servo restarts (an upgrade reached its bootloader)
};

// What one servo gets: write, set, preset or flash. The session is open
// and the adapter passed its check; the servo is not identified yet.
using Apply = int (*)(Context& context, ServoSession& session, Applied& applied);

// Opens the adapter and applies `apply` to its servo, or with --each to one
// servo after another until Ctrl-C or the adapter is gone. Returns the exit
// status.
int RunOnce(Context& context, Apply apply);

}  // namespace quorvel::cli
