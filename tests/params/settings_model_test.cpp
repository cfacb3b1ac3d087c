// ModelOfSettingsFiles: the model settings files are taken as, for every
// way a file may tell its model, with and without an attached servo and a
// model named, under both rules for a file of unknown model.

#include "params/settings_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "params/block_bytes.h"
#include "params/codecs.h"
#include "params/presets.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::WithBytes;

// A pro preset's image carries the pro tag.
ParameterBlock TaggedPro() { return PresetParameters(*PresetForMode(kModeIdBasic)); }
// The standard editor saves an untagged block with the pro-only bytes zero.
ParameterBlock UntaggedStandard() { return ParameterBlock{}; }
// One pro-only byte set, the others not: neither editor saves that.
ParameterBlock Unknown() { return WithBytes(ParameterBlock{}, {{53, 0x01}}); }

// Each value indexes the files array built in the loop below, so the order here and there must
// match; kProCode is an untagged standard block read as a set-up code that names the pro model.
enum class Kind { kTaggedPro, kUntaggedStandard, kProCode, kUnknown };

// A typed empty optional, for a case or call with no attached servo or no model named.
constexpr std::optional<ServoModel> kNoModel = std::nullopt;

TEST(SettingsModel, FileServoAndNamedModelDecideOrRefuse) {
  const ParameterBlock taggedPro = TaggedPro();
  const ParameterBlock untaggedStandard = UntaggedStandard();
  const ParameterBlock unknown = Unknown();
  // These fix what each block says by itself, so a failing case below points at the decision and
  // not at the blocks.
  ASSERT_EQ(ModelSavedIn(taggedPro), kServoPro);
  ASSERT_EQ(ModelSavedIn(untaggedStandard), kServoStandard);
  ASSERT_EQ(ModelSavedIn(unknown), kServoNone);

  struct Case {
    const char* name;
    Kind kind;
    std::optional<ServoModel> servo;
    std::optional<ServoModel> named;
    // The rule for a file of unknown model: with kServoDecides the attached servo settles it and a
    // note is added, with kNeedsModel only a named model settles it.
    UnknownModel unknown;
    ServoModel model;     // kServoNone with a refusal
    const char* refusal;  // a part of the refusal; empty when taken
    // How many notes the decision must carry.
    std::size_t notes;
  };
  constexpr UnknownModel kServo = UnknownModel::kServoDecides;
  constexpr UnknownModel kNeeds = UnknownModel::kNeedsModel;
  // clang-format off
  const Case cases[] = {
      {"tagged, alone", Kind::kTaggedPro, kNoModel, kNoModel, kServo, kServoPro, "", 0},
      {"tagged, same servo", Kind::kTaggedPro, kServoPro, kNoModel, kNeeds, kServoPro, "", 0},
      {"tagged, other servo", Kind::kTaggedPro, kServoStandard, kNoModel, kServo, kServoNone,
       "(tag ", 0},
      {"tagged, same model named", Kind::kTaggedPro, kNoModel, kServoPro, kServo, kServoPro, "", 0},
      {"tagged, other model named", Kind::kTaggedPro, kNoModel, kServoStandard, kServo, kServoNone,
       ", not of a standard servo as --model says.", 0},
      {"by bytes, alone", Kind::kUntaggedStandard, kNoModel, kNoModel, kServo, kServoStandard, "", 0},
      {"by bytes, other servo", Kind::kUntaggedStandard, kServoPro, kNoModel, kNeeds, kServoNone,
       "saved by the standard editor", 0},
      {"by bytes, other model named", Kind::kUntaggedStandard, kNoModel, kServoPro, kServo,
       kServoNone, "as --model says.", 0},
      {"code, alone", Kind::kProCode, kNoModel, kNoModel, kServo, kServoPro, "", 0},
      {"code, other servo", Kind::kProCode, kServoStandard, kNoModel, kServo, kServoNone,
       "(the set-up code names its model)", 0},
      {"unknown, alone", Kind::kUnknown, kNoModel, kNoModel, kServo, kServoNone,
       "say which servo it is for", 0},
      {"unknown, model named", Kind::kUnknown, kNoModel, kServoStandard, kServo, kServoStandard, "", 0},
      {"unknown, servo decides", Kind::kUnknown, kServoPro, kNoModel, kServo, kServoPro, "", 1},
      {"unknown, servo may not decide", Kind::kUnknown, kServoPro, kNoModel, kNeeds, kServoNone,
       "say which servo it is for", 0},
      {"unknown, servo and the same model named", Kind::kUnknown, kServoPro, kServoPro, kNeeds,
       kServoPro, "", 0},
      {"servo and another model named", Kind::kUnknown, kServoPro, kServoStandard, kServo,
       kServoNone, "the attached servo is a pro servo, not a standard servo as --model says.", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third file pairs the untagged standard block with kServoPro; in "code, alone" it is
    // taken as pro, so the model a code names wins over what its bytes suggest.
    const ModelFile files[] = {
        {"a.qvm", taggedPro},
        {"a.qvm", untaggedStandard},
        {"QV-code", untaggedStandard, kServoPro},
        {"a.qvm", unknown},
    };
    // Kind's values 0..3 select the matching entry, e.g. kProCode (2) picks the "QV-code" file.
    const ModelFile& file = files[static_cast<int>(c.kind)];
    // One file is passed as a span of length one, with the unknown-model rule given explicitly.
    const SettingsModel result = ModelOfSettingsFiles(std::span(&file, 1), c.servo, c.named, c.unknown);
    EXPECT_EQ(result.model, c.model);
    // An empty expected refusal means the file must be taken; the refusal text is streamed to show
    // what stopped it.
    if (std::string_view(c.refusal).empty()) {
      EXPECT_FALSE(result.refused()) << result.refusal;
    } else {
      EXPECT_THAT(result.refusal, HasSubstr(c.refusal));
    }
    // Notes are counted in every case, so a decision that should be silent fails if it adds a
    // note.
    EXPECT_EQ(result.notes.size(), c.notes);
  }
}

TEST(SettingsModel, RefusalsAndNotesSayWhichFileAndWhy) {
  const ParameterBlock unknown = Unknown();
  const ModelFile file{"x.qvm", unknown};

  // Without a rule argument and with neither servo nor model, the unknown file is refused; the
  // quoted bytes come from Unknown(), which sets byte 53 to 0x01 and leaves 55, 57 and 58 zero,
  // giving "01 00 00 00".
  const SettingsModel refused = ModelOfSettingsFiles(std::span(&file, 1), kNoModel, kNoModel);
  EXPECT_EQ(refused.refusal,
            "'x.qvm' carries no model tag, and its bytes 53, 55, 57 and 58 (01 00 00 00) are neither "
            "zero, as the standard editor saves them, nor the pro editor's values; say which servo it "
            "is for with --model standard|pro.");

  // With the default rule an attached standard servo decides, and the single note repeats the byte
  // reason in parentheses.
  const SettingsModel taken = ModelOfSettingsFiles(std::span(&file, 1), kServoStandard, kNoModel);
  EXPECT_EQ(taken.model, kServoStandard);
  EXPECT_THAT(taken.notes,
              ElementsAre("note: 'x.qvm' carries no model tag; its values are taken as standard "
                          "settings (the attached servo's model) (its bytes 53, 55, 57 and 58 (01 00 "
                          "00 00) are neither zero, as the standard editor saves them, nor the pro "
                          "editor's values)"));
}

TEST(SettingsModel, TwoFilesOfDifferentModelsAreRefusedAndAnUnknownOneFollowsTheKnown) {
  const ParameterBlock taggedPro = TaggedPro();
  const ParameterBlock untaggedStandard = UntaggedStandard();
  const ParameterBlock unknown = Unknown();

  const std::array<ModelFile, 2> mixed = {{{"a.qvm", taggedPro}, {"b.qvm", untaggedStandard}}};
  const SettingsModel refused = ModelOfSettingsFiles(mixed, kNoModel, kNoModel);
  // The refusal names the second file with its reason and then the first with its model.
  EXPECT_THAT(refused.refusal, HasSubstr("'b.qvm' holds settings of a standard servo ("));
  EXPECT_THAT(refused.refusal, HasSubstr(", 'a.qvm' of a pro servo."));

  // The unknown file comes first here, so it takes the model of a known file that follows it, not
  // only of one before it.
  const std::array<ModelFile, 2> known = {{{"a.qvm", unknown}, {"b.qvm", taggedPro}}};
  const SettingsModel taken = ModelOfSettingsFiles(known, kNoModel, kNoModel);
  EXPECT_EQ(taken.model, kServoPro);
  EXPECT_THAT(taken.notes, ElementsAre(HasSubstr("its values are taken as pro settings (")));
  // Naming the same model leaves nothing to note about the unknown file.
  EXPECT_THAT(ModelOfSettingsFiles(known, kNoModel, kServoPro).notes, IsEmpty());
}

}  // namespace
}  // namespace quorvel
