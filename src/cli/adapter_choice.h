#pragma once
// The adapter a command works with: chosen among the present ones, opened
// through the platform's device controller and handed to the servo session,
// which locks and checks it; the servo behind it identified.

#include <memory>
#include <string>

#include "cli/cli.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_operations.h"
#include "link/servo_session.h"
#include "params/parameter_block.h"

namespace quorvel::cli {

// A session with the command's pauses, time-out and adapter lock.
ServoSession NewSession(const Context& context);

// Says once, as a warning, that the journal could not keep a change. With
// --json and a journal, the command's document (filled in already) names the
// change's entry ("journal_entry", null when none was kept) and the warning
// ("journal_warning", null when there is none).
void ReportJournalProblem(Context& context, ServoSession& session);

// Picks the adapter (--device, or the only one present), opens it and hands
// it to the session (lock and adapter check). On failure says why and
// returns the exit status; kExitOk when the session is ready.
int OpenAdapter(Context& context, ServoSession& session);

// The status request and the block read of the poll's identification.
// Says why and returns the exit status when there is no servo of a known
// model; sets state.servoModel on success. `noServoAdvice` is added to the
// text when no servo answers.
int IdentifyServo(Context& context, ServoSession& session, ServoModel& model,
                  ParameterBlock* block = nullptr, std::string_view noServoAdvice = {});

// Says what failed and why (the link layer's cause) and returns the exit
// status that belongs to the result.
int ReportServoFailure(Context& context, std::string_view what, const ServoResult& result);

}  // namespace quorvel::cli
