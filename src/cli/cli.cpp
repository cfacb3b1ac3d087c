/*
 * Builds and runs the quorvel-cli command line from three command tables, which feed the help
 * text, the CLI11 parser and the suggestions for mistyped commands alike. RunCli first moves
 * command options given before the command to just after it. It then registers one subcommand per
 * table row, putting grouped rows under a shared group subcommand, parses, checks the global
 * options and hands a Context to the chosen row's run function. With --simulate that Context talks
 * to a simulated controller that lives for the run, and with --json its result document is printed
 * once, after the run. PrintError, PrintInfo, TextOut and Interrupted are the output and Ctrl-C
 * helpers the commands share.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>

#include "cli/settings_view.h"
#include "firmware/firmware_key.h"
#include "platform/firmware_key_setting.h"
#include "platform/journal_folder.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"

#ifndef QUORVEL_VERSION
// Used in the --version text when the build defines no QUORVEL_VERSION.
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::cli {
namespace {

using Table = std::span<const Command> (*)();
// This order is the order of the commands in the help, of their registration in the parser, and of
// the search for a nearest command.
constexpr std::array<Table, 3> kTables = {&DeviceCommands, &JournalCommands, &SfwCommands};

// Longer text comes back whole, not cut, so a usage over 24 characters pushes the first line of
// its summary to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Joins group, name and argument names with single spaces, leaving out empty parts: group "sfw",
// name "encrypt" and args "[FILE]" give "sfw encrypt [FILE]".
std::string Usage(const Command& command) {
  std::string usage = command.group.empty() ? "" : std::string(command.group) + " ";
  usage += std::string(command.name);
  if (!command.args.empty()) usage += " " + std::string(command.args);
  return usage;
}

}  // namespace

std::string HelpText() {
  std::string text =
      "Usage: quorvel-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
      "Configure QX-MD servos through the USB adapter, and pack, unpack and check\n"
      "firmware files. Options may stand before or after the command.\n"
      "\n"
      "Commands:\n";
  // Each row starts with two spaces and its usage padded to 24 columns; the summary follows after
  // two more spaces, at column 28.
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      text += "  " + Padded(Usage(command), 24);
      // Summaries wrap at 79 columns, continued under their first word.
      std::string line;
      // Splits the summary at single spaces into words and fills lines word by word.
      std::size_t start = 0;
      const std::string summary(command.summary);
      while (start < summary.size()) {
        std::size_t end = summary.find(' ', start);
        if (end == std::string::npos) end = summary.size();
        const std::string word = summary.substr(start, end - start);
        // Starts a new line when column 28 plus the line, a space and the word would pass column
        // 79: a 40-character line and a 12-character word give 28+40+1+12 = 81 and wrap. The first
        // word of a line is never moved, however long.
        if (!line.empty() && 28 + line.size() + 1 + word.size() > 79) {
          // The 26 spaces plus the two written before the next line put the continuation at column
          // 28, under the summary's first word.
          text += "  " + line + "\n" + std::string(26, ' ');
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps past the space; after the last word, end is the summary's size, so start passes it
        // and the loop ends.
        start = end + 1;
      }
      text += "  " + line + "\n";
    }
  }
  text +=
      "\n"
      "Options:\n"
      "  -d, --device PATH         use the adapter with this node path (or serial)\n"
      "                            when several are plugged in\n"
      "  --simulate MODEL          use the built-in simulated adapter with a\n"
      "                            factory-fresh servo: standard or pro\n"
      "  --each                    write, set, preset, flash: wait for a servo, apply,\n"
      "                            wait for its removal, again until Ctrl-C. What no\n"
      "                            servo would take (a file that cannot be read, a\n"
      "                            firmware file that is refused, names or values no\n"
      "                            model has) is refused before the first servo\n"
      "  --json                    one JSON document on standard output, also for a\n"
      "                            failure ({\"error\": ..., \"status\": N}); write, set,\n"
      "                            preset, reset and flash tell what they did (values\n"
      "                            before and after, the read-back)\n"
      "  -q, --quiet               print only results and errors\n"
      "  -v, --verbose             print every report sent and received, in hex, on\n"
      "                            standard error\n"
      "  --model MODEL             write, show, diff, set --file, code: the model\n"
      "                            (standard or pro) of a settings file whose model is\n"
      "                            not known.\n"
      "                            A file's model tag decides; files saved by Quorvel\n"
      "                            carry none and are known by bytes 53, 55, 57 and\n"
      "                            58, which only the pro editor writes (all zero:\n"
      "                            standard). write needs --model for a file of\n"
      "                            unknown model. A file of another model than the\n"
      "                            attached servo or --model is refused, and so is\n"
      "                            --model against the servo\n"
      "                            flash --recover: the model of the servo left in\n"
      "                            its bootloader, which cannot say it itself.\n"
      "                            journal: list only entries of this model\n"
      "  --recover                 flash: for a servo left in its bootloader that no\n"
      "                            longer answers: everything is checked first, then\n"
      "                            the upgrade runs from the bootloader handshake on\n"
      "  --since DAY, --until DAY  journal: entries of these days (YYYY-MM-DD)\n"
      "  --operation OP            journal: only write, set, preset, reset, flash,\n"
      "                            recover (flash --recover), leave-bootloader or\n"
      "                            restore\n"
      "  --before, --after         journal restore: the block before the change (the\n"
      "                            default) or after it\n"
      "  --file FILE               set: change the settings file FILE, not the servo\n"
      "                            (a set-up code: print the changed code)\n"
      "  --servo                   code: the servo's set-up, not a settings file's\n"
      "  --link BASE_URL           code: also print the link that opens the set-up in\n"
      "                            the web page at BASE_URL (BASE_URL#setup=CODE)\n"
      "  --bytes                   diff: also compare the bytes no value explains (the\n"
      "                            model tag, bytes no editor manages)\n"
      "  --key-byte N              key byte of firmware files: 0..255, or 0x00..0xFF;\n"
      "                            without it the setting firmware/keyByte is used\n"
      "                            (QSettings \"Quorvel\"/\"Quorvel\"), else the built-in key\n"
      "  -h, --help                show this help (COMMAND --help: that command's)\n"
      "  --version                 show the version\n"
      "\n";
  // The settings part of the help comes from SettingsHelp and sits between the options and the
  // notes on VALUE.
  text += SettingsHelp();
  text +=
      "VALUE is the slider position: trim is signed (negative = L), direction also\n"
      "takes CW or CCW.\n"
      "A set-up code (QV-..., see code) stands wherever a settings FILE does: show,\n"
      "diff, write and set --file take one.\n"
      "\n"
      "Exit status:\n"
      "  0  success\n"
      "  1  another failure: a file cannot be read or written, a firmware file\n"
      "     cannot be packed or unpacked, sfw inspect finds an image an upload\n"
      "     would refuse, flash finds no room for the decrypted firmware in the\n"
      "     temporary folder\n"
      "  2  wrong command line, a setting or value refused, or several adapters\n"
      "     and no --device\n"
      "  3  no adapter, another program holds it, it cannot be opened (access\n"
      "     rights) or locked, or it fails its check\n"
      "  4  no servo (reset too), a servo of unknown model, a file, preset or\n"
      "     setting of the other model, --model against a file's model or the\n"
      "     servo, or a file of unknown model and no --model (write, show,\n"
      "     set --file, diff)\n"
      "  5  transfer failed (time-out, refused answer, unplugged; a write cut\n"
      "     between its two reports may leave its first 59 bytes written), the\n"
      "     factory reset unconfirmed, or after an upgrade the servo did not confirm\n"
      "     leaving its bootloader, or (--each) did not come back\n"
      "  6  verify mismatch: the servo holds other bytes than were written\n"
      "  7  the firmware file was refused (missing, not a firmware file for this\n"
      "     key, a refused image, another model); only another bootloader version\n"
      "     is found after the handshake\n"
      "  8  diff: a value differs (with --bytes: any byte)\n"
      "With --each: 0 when every servo was done, else the status of the last\n"
      "failure; 3 when the adapter goes away (it is no longer listed); 130 when\n"
      "Ctrl-C ended the run (after the servo under way and the summary).\n"
      "\n"
      "The journal of changes: before every change to a servo its block is kept,\n"
      "and after it the block then, in ~/.local/share/Quorvel/journal (or\n"
      "$XDG_DATA_HOME/Quorvel/journal), one folder per day. 'journal' lists them,\n"
      "'journal show ID' prints both blocks and their difference, 'journal restore\n"
      "ID' writes a kept block back whole and reads it back. An entry is begun\n"
      "before the change is sent; one whose end was never recorded (the program\n"
      "ended during the change) is listed as unfinished and has no block after.\n"
      "Entries that cannot be read are named on standard error (with --json under\n"
      "\"unreadable\"; the entries are under \"entries\"). Changing commands name\n"
      "their entry in --json output (\"journal_entry\", \"journal_warning\").\n";
  return text;
}

namespace {

// The simulated adapter with its servo and the servo's bootloader, so that
// every command, flash included, can be tried without hardware.
struct Simulation {
  // Owns the simulated controller; RunCli points the Context's devices at it, so the Simulation
  // must outlive the command's run.
  std::unique_ptr<SimulatedDeviceController> controller;
  // Declared last: detaches from the adapter before the controller goes.
  std::unique_ptr<sim::SimulatedBootloader> bootloader;
};

// Builds one simulated adapter with a factory-fresh servo of the given model and a bootloader
// attached to it, and hands the adapter to a new controller.
Simulation MakeSimulation(const std::string& model) {
  Simulation simulation;
  simulation.controller = std::make_unique<SimulatedDeviceController>();
  auto adapter = std::make_shared<sim::SimulatedAdapter>("sim:adapter-0");
  // Any model other than "pro" gives a standard servo; --simulate accepts only "standard" and
  // "pro".
  adapter->AttachServo(model == "pro" ? sim::ServoKind::kPro : sim::ServoKind::kStandard);
  simulation.bootloader =
      std::make_unique<sim::SimulatedBootloader>(static_cast<std::uint32_t>(std::random_device{}()));
  // The bootloader attaches through the shared pointer before it is moved into the controller,
  // which leaves the local pointer empty.
  simulation.bootloader->AttachTo(adapter);
  simulation.controller->AddAdapter(std::move(adapter));
  return simulation;
}

}  // namespace

// --key-byte lands in keyText as text; RunCli turns it into the key byte after parsing, so that a
// bad value gets its own usage message.
void DefineGlobalOptions(CLI::App& app, GlobalOptions& options, std::string& keyText) {
  // CLI11 reports --version by throwing CallForVersion, which RunCli catches and prints.
  app.set_version_flag("--version", "quorvel-cli " QUORVEL_VERSION);
  app.add_option("-d,--device", options.device, "adapter node path or serial");
  app.add_option("--simulate", options.simulate, "standard|pro")
      ->check(CLI::IsMember({"standard", "pro"}));
  app.add_flag("--json", options.json, "JSON output");
  app.add_flag("-q,--quiet", options.quiet, "print only results and errors");
  app.add_flag("-v,--verbose", options.verbose, "print every report in hex");
  app.add_flag("--each", options.each, "one servo after another");
  app.add_option("--key-byte", keyText, "key byte of firmware files");
}

void PrintError(Context& context, std::string_view text) {
  context.err << "quorvel-cli: " << text << std::endl;
  // Only real errors become the failure that --json reports as "error"; text starting with "note:
  // " or "warning: " is printed but leaves the failure as it was.
  if (!text.starts_with("note: ") && !text.starts_with("warning: ")) context.failure = text;
}

std::ostream& TextOut(const Context& context) {
  return context.options.json ? context.err : context.out;
}

void PrintInfo(const Context& context, std::string_view text) {
  if (!context.options.quiet) TextOut(context) << text << std::endl;
}

bool Interrupted(Context& context) {
  if (!context.env.interrupted()) return false;
  // The message is written at most once per run, and not at all when the environment acknowledges
  // Ctrl-C itself; later calls still return true.
  if (!context.interruptAcknowledged && !context.env.acknowledgesInterrupt) {
    context.err << "quorvel-cli: " << kInterruptAcknowledgement << std::endl;
  }
  context.interruptAcknowledged = true;
  return true;
}

namespace {

// The options a command declares that the help lists with the others; they
// are accepted before the command too.
constexpr std::array<std::string_view, 11> kCommandOptions = {"--model",     "--file",   "--bytes",
                                                              "--recover",   "--since",  "--until",
                                                              "--operation", "--before", "--after",
                                                              "--servo",     "--link"};
// Options that take the next argument as their value, so the scans in this file skip that value
// instead of taking it for a command.
constexpr std::array<std::string_view, 11> kTakesValue = {"-d",         "--device", "--simulate",
                                                          "--key-byte", "--model",  "--file",
                                                          "--since",    "--until",  "--operation",
                                                          "--link",     "--"};

// "--" never counts as taking a value, whatever the table holds.
bool TakesValue(std::string_view arg) {
  return arg != "--" && std::find(kTakesValue.begin(), kTakesValue.end(), arg) != kTakesValue.end();
}

// Moves command options given before the command to just after it, so that
// every option of the help may stand on either side of the command.
std::vector<std::string> CommandOptionsAfterCommand(std::span<const std::string> args) {
  // before collects command options with their values, rest the global ones, in the order they
  // were given.
  std::vector<std::string> before;
  std::vector<std::string> rest;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The name without any "=value" part, so "--model=pro" is found as "--model".
    const std::string name = arg.substr(0, arg.find('='));
    // The first word not starting with "-" is taken for the command and ends the scan.
    if (!arg.starts_with("-")) break;
    const bool commandOption =
        std::find(kCommandOptions.begin(), kCommandOptions.end(), name) != kCommandOptions.end();
    std::vector<std::string>& into = commandOption ? before : rest;
    into.push_back(arg);
    // The full argument is checked, so "--model=pro" carries its value inside and the next word is
    // left alone, while "--model pro" takes "pro" along.
    if (TakesValue(arg) && i + 1 < args.size()) into.push_back(args[++i]);
  }
  // Nothing to move, or no command word to move it behind: the arguments are returned as given.
  if (before.empty() || i == args.size()) return {args.begin(), args.end()};
  // The command word, and for a group ("sfw") its subcommand.
  rest.push_back(args[i++]);
  if (rest.back() == "sfw" && i < args.size() && !args[i].starts_with("-")) rest.push_back(args[i++]);
  rest.insert(rest.end(), before.begin(), before.end());
  rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return rest;
}

// Levenshtein distance, counting insertions, deletions and substitutions, kept in one row: "raed"
// against "read" is 2, two substitutions.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // diagonal holds the previous row's value at j-1, above its value at j, and row[j-1] the
      // current row's value at j-1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The command a mistyped word most likely meant; empty when none is close.
std::string NearestCommand(std::string_view word, bool inSfw) {
  std::string best;
  // Because the comparison is strict, a tie keeps the command found first.
  std::size_t bestDistance = 3;  // at most two edits away
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      // Inside sfw only sfw commands are candidates; outside it only top-level commands and the
      // word "sfw" itself.
      if ((command.group == "sfw") != inSfw) continue;
      const std::size_t distance = EditDistance(word, command.name);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = std::string(command.name);
      }
    }
    // This check runs once per table; a later run never replaces an equal distance, so repeating
    // it changes nothing.
    if (!inSfw && EditDistance(word, "sfw") < bestDistance) {
      bestDistance = EditDistance(word, "sfw");
      best = "sfw";
    }
  }
  return best;
}

// Why a command line was refused, in the user's terms: an unknown option by
// its name, a mistyped command with the nearest command.
std::string UsageProblem(std::span<const std::string> args, const CLI::App& app,
                         const CLI::ParseError& error) {
  // Every long and short option name of the parser, of each subcommand and of each subcommand's
  // subcommands, with its dashes.
  std::vector<std::string> known;
  auto collect = [&](const CLI::App& from) {
    for (const CLI::Option* option : from.get_options()) {
      for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
      for (const std::string& name : option->get_snames()) known.push_back("-" + name);
    }
  };
  collect(app);
  for (const CLI::App* sub : app.get_subcommands({})) {
    collect(*sub);
    for (const CLI::App* inner : sub->get_subcommands({})) collect(*inner);
  }
  bool inSfw = false;
  bool afterCommand = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after "--" is an argument, never an option or a command.
    if (arg == "--") break;
    if (arg.starts_with("-") && arg.size() > 1) {
      const std::string name = arg.substr(0, arg.find('='));
      // A name of one dash followed by more than one letter, such as "-qv", is let through as a
      // cluster of short flags rather than reported.
      if (std::find(known.begin(), known.end(), name) == known.end() &&
          !(name.size() > 2 && name[1] != '-')) {
        return "unknown option '" + name + "'";
      }
      // Only the spaced form "--model pro" has a separate value to skip.
      if (TakesValue(name) && name == arg) ++i;
      continue;
    }
    // After the command word, the remaining words are its arguments and are not checked.
    if (afterCommand) continue;
    // The first "sfw" switches the check to the sfw subcommands for the next word.
    if (arg == "sfw" && !inSfw) {
      inSfw = true;
      continue;
    }
    bool isCommand = false;
    for (const Table table : kTables) {
      for (const Command& command : table()) {
        // A word counts as a command only at the current level, so a sfw subcommand name given
        // without "sfw" is reported unknown.
        isCommand = isCommand || ((command.group == "sfw") == inSfw && command.name == arg);
      }
    }
    if (isCommand) {
      afterCommand = true;
      continue;
    }
    std::string text = "unknown command '" + std::string(inSfw ? "sfw " : "") + arg + "'";
    if (const std::string nearest = NearestCommand(arg, inSfw); !nearest.empty()) {
      text += "; did you mean '" + std::string(inSfw ? "sfw " : "") + nearest + "'?";
    }
    return text;
  }
  // Every word checked out, but the parser found no subcommand: the required-subcommand error is
  // reported in plain words.
  if (error.get_name() == "RequiredError" && app.get_subcommands().empty()) {
    return "no command given";
  }
  // Anything else keeps CLI11's own message.
  return error.what();
}

// Always writes the problem and a hint to standard error; with --json a JSON document with "error"
// and "status" also goes to standard output. Returns kExitUsage.
int PrintUsageError(Environment& env, bool json, const std::string& text) {
  env.err << "quorvel-cli: " << text << "\n"
          << "Try 'quorvel-cli --help'.\n";
  if (json) {
    env.out << nlohmann::ordered_json{{"error", text}, {"status", kExitUsage}}.dump(2) << "\n";
  }
  return kExitUsage;
}

}  // namespace

int RunCli(std::span<const std::string> givenArgs, Environment& env) {
  GlobalOptions options;
  Arguments arguments;
  std::string keyText;
  // Parsing and the usage checks both see the rearranged arguments.
  const std::vector<std::string> args = CommandOptionsAfterCommand(givenArgs);
  // Looked up in the raw words because options.json is not yet set when parsing fails.
  const bool jsonAsked = std::find(args.begin(), args.end(), "--json") != args.end();

  CLI::App app("Configure QX-MD servos through the USB adapter.", "quorvel-cli");
  // With fallthrough, options a subcommand does not know are matched on its parent, so global
  // options may also follow the command.
  app.fallthrough();
  // Exactly one command must be given; the group subcommand below makes the same demand of its own
  // subcommands.
  app.require_subcommand(1);
  DefineGlobalOptions(app, options, keyText);

  struct Selected {
    CLI::App* app;
    const Command* command;
  };
  std::vector<Selected> selectable;
  std::map<std::string, CLI::App*> groups;
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      CLI::App* parent = &app;
      if (!command.group.empty()) {
        const std::string group(command.group);
        if (!groups.contains(group)) {
          // The group subcommand is made at its first row and reused for the rest of that group's
          // rows.
          groups[group] = app.add_subcommand(group, "firmware files");
          groups[group]->fallthrough();
          groups[group]->require_subcommand(1);
        }
        parent = groups[group];
      }
      CLI::App* sub = parent->add_subcommand(std::string(command.name), std::string(command.summary));
      sub->fallthrough();
      // Each row binds its options and positionals to the one shared Arguments.
      command.define(*sub, arguments);
      selectable.push_back({sub, &command});
    }
  }

  // CLI11's vector form of parse takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Plain --help shows the full help text; after a command, CLI11's help for that command.
    if (app.get_subcommands().empty()) {
      env.out << HelpText();
    } else {
      env.out << app.help();
    }
    return kExitOk;
  } catch (const CLI::CallForVersion& version) {
    env.out << version.what() << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    // jsonAsked rather than options.json, which may not have been set.
    return PrintUsageError(env, jsonAsked, UsageProblem(args, app, error));
  }

  auto usageError = [&](const std::string& text) { return PrintUsageError(env, options.json, text); };
  // Also taken when --key-byte was given with empty text, which then has to pass ParseKeyByte like
  // any other value.
  if (!keyText.empty() || app.count("--key-byte") > 0) {
    options.keyByte = ParseKeyByte(keyText);
    if (!options.keyByte)
      return usageError("--key-byte takes a number from 0 to 255 (or 0x00 to 0xFF)");
  }
  const Command* command = nullptr;
  // Only the chosen row's subcommand is marked parsed, because exactly one command is required.
  for (const Selected& selected : selectable) {
    if (selected.app->parsed()) {
      command = selected.command;
    }
  }
  if (command == nullptr) return usageError("no command given");
  // --each is accepted only for rows flagged kEachServo.
  if (options.each && (command->flags & kEachServo) == 0) {
    return usageError("--each is only available for write, set, preset and flash");
  }
  if (options.quiet && options.verbose) return usageError("--quiet and --verbose exclude each other");

  // Declared before the Context so the simulated controller outlives the command that uses it.
  Simulation simulation;
  // The options and arguments are copied in here, after parsing, so the command sees their final
  // values.
  Context context{env.out,   env.err,     env,       options,
                  arguments, env.devices, {},        nlohmann::ordered_json::object(),
                  {},        false,       kServoNone};
  // A simulated run keeps no journal; a real one keeps it only when the environment names a
  // folder.
  if (!options.simulate.empty()) {
    simulation = MakeSimulation(options.simulate);
    context.devices = simulation.controller.get();
  } else if (!env.journalFolder.empty()) {
    context.journal = std::make_shared<JournalFolder>(env.journalFolder);
  }
  std::optional<std::uint8_t> resolved = options.keyByte;
  // The key byte is looked up on first use only: --key-byte when given, else the stored setting,
  // read once and cached in resolved.
  context.keyByte = [&]() {
    if (!resolved) {
      const FirmwareKeySetting setting = ReadFirmwareKeySetting();
      if (!setting.problem.isEmpty()) {
        // The "warning: " prefix lets the message print without becoming the command's failure.
        PrintError(context, "warning: " + setting.problem.toStdString());
      }
      resolved = setting.keyByte;
    }
    return *resolved;
  };
  const int status = command->run(context);
  if (options.json) {
    nlohmann::ordered_json& result = context.result;
    // kExitDiffers is a result, not a failure, so diff's document gets no "error" or "status".
    if (status != kExitOk && status != kExitDiffers) {
      // A command that left something other than an object in result has it replaced by an empty
      // object before "error" and "status" are added.
      if (!result.is_object()) result = nlohmann::ordered_json::object();
      result["error"] = context.failure.empty() ? "failed" : context.failure;
      result["status"] = status;
    }
    env.out << result.dump(2) << std::endl;
  }
  return status;
}

// With Environment's defaults there are no devices, no journal and no interrupt.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  Environment env{out, err};
  return RunCli(args, env);
}

}  // namespace quorvel::cli
