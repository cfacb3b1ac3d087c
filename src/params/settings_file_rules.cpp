/*
 * Builds the texts that refuse a settings file and decides whether an editor may open one.
 * CheckSettingsFile tests the file's size first, then copies the first block's worth of bytes into
 * a ParameterBlock and asks SettingsFileModelProblem about the model that block was saved as. Each
 * refusal reason is wrapped by CannotOpenFileText, so the error always names the file, and the
 * block is returned only when no refusal applies.
 */
#include "params/settings_file_rules.h"

#include <algorithm>

#include "params/codecs.h"
#include "params/named_values.h"

namespace quorvel {

namespace {
std::string ServoWord(ServoModel model) { return "a " + std::string(ModelName(model)) + " servo"; }
}  // namespace

std::string CannotOpenFileText(std::string_view fileName, std::string_view reason) {
  return "Cannot open file " + std::string(fileName) + ": " + std::string(reason);
}

std::string SettingsFileSizeProblem(std::string_view size) {
  return "it holds " + std::string(size) + ", a settings file holds exactly " +
         std::to_string(kParameterBlockSize) + " bytes";
}

std::string ByteCountText(std::uint64_t count) { return std::to_string(count) + " bytes"; }

std::optional<std::string> SettingsFileModelProblem(const ParameterBlock& block,
                                                    ServoModel editorModel) {
  const ServoModel saved = ModelSavedIn(block);
  // A block whose model nothing tells (kServoNone) opens in either editor; only a known model that
  // differs from the editor's is refused.
  if (saved == kServoNone || saved == editorModel) return std::nullopt;
  return "it holds settings of " + ServoWord(saved) + " (" + Evidence(block, saved) + "), not of " +
         ServoWord(editorModel);
}

SettingsFileCheck CheckSettingsFile(std::string_view fileName, std::uint64_t fileSize,
                                    std::span<const std::uint8_t> start, ServoModel editorModel) {
  // Both the size the file reports and the bytes actually passed in must cover a whole block, so
  // copy_n below never reads past `start`; the refusal quotes the reported size, e.g. a file one
  // byte longer than a block.
  if (fileSize != kParameterBlockSize || start.size() < kParameterBlockSize) {
    return {std::nullopt,
            CannotOpenFileText(fileName, SettingsFileSizeProblem(ByteCountText(fileSize)))};
  }
  ParameterBlock block;
  // Only block.size() bytes are taken; `start` may hold more than a block.
  std::copy_n(start.begin(), block.size(), block.begin());
  if (const auto problem = SettingsFileModelProblem(block, editorModel)) {
    return {std::nullopt, CannotOpenFileText(fileName, *problem)};
  }
  return {block, {}};
}

}  // namespace quorvel
