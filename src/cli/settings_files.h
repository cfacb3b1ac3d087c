#pragma once
// Settings files and set-up codes for the servo commands: read, written, and
// the model they are taken as.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "params/parameter_block.h"
#include "params/settings_model.h"

namespace quorvel::cli {

// Ends the refusal of a file a command would have written to the servo.
inline constexpr std::string_view kNothingWritten = " Nothing was written.";

// Reads a settings file, or takes a set-up code's block; says why not and
// returns the exit status on failure.
int ReadFile(Context& context, const std::string& file, ParameterBlock& block);
// Replaces a settings file whole; says why not and returns the exit status
// on failure.
int WriteFile(Context& context, const std::string& file, const ParameterBlock& block);

// A settings file or set-up code and its bytes, as the model decision takes
// them.
ModelFile FileOf(const std::string& name, const ParameterBlock& block);

// The model the files are taken as (ModelOfSettingsFiles), with --model as
// the model named: says the refusal, ended by `refusalEnd`, and returns its
// exit status, or says the notes (unless --quiet) and sets `model`. `servo`
// is the attached servo's model for commands that work with one.
int ModelOfFiles(Context& context, std::span<const ModelFile> files, std::optional<ServoModel> servo,
                 ServoModel& model, std::string_view refusalEnd,
                 UnknownModel unknown = UnknownModel::kServoDecides);
int ModelOfFile(Context& context, const std::string& name, const ParameterBlock& block,
                std::optional<ServoModel> servo, ServoModel& model, std::string_view refusalEnd = "",
                UnknownModel unknown = UnknownModel::kServoDecides);

// Declares --model, for the commands that take settings files.
void DefineModel(CLI::App& command, Arguments& args);

}  // namespace quorvel::cli
