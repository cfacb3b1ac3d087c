#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <ostream>

#include "cli/settings_view.h"
#include "firmware/firmware_key.h"
#include "platform/firmware_key_setting.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::cli {
namespace {

using Table = std::span<const Command> (*)();
constexpr std::array<Table, 2> kTables = {&DeviceCommands, &SfwCommands};

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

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
      "firmware files.\n"
      "\n"
      "Commands:\n";
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      text += "  " + Padded(Usage(command), 24);
      // Summaries wrap at 79 columns, continued under their first word.
      std::string line;
      std::size_t start = 0;
      const std::string summary(command.summary);
      while (start < summary.size()) {
        std::size_t end = summary.find(' ', start);
        if (end == std::string::npos) end = summary.size();
        const std::string word = summary.substr(start, end - start);
        if (!line.empty() && 28 + line.size() + 1 + word.size() > 79) {
          text += "  " + line + "\n" + std::string(26, ' ');
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
      }
      text += "  " + line + "\n";
    }
  }
  text +=
      "\n"
      "Options:\n"
      "  --device PATH             use the adapter with this node path (or serial)\n"
      "                            when several are plugged in\n"
      "  --simulate MODEL          use the built-in simulated adapter with a\n"
      "                            factory-fresh servo: standard or pro\n"
      "  --each                    write, set, preset, flash: wait for a servo, apply,\n"
      "                            wait for its removal, again until Ctrl-C\n"
      "  --json                    list, status, read, show, diff: one JSON document\n"
      "                            on standard output\n"
      "  -q, --quiet               print only results and errors\n"
      "  -v, --verbose             print every report sent and received, in hex, on\n"
      "                            standard error\n"
      "  --model MODEL             write, show, diff, set --file: the model (standard\n"
      "                            or pro) of a settings file whose model is not known.\n"
      "                            A file's model tag decides; files saved by Quorvel\n"
      "                            carry none and are known by bytes 53, 55, 57 and\n"
      "                            58, which only the pro editor writes (all zero:\n"
      "                            standard). A file of another model than the\n"
      "                            attached servo or --model is refused, and so is\n"
      "                            --model against the servo\n"
      "  --file FILE               set: change the settings file FILE, not the servo\n"
      "  --key-byte N              key byte of firmware files: 0..255, or 0x00..0xFF;\n"
      "                            without it the setting firmware/keyByte is used\n"
      "                            (QSettings \"Quorvel\"/\"Quorvel\"), else the built-in key\n"
      "  -h, --help                show this help (COMMAND --help: that command's)\n"
      "  --version                 show the version\n"
      "\n";
  text += SettingsHelp();
  text +=
      "VALUE is the slider position: trim is signed (negative = L), direction also\n"
      "takes CW or CCW.\n"
      "\n"
      "Exit status:\n"
      "  0  success\n"
      "  1  another failure: a file cannot be read or written, a firmware file\n"
      "     cannot be packed or unpacked, sfw inspect finds an image an upload\n"
      "     would refuse\n"
      "  2  wrong command line, a setting or value refused, or several adapters\n"
      "     and no --device\n"
      "  3  no adapter, it cannot be opened (access rights), or it fails its check\n"
      "  4  no servo, a servo of unknown model, a file, preset or setting of the\n"
      "     other model, --model against a file's model or the servo, or a file\n"
      "     of unknown model and no --model (show, set --file, diff)\n"
      "  5  transfer failed (time-out, refused answer, unplugged), the factory\n"
      "     reset was not confirmed, or after an upgrade the servo did not confirm\n"
      "     leaving its bootloader\n"
      "  6  verify mismatch: the servo holds other bytes than were written\n"
      "  7  the firmware file was refused\n"
      "  8  diff: the two differ\n"
      "With --each: 0 when every servo was done, else the status of the last\n"
      "failure; 3 when the adapter goes away.\n";
  return text;
}

namespace {

// The simulated adapter with its servo and the servo's bootloader, so that
// every command, flash included, can be tried without hardware.
struct Simulation {
  std::unique_ptr<SimulatedDeviceController> controller;
  // Declared last: detaches from the adapter before the controller goes.
  std::unique_ptr<sim::SimulatedBootloader> bootloader;
};

Simulation MakeSimulation(const std::string& model) {
  Simulation simulation;
  simulation.controller = std::make_unique<SimulatedDeviceController>();
  auto adapter = std::make_shared<sim::SimulatedAdapter>("sim:adapter-0");
  adapter->AttachServo(model == "pro" ? sim::ServoKind::kPro : sim::ServoKind::kStandard);
  simulation.bootloader =
      std::make_unique<sim::SimulatedBootloader>(static_cast<std::uint32_t>(std::random_device{}()));
  simulation.bootloader->AttachTo(adapter);
  simulation.controller->AddAdapter(std::move(adapter));
  return simulation;
}

}  // namespace

void DefineGlobalOptions(CLI::App& app, GlobalOptions& options, std::string& keyText) {
  app.set_version_flag("--version", "quorvel-cli " QUORVEL_VERSION);
  app.add_option("--device", options.device, "adapter node path or serial");
  app.add_option("--simulate", options.simulate, "standard|pro")
      ->check(CLI::IsMember({"standard", "pro"}));
  app.add_flag("--json", options.json, "JSON output");
  app.add_flag("-q,--quiet", options.quiet, "print only results and errors");
  app.add_flag("-v,--verbose", options.verbose, "print every report in hex");
  app.add_flag("--each", options.each, "one servo after another");
  app.add_option("--key-byte", keyText, "key byte of firmware files");
}

void PrintError(const Context& context, std::string_view text) {
  context.err << "quorvel-cli: " << text << "\n";
}

void PrintInfo(const Context& context, std::string_view text) {
  if (!context.options.quiet) context.out << text << "\n";
}

int RunCli(std::span<const std::string> args, Environment& env) {
  GlobalOptions options;
  Arguments arguments;
  std::string keyText;

  CLI::App app("Configure QX-MD servos through the USB adapter.", "quorvel-cli");
  app.fallthrough();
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
          groups[group] = app.add_subcommand(group, "firmware files");
          groups[group]->fallthrough();
          groups[group]->require_subcommand(1);
        }
        parent = groups[group];
      }
      CLI::App* sub = parent->add_subcommand(std::string(command.name), std::string(command.summary));
      sub->fallthrough();
      command.define(*sub, arguments);
      selectable.push_back({sub, &command});
    }
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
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
    std::string text = error.what();
    if (error.get_name() == "RequiredError" && app.get_subcommands().empty()) {
      text = "no command given";
      // The first word that is neither an option nor an option's value.
      static constexpr std::array<std::string_view, 5> kTakesValue = {
          "--device", "--simulate", "--key-byte", "--model", "--file"};
      for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (std::find(kTakesValue.begin(), kTakesValue.end(), arg) != kTakesValue.end()) {
          ++i;
        } else if (!arg.starts_with("-")) {
          text = "unknown command '" + arg + "'";
          break;
        }
      }
    }
    env.err << "quorvel-cli: " << text << "\n"
            << "Try 'quorvel-cli --help'.\n";
    return kExitUsage;
  }

  auto usageError = [&](const std::string& text) {
    env.err << "quorvel-cli: " << text << "\n"
            << "Try 'quorvel-cli --help'.\n";
    return kExitUsage;
  };
  if (!keyText.empty() || app.count("--key-byte") > 0) {
    options.keyByte = ParseKeyByte(keyText);
    if (!options.keyByte) return usageError("--key-byte takes a number from 0 to 255 (or 0x00 to 0xFF)");
  }
  const Command* command = nullptr;
  for (const Selected& selected : selectable) {
    if (selected.app->parsed()) command = selected.command;
  }
  if (command == nullptr) return usageError("no command given");
  if (options.json && (command->flags & kJsonOutput) == 0) {
    return usageError("--json is not available for '" + Usage(*command) + "'");
  }
  if (options.each && (command->flags & kEachServo) == 0) {
    return usageError("--each is only available for write, set, preset and flash");
  }
  if (options.quiet && options.verbose) return usageError("--quiet and --verbose exclude each other");

  Simulation simulation;
  Context context{env.out, env.err, env, options, arguments, env.devices, {}};
  if (!options.simulate.empty()) {
    simulation = MakeSimulation(options.simulate);
    context.devices = simulation.controller.get();
  }
  std::optional<std::uint8_t> resolved = options.keyByte;
  context.keyByte = [&]() {
    if (!resolved) {
      const FirmwareKeySetting setting = ReadFirmwareKeySetting();
      if (!setting.problem.isEmpty()) {
        PrintError(context, "warning: " + setting.problem.toStdString());
      }
      resolved = setting.keyByte;
    }
    return *resolved;
  };
  return command->run(context);
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  Environment env{out, err};
  return RunCli(args, env);
}

}  // namespace quorvel::cli
