#pragma once
// A parameter block shown as text or JSON: show and diff. The named values
// and their rules are params/named_values.h.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "params/named_values.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel::cli {

// show: the model, the tag, the drive mode and one line per slider.
std::string ShowText(ServoModel model, const ParameterBlock& block);
nlohmann::ordered_json ShowDocument(ServoModel model, const ParameterBlock& block);
// The values alone, {"torque": 12, ...}: what a changing command reports
// before and after.
nlohmann::ordered_json ValuesDocument(ServoModel model, const ParameterBlock& block);

// diff: the values that differ, then, with `bytes`, the other bytes.
std::string DiffText(ServoModel model, const BlockDiff& diff, std::string_view nameA,
                     std::string_view nameB, bool bytes);
nlohmann::ordered_json DiffDocument(ServoModel model, const BlockDiff& diff, std::string_view nameA,
                                    std::string_view nameB, bool bytes);

// The names and ranges of a model's sliders, for the help.
std::string SettingsHelp();

}  // namespace quorvel::cli
