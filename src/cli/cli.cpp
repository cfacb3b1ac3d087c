#include "cli/cli.h"

#include <array>
#include <optional>
#include <ostream>

#include "firmware/firmware_key.h"
#include "platform/firmware_key_setting.h"

namespace quorvel::cli {
namespace {

using Table = std::span<const Command> (*)();
constexpr std::array<Table, 1> kTables = {&SfwCommands};

const Command* findCommand(std::string_view group, std::string_view name) {
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      if (command.group == group && command.name == name) return &command;
    }
  }
  return nullptr;
}

bool knownGroup(std::string_view group) {
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      if (command.group == group) return true;
    }
  }
  return false;
}

void printHelp(std::ostream& out) {
  out << "Usage: quorvel-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
         "\n"
         "Commands:\n";
  for (const Table table : kTables) {
    for (const Command& command : table()) {
      std::string usage = std::string(command.group) + " " + std::string(command.name) + " " +
                          std::string(command.args);
      if (usage.size() < 22) usage.resize(22, ' ');
      out << "  " << usage << "  " << command.summary << "\n";
    }
  }
  out << "\n"
         "Options:\n"
         "  --key-byte N            key byte of firmware files: 0..255, or 0x00..0xFF;\n"
         "                          without it the setting firmware/keyByte is used\n"
         "                          (QSettings \"Quorvel\"/\"Quorvel\"), else the built-in key\n"
         "  -h, --help              show this help\n"
         "\n"
         "Exit status: 0 on success; 1 when an operation fails or an inspected image\n"
         "would be refused for upload; 2 for a wrong command line.\n";
}

}  // namespace

void PrintError(const Context& context, std::string_view text) {
  context.err << "quorvel-cli: " << text << "\n";
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::optional<std::uint8_t> keyOption;
  std::vector<std::string> words;
  bool help = false;
  bool optionsEnded = false;

  auto usageError = [&](const std::string& text) {
    err << "quorvel-cli: " << text << "\n"
        << "Try 'quorvel-cli --help'.\n";
    return kExitUsage;
  };
  auto setKey = [&](std::string_view value) {
    keyOption = ParseKeyByte(value);
    return keyOption.has_value();
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "--key-byte") {
      if (i + 1 >= args.size()) return usageError("--key-byte needs a value");
      if (!setKey(args[++i])) {
        return usageError("--key-byte takes a number from 0 to 255 (or 0x00 to 0xFF)");
      }
    } else if (arg.starts_with("--key-byte=")) {
      if (!setKey(std::string_view(arg).substr(11))) {
        return usageError("--key-byte takes a number from 0 to 255 (or 0x00 to 0xFF)");
      }
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }

  if (help) {
    printHelp(out);
    return kExitOk;
  }
  if (words.empty()) return usageError("no command given");
  if (!knownGroup(words[0])) return usageError("unknown command '" + words[0] + "'");
  if (words.size() < 2) return usageError("'" + words[0] + "' needs a subcommand");
  const Command* command = findCommand(words[0], words[1]);
  if (command == nullptr) {
    return usageError("unknown command '" + words[0] + " " + words[1] + "'");
  }
  const std::vector<std::string> commandArgs(words.begin() + 2, words.end());
  if (commandArgs.size() != command->argCount) {
    return usageError("usage: quorvel-cli " + std::string(command->group) + " " +
                      std::string(command->name) + " " + std::string(command->args));
  }

  Context context{out, err, {}};
  std::optional<std::uint8_t> resolved = keyOption;
  context.keyByte = [&]() {
    if (!resolved) {
      const FirmwareKeySetting setting = ReadFirmwareKeySetting();
      if (!setting.problem.isEmpty()) PrintError(context, "warning: " + setting.problem.toStdString());
      resolved = setting.keyByte;
    }
    return *resolved;
  };
  return command->run(context, commandArgs);
}

}  // namespace quorvel::cli
