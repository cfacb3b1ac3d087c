/*
 * Tests RunPollTick, the periodic check that asks the adapter whether a servo is attached and
 * identifies a newly attached one. Each test sets the shared state and the simulated servo, runs
 * one or more ticks, and checks the returned PollOutcome and the state left behind. Presence is
 * compared with the previous tick, so attaching, removing and swapping servos are seen only as
 * changes between ticks.
 */
#include "link/servo_poll.h"

#include <gtest/gtest.h>

#include "link/commands.h"
#include "link/sim_link_fixture.h"
#include "sim/simulated_adapter.h"

namespace quorvel {
namespace {

using Action = PollOutcome::Action;
using sim::FaultKind;
using sim::ServoKind;

class ServoPollTest : public test::SimLinkTest {
 protected:
  // Runs one tick on the fixture's shared state and ops, so each call sees the state left by
  // earlier ones.
  PollOutcome Tick() { return RunPollTick(state, ops); }
};

TEST_F(ServoPollTest, DetectionTableBeforeAndNow) {
  struct Case {
    bool before;
    bool now;
    Action action;
  };
  // Only a false-to-true change identifies. A true-to-false change does nothing yet but stores
  // false, so a removal is cleared on the following tick (false to false), which resets the model
  // to kServoNone.
  for (const Case& c : {Case{false, true, Action::kIdentified}, Case{true, true, Action::kNone},
                        Case{true, false, Action::kNone}, Case{false, false, Action::kCleared}}) {
    SCOPED_TRACE(testing::Message() << c.before << "->" << c.now);
    state.servoWasPresent = c.before;
    state.servoModel = kServoStandard;
    if (c.now) {
      adapter->AttachServo(ServoKind::kPro);
    } else {
      adapter->RemoveServo();
    }
    const PollOutcome outcome = Tick();
    EXPECT_EQ(outcome.action, c.action);
    EXPECT_EQ(state.servoPresent, c.now);
    EXPECT_EQ(state.servoWasPresent, c.now);
    EXPECT_FALSE(state.pollBusy);
    const ServoModel expected = c.action == Action::kIdentified ? kServoPro
                                : c.action == Action::kCleared  ? kServoNone
                                                                : kServoStandard;
    EXPECT_EQ(state.servoModel, expected);
  }
}

TEST_F(ServoPollTest, IdentificationPausesThenReadsTheWholeBlock) {
  adapter->AttachServo(ServoKind::kStandard);
  const PollOutcome outcome = Tick();
  ASSERT_EQ(outcome.action, Action::kIdentified);
  EXPECT_EQ(outcome.block, adapter->Memory());
  std::vector<std::string> trace;
  for (const auto& e : adapter->Log()) {
    // Only pauses and writes go into this trace, writes by their command byte in decimal. 138 is
    // the status request's 0x8A and 205 is the memory read's 0xCD.
    if (e.kind == sim::LogEntry::Kind::kPause) trace.push_back("P" + std::to_string(e.milliseconds));
    if (e.kind == sim::LogEntry::Kind::kWrite) trace.push_back("W" + std::to_string(e.report[1]));
  }
  // Status, then the identification pause, then two memory reports each after its own pause.
  EXPECT_EQ(trace, (std::vector<std::string>{"W138", "P25", "P25", "W205", "P25", "W205"}));
}

TEST_F(ServoPollTest, StatusAnswerWithByte1Equal2IsNoServo) {
  adapter->AttachServo(ServoKind::kStandard);
  // Answer byte 1 equal to 2 on the status answer counts as no servo. With servoWasPresent false,
  // the tick clears.
  adapter->InjectFault({FaultKind::kWrongAnswer, 1, [](Report& a) { a[1] = 2; }});
  EXPECT_EQ(Tick().action, Action::kCleared);
  EXPECT_FALSE(state.servoPresent);
}

TEST_F(ServoPollTest, DriveModeFromByte38Bit6) {
  struct Case {
    std::uint8_t byte38;
    bool zelta;
    std::uint8_t modeId;
  };
  // For a standard servo, bit 6 of byte 38 gives zelta, and the tick also sets modeId: 3 with the
  // bit set and 2 without. For example, 0xBF clears bit 6 and yields 2.
  for (const Case& c :
       {Case{0x40, true, 3}, Case{0xBF, false, 2}, Case{0x00, false, 2}, Case{0xFF, true, 3}}) {
    ParameterBlock memory = sim::FreshServoMemory(ServoKind::kStandard);
    memory[38] = c.byte38;
    adapter->AttachServo(memory);
    // Reset before each row so that every tick is a false-to-true change and identifies.
    state.servoWasPresent = false;
    const PollOutcome outcome = Tick();
    ASSERT_EQ(outcome.action, Action::kIdentified);
    EXPECT_EQ(outcome.model, kServoStandard);
    EXPECT_EQ(outcome.zelta, c.zelta) << int(c.byte38);
    EXPECT_EQ(state.modeId, c.modeId) << int(c.byte38);
  }
}

TEST_F(ServoPollTest, ProServoLeavesModeIdAndUnknownTagGivesNoModel) {
  state.modeId = 5;
  adapter->AttachServo(ServoKind::kPro);
  // The first tick identifies, so it sets the model while leaving modeId at 5 for a pro servo.
  EXPECT_EQ(Tick().model, kServoPro);
  EXPECT_EQ(state.modeId, 5);

  adapter->AttachServo(ServoKind::kUnknownTag);
  // Forced to false so that the unknown-tag servo is identified, not treated as still present.
  state.servoWasPresent = false;
  const PollOutcome outcome = Tick();
  EXPECT_EQ(outcome.action, Action::kIdentified);
  EXPECT_EQ(outcome.model, kServoNone);
  EXPECT_EQ(state.servoModel, kServoNone);
  EXPECT_EQ(state.modeId, 5);
}

TEST_F(ServoPollTest, ServoExchangedWithinOneIntervalIsNotIdentifiedAgain) {
  adapter->AttachServo(ServoKind::kStandard);
  Tick();
  ASSERT_EQ(state.servoModel, kServoStandard);
  // The swap leaves presence true on both ticks, so nothing triggers identification and the old
  // model stays.
  adapter->AttachServo(ServoKind::kPro);
  EXPECT_EQ(Tick().action, Action::kNone);
  EXPECT_EQ(state.servoModel, kServoStandard);
}

TEST_F(ServoPollTest, FailedStatusExchangeChangesNoState) {
  // A failed status exchange is not taken as absence: presence, model and the busy flag are left
  // as they were.
  for (FaultKind kind : {FaultKind::kWriteFails, FaultKind::kReadFails, FaultKind::kNoAnswer}) {
    state.servoWasPresent = true;
    state.servoPresent = true;
    state.servoModel = kServoPro;
    adapter->RemoveServo();
    adapter->InjectFault({kind, 1, {}});
    EXPECT_EQ(Tick().action, Action::kNone);
    EXPECT_TRUE(state.servoPresent);
    EXPECT_TRUE(state.servoWasPresent);
    EXPECT_EQ(state.servoModel, kServoPro);
    EXPECT_FALSE(state.pollBusy);
  }
}

TEST_F(ServoPollTest, FailedIdentificationReadIsRetriedOnTheNextTick) {
  adapter->AttachServo(ServoKind::kPro);
  adapter->InjectFault({FaultKind::kReadFails, 3, {}});  // second block report
  EXPECT_EQ(Tick().action, Action::kNone);
  EXPECT_EQ(state.servoModel, kServoNone);
  // servoWasPresent stays false after the failed read, so the next tick again sees a new servo.
  EXPECT_FALSE(state.servoWasPresent);
  EXPECT_EQ(Tick().action, Action::kIdentified);
  EXPECT_EQ(state.servoModel, kServoPro);
}

TEST_F(ServoPollTest, NotReadyTickSendsNothing) {
  state.adapterReady = false;
  state.pollBusy = true;
  // pollBusy is cleared even though the tick sends nothing.
  EXPECT_EQ(Tick().action, Action::kNone);
  EXPECT_FALSE(state.pollBusy);
  EXPECT_TRUE(adapter->Log().empty());
}

}  // namespace
}  // namespace quorvel
