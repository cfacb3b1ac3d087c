/*
 * Picks one servo model for a set of settings files and set-up codes. Each file's known model (the
 * model a code names, else ModelSavedIn) is weighed against the attached servo and the --model
 * name. A first pass refuses any disagreement among those known models. The servo or the named
 * model may then settle the model. A second pass refuses each file of unknown model, or takes it
 * as the decided model with a note when no model was named.
 */
#include "params/settings_model.h"

#include "params/codecs.h"
#include "params/named_values.h"

namespace quorvel {
namespace {

std::string ServoWord(ServoModel model) { return "a " + std::string(ModelName(model)) + " servo"; }

std::string KnownModelEvidence(const ModelFile& file, ServoModel model) {
  // A code states its model outright, so its bytes are not cited as evidence.
  if (file.codeModel) return "the set-up code names its model";
  return Evidence(file.block, model);
}

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

SettingsModel Refused(std::string text) {
  SettingsModel result;
  result.refusal = std::move(text);
  return result;
}

}  // namespace

ServoModel KnownModel(const ModelFile& file) {
  if (file.codeModel) return *file.codeModel;
  return ModelSavedIn(file.block);
}

SettingsModel ModelOfSettingsFiles(std::span<const ModelFile> files, std::optional<ServoModel> servo,
                                   std::optional<ServoModel> named, UnknownModel unknown) {
  // A servo and a named model that disagree are refused before any file is looked at.
  if (servo && named && *named != *servo) {
    return Refused("the attached servo is " + ServoWord(*servo) + ", not " + ServoWord(*named) +
                   " as --model says.");
  }
  std::optional<ServoModel> decided;
  const ModelFile* decidedBy = nullptr;
  for (const ModelFile& file : files) {
    const ServoModel saved = KnownModel(file);
    if (saved == kServoNone) continue;
    const std::string holds = Quoted(file.name) + " holds settings of " + ServoWord(saved) + " (" +
                              KnownModelEvidence(file, saved) + ")";
    if (named && *named != saved) {
      return Refused(holds + ", not of " + ServoWord(*named) + " as --model says.");
    }
    if (servo && *servo != saved) {
      return Refused(holds + "; the attached servo is " + ServoWord(*servo) + ".");
    }
    // Known files must also agree with each other; decidedBy keeps the file that first set the
    // model, so the text names both, e.g. "'b.qvm' holds settings of a standard servo (...),
    // 'a.qvm' of a pro servo."
    if (decided && *decided != saved) {
      return Refused(holds + ", " + Quoted(decidedBy->name) + " of " + ServoWord(*decided) + ".");
    }
    decided = saved;
    decidedBy = &file;
  }
  // A named model already agrees with the servo here, so when both are given the servo's model is
  // the same. With kNeedsModel and no name, the servo does not decide, and `decided` comes only
  // from known files.
  const bool servoDecides = servo && (named || unknown == UnknownModel::kServoDecides);
  if (servoDecides) {
    decided = *servo;
  } else if (!decided && named) {
    decided = *named;
  }
  SettingsModel result;
  for (const ModelFile& file : files) {
    if (KnownModel(file) != kServoNone) continue;
    const std::string bytes = BytesProblem(file.block);
    // A file of unknown model is refused when nothing decided the model, or when a servo is
    // attached but may not decide (kNeedsModel without --model), even if a known file set the
    // model.
    if (!decided || (servo && !servoDecides)) {
      return Refused(Quoted(file.name) + " " + TagProblem(file.block) +
                     (bytes.empty() ? "" : ", and " + bytes) +
                     "; say which servo it is for with --model standard|pro.");
    }
    // A model named by the user needs no note; the user chose it.
    if (!named) {
      result.notes.push_back("note: " + Quoted(file.name) + " " + TagProblem(file.block) +
                             "; its values are taken as " + std::string(ModelName(*decided)) +
                             " settings" + (servo ? " (the attached servo's model)" : "") +
                             (bytes.empty() ? "" : " (" + bytes + ")"));
    }
  }
  // kServoNone only when no file, servo or name told the model, e.g. an empty list with neither
  // given.
  result.model = decided.value_or(kServoNone);
  return result;
}

}  // namespace quorvel
