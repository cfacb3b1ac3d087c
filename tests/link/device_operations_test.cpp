/*
 * Checks DeviceOperations against a simulated adapter through the SimLinkTest fixture, which
 * supplies the simulated `adapter`, the operations object `ops` and the shared link `state`. Each
 * test may inject a fault tied to a request number, install an extra answer handler or change
 * `state`, then run an operation. It then compares the adapter's wire trace, the reports it
 * received and its memory with expected values. The first tests pin down chunking, request bytes
 * and which answer bytes count as a pass. The LastErrorTest cases run one operation per failure
 * cause and check that LastError names that cause and that a later success clears it.
 */
#include "link/device_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <set>
#include <string_view>
#include <vector>

#include "link/commands.h"
#include "link/sim_link_fixture.h"
#include "sim/simulated_adapter.h"

namespace quorvel {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::LogEntry;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class DeviceOperationsTest : public test::SimLinkTest {
 protected:
  // Every test in this fixture starts with a standard servo attached, so memory requests are
  // answered unless a fault is injected.
  DeviceOperationsTest() { adapter->AttachServo(sim::ServoKind::kStandard); }

  // The trace cases show the log entry forms used: "P25" for a pause,
  // "W<command>@<address>#<count>" for a request written, and "R" for an answer read.
  std::vector<std::string> Trace() const { return test::WireTrace(adapter->Log()); }
};

// One memory transfer, given as start address and byte count, and the trace a read of it must
// leave; the write test derives its own trace from this one.
struct ChunkCase {
  std::uint16_t address;
  std::uint16_t count;
  std::vector<std::string> trace;
};

class MemoryChunkingTest : public DeviceOperationsTest,
                           public ::testing::WithParamInterface<ChunkCase> {};

// The destination is one byte longer than count and filled with 0xEE, so any byte written past
// count shows up as a changed last element.
TEST_P(MemoryChunkingTest, ReadSplitsIntoReportsOfAtMost59BytesEachAfterAPause) {
  const ChunkCase& c = GetParam();
  std::vector<std::uint8_t> destination(c.count + 1, 0xEE);
  ASSERT_TRUE(ops.ReadServoMemory(CMD_READ_MEMORY, c.address, destination.data(), c.count));
  EXPECT_EQ(Trace(), c.trace);
  // Each byte read must match the simulated memory at address + i, which proves the chunks land at
  // the right offsets.
  for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(destination[i], adapter->Memory()[c.address + i]);
  EXPECT_EQ(destination[c.count], 0xEE) << "nothing written past count";
}

TEST_P(MemoryChunkingTest, WriteSplitsTheSameWayAndCarriesTheData) {
  const ChunkCase& c = GetParam();
  std::vector<std::uint8_t> data(c.count);
  // The data counts up from 100, so a slice sent at the wrong offset shows up as wrong values
  // instead of matching by chance.
  std::iota(data.begin(), data.end(), std::uint8_t{100});
  ASSERT_TRUE(ops.WriteServoMemory(CMD_WRITE_MEMORY, c.address, data.data(), c.count));
  // The write's trace is the read's trace with characters 1 and 2 turned from "CD" into "CB". For
  // example "WCD@59#1" becomes "WCB@59#1", while the pauses and answer reads stay, so a write also
  // pauses before each chunk and waits for its answer.
  std::vector<std::string> expected = c.trace;
  for (auto& step : expected) {
    if (step[0] == 'W') step.replace(1, 2, "CB");
  }
  EXPECT_EQ(Trace(), expected);
  for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(adapter->Memory()[c.address + i], data[i]);
  // Each report carries its own slice of the data from byte 5 on.
  std::size_t offset = 0;
  // Byte 0 of every report is id 4 and byte 4 is that chunk's count. The offset adds up the
  // counts, so a 95-byte write must come out as 59 then 36.
  for (const Report& r : adapter->WrittenReports()) {
    EXPECT_EQ(r[0], 4);
    for (int k = 0; k < r[4]; ++k) EXPECT_EQ(r[5 + k], data[offset + k]);
    offset += r[4];
  }
  EXPECT_EQ(offset, c.count);
}

// Zero bytes sends nothing at all. 59 bytes fit one report, 60 split into 59 + 1, and 95 split
// into 59 + 36 with the second chunk starting at address 59. The last case shows that a non-zero
// start address is carried in the request.
INSTANTIATE_TEST_SUITE_P(
    Counts, MemoryChunkingTest,
    ::testing::Values(ChunkCase{0, 0, {}}, ChunkCase{0, 59, {"P25", "WCD@0#59", "R"}},
                      ChunkCase{0, 60, {"P25", "WCD@0#59", "R", "P25", "WCD@59#1", "R"}},
                      ChunkCase{0, 95, {"P25", "WCD@0#59", "R", "P25", "WCD@59#36", "R"}},
                      ChunkCase{10, 1, {"P25", "WCD@10#1", "R"}}));

TEST_F(DeviceOperationsTest, ReadRequestBytesAreExactAndHighAddressByteGoesFirst) {
  std::uint8_t byte = 0;
  adapter->Memory()[0] = 0x11;
  // An address above 255 must be split high byte first; the device refuses it
  // as out of range, so only the request bytes matter here.
  EXPECT_FALSE(ops.ReadServoMemory(CMD_READ_MEMORY, 0x1234, &byte, 1));
  // at(0) throws if no report was written, which fails the test instead of indexing an empty list.
  const Report request = adapter->WrittenReports().at(0);
  EXPECT_THAT(std::vector<std::uint8_t>(request.begin(), request.begin() + 5),
              ElementsAre(4, 0xCD, 0x12, 0x34, 1));
}

// Values forced into answer bytes 1 and 2, and whether a read and a write should each pass with
// that answer.
struct AnswerCase {
  const char* name;
  std::uint8_t byte1;
  std::uint8_t byte2;
  bool readPasses;
  bool writePasses;
};

class AnswerTestsTest : public DeviceOperationsTest,
                        public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTestsTest, ReadNeedsByte1NonZeroAndByte2ZeroWriteOnlyByte1) {
  const AnswerCase& c = GetParam();
  auto mutate = [c](Report& answer) {
    answer[1] = c.byte1;
    answer[2] = c.byte2;
  };
  std::uint8_t buffer[4] = {};
  // Both faults name request 1, so each one alters the answer to the first request made after it
  // is injected. The read and the write each get their own altered answer.
  adapter->InjectFault({FaultKind::kWrongAnswer, 1, mutate});
  EXPECT_EQ(ops.ReadServoMemory(CMD_READ_MEMORY, 0, buffer, 4), c.readPasses);
  adapter->InjectFault({FaultKind::kWrongAnswer, 1, mutate});
  EXPECT_EQ(ops.WriteServoMemory(CMD_WRITE_MEMORY, 0, buffer, 4), c.writePasses);
}

// "byte2set" shows that a write ignores byte 2 while a read refuses it. "byte1any" shows that any
// non-zero byte 1 passes, not only 1.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTestsTest,
                         ::testing::Values(AnswerCase{"ok", 1, 0, true, true},
                                           AnswerCase{"byte1zero", 0, 0, false, false},
                                           AnswerCase{"byte2set", 1, 1, false, true},
                                           AnswerCase{"byte1any", 0x7F, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceOperationsTest, EveryFailureEndsTheTransferAtOnceAndKeepsEarlierReports) {
  struct Case {
    FaultKind kind;
    bool secondReportArrives;  // the data got through, only its answer was lost
    bool writeFails = true;    // a 4-byte answer still holds all a write looks at
  };
  for (const Case& c : {Case{FaultKind::kWriteFails, false}, Case{FaultKind::kUnplug, false},
                        Case{FaultKind::kReadFails, true}, Case{FaultKind::kNoAnswer, true},
                        Case{FaultKind::kShortAnswer, true, false}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Each round starts plugged, with the servo attached and a freshly opened device, because the
    // kUnplug round leaves the adapter unplugged.
    adapter->SetPlugged(true);
    adapter->AttachServo(sim::ServoKind::kStandard);
    state.adapterDevice = adapter->Open();
    std::vector<std::uint8_t> data(95, 0x5A);
    // Memory is copied before the write so bytes 59..94 can be checked as unchanged when the
    // second report never reached the adapter.
    const ParameterBlock before = adapter->Memory();
    // The fault hits request 2, the second of the two chunks a 95-byte transfer needs.
    adapter->InjectFault({c.kind, 2, {}});
    EXPECT_EQ(ops.WriteServoMemory(CMD_WRITE_MEMORY, 0, data.data(), 95), !c.writeFails);
    // The first chunk, bytes 0..58, lands in every round, so a failure in the second chunk does
    // not undo earlier reports.
    for (int i = 0; i < 59; ++i) EXPECT_EQ(adapter->Memory()[i], 0x5A);
    for (int i = 59; i < 95; ++i) {
      EXPECT_EQ(adapter->Memory()[i], c.secondReportArrives ? 0x5A : before[i]) << i;
    }
    // A read fails the same way and stops after the failing report.
    adapter->SetPlugged(true);
    state.adapterDevice = adapter->Open();
    std::vector<std::uint8_t> read(95, 0xEE);
    adapter->InjectFault({c.kind, 2, {}});
    // Exactly two requests must go out: the read stops at the failing second chunk and never sends
    // a third request or a retry.
    const int requestsBefore = adapter->RequestsSoFar();
    EXPECT_FALSE(ops.ReadServoMemory(CMD_READ_MEMORY, 0, read.data(), 95));
    EXPECT_EQ(adapter->RequestsSoFar() - requestsBefore, 2);
    // read[0] holds 0x5A from the first chunk, while read[59] keeps 0xEE, so the failed chunk
    // leaves nothing in the destination.
    EXPECT_EQ(read[0], 0x5A);
    EXPECT_EQ(read[59], 0xEE);
    // Faults are cleared so one that was not used up cannot carry into the next kind's round.
    adapter->ClearFaults();
  }
}

// The answer to the first request comes only after the wait has ended. The second read must get
// its own answer, 0x99 from address 50, and not the stale answer for address 0, which holds 0x01.
TEST_F(DeviceOperationsTest, ALateAnswerIsNeverTakenForTheNextRequest) {
  std::uint8_t first[4] = {};
  adapter->Memory()[0] = 0x01;
  adapter->Memory()[50] = 0x99;
  adapter->InjectFault({FaultKind::kLateAnswer, 1, {}});
  EXPECT_FALSE(ops.ReadServoMemory(CMD_READ_MEMORY, 0, first, 1)) << "a time-out is a failed read";
  std::uint8_t second = 0;
  ASSERT_TRUE(ops.ReadServoMemory(CMD_READ_MEMORY, 50, &second, 1));
  EXPECT_EQ(second, 0x99);
}

// With the device handle reset, each operation returns its own failure value (false, 0 or kFailed)
// and does not dereference the missing device.
TEST_F(DeviceOperationsTest, OperationsWithoutADeviceFailInsteadOfCrashing) {
  state.adapterDevice.reset();
  std::uint8_t buffer[95] = {};
  EXPECT_FALSE(ops.ReadServoMemory(CMD_READ_MEMORY, 0, buffer, 95));
  EXPECT_FALSE(ops.WriteServoMemory(CMD_WRITE_MEMORY, 0, buffer, 95));
  EXPECT_FALSE(ops.CheckAdapter());
  EXPECT_FALSE(ops.SendRawReport(CMD_BOOT_DATA, buffer, 22));
  EXPECT_EQ(ops.ReceiveRawReport(buffer, 1), 0);
  EXPECT_EQ(ops.ExitBootloader(), 0);
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kFailed);
}

// With adapterReady false, the raw operations and CheckAdapter refuse before any I/O, which the
// empty adapter log confirms.
TEST_F(DeviceOperationsTest, RawOperationsRefuseWhileTheAdapterIsNotReady) {
  state.adapterReady = false;
  std::uint8_t buffer[22] = {};
  EXPECT_FALSE(ops.SendRawReport(CMD_BOOT_DATA, buffer, 22));
  EXPECT_EQ(ops.ReceiveRawReport(buffer, 1), 0);
  EXPECT_EQ(ops.ExitBootloader(), 0);
  EXPECT_FALSE(ops.CheckAdapter());
  EXPECT_TRUE(adapter->Log().empty()) << "nothing sent, nothing read";
}

// A count-5 report holds id 4, command 0x80, the value 4 at byte 2, and hello[1..4] at bytes 3..6,
// so hello[0] (0xEE) is not sent. A count-22 report holds 22 at byte 2, with all 22 data bytes
// from byte 3 through byte 24.
TEST_F(DeviceOperationsTest, RawFramingOfCounts5And22) {
  const std::uint8_t hello[5] = {0xEE, 1, 2, 3, 4};
  ASSERT_TRUE(ops.SendRawReport(CMD_BOOT_HELLO, hello, 5));
  std::uint8_t packet[22];
  std::iota(std::begin(packet), std::end(packet), std::uint8_t{0x40});
  ASSERT_TRUE(ops.SendRawReport(CMD_BOOT_DATA, packet, 22));
  const auto reports = adapter->WrittenReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_THAT(std::vector<std::uint8_t>(reports[0].begin(), reports[0].begin() + 7),
              ElementsAre(4, 0x80, 4, 1, 2, 3, 4));
  EXPECT_THAT(std::vector<std::uint8_t>(reports[1].begin(), reports[1].begin() + 3),
              ElementsAre(4, 0x82, 22));
  EXPECT_THAT(std::vector<std::uint8_t>(reports[1].begin() + 3, reports[1].begin() + 25),
              ElementsAreArray(packet));
  // Raw reports carry no pause.
  for (const LogEntry& e : adapter->Log()) EXPECT_NE(e.kind, LogEntry::Kind::kPause);
}

// 61 bytes is the largest raw send that is accepted, and 62 is refused. A 60-byte receive is
// refused before anything is copied, which the untouched 0xEE guard byte shows.
TEST_F(DeviceOperationsTest, OversizedRawRequestsAreRefusedWithoutTouchingAnything) {
  std::uint8_t big[80] = {};
  EXPECT_FALSE(ops.SendRawReport(CMD_BOOT_DATA, big, 62));
  EXPECT_TRUE(ops.SendRawReport(CMD_BOOT_DATA, big, 61));
  std::uint8_t guard[61];
  std::fill(std::begin(guard), std::end(guard), 0xEE);
  EXPECT_EQ(ops.ReceiveRawReport(guard, 60), 0);
  EXPECT_EQ(guard[0], 0xEE);
}

TEST_F(DeviceOperationsTest, ReceiveRawCopiesAnswerDataFromByte5) {
  // The handler answers only CMD_BOOT_HELLO: byte 1 is set to 1 and six bytes are placed from byte
  // 5. It returns false for any other request.
  adapter->SetExtraHandler([](const Report& request, Report& answer) {
    if (request[1] != CMD_BOOT_HELLO) return false;
    answer[1] = 1;
    const std::uint8_t info[6] = {'V', '1', '.', '0', 0x12, 0x34};
    std::copy(std::begin(info), std::end(info), answer.begin() + 5);
    return true;
  });
  const std::uint8_t hello[5] = {0, 1, 2, 3, 4};
  ASSERT_TRUE(ops.SendRawReport(CMD_BOOT_HELLO, hello, 5));
  std::uint8_t info[6] = {};
  // ReceiveRawReport returns the number of bytes copied, and it copies them from answer byte 5 on.
  ASSERT_EQ(ops.ReceiveRawReport(info, 6), 6);
  EXPECT_THAT(info, ElementsAre('V', '1', '.', '0', 0x12, 0x34));
}

TEST_F(DeviceOperationsTest, ExitBootloaderSendsFF55AAThenZerosAndReadsOneByte) {
  adapter->SetExtraHandler([](const Report& request, Report& answer) {
    if (request[1] != CMD_BOOT_EXIT) return false;
    answer[1] = 1;
    answer[5] = 0x42;  // value is not examined
    return true;
  });
  // The exit request is id 4, command 0x83, count 22, then FF 55 AA and zeros up to byte 24. The
  // call returns 1 once an answer arrives and 0 when none does.
  EXPECT_EQ(ops.ExitBootloader(), 1);
  const Report r = adapter->WrittenReports().at(0);
  std::vector<std::uint8_t> expected = {4, 0x83, 22, 0xFF, 0x55, 0xAA};
  expected.resize(25, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 25), expected);
  adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
  EXPECT_EQ(ops.ExitBootloader(), 0);
}

// Counts the reads handed to the adapter, answered or not.
class ReadCountingDevice final : public HidDevice {
 public:
  // Takes ownership of the wrapped device and forwards every call to it.
  explicit ReadCountingDevice(std::unique_ptr<HidDevice> inner) : inner_(std::move(inner)) {}
  const HidDeviceInfo& Info() const override { return inner_->Info(); }
  bool WriteReport(const Report& report) override { return inner_->WriteReport(report); }
  int ReadReport(Report& report, int timeoutMs) override {
    // The count goes up before forwarding, so a read that times out or fails is still counted.
    ++reads;
    return inner_->ReadReport(report, timeoutMs);
  }
  void DiscardPendingInput() override { inner_->DiscardPendingInput(); }
  int reads = 0;

 private:
  std::unique_ptr<HidDevice> inner_;
};

// An exit whose request did not go out is not done: no answer is waited for,
// so a report that happens to arrive cannot be taken for its answer.
TEST_F(DeviceOperationsTest, ExitBootloaderWhoseRequestFailsIsNotDone) {
  adapter->SetExtraHandler([](const Report& request, Report& answer) {
    if (request[1] != CMD_BOOT_EXIT) return false;
    answer[1] = 1;
    return true;
  });
  // A reference is kept before ownership moves into state, so the test can still read the counter
  // afterwards.
  auto counting = std::make_unique<ReadCountingDevice>(adapter->Open());
  ReadCountingDevice& device = *counting;
  state.adapterDevice = std::move(counting);
  // The first exit's write fails, so it must return 0 without a single read. The next exit, with
  // no fault, needs exactly one read.
  adapter->InjectFault({FaultKind::kWriteFails, 1, {}});
  EXPECT_EQ(ops.ExitBootloader(), 0);
  EXPECT_EQ(device.reads, 0);
  EXPECT_EQ(ops.ExitBootloader(), 1);
  EXPECT_EQ(device.reads, 1);
}

TEST_F(DeviceOperationsTest, CheckAdapterSetsOnlyIdAndCommandAndNeedsByte5Equal8) {
  // Byte 2 keeps 0x77 in the report sent, showing that the check writes only bytes 0 and 1 of
  // outReport.
  ops.outReport.fill(0x77);  // earlier requests leave bytes behind; the check does not clear them
  EXPECT_TRUE(ops.CheckAdapter());
  const Report r = adapter->WrittenReports().at(0);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[1], 0x91);
  EXPECT_EQ(r[2], 0x77);
  // Only byte 5 equal to 8 passes. 0x88 shows that a set bit is not enough, and 7 and 9 show that
  // nearby values fail too.
  for (std::uint8_t byte5 : {0, 7, 9, 0x88}) {
    adapter->InjectFault({FaultKind::kWrongAnswer, 1, [byte5](Report& a) { a[5] = byte5; }});
    EXPECT_FALSE(ops.CheckAdapter()) << int(byte5);
  }
  // A non-zero byte 2 also fails the check, and so does an answer that never comes.
  adapter->InjectFault({FaultKind::kWrongAnswer, 1, [](Report& a) { a[2] = 1; }});
  EXPECT_FALSE(ops.CheckAdapter());
  adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
  EXPECT_FALSE(ops.CheckAdapter());
}

TEST_F(DeviceOperationsTest, StatusRequestIsAllZeroButIdCommandAndCountAndNeedsExactAnswer) {
  ops.outReport.fill(0x77);
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kServoAttached);
  // The whole status report must match: zero everywhere except id 4 at byte 0, command 0x8A at
  // byte 1 and count 4 at byte 4. The earlier 0x77 fill must not leak into it.
  Report expected{};
  expected[0] = 4;
  expected[1] = 0x8A;
  expected[4] = 4;
  EXPECT_EQ(adapter->WrittenReports().at(0), expected);
  EXPECT_EQ(ops.outReport[2], 0x77) << "the status request uses buffers of its own";

  // Byte 1 must be exactly 1.
  adapter->InjectFault({FaultKind::kWrongAnswer, 1, [](Report& a) { a[1] = 2; }});
  // An answer with byte 1 other than 1, and an absent servo, both give kNoServo. Only a failed
  // read gives kFailed.
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kNoServo);
  adapter->RemoveServo();
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kNoServo);
  adapter->InjectFault({FaultKind::kReadFails, 1, {}});
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kFailed);
}

// The presence request sends the poll's request and keeps a refused answer
// apart from an absent servo; the poll's own request still takes both as no
// servo.
TEST_F(DeviceOperationsTest, PresenceTellsARefusedAnswerFromAnAbsentServo) {
  // One simulated situation: whether a servo is attached, an optional change to the answer, and
  // the expected results of RequestPresence and of RequestStatus with the cause each leaves.
  struct Case {
    const char* name;
    bool servo;
    std::function<void(Report&)> answer;  // changes the simulated answer; none: as it comes
    ServoPresence presence;
    StatusAnswer status;
    LinkError cause;
  };
  const std::vector<Case> cases = {
      {"attached", true, {}, ServoPresence::kAttached, StatusAnswer::kServoAttached, LinkError::kNone},
      {"absent", false, {}, ServoPresence::kAbsent, StatusAnswer::kNoServo, LinkError::kNone},
      {"byte 1 is 0", true, [](Report& a) { a[1] = 0; }, ServoPresence::kRefused,
       StatusAnswer::kNoServo, LinkError::kAnswerRefused},
      {"byte 2 is not 0", true, [](Report& a) { a[2] = 1; }, ServoPresence::kRefused,
       StatusAnswer::kNoServo, LinkError::kAnswerRefused},
      {"byte 1 is 2", true, [](Report& a) { a[1] = 2; }, ServoPresence::kAbsent, StatusAnswer::kNoServo,
       LinkError::kNone},
      {"byte 7 is not 8", true, [](Report& a) { a[7] = 0; }, ServoPresence::kAbsent,
       StatusAnswer::kNoServo, LinkError::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The servo is attached or removed for each case, and the log is cleared, so the written
    // reports are only this case's two requests.
    if (c.servo) {
      adapter->AttachServo(sim::ServoKind::kStandard);
    } else {
      adapter->RemoveServo();
    }
    adapter->ClearLog();
    if (c.answer) adapter->InjectFault({FaultKind::kWrongAnswer, 1, c.answer});
    EXPECT_EQ(ops.RequestPresence(), c.presence);
    EXPECT_EQ(ops.LastError(), c.cause);
    // The same change is injected again because each injected fault alters only one answer.
    if (c.answer) adapter->InjectFault({FaultKind::kWrongAnswer, 1, c.answer});
    EXPECT_EQ(ops.RequestStatus(), c.status);
    // The poll never learns a cause for an answer it takes as no servo.
    EXPECT_EQ(ops.LastError(), LinkError::kNone);
    const std::vector<Report> written = adapter->WrittenReports();
    // Presence and status must send byte-for-byte identical requests.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], written[1]);
  }
  // A missing answer is the one case where presence reports kFailed, with the cause kTimeout.
  adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
  EXPECT_EQ(ops.RequestPresence(), ServoPresence::kFailed);
  EXPECT_EQ(ops.LastError(), LinkError::kTimeout);
}

// --- why the last operation failed -------------------------------------------

// One operation of each kind, run against the fixture; true when it succeeded.
struct Operation {
  const char* name;
  std::function<bool(DeviceOperations&)> run;
};

const Operation kMemoryRead{"read", [](DeviceOperations& ops) {
                              std::uint8_t block[95];
                              return ops.ReadServoMemory(CMD_READ_MEMORY, 0, block, 95);
                            }};
const Operation kMemoryWrite{"write", [](DeviceOperations& ops) {
                               std::uint8_t block[95] = {};
                               return ops.WriteServoMemory(CMD_WRITE_MEMORY, 0, block, 95);
                             }};
const Operation kCheck{"check", [](DeviceOperations& ops) { return ops.CheckAdapter(); }};
const Operation kStatus{"status", [](DeviceOperations& ops) {
                          // Status counts as a success unless it returns kFailed, so kNoServo
                          // passes here.
                          return ops.RequestStatus() != StatusAnswer::kFailed;
                        }};
const Operation kRawSend{"send", [](DeviceOperations& ops) {
                           std::uint8_t packet[22] = {};
                           return ops.SendRawReport(CMD_BOOT_DATA, packet, 22);
                         }};
const Operation kRawReceive{"receive", [](DeviceOperations& ops) {
                              std::uint8_t answer[6] = {};
                              // A receive counts as a success only when all six bytes arrive.
                              return ops.ReceiveRawReport(answer, 6) == 6;
                            }};
const Operation kExit{"exit", [](DeviceOperations& ops) { return ops.ExitBootloader() == 1; }};

// setUp prepares the fixture before the operation runs, and cause is the LastError expected once
// the operation has failed.
struct CauseCase {
  const char* name;
  std::function<void(test::SimLink&)> setUp;
  Operation operation;
  LinkError cause;
};

// ctest lists the case by its name rather than by its bytes.
void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

// Answers every raw request, so the raw operations have something to read.
void AnswerRawRequests(test::SimLink& link) {
  // Answers any command from CMD_BOOT_HELLO through CMD_BOOT_EXIT with byte 1 set to 1, and leaves
  // every other request to the adapter.
  link.adapter->SetExtraHandler([](const Report& request, Report& answer) {
    if (request[1] < CMD_BOOT_HELLO || request[1] > CMD_BOOT_EXIT) return false;
    answer[1] = 1;
    return true;
  });
}

// The adapter vanishes after it took the request, before its answer is read.
void UnplugBeforeTheAnswer(test::SimLink& link) {
  // The handler unplugs the adapter while it handles the request, so the write succeeds and the
  // later read of the answer fails.
  link.adapter->SetExtraHandler([adapter = link.adapter.get()](const Report&, Report&) {
    adapter->SetPlugged(false);
    return false;
  });
}

class LastErrorTest : public test::SimLinkTest, public ::testing::WithParamInterface<CauseCase> {
 protected:
  LastErrorTest() { adapter->AttachServo(sim::ServoKind::kStandard); }
};

TEST_P(LastErrorTest, TellsWhyTheOperationFailed) {
  const CauseCase& c = GetParam();
  // The fixture itself is passed as the SimLink, so setUp changes the same adapter, state and ops
  // that the operation uses.
  c.setUp(*this);
  EXPECT_FALSE(c.operation.run(ops)) << c.operation.name;
  EXPECT_EQ(ops.LastError(), c.cause) << LinkErrorText(ops.LastError());
}

TEST_P(LastErrorTest, ASucceedingOperationClearsTheCause) {
  const CauseCase& c = GetParam();
  c.setUp(*this);
  // The result is ignored here. It is enough that the failure left a cause to be cleared.
  c.operation.run(ops);
  ASSERT_NE(ops.LastError(), LinkError::kNone);
  // Faults and the extra handler are removed and the link is reconnected, so the read runs on a
  // working link even after NoDevice or NotReady.
  adapter->ClearFaults();
  adapter->SetExtraHandler({});
  Connect();
  std::uint8_t byte = 0;
  ASSERT_TRUE(ops.ReadServoMemory(CMD_READ_MEMORY, 0, &byte, 1));
  EXPECT_EQ(ops.LastError(), LinkError::kNone);
}

void NoDevice(test::SimLink& link) { link.state.adapterDevice.reset(); }
void NotReady(test::SimLink& link) { link.state.adapterReady = false; }
// Also installs AnswerRawRequests, so raw operations get answers and the injected fault is the
// only reason they fail.
auto Injected(FaultKind kind, int atRequest, std::function<void(Report&)> mutate = {}) {
  return [kind, atRequest, mutate](test::SimLink& link) {
    AnswerRawRequests(link);
    link.adapter->InjectFault({kind, atRequest, mutate});
  };
}
// Byte 1 set to 0 is the refused answer.
void RefuseAnswer(Report& answer) { answer[1] = 0; }
// A non-zero byte 2 is refused by reads, though writes ignore it.
void SetByte2(Report& answer) { answer[2] = 1; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Causes, LastErrorTest,
    ::testing::Values(
        CauseCase{"ReadWithoutDevice", NoDevice, kMemoryRead, LinkError::kNoDevice},
        CauseCase{"WriteWithoutDevice", NoDevice, kMemoryWrite, LinkError::kNoDevice},
        CauseCase{"StatusWithoutDevice", NoDevice, kStatus, LinkError::kNoDevice},
        CauseCase{"SendWhileNotReady", NotReady, kRawSend, LinkError::kNotReady},
        CauseCase{"ReceiveWhileNotReady", NotReady, kRawReceive, LinkError::kNotReady},
        CauseCase{"ExitWhileNotReady", NotReady, kExit, LinkError::kNotReady},
        CauseCase{"CheckWhileNotReady", NotReady, kCheck, LinkError::kNotReady},
        CauseCase{"OversizedSend",
                  [](test::SimLink&) {},
                  {"send 62", [](DeviceOperations& ops) {
                     std::uint8_t big[62] = {};
                     return ops.SendRawReport(CMD_BOOT_DATA, big, 62);
                   }},
                  LinkError::kRequestRefused},
        CauseCase{"OversizedReceive",
                  [](test::SimLink&) {},
                  {"receive 60", [](DeviceOperations& ops) {
                     std::uint8_t big[60] = {};
                     // Any non-zero count counts as a success, so the test depends only on the
                     // refusal returning 0.
                     return ops.ReceiveRawReport(big, 60) != 0;
                   }},
                  LinkError::kRequestRefused},
        CauseCase{"ReadWriteFails", Injected(FaultKind::kWriteFails, 1), kMemoryRead, LinkError::kWriteFailed},
        CauseCase{"SecondWriteReportFails", Injected(FaultKind::kWriteFails, 2), kMemoryWrite,
                  LinkError::kWriteFailed},
        CauseCase{"CheckWriteFails", Injected(FaultKind::kWriteFails, 1), kCheck, LinkError::kWriteFailed},
        CauseCase{"SendWriteFails", Injected(FaultKind::kWriteFails, 1), kRawSend, LinkError::kWriteFailed},
        CauseCase{"UnplugAsTheRequestArrives", Injected(FaultKind::kUnplug, 2), kMemoryRead,
                  LinkError::kWriteFailed},
        CauseCase{"ReadTimesOut", Injected(FaultKind::kNoAnswer, 2), kMemoryRead, LinkError::kTimeout},
        CauseCase{"WriteTimesOut", Injected(FaultKind::kNoAnswer, 1), kMemoryWrite, LinkError::kTimeout},
        CauseCase{"StatusTimesOut", Injected(FaultKind::kNoAnswer, 1), kStatus, LinkError::kTimeout},
        CauseCase{"ExitTimesOut", Injected(FaultKind::kNoAnswer, 1), kExit, LinkError::kTimeout},
        CauseCase{"LateAnswerIsATimeOut", Injected(FaultKind::kLateAnswer, 1), kMemoryRead,
                  LinkError::kTimeout},
        CauseCase{"ReadOfTheAnswerFails", Injected(FaultKind::kReadFails, 1), kMemoryRead,
                  LinkError::kReadFailed},
        CauseCase{"CheckReadFails", Injected(FaultKind::kReadFails, 1), kCheck, LinkError::kReadFailed},
        CauseCase{"UnplugBeforeTheAnswer", UnplugBeforeTheAnswer, kMemoryRead, LinkError::kReadFailed},
        CauseCase{"ShortReadAnswer", Injected(FaultKind::kShortAnswer, 2), kMemoryRead,
                  LinkError::kShortAnswer},
        CauseCase{"ShortStatusAnswer", Injected(FaultKind::kShortAnswer, 1), kStatus, LinkError::kShortAnswer},
        CauseCase{"ShortRawAnswer",
                  [](test::SimLink& link) {
                    // The send in setUp is request 1, so its short answer is the one the later
                    // receive reads. The same pattern in RawAnswerRefused gives the receive a
                    // refused answer.
                    AnswerRawRequests(link);
                    link.adapter->InjectFault({FaultKind::kShortAnswer, 1, {}});
                    std::uint8_t packet[22] = {};
                    link.ops.SendRawReport(CMD_BOOT_DATA, packet, 22);
                  },
                  kRawReceive, LinkError::kShortAnswer},
        CauseCase{"ReadAnswerRefused", Injected(FaultKind::kWrongAnswer, 1, RefuseAnswer), kMemoryRead,
                  LinkError::kAnswerRefused},
        CauseCase{"ReadAnswerWithByte2Set", Injected(FaultKind::kWrongAnswer, 2, SetByte2), kMemoryRead,
                  LinkError::kAnswerRefused},
        CauseCase{"WriteAnswerRefused", Injected(FaultKind::kWrongAnswer, 2, RefuseAnswer), kMemoryWrite,
                  LinkError::kAnswerRefused},
        CauseCase{"CheckAnswerWithoutByte5", Injected(FaultKind::kWrongAnswer, 1, [](Report& a) { a[5] = 7; }),
                  kCheck, LinkError::kAnswerRefused},
        CauseCase{"RawAnswerRefused",
                  [](test::SimLink& link) {
                    AnswerRawRequests(link);
                    link.adapter->InjectFault({FaultKind::kWrongAnswer, 1, RefuseAnswer});
                    std::uint8_t packet[22] = {};
                    link.ops.SendRawReport(CMD_BOOT_DATA, packet, 22);
                  },
                  kRawReceive, LinkError::kAnswerRefused}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DeviceOperationsTest, EachCauseHasItsOwnText) {
  // Each of the nine causes listed must have non-empty text. The set size equals the list size
  // only if no two causes share a text.
  const LinkError causes[] = {LinkError::kNone,         LinkError::kNoDevice,
                              LinkError::kNotReady,     LinkError::kRequestRefused,
                              LinkError::kWriteFailed,  LinkError::kTimeout,
                              LinkError::kReadFailed,   LinkError::kShortAnswer,
                              LinkError::kAnswerRefused};
  std::set<std::string_view> texts;
  for (LinkError cause : causes) {
    EXPECT_FALSE(LinkErrorText(cause).empty());
    texts.insert(LinkErrorText(cause));
  }
  EXPECT_EQ(texts.size(), std::size(causes));
}

// The status cause stays readable after kFailed, and the next successful status request resets it
// to kNone.
TEST_F(DeviceOperationsTest, AFailedStatusRequestKeepsItsCauseForTheCaller) {
  adapter->InjectFault({FaultKind::kReadFails, 1, {}});
  ASSERT_EQ(ops.RequestStatus(), StatusAnswer::kFailed);
  EXPECT_EQ(ops.LastError(), LinkError::kReadFailed);
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kServoAttached);
  EXPECT_EQ(ops.LastError(), LinkError::kNone);
}

}  // namespace
}  // namespace quorvel
