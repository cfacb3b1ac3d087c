/*
 * Checks the servo_text functions that choose the texts shown to the user: the refusal for a
 * missing or mismatched servo model, the start window's refusal, and the outcome text for read,
 * write and reset results. Each table pairs inputs with the expected optional text, where
 * std::nullopt means the action is allowed.
 */
#include "link/servo_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quorvel {
namespace {

using Refusal = std::optional<std::string_view>;

TEST(ServoMessages, ModelRefusalsComeInTheirOrder) {
  struct Case {
    ServoModel servo;
    ServoModel edited;
    bool borrowed;
    Refusal refusal;
  };
  // A missing servo is refused before any model mismatch is checked. The borrowed flag skips only
  // the mismatch test, so a missing servo is still refused.
  const Case cases[] = {
      {kServoStandard, kServoStandard, false, std::nullopt},
      {kServoPro, kServoPro, false, std::nullopt},
      {kServoPro, kServoStandard, false, "Please use QX-MD Pro version!"},
      {kServoStandard, kServoPro, false, "Please use QX-MD version!"},
      {kServoNone, kServoStandard, false, "Please connect Servo!"},
      {kServoNone, kServoPro, false, "Please connect Servo!"},
      // Borrowed by the pro editor, which made the model test itself.
      {kServoPro, kServoStandard, true, std::nullopt},
      {kServoNone, kServoStandard, true, "Please connect Servo!"},
  };
  for (const Case& c : cases) {
    // The trace streams both models and the flag so a failing row can be identified.
    SCOPED_TRACE(::testing::Message() << c.servo << " edited as " << c.edited << " " << c.borrowed);
    EXPECT_EQ(servo_text::ModelRefusal(c.servo, c.edited, c.borrowed), c.refusal);
  }
}

TEST(ServoMessages, StartWindowAsksForTheAdapterThenTheServoThenTheOtherButton) {
  struct Case {
    bool ready;
    ServoModel servo;
    ServoModel chosen;
    Refusal refusal;
  };
  // An adapter that is not ready is refused first, whatever the models. A missing servo comes
  // next, and a mismatch names the button for the servo that is actually attached.
  const Case cases[] = {
      {false, kServoStandard, kServoStandard, "Error! Please connect USB adapter!"},
      {true, kServoNone, kServoPro, "Please connect Servo!"},
      {true, kServoPro, kServoStandard, "Please click QX-MD Pro."},
      {true, kServoStandard, kServoPro, "Please click QX-MD."},
      {true, kServoStandard, kServoStandard, std::nullopt},
      {true, kServoPro, kServoPro, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ready << c.servo << c.chosen);
    EXPECT_EQ(servo_text::StartWindowRefusal(c.ready, c.servo, c.chosen), c.refusal);
  }
}

TEST(ServoMessages, OutcomesNameSuccessOnlyForADoneFlow) {
  // A default-constructed ServoResult is the done flow. Each failed status, with or without a link
  // cause, must give the failure text.
  const ServoResult done;
  for (const ServoResult failed : {ServoResult{ServoStatus::kTransferFailed, LinkError::kTimeout},
                                   ServoResult{ServoStatus::kVerifyMismatch, LinkError::kNone},
                                   ServoResult{ServoStatus::kResetNotConfirmed, LinkError::kNone}}) {
    EXPECT_EQ(servo_text::ReadOutcome(failed), "Can't read parameter!");
    EXPECT_EQ(servo_text::WriteOutcome(failed), "Can't write parameter!");
    EXPECT_EQ(servo_text::ResetOutcome(failed), "Error! Can't set default!");
  }
  EXPECT_EQ(servo_text::ReadOutcome(done), "Success read parameter!");
  EXPECT_EQ(servo_text::WriteOutcome(done), "Success write parameter!");
  EXPECT_EQ(servo_text::ResetOutcome(done), "Success to default!");
}

}  // namespace
}  // namespace quorvel
