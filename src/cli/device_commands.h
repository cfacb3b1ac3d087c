#pragma once
// The servo commands' rows: what each declares and runs, in the files of
// their jobs, and what those files share.

#include <algorithm>
#include <cctype>
#include <string>

#include "cli/cli.h"
#include "link/servo_session.h"
#include "params/parameter_block.h"

namespace quorvel::cli {

inline std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Opens the adapter, identifies the servo and reads its block as the
// editor's Read does.
int ReadServo(Context& context, ServoSession& session, ServoModel& model, ParameterBlock& block);

// list and status (status_commands.cpp)
int RunList(Context& context);
int RunStatus(Context& context);

// read, show and diff (read_commands.cpp)
void DefineRead(CLI::App& command, Arguments& args);
int RunRead(Context& context);
void DefineShow(CLI::App& command, Arguments& args);
int RunShow(Context& context);
void DefineDiff(CLI::App& command, Arguments& args);
int RunDiff(Context& context);

// write, set, preset, reset and flash (change_commands.cpp)
void DefineWrite(CLI::App& command, Arguments& args);
int RunWrite(Context& context);
void DefineSet(CLI::App& command, Arguments& args);
int RunSet(Context& context);
void DefinePreset(CLI::App& command, Arguments& args);
int RunPreset(Context& context);
int RunReset(Context& context);
void DefineFlash(CLI::App& command, Arguments& args);
int RunFlash(Context& context);

// flash --recover and leave-bootloader (recovery_commands.cpp)
int RunRecover(Context& context);
int RunLeaveBootloader(Context& context);

// code (code_commands.cpp)
void DefineCode(CLI::App& command, Arguments& args);
int RunCode(Context& context);

}  // namespace quorvel::cli
