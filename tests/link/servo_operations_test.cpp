/*
 * Exercises ServoOperations against a simulated adapter through the SimLinkTest fixture, which
 * supplies the shared link state, the ops and the adapter. Each test sets that state or attaches a
 * simulated servo and calls one operation: the adapter check, a block read, a read-modify-write, a
 * verify, a preset, a factory reset or identify. It then checks the returned status and cause, the
 * shared state, the simulated servo memory and the trace of requests, pauses and answer reads. The
 * fault suites inject one fault at a chosen request and check that the failure is reported with
 * its LinkError and that nothing more is sent.
 */
#include "link/servo_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/sim_link_fixture.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "sim/simulated_adapter.h"

namespace quorvel {
namespace {

using sim::FaultKind;
using sim::ServoKind;
using Trace = std::vector<std::string>;

// Trace of a whole-block read: each memory request comes after a pause and is followed by one
// answer read. The first report covers block bytes 0 to 58 (59 bytes) and the second covers bytes
// 59 to 94 (36 bytes), so 59 + 36 = 95 bytes in all.
const Trace kBlockRead = {"P25", "WCD@0#59", "R", "P25", "WCD@59#36", "R"};
// Same framing as kBlockRead but with the write command, so a block write also takes two requests
// of 59 and 36 bytes.
const Trace kBlockWrite = {"P25", "WCB@0#59", "R", "P25", "WCB@59#36", "R"};

// Appends b to a copy of a, to build the expected trace of a flow that chains several transfers.
Trace Concat(const Trace& a, const Trace& b) {
  Trace joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

class ServoOperationsTest : public test::SimLinkTest {
 protected:
  // Renders the adapter log in the compact form that kBlockRead and kBlockWrite are written in.
  Trace Wire() const { return test::WireTrace(adapter->Log()); }
  // The data bytes of every memory write request, in order.
  std::vector<std::uint8_t> WrittenData() const {
    std::vector<std::uint8_t> data;
    for (const Report& r : adapter->WrittenReports()) {
      // Byte 1 of a request is its command and byte 4 its data length, and the data starts at byte
      // 5. For the two block-write reports this yields the 95 bytes sent, in block order.
      if (r[1] == CMD_WRITE_MEMORY) data.insert(data.end(), r.begin() + 5, r.begin() + 5 + r[4]);
    }
    return data;
  }
  // Counts only memory write requests, so the reads and status requests of the same flow are not
  // counted.
  int WriteRequests() const {
    int count = 0;
    for (const Report& r : adapter->WrittenReports()) count += r[1] == CMD_WRITE_MEMORY ? 1 : 0;
    return count;
  }

  // Uses the fixture's state and ops, so a change a test makes to state is seen by the operation,
  // and the operation's changes are seen by the test.
  ServoOperations servo{state, ops};
};

// A link failure at a given request and the cause it must be reported with.
struct LinkFault {
  const char* name;
  FaultKind kind;
  // Request number at which the fault hits. The tests also expect the adapter to have seen exactly
  // this many requests when the operation returns.
  int atRequest;
  LinkError cause;
  // Alters the answer in the kWrongAnswer rows; the other rows leave it empty.
  std::function<void(Report&)> mutate;
};

// Clearing answer byte 1 makes the answer report a failure, which the operations report as
// LinkError::kAnswerRefused.
void Refuse(Report& answer) { answer[1] = 0; }

// Names each parameterised case after its row, so a failure shows the fault by name.
std::string FaultName(const ::testing::TestParamInfo<LinkFault>& info) { return info.param.name; }

// --- the adapter test ---------------------------------------------------------

TEST_F(ServoOperationsTest, AdapterIsFreeOnlyWhenReadyAndNoPollTickRuns) {
  struct Case {
    bool held;
    bool ready;
    bool busy;
    ServoStatus status;
    LinkError cause;
  };
  // Only a held, ready adapter with no poll tick running is free. Readiness is checked before
  // busyness: a not-ready adapter reports kNotReady even while busy, and a dropped adapter device
  // reports kNoDevice as the cause.
  for (const Case& c : {Case{true, true, false, ServoStatus::kDone, LinkError::kNone},
                        Case{true, true, true, ServoStatus::kBusy, LinkError::kNone},
                        Case{true, false, false, ServoStatus::kNotReady, LinkError::kNotReady},
                        Case{true, false, true, ServoStatus::kNotReady, LinkError::kNotReady},
                        Case{false, false, false, ServoStatus::kNotReady, LinkError::kNoDevice}}) {
    SCOPED_TRACE(::testing::Message() << c.held << c.ready << c.busy);
    // Connect() runs for each case, so every row starts with the adapter held again after an
    // earlier row dropped it.
    Connect();
    if (!c.held) state.adapterDevice.reset();
    state.adapterReady = c.ready;
    state.pollBusy = c.busy;
    const ServoResult result = servo.CheckAdapterFree();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.cause, c.cause);
    EXPECT_EQ(result.ok(), c.status == ServoStatus::kDone);
  }
  EXPECT_TRUE(adapter->Log().empty()) << "the test sends nothing";
}

// --- reading the block ------------------------------------------------------------

TEST_F(ServoOperationsTest, ReadBlockReadsTheWholeBlockInTwoReports) {
  adapter->AttachServo(ServoKind::kStandard);
  // A non-zero byte shows that the result came from the servo and not from the zero-filled block.
  adapter->Memory()[6] = 121;
  ParameterBlock block{};
  const ServoResult result = servo.ReadBlock(kServoStandard, block);
  ASSERT_TRUE(result.ok()) << ServoStatusText(result.status);
  EXPECT_EQ(block, adapter->Memory());
  EXPECT_EQ(Wire(), kBlockRead);
  // Address high byte first, then the count, as memory framing wants.
  const std::vector<Report> requests = adapter->WrittenReports();
  // The second request starts at address 0x003B, which is 59, and asks for the remaining 36 bytes.
  EXPECT_THAT(std::vector<std::uint8_t>(requests[1].begin(), requests[1].begin() + 5),
              ::testing::ElementsAre(4, 0xCD, 0x00, 0x3B, 36));
}

TEST_F(ServoOperationsTest, ReadBlockOfTheOtherModelIsRefusedAndThePollLooksAgain) {
  struct Case {
    ServoKind attached;
    ServoModel asked;
    bool ok;
  };
  // The block is read and handed out even when the model is wrong. Any mismatch, including an
  // unknown tag or asking for kServoNone, returns kWrongModel with no link cause and clears
  // servoWasPresent, so the next poll tick sees a new servo and identifies it.
  for (const Case& c :
       {Case{ServoKind::kStandard, kServoStandard, true}, Case{ServoKind::kPro, kServoPro, true},
        Case{ServoKind::kPro, kServoStandard, false}, Case{ServoKind::kStandard, kServoPro, false},
        Case{ServoKind::kUnknownTag, kServoStandard, false},
        Case{ServoKind::kStandard, kServoNone, false}}) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.attached) << " as " << c.asked);
    adapter->AttachServo(c.attached);
    state.servoWasPresent = true;
    ParameterBlock block{};
    const ServoResult result = servo.ReadBlock(c.asked, block);
    EXPECT_EQ(result.status, c.ok ? ServoStatus::kDone : ServoStatus::kWrongModel);
    EXPECT_EQ(result.cause, LinkError::kNone);
    EXPECT_EQ(state.servoWasPresent, c.ok);
    EXPECT_EQ(block, adapter->Memory()) << "the block read is handed out either way";
  }
}

TEST_F(ServoOperationsTest, ModelOfBlockGoesByTheTag) {
  // Each fresh memory image carries its model's tag. A block whose tag matches neither model
  // yields kServoNone.
  EXPECT_EQ(ModelOfBlock(sim::FreshServoMemory(ServoKind::kStandard)), kServoStandard);
  EXPECT_EQ(ModelOfBlock(sim::FreshServoMemory(ServoKind::kPro)), kServoPro);
  EXPECT_EQ(ModelOfBlock(sim::FreshServoMemory(ServoKind::kUnknownTag)), kServoNone);
  EXPECT_EQ(ModelOfBlock(ParameterBlock{}), kServoNone);
}

class ReadBlockFaultTest : public ServoOperationsTest,
                           public ::testing::WithParamInterface<LinkFault> {};

TEST_P(ReadBlockFaultTest, AFailedTransferSaysWhyAndLeavesThePollAlone) {
  const LinkFault& f = GetParam();
  adapter->AttachServo(ServoKind::kStandard);
  state.servoWasPresent = true;
  adapter->InjectFault({f.kind, f.atRequest, f.mutate});
  ParameterBlock block{};
  // A transfer failure, unlike a model mismatch, leaves servoWasPresent set, so a link fault does
  // not make the poll identify the servo again.
  const ServoResult result = servo.ReadBlock(kServoStandard, block);
  EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
  EXPECT_EQ(result.cause, f.cause) << LinkErrorText(result.cause);
  EXPECT_EQ(adapter->RequestsSoFar(), f.atRequest) << "nothing is sent after the failure";
  EXPECT_TRUE(state.servoWasPresent);
}

// Request 1 reads bytes 0 to 58 and request 2 reads bytes 59 to 94. An unplug at the second
// request is reported as kWriteFailed, the same cause as a request the adapter did not take.
const LinkFault kReadFaults[] = {
    {"FirstRequestNotTaken", FaultKind::kWriteFails, 1, LinkError::kWriteFailed, {}},
    {"SecondRequestNotTaken", FaultKind::kWriteFails, 2, LinkError::kWriteFailed, {}},
    {"TimeOut", FaultKind::kNoAnswer, 2, LinkError::kTimeout, {}},
    {"ShortAnswer", FaultKind::kShortAnswer, 1, LinkError::kShortAnswer, {}},
    {"AnswerRefused", FaultKind::kWrongAnswer, 2, LinkError::kAnswerRefused, Refuse},
    {"ReadFails", FaultKind::kReadFails, 1, LinkError::kReadFailed, {}},
    {"UnplugMidTransfer", FaultKind::kUnplug, 2, LinkError::kWriteFailed, {}},
};
INSTANTIATE_TEST_SUITE_P(Faults, ReadBlockFaultTest, ::testing::ValuesIn(kReadFaults), FaultName);

// --- read-modify-write ----------------------------------------------------------------

TEST_F(ServoOperationsTest, WriteSettingsWritesTheBlockJustReadWithTheEncodedChanges) {
  adapter->AttachServo(ServoKind::kStandard);
  adapter->Memory()[90] = 0x77;  // a byte no editor manages
  const ParameterBlock before = adapter->Memory();
  // Decoding and then re-encoding changes only the fields the encoder handles. The comparison with
  // expected below checks that byte 90 and every other untouched byte survive the write.
  StandardSettings settings = DecodeStandardBlock(before);
  settings.cxtrTorque = 35;
  settings.cxtrNutral = -7;
  ParameterBlock seenByEncode{};
  ParameterBlock written{};
  // The encode callback gets the block just read from the servo and edits it in place. The last
  // argument receives the block that was written.
  const ServoResult result = servo.WriteSettings(
      kServoStandard,
      [&](ParameterBlock& block) {
        seenByEncode = block;
        EncodeStandardBlock(settings, block);
      },
      &written);
  ASSERT_TRUE(result.ok()) << ServoStatusText(result.status);
  EXPECT_EQ(seenByEncode, before) << "encode works on the block read from the servo";
  ParameterBlock expected = before;
  EncodeStandardBlock(settings, expected);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(adapter->Memory(), expected);
  EXPECT_EQ(adapter->Memory()[90], 0x77);
  EXPECT_EQ(WrittenData(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
  // A read of two reports followed by a write of two reports: four requests in all.
  EXPECT_EQ(Wire(), Concat(kBlockRead, kBlockWrite));
}

// A model mismatch found by the read stops the flow before encode runs. No write request goes out,
// and the poll is made to identify again.
TEST_F(ServoOperationsTest, WriteSettingsOfTheOtherModelWritesNothing) {
  adapter->AttachServo(ServoKind::kPro);
  const ParameterBlock before = adapter->Memory();
  state.servoWasPresent = true;
  bool encoded = false;
  const ServoResult result =
      servo.WriteSettings(kServoStandard, [&](ParameterBlock&) { encoded = true; });
  EXPECT_EQ(result.status, ServoStatus::kWrongModel);
  EXPECT_FALSE(encoded);
  EXPECT_EQ(WriteRequests(), 0);
  EXPECT_EQ(adapter->Memory(), before);
  EXPECT_FALSE(state.servoWasPresent);
}

class WriteSettingsFaultTest : public ServoOperationsTest,
                               public ::testing::WithParamInterface<LinkFault> {};

TEST_P(WriteSettingsFaultTest, AFailedTransferSaysWhyAndStopsThere) {
  const LinkFault& f = GetParam();
  adapter->AttachServo(ServoKind::kPro);
  const ParameterBlock before = adapter->Memory();
  adapter->InjectFault({f.kind, f.atRequest, f.mutate});
  bool encoded = false;
  const ServoResult result = servo.WriteSettings(kServoPro, [&](ParameterBlock& block) {
    encoded = true;
    block.fill(0x11);
  });
  EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
  EXPECT_EQ(result.cause, f.cause) << LinkErrorText(result.cause);
  EXPECT_EQ(adapter->RequestsSoFar(), f.atRequest) << "nothing is sent after the failure";
  // Requests 1 and 2 read the block; 3 and 4 write it.
  EXPECT_EQ(encoded, f.atRequest > 2);
  if (f.atRequest <= 2) {
    EXPECT_EQ(WriteRequests(), 0) << "a failed read writes nothing";
    EXPECT_EQ(adapter->Memory(), before);
  }
  if (f.atRequest == 4) {
    // The first report went through, the second did not arrive.
    for (int i = 0; i < 59; ++i) EXPECT_EQ(adapter->Memory()[i], 0x11) << i;
    // A kWriteFails or kUnplug fault keeps the second report from reaching the servo. The other
    // kinds hit only the answer, so bytes 59 to 94 already hold 0x11 even though the result is a
    // failure.
    const bool secondArrived = f.kind != FaultKind::kWriteFails && f.kind != FaultKind::kUnplug;
    for (int i = 59; i < 95; ++i)
      EXPECT_EQ(adapter->Memory()[i], secondArrived ? 0x11 : before[i]) << i;
  }
}

// The write rows start at request 3, after the block read's two requests. Here the refused-answer
// read row hits request 1, while in the read suite it hits request 2.
const LinkFault kWriteFaults[] = {
    {"ReadNotTaken", FaultKind::kWriteFails, 1, LinkError::kWriteFailed, {}},
    {"ReadTimesOut", FaultKind::kNoAnswer, 2, LinkError::kTimeout, {}},
    {"ReadAnswerRefused", FaultKind::kWrongAnswer, 1, LinkError::kAnswerRefused, Refuse},
    {"UnplugDuringTheRead", FaultKind::kUnplug, 2, LinkError::kWriteFailed, {}},
    {"FirstWriteNotTaken", FaultKind::kWriteFails, 3, LinkError::kWriteFailed, {}},
    {"SecondWriteNotTaken", FaultKind::kWriteFails, 4, LinkError::kWriteFailed, {}},
    {"WriteTimesOut", FaultKind::kNoAnswer, 4, LinkError::kTimeout, {}},
    {"WriteAnswerRefused", FaultKind::kWrongAnswer, 4, LinkError::kAnswerRefused, Refuse},
    {"WriteAnswerReadFails", FaultKind::kReadFails, 4, LinkError::kReadFailed, {}},
    {"UnplugDuringTheWrite", FaultKind::kUnplug, 4, LinkError::kWriteFailed, {}},
};
INSTANTIATE_TEST_SUITE_P(Faults, WriteSettingsFaultTest, ::testing::ValuesIn(kWriteFaults), FaultName);

TEST_F(ServoOperationsTest, AWriteAnswerWithOnlyByte1SetStillCountsAsWritten) {
  adapter->AttachServo(ServoKind::kStandard);
  // Setting answer byte 2 to 1 on the second write's answer does not turn a completed write into a
  // failure.
  adapter->InjectFault({FaultKind::kWrongAnswer, 4, [](Report& a) { a[2] = 1; }});
  EXPECT_TRUE(servo.WriteSettings(kServoStandard, [](ParameterBlock&) {}).ok());
}

TEST_F(ServoOperationsTest, VerifyBlockComparesWhatTheServoHolds) {
  adapter->AttachServo(ServoKind::kStandard);
  const ParameterBlock held = adapter->Memory();
  EXPECT_TRUE(servo.VerifyBlock(kServoStandard, held).ok());
  EXPECT_EQ(Wire(), kBlockRead);
  ParameterBlock other = held;
  // Flipping one bit of the last block byte is enough for kVerifyMismatch, so the comparison
  // reaches byte 94.
  other[94] ^= 1;
  EXPECT_EQ(servo.VerifyBlock(kServoStandard, other).status, ServoStatus::kVerifyMismatch);
  EXPECT_EQ(servo.VerifyBlock(kServoPro, held).status, ServoStatus::kWrongModel);
  adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
  const ServoResult failed = servo.VerifyBlock(kServoStandard, held);
  EXPECT_EQ(failed.status, ServoStatus::kTransferFailed);
  EXPECT_EQ(failed.cause, LinkError::kTimeout);
  // Verification only reads: across all four calls no write request was sent.
  EXPECT_EQ(WriteRequests(), 0);
}

// --- presets ------------------------------------------------------------------------------

TEST_F(ServoOperationsTest, EachPresetWritesItsFirst95BytesInTwoReports) {
  // Mode ids from kModeIdStandard to kModeIdSanwa index PRESET_BLOCKS from 0. Each preset is
  // written as one block write with no read before it.
  for (std::uint8_t modeId = kModeIdStandard; modeId <= kModeIdSanwa; ++modeId) {
    SCOPED_TRACE(+modeId);
    adapter->AttachServo(ServoKind::kStandard);
    // Clearing the log for each id keeps the trace to this preset's own two requests.
    adapter->ClearLog();
    const ServoResult result = servo.WritePreset(modeId);
    ASSERT_TRUE(result.ok()) << ServoStatusText(result.status);
    EXPECT_EQ(Wire(), kBlockWrite);
    const PresetBlock& preset = PRESET_BLOCKS[modeId - kModeIdStandard];
    EXPECT_EQ(WrittenData(), std::vector<std::uint8_t>(preset.begin(), preset.begin() + 95))
        << "byte 95 never leaves";
    // PresetParameters gives the parameter block a preset leaves on the servo, which the simulated
    // memory must now equal.
    EXPECT_EQ(adapter->Memory(), PresetParameters(preset));
  }
}

TEST_F(ServoOperationsTest, AnIdThatNamesNoPresetIsRefusedWithNothingSent) {
  adapter->AttachServo(ServoKind::kStandard);
  // Ids outside the preset range are refused before anything is sent, with no link cause.
  for (std::uint8_t modeId : {0, 1, 7, 255}) {
    const ServoResult result = servo.WritePreset(modeId);
    EXPECT_EQ(result.status, ServoStatus::kRefused) << +modeId;
    EXPECT_EQ(result.cause, LinkError::kNone);
  }
  EXPECT_TRUE(adapter->Log().empty());
}

// Sanwa is written to a pro servo here. With the unplug at request 2, the first report's 59 preset
// bytes stay on the servo, bytes 59 to 94 keep their old values, and the adapter ends unplugged.
TEST_F(ServoOperationsTest, AFailedPresetWriteSaysWhyAndKeepsTheFirstReport) {
  for (const LinkFault& f :
       {LinkFault{"second", FaultKind::kUnplug, 2, LinkError::kWriteFailed, {}},
        LinkFault{"first", FaultKind::kNoAnswer, 1, LinkError::kTimeout, {}},
        LinkFault{"refused", FaultKind::kWrongAnswer, 2, LinkError::kAnswerRefused, Refuse}}) {
    SCOPED_TRACE(f.name);
    // Connect() for each row restores the link after the previous row's fault.
    Connect();
    adapter->AttachServo(ServoKind::kPro);
    const ParameterBlock before = adapter->Memory();
    adapter->InjectFault({f.kind, f.atRequest, f.mutate});
    const ServoResult result = servo.WritePreset(kModeIdSanwa);
    EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
    EXPECT_EQ(result.cause, f.cause);
    if (f.kind == FaultKind::kUnplug) {
      const PresetBlock& sanwa = PRESET_BLOCKS[kModeIdSanwa - kModeIdStandard];
      for (int i = 0; i < 59; ++i) EXPECT_EQ(adapter->Memory()[i], sanwa[i]) << i;
      for (int i = 59; i < 95; ++i) EXPECT_EQ(adapter->Memory()[i], before[i]) << i;
      EXPECT_FALSE(adapter->Plugged());
    }
  }
}

// --- factory reset ----------------------------------------------------------------------

TEST_F(ServoOperationsTest, FactoryResetIsAOneByteReadOf0x5AAndDoneOnlyOn0xAA) {
  adapter->AttachServo(ServoKind::kStandard);
  ASSERT_TRUE(servo.FactoryReset().ok());
  // A reset is one pause, one request and one answer read, with no block read.
  EXPECT_EQ(Wire(), (Trace{"P25", "W5A@0#1", "R"}));
  const Report request = adapter->WrittenReports().at(0);
  // Command 0x5A with address 0 and a count of 1, as the trace shows.
  EXPECT_THAT(std::vector<std::uint8_t>(request.begin(), request.begin() + 5),
              ::testing::ElementsAre(4, 0x5A, 0, 0, 1));
  // Any answer byte other than the confirming one gives kResetNotConfirmed with no link cause: the
  // link worked, but the servo did not confirm the reset.
  for (std::uint8_t answer : {0x00, 0x55, 0xAB, 0xFF}) {
    adapter->SetResetAnswer(answer);
    const ServoResult result = servo.FactoryReset();
    EXPECT_EQ(result.status, ServoStatus::kResetNotConfirmed) << +answer;
    EXPECT_EQ(result.cause, LinkError::kNone);
  }
}

TEST_F(ServoOperationsTest, AFailedFactoryResetSaysWhy) {
  for (const LinkFault& f :
       {LinkFault{"notTaken", FaultKind::kWriteFails, 1, LinkError::kWriteFailed, {}},
        LinkFault{"timeOut", FaultKind::kNoAnswer, 1, LinkError::kTimeout, {}},
        LinkFault{"short", FaultKind::kShortAnswer, 1, LinkError::kShortAnswer, {}},
        LinkFault{"refused", FaultKind::kWrongAnswer, 1, LinkError::kAnswerRefused, Refuse},
        LinkFault{"unplug", FaultKind::kUnplug, 1, LinkError::kWriteFailed, {}}}) {
    SCOPED_TRACE(f.name);
    Connect();
    adapter->AttachServo(ServoKind::kStandard);
    adapter->InjectFault({f.kind, f.atRequest, f.mutate});
    const ServoResult result = servo.FactoryReset();
    EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
    EXPECT_EQ(result.cause, f.cause);
  }
  // Without a servo the adapter refuses the reset.
  Connect();
  // With no servo the reset is sent, and the answer comes back as a refusal rather than a missing
  // answer.
  adapter->RemoveServo();
  EXPECT_EQ(servo.FactoryReset().cause, LinkError::kAnswerRefused);
}

// --- identification -------------------------------------------------------------------

TEST_F(ServoOperationsTest, IdentifyAsksForTheStatusThenReadsTheBlock) {
  ParameterBlock memory = sim::FreshServoMemory(ServoKind::kStandard);
  // Setting bit 6 of byte 38 is what makes identity.zelta come out true.
  memory[38] = 0x40;
  adapter->AttachServo(memory);
  ServoOperations::Identity identity;
  ASSERT_TRUE(servo.Identify(identity).ok());
  EXPECT_TRUE(identity.attached);
  EXPECT_EQ(identity.model, kServoStandard);
  EXPECT_TRUE(identity.zelta);
  EXPECT_EQ(identity.block, memory);
  // Identify sends a four-byte status request and reads its answer, pauses, then reads the block
  // in the usual two reports.
  EXPECT_EQ(Wire(), Concat({"W8A@0#4", "R", "P25"}, kBlockRead));
}

TEST_F(ServoOperationsTest, IdentifyTellsTheModelAndTheDriveModeOfAStandardServoOnly) {
  struct Case {
    ServoKind kind;
    std::uint8_t byte38;
    ServoModel model;
    bool zelta;
  };
  // For a standard servo, bit 6 of byte 38 decides zelta: 0xBF has it clear and 0xFF has it set. A
  // pro or unknown-tag servo reports zelta false even with the bit set.
  for (const Case& c : {Case{ServoKind::kStandard, 0xBF, kServoStandard, false},
                        Case{ServoKind::kStandard, 0xFF, kServoStandard, true},
                        Case{ServoKind::kPro, 0x40, kServoPro, false},
                        Case{ServoKind::kUnknownTag, 0x40, kServoNone, false}}) {
    ParameterBlock memory = sim::FreshServoMemory(c.kind);
    memory[38] = c.byte38;
    adapter->AttachServo(memory);
    ServoOperations::Identity identity;
    EXPECT_TRUE(servo.Identify(identity).ok());
    EXPECT_EQ(identity.model, c.model);
    EXPECT_EQ(identity.zelta, c.zelta);
  }
}

TEST_F(ServoOperationsTest, IdentifyWithoutServoOrWithAFailedTransfer) {
  ServoOperations::Identity identity;
  identity.attached = true;
  // With no servo the status answer ends Identify: kNoServo, attached cleared, and no block read.
  EXPECT_EQ(servo.Identify(identity).status, ServoStatus::kNoServo);
  EXPECT_FALSE(identity.attached);
  EXPECT_EQ(Wire(), (Trace{"W8A@0#4", "R"})) << "no block read without a servo";

  adapter->AttachServo(ServoKind::kPro);
  // Failing the read of the status answer (request 1) leaves attached false.
  adapter->InjectFault({FaultKind::kReadFails, 1, {}});
  ServoResult result = servo.Identify(identity);
  EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
  EXPECT_EQ(result.cause, LinkError::kReadFailed);
  EXPECT_FALSE(identity.attached);

  adapter->InjectFault({FaultKind::kNoAnswer, 3, {}});  // the block's second report
  result = servo.Identify(identity);
  EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
  EXPECT_EQ(result.cause, LinkError::kTimeout);
  EXPECT_TRUE(identity.attached) << "the status answer saw a servo";
  // When the block read fails after a positive status answer, attached is true but model stays
  // kServoNone.
  EXPECT_EQ(identity.model, kServoNone);
}

TEST_F(ServoOperationsTest, EachStatusHasItsOwnText) {
  const ServoStatus statuses[] = {ServoStatus::kDone,          ServoStatus::kNotReady,
                                  ServoStatus::kBusy,          ServoStatus::kNoServo,
                                  ServoStatus::kWrongModel,    ServoStatus::kTransferFailed,
                                  ServoStatus::kRefused,       ServoStatus::kResetNotConfirmed,
                                  ServoStatus::kVerifyMismatch};
  std::set<std::string_view> texts;
  // Each status must map to a different text, so the set ends up with one entry per status.
  for (ServoStatus status : statuses) texts.insert(ServoStatusText(status));
  EXPECT_EQ(texts.size(), std::size(statuses));
}

}  // namespace
}  // namespace quorvel
