#pragma once
// quorvel-cli: commands are rows of tables grouped by their first word
// ("sfw ..."), so further groups (device commands) are added as new tables.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation failed, or the file was refused
inline constexpr int kExitUsage = 2;   // wrong command line

struct Context {
  std::ostream& out;
  std::ostream& err;
  // Resolves the firmware key byte (option, setting or built-in) on first use.
  std::function<std::uint8_t()> keyByte;
};

struct Command {
  std::string_view group;    // first word, e.g. "sfw"
  std::string_view name;     // second word, e.g. "encrypt"
  std::string_view args;     // argument names for the help, e.g. "IN OUT"
  std::string_view summary;  // one line for the help
  std::size_t argCount;
  int (*run)(Context& context, const std::vector<std::string>& args);
};

std::span<const Command> SfwCommands();

// Writes "quorvel-cli: <text>" and a line break to context.err.
void PrintError(const Context& context, std::string_view text);

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace quorvel::cli
