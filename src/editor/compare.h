#pragma once
// Comparing the editor's set-up with another one, and passing it on: the
// named values that differ (as quorvel-cli's diff lists them), the set-up
// code of what the editor shows, and a sheet to print for the pit box.

#include <string>
#include <vector>

#include "editor/history.h"
#include "params/codecs.h"
#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

// The editor's values against another set-up: only the named values that
// differ, each as the other set-up has it and as the editor has it.
struct Comparison {
  std::string against;                 // "the servo", "the preset ZELTA", "setup.qvm", ...
  std::vector<HistoryChange> changes;  // before: the other set-up's; after: the editor's
  std::string note;                    // "No named value differs." or empty
};

// The sliders' positions written over `other`: every byte the editor does
// not set stays as `other` has it, so only named values can differ.
ParameterBlock EditorBlockOver(const ParameterBlock& other, const StandardSettings& shown);
ParameterBlock EditorBlockOver(const ParameterBlock& other, const ProSettings& shown);

Comparison CompareBlocks(ServoModel model, std::string against, const ParameterBlock& other,
                         const ParameterBlock& editor);

// The model, every named value as the editor's labels show it, and the
// set-up code: one text for a sheet to print or save.
std::string SetupSheetText(ServoModel model, const ParameterBlock& editor);

}  // namespace quorvel
