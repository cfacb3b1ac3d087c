#pragma once
// What an editor may open as a settings file (*.qvm), and the texts that say
// why not, for every front end: exactly one parameter block, and, for the
// page's editors, no block saved by the other model's editor.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

// "Cannot open file NAME: REASON"
std::string CannotOpenFileText(std::string_view fileName, std::string_view reason);

// Why a file is no settings file by its size, said as `size` ("10 bytes",
// "more than 95 bytes").
std::string SettingsFileSizeProblem(std::string_view size);

// "N bytes"
std::string ByteCountText(std::uint64_t count);

// Why a block saved by the other model's editor (ModelSavedIn) is not opened
// in the editor of `editorModel`; nothing when it may be (its model is that
// editor's or unknown).
std::optional<std::string> SettingsFileModelProblem(const ParameterBlock& block,
                                                    ServoModel editorModel);

struct SettingsFileCheck {
  std::optional<ParameterBlock> block;  // set only when the editor may open it
  std::string error;                    // names the file; empty when it may
};

// A chosen file of `fileSize` bytes, whose first bytes are `start`, for the
// editor of `editorModel`: its size, then the model its block was saved as.
SettingsFileCheck CheckSettingsFile(std::string_view fileName, std::uint64_t fileSize,
                                    std::span<const std::uint8_t> start, ServoModel editorModel);

}  // namespace quorvel
