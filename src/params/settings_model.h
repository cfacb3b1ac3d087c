#pragma once
// The model settings files are taken as: what their tags, their bytes or a
// set-up code say, weighed against the attached servo and what the user
// named. A decision only; the caller says the refusal and the notes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

// A settings file (or set-up code) and its bytes.
struct ModelFile {
  std::string_view name;
  const ParameterBlock& block;
  // The model a set-up code names; none for a settings file.
  std::optional<ServoModel> codeModel = std::nullopt;
};

// The model a file is known to hold: a code names it; a file's tag or bytes
// may tell it (ModelSavedIn). kServoNone when nothing tells.
ServoModel KnownModel(const ModelFile& file);

// What a file of unknown model is taken as when a servo is attached.
enum class UnknownModel {
  kServoDecides,  // the servo's model, with a note (diff against the servo)
  kNeedsModel,    // only the model named may say (write: bytes nobody can vouch for)
};

struct SettingsModel {
  ServoModel model = kServoNone;  // kServoNone when nothing decided it
  std::string refusal;            // why the files are refused; empty when taken
  // Said for each file of unknown model taken as `model` without a model named.
  std::vector<std::string> notes;

  bool refused() const { return !refusal.empty(); }
};

// The model settings files are taken as. A file whose model is known is
// refused when `named`, the attached servo or another file says another
// model. A file of unknown model takes `named`, or where `unknown` lets it,
// the attached servo's model (with a note). A `named` model that disagrees
// with the servo is refused.
SettingsModel ModelOfSettingsFiles(std::span<const ModelFile> files, std::optional<ServoModel> servo,
                                   std::optional<ServoModel> named,
                                   UnknownModel unknown = UnknownModel::kServoDecides);

}  // namespace quorvel
