#include "cli/settings_files.h"

#include <CLI/CLI.hpp>
#include <QString>

#include "params/named_values.h"
#include "params/setup_code.h"
#include "platform/settings_file.h"

namespace quorvel::cli {

// A set-up code stands wherever a settings file does: its values over an
// all-zero block, as the editor saves them after the code was pasted.
int ReadFile(Context& context, const std::string& file, ParameterBlock& block) {
  if (LooksLikeSetupCode(file)) {
    const SetupCodeReading reading = ReadSetupCode(file);
    if (!reading.code) {
      PrintError(context, reading.text + ". Nothing was changed.");
      return kExitUsage;
    }
    block = SetupCodeBlock(*reading.code);
    return kExitOk;
  }
  const SettingsFileReadResult result = ReadSettingsFile(QString::fromStdString(file));
  if (!result.block) {
    PrintError(context, result.error.toStdString());
    return kExitFailed;
  }
  block = *result.block;
  return kExitOk;
}

int WriteFile(Context& context, const std::string& file, const ParameterBlock& block) {
  const SettingsFileWriteResult result = WriteSettingsFile(QString::fromStdString(file), block);
  if (!result.ok) {
    PrintError(context, result.error.toStdString());
    return kExitFailed;
  }
  return kExitOk;
}

// A settings file or set-up code and its bytes, for deciding the model they
// are taken as; a code names its model.
ModelFile FileOf(const std::string& name, const ParameterBlock& block) {
  ModelFile file{name, block};
  if (LooksLikeSetupCode(name)) {
    const SetupCodeReading reading = ReadSetupCode(name);
    if (reading.code) file.codeModel = reading.code->model;
  }
  return file;
}

// The model settings files are taken as (ModelOfSettingsFiles), with --model
// as the model named; says the refusal, ended by `refusalEnd`, or the notes.
// `servo` is the attached servo's model for commands that work with one.
int ModelOfFiles(Context& context, std::span<const ModelFile> files, std::optional<ServoModel> servo,
                 ServoModel& model, std::string_view refusalEnd, UnknownModel unknown) {
  std::optional<ServoModel> named;
  if (!context.args.model.empty()) named = ModelFromName(context.args.model);
  const SettingsModel decided = ModelOfSettingsFiles(files, servo, named, unknown);
  if (decided.refused()) {
    PrintError(context, decided.refusal + std::string(refusalEnd));
    return kExitWrongServo;
  }
  if (!context.options.quiet) {
    for (const std::string& note : decided.notes) PrintError(context, note);
  }
  model = decided.model;
  return kExitOk;
}

int ModelOfFile(Context& context, const std::string& name, const ParameterBlock& block,
                std::optional<ServoModel> servo, ServoModel& model, std::string_view refusalEnd,
                UnknownModel unknown) {
  const ModelFile file = FileOf(name, block);
  return ModelOfFiles(context, std::span<const ModelFile>(&file, 1), servo, model, refusalEnd, unknown);
}

void DefineModel(CLI::App& command, Arguments& args) {
  command
      .add_option("--model", args.model,
                  "standard|pro: the model of a settings file whose model is not known from "
                  "its tag or its bytes")
      ->check(CLI::IsMember({"standard", "pro"}, CLI::ignore_case));
}

}  // namespace quorvel::cli
