// code: the set-up of a settings file or of the servo as a set-up code, a
// line of text to share, and as a link to the web page.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "cli/device_commands.h"
#include "cli/settings_files.h"
#include "params/named_values.h"
#include "params/setup_code.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// A link's base: an http(s) address of the page, without a fragment of its
// own, with nothing a chat or a terminal would take for its end.
std::string LinkBaseProblem(std::string_view base) {
  if (!base.starts_with("https://") && !base.starts_with("http://")) {
    return "--link needs the web page's address, starting with https:// or http://";
  }
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') {
      return "--link holds a space or a character a link cannot carry unescaped";
    }
    if (c == '#') return "--link has a fragment (#...) of its own; give the page's address alone";
  }
  return {};
}

}  // namespace

void DefineCode(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file, "the settings file (or set-up code) to give as a code");
  command.add_flag("--servo", args.servo, "the servo's set-up instead of a file's");
  command.add_option("--link", args.link,
                     "BASE_URL: also print the link that opens the set-up in the web page "
                     "(BASE_URL#setup=CODE)");
  DefineModel(command, args);
}

int RunCode(Context& context) {
  if (context.args.servo == !context.args.file.empty()) {
    PrintError(context, "code takes a settings file (or set-up code) or --servo, one of them");
    return kExitUsage;
  }
  if (!context.args.link.empty()) {
    if (const std::string problem = LinkBaseProblem(context.args.link); !problem.empty()) {
      PrintError(context, problem);
      return kExitUsage;
    }
  }
  ServoModel model = kServoNone;
  ParameterBlock block{};
  if (context.args.servo) {
    ServoSession session = NewSession(context);
    if (const int status = ReadServo(context, session, model, block); status != kExitOk) {
      return status;
    }
  } else {
    if (const int status = ReadFile(context, context.args.file, block); status != kExitOk) {
      return status;
    }
    if (const int status = ModelOfFile(context, context.args.file, block, std::nullopt, model);
        status != kExitOk) {
      return status;
    }
  }
  const std::string code = SetupCodeOfBlock(model, block);
  const std::string link =
      context.args.link.empty() ? std::string() : context.args.link + "#setup=" + code;
  if (context.options.json) {
    context.result = Json{{"command", "code"}, {"model", ModelName(model)}, {"code", code}};
    if (!link.empty()) context.result["link"] = link;
    return kExitOk;
  }
  context.out << code << "\n";
  if (!link.empty()) context.out << link << "\n";
  return kExitOk;
}

}  // namespace quorvel::cli
