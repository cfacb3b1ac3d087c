#pragma once
// quorvel-cli: every command is one row of one table. A row names the
// command, says how its arguments look in the help, declares its own
// arguments and options, and runs it. The parser (CLI11) and the help are
// built from the table.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/device_operations.h"
#include "link/servo_session.h"

namespace CLI {
class App;
}

namespace quorvel {
class HidDeviceController;
}

namespace quorvel::cli {

// Said once when Ctrl-C (a closed terminal, a TERM) arrives: a transfer under
// way is never cut; an upgrade stops between packets and leaves the
// bootloader.
inline constexpr std::string_view kInterruptAcknowledgement =
    "interrupted: finishing the transfer, then stopping";

// The exit status of a run of --each, or of an upgrade, that Ctrl-C (a
// closed terminal, a TERM) ended (128 + SIGINT).
inline constexpr int kExitInterrupted = 130;

// What the tool gets from the process it runs in; tests hand in their own.
struct Environment {
  std::ostream& out;
  std::ostream& err;
  // The real adapters (hidapi). Null when there is no way to reach them.
  HidDeviceController* devices = nullptr;
  // The protocol's pauses and the servo-wait interval; a real sleep outside
  // the tests.
  DeviceOperations::Pause pause = [](int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  // True once the user asked to stop (Ctrl-C); checked between servos only.
  std::function<bool()> interrupted = [] { return false; };
  // The process acknowledges Ctrl-C itself, the moment it arrives (the
  // signal handler); otherwise the first check that sees it does.
  bool acknowledgesInterrupt = false;
  // Standard output is a terminal: the upgrade draws a progress bar.
  bool terminal = false;
  FillerSource filler = DefaultFillerSource();
  // How long an answer may take; tests shorten it.
  int answerTimeoutMs = 1000;
  // Keeps other programs off the adapter while a command holds it; none for
  // the simulated adapter.
  AdapterLocker locker = {};
  // Where the journal of changes is kept; empty: no journal.
  std::string journalFolder = {};
};

// The options every command takes.
struct GlobalOptions {
  std::string device;    // --device PATH (or serial)
  std::string simulate;  // --simulate standard|pro
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  bool each = false;
  std::optional<std::uint8_t> keyByte;
};

// A command's own arguments; each row uses the fields it declares.
struct Arguments {
  std::vector<std::string> files;
  std::vector<std::string> assignments;  // set: NAME=VALUE
  std::string file;                      // set --file, show/read FILE
  std::string model;                     // --model standard|pro
  std::string preset;
  bool bytes = false;    // diff --bytes
  bool recover = false;  // flash --recover
  bool servo = false;    // code --servo
  std::string link;      // code --link BASE_URL
  // journal
  std::string journalAction;  // "", "show", "restore", "export" or "import"
  std::string journalId;
  std::string since;  // journal --since YYYY-MM-DD
  std::string until;
  std::string operation;
  bool before = false;  // journal restore --before / --after
  bool after = false;
};

struct Context {
  std::ostream& out;
  std::ostream& err;
  Environment& env;
  GlobalOptions options;
  Arguments args;
  // The controller the command talks to: the real one or the simulated one.
  HidDeviceController* devices = nullptr;
  // Resolves the firmware key byte (option, setting or built-in) on first use.
  std::function<std::uint8_t()> keyByte;
  // With --json: the document the command fills in; printed once, at the
  // end, with "error" and "status" added when the command failed.
  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  // The last error said (not notes or warnings): for --json and --each.
  std::string failure;
  // The interrupt was acknowledged already.
  bool interruptAcknowledged = false;
  // flash: the model the firmware file's header names, once it was checked.
  ServoModel firmwareModel = kServoNone;
  // The journal the commands' sessions record their changes in; none with
  // --simulate (nothing is kept between runs) or without a journal folder.
  std::shared_ptr<ChangeJournal> journal = {};
};

// True once the user asked to stop; acknowledges it the first time.
bool Interrupted(Context& context);

// How a row may be used.
enum CommandFlags : unsigned {
  kNone = 0,
  kEachServo = 2,  // can run with --each
};

struct Command {
  std::string_view group;    // "" for a top-level command, or "sfw"
  std::string_view name;     // "read", "encrypt"
  std::string_view args;     // argument names for the help, e.g. "[FILE]"
  std::string_view summary;  // one line for the help
  unsigned flags;
  void (*define)(CLI::App& command, Arguments& args);
  int (*run)(Context& context);
};

std::span<const Command> SfwCommands();
std::span<const Command> DeviceCommands();
std::span<const Command> JournalCommands();

// What `quorvel-cli --help` prints: every command, every option and the
// exit statuses (the man page is made from it).
std::string HelpText();
// Declares the options every command takes (and --version) on the parser.
void DefineGlobalOptions(CLI::App& app, GlobalOptions& options, std::string& keyText);

// Writes "quorvel-cli: <text>" and a line break to context.err, and keeps
// the text as the command's failure (not for "note: " and "warning: ").
void PrintError(Context& context, std::string_view text);
// Writes text and a line break to context.out unless --quiet, at once; with
// --json to context.err, so that standard output holds the document alone.
void PrintInfo(const Context& context, std::string_view text);
// Where the command's text goes: standard output, standard error with --json.
std::ostream& TextOut(const Context& context);

int RunCli(std::span<const std::string> args, Environment& environment);
// For callers without devices (firmware file commands only).
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace quorvel::cli
