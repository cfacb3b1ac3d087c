// quorvel-cli --help is the whole manual (the man page is made from it): it
// must name every command with its arguments, every option every command
// declares, the commands each command-specific option belongs to, and every
// exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "cli/exit_codes.h"

namespace quorvel::test {
namespace {

using ::testing::HasSubstr;

// The text that describes an option in the help's option list: its line and
// the indented lines that continue it.
std::string OptionEntry(const std::string& help, const std::string& option) {
  std::istringstream lines(help);
  std::string entry;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    const bool starts = line.starts_with("  -");
    if (starts) {
      inside = line.find(option + " ") != std::string::npos || line.ends_with(option) ||
               line.find(option + ",") != std::string::npos;
    } else if (!line.starts_with("    ")) {
      inside = false;
    }
    if (inside) entry += line + "\n";
  }
  return entry;
}

std::string FullName(const cli::Command& command) {
  return command.group.empty() ? std::string(command.name)
                               : std::string(command.group) + " " + std::string(command.name);
}

TEST(Help, NamesEveryCommandOptionAndExitStatus) {
  const std::string help = cli::HelpText();

  // The options every command takes.
  CLI::App app;
  cli::GlobalOptions globals;
  std::string keyText;
  cli::DefineGlobalOptions(app, globals, keyText);
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      EXPECT_FALSE(OptionEntry(help, "--" + name).empty()) << "--" << name;
    }
    for (const std::string& name : option->get_snames()) {
      EXPECT_THAT(help, HasSubstr("  -" + name + ", --")) << "-" << name;
    }
  }

  // Every command with its arguments, and the options it declares, each
  // documented with the commands it belongs to.
  std::map<std::string, std::set<std::string>> optionCommands;
  for (const auto& table : {cli::DeviceCommands(), cli::SfwCommands()}) {
    for (const cli::Command& command : table) {
      std::string usage = "\n  " + FullName(command);
      if (!command.args.empty()) usage += " " + std::string(command.args);
      EXPECT_THAT(help, HasSubstr(usage + "  ")) << FullName(command);
      CLI::App sub(std::string(command.summary), std::string(command.name));
      cli::Arguments args;
      command.define(sub, args);
      for (const CLI::Option* option : sub.get_options()) {
        for (const std::string& name : option->get_lnames()) {
          if (name == "help") continue;
          optionCommands["--" + name].insert(FullName(command));
        }
        EXPECT_TRUE(option->get_snames().empty() || option->get_lnames().front() == "help")
            << "a short option of " << FullName(command) << " would need its own help line";
      }
    }
  }
  EXPECT_TRUE(optionCommands.contains("--model"));
  EXPECT_TRUE(optionCommands.contains("--file"));
  for (const auto& [option, commands] : optionCommands) {
    SCOPED_TRACE(option);
    const std::string entry = OptionEntry(help, option);
    ASSERT_FALSE(entry.empty());
    for (const std::string& command : commands) {
      EXPECT_THAT(entry, HasSubstr(command)) << "the help of " << option << " names " << command;
    }
  }

  // Every exit status, once each, in order.
  std::size_t at = help.find("Exit status:\n");
  ASSERT_NE(at, std::string::npos);
  for (const int status : {cli::kExitOk, cli::kExitFailed, cli::kExitUsage, cli::kExitNoAdapter,
                           cli::kExitWrongServo, cli::kExitTransferFailed, cli::kExitVerifyMismatch,
                           cli::kExitFirmwareRefused, cli::kExitDiffers}) {
    const std::size_t next = help.find("\n  " + std::to_string(status) + "  ", at);
    EXPECT_NE(next, std::string::npos) << status;
    if (next != std::string::npos) at = next;
  }
  // An unconfirmed bootloader exit after an upgrade is a transfer failure.
  EXPECT_THAT(help, HasSubstr("did not confirm\n     leaving its bootloader"));
}

// The help is what --help prints, and help2man reads --version as well.
TEST(Help, IsWhatHelpPrintsAndVersionIsOneLine) {
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string> help = {"--help"};
  ASSERT_EQ(cli::RunCli(help, out, err), cli::kExitOk);
  EXPECT_EQ(out.str(), cli::HelpText());
  out.str({});
  const std::vector<std::string> version = {"--version"};
  ASSERT_EQ(cli::RunCli(version, out, err), cli::kExitOk);
  EXPECT_THAT(out.str(), ::testing::MatchesRegex("quorvel-cli [0-9A-Za-z.~+-]+\n"));
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace quorvel::test
