// read, show and diff: the servo's values and the files', shown and compared.

#include <CLI/CLI.hpp>
#include <array>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/adapter_choice.h"
#include "cli/device_commands.h"
#include "cli/settings_files.h"
#include "cli/settings_view.h"
#include "params/named_values.h"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// With --json the view becomes the command's result and nothing is printed here; otherwise the
// text view goes to the command's output.
void Show(Context& context, ServoModel model, const ParameterBlock& block) {
  if (context.options.json) {
    context.result = ShowDocument(model, block);
  } else {
    context.out << ShowText(model, block);
  }
}

}  // namespace

// Opens the adapter, identifies the servo and reads its block as the
// editor's Read does.
int ReadServo(Context& context, ServoSession& session, ServoModel& model, ParameterBlock& block) {
  // Each step prints its own failure, and its non-OK status is returned unchanged, so the first
  // failure ends the read before any later step runs.
  if (const int status = OpenAdapter(context, session); status != kExitOk) return status;
  if (const int status = IdentifyServo(context, session, model); status != kExitOk) return status;
  const ServoResult read = session.ReadSettings(model, block);
  if (!read.ok()) return ReportServoFailure(context, "cannot read the servo", read);
  return kExitOk;
}

void DefineRead(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file,
                     "the settings file (*.qvm) to save the servo's values in, as the editor's "
                     "Save does; without it the values are shown");
}

int RunRead(Context& context) {
  ServoSession session = NewSession(context);
  ServoModel model = kServoNone;
  ParameterBlock block{};
  if (const int status = ReadServo(context, session, model, block); status != kExitOk) {
    return status;
  }
  // Without FILE the values are only shown, and nothing is written.
  if (context.args.file.empty()) {
    Show(context, model, block);
    return kExitOk;
  }
  // The bytes the editor's Save writes after Read: the servo's values
  // through the codec, over an all-zero block, without the model tag.
  const ParameterBlock saved = SettingsFileBlock(model, block);
  // WriteFile prints its own error, so a failed write returns here without the success line or a
  // JSON result.
  if (const int status = WriteFile(context, context.args.file, saved); status != kExitOk) {
    return status;
  }
  if (context.options.json) {
    context.result = Json{{"command", "read"}, {"file", context.args.file}};
    // The JSON view is of the saved bytes, not of the block as read from the servo. Its keys
    // follow "command" and "file".
    context.result.update(ShowDocument(model, saved));
    context.result["model"] = ModelName(model);
  }
  PrintInfo(context, "read the " + std::string(ModelName(model)) + " servo into " + context.args.file);
  return kExitOk;
}

void DefineShow(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.file,
                     "the settings file (or set-up code) to show; without it the servo");
  DefineModel(command, args);
}

int RunShow(Context& context) {
  ServoModel model = kServoNone;
  ParameterBlock block{};
  // Without FILE the servo is read and shown, as read does without FILE.
  if (context.args.file.empty()) {
    ServoSession session = NewSession(context);
    if (const int status = ReadServo(context, session, model, block); status != kExitOk) {
      return status;
    }
    Show(context, model, block);
    return kExitOk;
  }
  if (const int status = ReadFile(context, context.args.file, block); status != kExitOk) {
    return status;
  }
  // No servo model is passed, so the file's model comes from the file itself or from --model.
  if (const int status = ModelOfFile(context, context.args.file, block, std::nullopt, model);
      status != kExitOk) {
    return status;
  }
  Show(context, model, block);
  return kExitOk;
}

void DefineDiff(CLI::App& command, Arguments& args) {
  command
      .add_option("FILE", args.files,
                  "one settings file or set-up code (compared with the servo) or two")
      ->required()
      ->expected(1, 2);
  command.add_flag("--bytes", args.bytes,
                   "also the bytes no value explains (the model tag, bytes no "
                   "editor manages); they make the two differ too");
  DefineModel(command, args);
}

int RunDiff(Context& context) {
  const std::vector<std::string>& files = context.args.files;
  ParameterBlock a{};
  ParameterBlock b{};
  ServoModel model = kServoNone;
  // expected(1, 2) on FILE guarantees one or two names, so files[0] always exists.
  if (const int status = ReadFile(context, files[0], a); status != kExitOk) return status;
  std::string nameB = "servo";
  if (files.size() == 2) {
    nameB = files[1];
    if (const int status = ReadFile(context, files[1], b); status != kExitOk) return status;
    // Both files go to one model decision, so they are compared under a single model. The empty
    // refusal end adds nothing after the refusal text.
    const std::array<ModelFile, 2> both = {{FileOf(files[0], a), FileOf(files[1], b)}};
    if (const int status = ModelOfFiles(context, both, std::nullopt, model, ""); status != kExitOk) {
      return status;
    }
  } else {
    ServoSession session = NewSession(context);
    ServoModel servo = kServoNone;
    if (const int status = ReadServo(context, session, servo, b); status != kExitOk) return status;
    // With one file, b holds the servo's block and the servo's model is given to the decision for
    // the file in a.
    if (const int status = ModelOfFile(context, files[0], a, servo, model); status != kExitOk) {
      return status;
    }
  }
  const bool bytes = context.args.bytes;
  const BlockDiff diff = DiffBlocks(model, a, b);
  if (context.options.json) {
    context.result = DiffDocument(model, diff, files[0], nameB, bytes);
  } else {
    context.out << DiffText(model, diff, files[0], nameB, bytes);
  }
  // With --bytes, any differing byte, the model tag included, gives kExitDiffers. Without it only
  // differing values do. For example, two files that differ only in their tag exit OK without
  // --bytes.
  return (bytes ? diff.Same() : diff.SameValues()) ? kExitOk : kExitDiffers;
}

}  // namespace quorvel::cli
