/*
 * Tests ServoSession, which holds the adapter and its lock, the shared poll state and an optional
 * change journal, and routes poll ticks, identification and every servo change through them. The
 * first fixture builds a session over a simulated adapter with a fake locker and a pause callback
 * that only records pauses. The second fixture adds an in-memory journal, then attaches and
 * identifies a standard servo. Tests check the lock taken and released, refusals kept for later
 * queries, read-backs after writes, and journal entries begun before and completed after each
 * change.
 */
#include "link/servo_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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
using ::testing::ElementsAre;

// A locker that records the paths it was asked for and hands out a lock
// whose release the test can see.
struct FakeLocker {
  // Every path the session asked to lock, in call order.
  std::vector<std::string> paths;
  // Weak, so its expiry shows that the session has dropped the lock it was given.
  std::weak_ptr<void> lastLock;
  // Set: the locker answers this instead of a lock.
  std::optional<AdapterLockResult> refusal;

  // The returned locker captures this, so the FakeLocker must outlive the session that holds the
  // locker.
  AdapterLocker Locker() {
    return [this](const std::string& path) {
      paths.push_back(path);
      if (refusal) return *refusal;
      AdapterLockResult result;
      // Any shared object serves as the lock; only its lifetime is checked.
      auto lock = std::make_shared<int>(0);
      lastLock = lock;
      result.lock = lock;
      return result;
    };
  }
};

class ServoSessionTest : public ::testing::Test {
 protected:
  // The pause callback reads adapter when it is called, not when it is built, and locker.Locker()
  // is called here, during construction.
  ServoSessionTest()
      : adapter(std::make_shared<sim::SimulatedAdapter>()),
        session([this](int ms) { adapter->RecordPause(ms); }, kAnswerTimeoutMs, locker.Locker()) {}

  std::vector<std::string> Wire() const { return test::WireTrace(adapter->Log()); }
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> commands;
    for (const Report& r : adapter->WrittenReports()) commands.push_back(r[1]);
    return commands;
  }
  // Each call opens the adapter again and hands it to the session, which locks it before sending
  // the adapter check.
  AdapterAttach Take() { return session.TakeAdapter(adapter->Open()); }

  // Declared before adapter and session so it is constructed first, because the session's
  // initializer uses it.
  FakeLocker locker;
  std::shared_ptr<sim::SimulatedAdapter> adapter;
  ServoSession session;
};

TEST_F(ServoSessionTest, TakingTheAdapterLocksItThenChecksIt) {
  const AdapterAttach attach = Take();
  EXPECT_TRUE(attach.ready());
  EXPECT_THAT(locker.paths, ElementsAre(adapter->Open()->Info().path));
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK));
  EXPECT_TRUE(session.State().adapterReady);
  EXPECT_TRUE(session.HoldsAdapter());
  // The lock stays alive for as long as the session holds the adapter.
  EXPECT_FALSE(locker.lastLock.expired());

  session.ReleaseAdapter();
  EXPECT_TRUE(locker.lastLock.expired()) << "releasing the adapter releases its lock";
  EXPECT_FALSE(session.HoldsAdapter());
}

TEST_F(ServoSessionTest, AnAdapterThatIsNotLockedIsLeftAloneAndWhyIsKept) {
  struct Case {
    const char* name;
    AdapterLockResult answer;
    AdapterCheckResult result;
    std::string holder;
    std::string lockProblem;
  };
  // With the flag set and a holder named, the result is kInUse. With only a problem text, it is
  // kLockFailed. With neither, the session supplies its own reason text.
  const Case cases[] = {
      {"held by another program",
       {nullptr, true, "quorvel-cli (process 4242)", {}},
       AdapterCheckResult::kInUse,
       "quorvel-cli (process 4242)",
       ""},
      {"the lock cannot be taken",
       {nullptr, false, {}, "opening /dev/hidraw3 failed: Permission denied"},
       AdapterCheckResult::kLockFailed,
       "",
       "opening /dev/hidraw3 failed: Permission denied"},
      {"no lock and no word why", {}, AdapterCheckResult::kLockFailed, "", "no lock was given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    locker.refusal = c.answer;
    const AdapterAttach attach = Take();
    EXPECT_EQ(attach.result, c.result);
    EXPECT_EQ(attach.holder, c.holder);
    EXPECT_EQ(attach.lockProblem, c.lockProblem);
    EXPECT_TRUE(adapter->WrittenReports().empty()) << "nothing is sent to an adapter not locked";
    EXPECT_FALSE(session.HoldsAdapter());
    EXPECT_FALSE(session.State().adapterReady);
    // Kept for whoever asks later, until the adapter is given back or taken.
    EXPECT_EQ(session.AdapterRefusal().result, c.result);
    EXPECT_EQ(session.AdapterRefusal().holder, c.holder);
    // ReleaseAdapter forgets the refusal, so the refusal reads kReady again.
    session.ReleaseAdapter();
    EXPECT_EQ(session.AdapterRefusal().result, AdapterCheckResult::kReady);

    // A refused take records the refusal again; the successful take after it clears the refusal.
    Take();
    locker.refusal.reset();
    EXPECT_TRUE(Take().ready());
    EXPECT_EQ(session.AdapterRefusal().result, AdapterCheckResult::kReady);
    session.ReleaseAdapter();
    adapter->ClearLog();
  }
}

TEST_F(ServoSessionTest, AnAdapterFailingItsCheckStaysHeldButNotReady) {
  adapter->SetAdapterCheckPasses(false);
  const AdapterAttach attach = Take();
  // The lock is kept after a failed check, so CheckHeldAdapter can retry without locking again.
  EXPECT_EQ(attach.result, AdapterCheckResult::kNotAnswering);
  EXPECT_EQ(attach.cause, LinkError::kAnswerRefused);
  EXPECT_TRUE(session.HoldsAdapter());
  EXPECT_FALSE(session.State().adapterReady);
  EXPECT_FALSE(locker.lastLock.expired()) << "the adapter is still ours";

  adapter->SetAdapterCheckPasses(true);
  EXPECT_TRUE(session.CheckHeldAdapter().ready());
  EXPECT_TRUE(session.State().adapterReady);
}

TEST_F(ServoSessionTest, TheCheckForgetsTheServoSoTheNextTickIdentifiesItAfresh) {
  adapter->AttachServo(ServoKind::kStandard);
  ASSERT_TRUE(Take().ready());
  ASSERT_EQ(session.PollTick().action, PollOutcome::Action::kIdentified);
  EXPECT_EQ(session.PollTick().action, PollOutcome::Action::kNone);
  // CheckHeldAdapter resets servo presence, so the next tick identifies the same servo again.
  session.CheckHeldAdapter();
  EXPECT_EQ(session.PollTick().action, PollOutcome::Action::kIdentified);
  // Losing the adapter clears readiness but leaves servoModel alone.
  session.MarkAdapterLost();
  EXPECT_FALSE(session.State().adapterReady);
  EXPECT_EQ(session.State().servoModel, kServoStandard)
      << "the model stays until the poll says otherwise";
}

TEST_F(ServoSessionTest, IdentifyKnowsTheServoAsAPollTickWould) {
  struct Case {
    ServoKind kind;
    std::uint8_t byte38;
    ServoModel model;
    std::uint8_t modeId;
  };
  // Identify updates the session state as a poll tick would: the model, servoWasPresent, and for a
  // standard servo the mode id from the drive-mode byte. A pro servo leaves kModeIdStart in place.
  for (const Case& c : {Case{ServoKind::kStandard, 0x40, kServoStandard, kModeIdZelta},
                        Case{ServoKind::kStandard, 0xBF, kServoStandard, kModeIdStandard},
                        Case{ServoKind::kPro, 0x00, kServoPro, kModeIdStart}}) {
    SCOPED_TRACE(c.byte38);
    ASSERT_TRUE(Take().ready());
    // Reset before each row, so a mode id kept from an earlier row cannot pass for a new one.
    session.SetModeId(kModeIdStart);
    adapter->AttachServo(c.kind);
    adapter->Memory()[kDriveModeOffset] = c.byte38;
    ServoOperations::Identity identity;
    ASSERT_TRUE(session.Identify(identity).ok());
    EXPECT_EQ(session.State().servoModel, c.model);
    EXPECT_EQ(session.State().modeId, c.modeId);
    EXPECT_TRUE(session.State().servoWasPresent);
  }
  adapter->RemoveServo();
  ServoOperations::Identity identity;
  // With no servo, Identify returns kNoServo and resets the model.
  EXPECT_EQ(session.Identify(identity).status, ServoStatus::kNoServo);
  EXPECT_EQ(session.State().servoModel, kServoNone);
}

TEST_F(ServoSessionTest, AVerifiedWriteReadsTheBlockBackAndSaysWhenItDiffers) {
  adapter->AttachServo(ServoKind::kStandard);
  ASSERT_TRUE(Take().ready());
  adapter->ClearLog();
  ParameterBlock written{};
  const auto encode = [](ParameterBlock& block) { block[6] = 99; };
  // kVerify adds a third block read after the write, and the written block is handed back through
  // the last argument.
  ASSERT_TRUE(session.WriteSettings(kServoStandard, encode, ReadBack::kVerify, &written).ok());
  EXPECT_EQ(written[6], 99);
  EXPECT_EQ(adapter->Memory(), written);
  const std::vector<std::string> read = {"P25", "WCD@0#59", "R", "P25", "WCD@59#36", "R"};
  const std::vector<std::string> write = {"P25", "WCB@0#59", "R", "P25", "WCB@59#36", "R"};
  std::vector<std::string> expected = read;
  expected.insert(expected.end(), write.begin(), write.end());
  expected.insert(expected.end(), read.begin(), read.end());
  EXPECT_EQ(Wire(), expected);

  adapter->ClearLog();
  EXPECT_TRUE(session.WriteSettings(kServoStandard, encode, ReadBack::kNo).ok());
  EXPECT_EQ(Wire().size(), read.size() + write.size()) << "the windows' write reads nothing back";

  // The read-back's second report (the sixth request from now) comes back
  // with one byte changed.
  adapter->InjectFault({FaultKind::kWrongAnswer, 6, [](Report& r) { r[5 + 1] ^= 0x01; }});
  EXPECT_EQ(session.WriteSettings(kServoStandard, encode, ReadBack::kVerify).status,
            ServoStatus::kVerifyMismatch);
}

TEST_F(ServoSessionTest, AVerifiedPresetExpectsItsOwnBlock) {
  adapter->AttachServo(ServoKind::kStandard);
  ASSERT_TRUE(Take().ready());
  // A verified preset is compared with the preset's own parameters. An id naming no preset is
  // refused, and a pro preset checked against a standard servo gives kWrongModel.
  ASSERT_TRUE(session.WritePreset(kModeIdZelta, ReadBack::kVerify, kServoStandard).ok());
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdZelta)));
  EXPECT_EQ(session.WritePreset(kModeIdStart, ReadBack::kVerify, kServoStandard).status,
            ServoStatus::kRefused);
  EXPECT_EQ(session.WritePreset(kModeIdBasic, ReadBack::kVerify, kServoStandard).status,
            ServoStatus::kWrongModel)
      << "a pro preset read back from a servo expected to be standard";
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Keeps the entries in memory, begun and completed as the journal on disk
// does; can be told to refuse them.
struct MemoryJournal : ChangeJournal {
  // Returns the entry's 1-based position as its id and marks the entry kBegun. A non-empty refuse
  // text fails the begin and is passed back as the problem.
  std::optional<std::string> Begin(const JournalEntry& entry, std::string& problem) override {
    if (!refuse.empty()) {
      problem = refuse;
      return std::nullopt;
    }
    // Runs before the entry is stored, so a test can take a snapshot of the servo at that moment.
    if (onBegin) onBegin(entry);
    entries.push_back(entry);
    entries.back().state = JournalState::kBegun;
    return std::to_string(entries.size());
  }
  // Looks the entry up by the id Begin gave and replaces it whole with the completed entry. A
  // non-empty refuseCompletion leaves it kBegun.
  bool Complete(const std::string& id, const JournalEntry& entry, std::string& problem) override {
    if (!refuseCompletion.empty()) {
      problem = refuseCompletion;
      return false;
    }
    // std::stoul and at() throw on a malformed or unknown id, which fails the test.
    JournalEntry& begun = entries.at(std::stoul(id) - 1);
    EXPECT_EQ(begun.state, JournalState::kBegun) << "completed once";
    EXPECT_EQ(begun.before.block, entry.before.block) << "the block before stays as begun";
    begun = entry;
    return true;
  }
  std::vector<JournalEntry> entries;
  std::string refuse;
  std::string refuseCompletion;
  std::function<void(const JournalEntry&)> onBegin;  // as an entry is begun
};

class JournaledSessionTest : public ServoSessionTest {
 protected:
  // The servo is identified here so the session knows the standard model before any journalled
  // change. original keeps the memory with byte 6 at 111, and the log is cleared so traces start
  // at the change.
  JournaledSessionTest() {
    adapter->AttachServo(ServoKind::kStandard);
    adapter->Memory()[6] = 111;
    session.SetJournal(&journal, "command");
    EXPECT_TRUE(Take().ready());
    ServoOperations::Identity identity;
    EXPECT_TRUE(session.Identify(identity).ok());
    original = adapter->Memory();
    adapter->ClearLog();
  }

  // The entry of the one change made, checked for what every entry says.
  const JournalEntry& OnlyEntry() {
    EXPECT_EQ(journal.entries.size(), 1U);
    const JournalEntry& entry = journal.entries.front();
    EXPECT_EQ(entry.frontend, "command");
    EXPECT_EQ(entry.adapter, adapter->Open()->Info().path);
    EXPECT_EQ(entry.model, kServoStandard);
    EXPECT_EQ(entry.tag, "QX-MDXXX");
    EXPECT_EQ(entry.state, JournalState::kFinished);
    return entry;
  }

  MemoryJournal journal;
  ParameterBlock original{};
};

// Block read and write traces for the journalled flows, in the same form as the operations tests.
const std::vector<std::string> kRead = {"P25", "WCD@0#59", "R", "P25", "WCD@59#36", "R"};
const std::vector<std::string> kWrite = {"P25", "WCB@0#59", "R", "P25", "WCB@59#36", "R"};
// Concatenates the given traces in order.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST_F(JournaledSessionTest, AWriteKeepsTheBlockItReadAndTheBlockAfter) {
  ASSERT_TRUE(session
                  .WriteSettings(
                      kServoStandard, [](ParameterBlock& b) { b[6] = 5; }, ReadBack::kNo, nullptr,
                      JournalOperation::kWrite, "race.qvm")
                  .ok());
  // The read-modify-write's read serves as the block before; one read after.
  EXPECT_EQ(Wire(), Join({kRead, kWrite, kRead}));
  const JournalEntry& entry = OnlyEntry();
  EXPECT_EQ(entry.operation, JournalOperation::kWrite);
  EXPECT_TRUE(entry.succeeded);
  EXPECT_EQ(entry.outcome, "done");
  EXPECT_EQ(entry.detail, "race.qvm");
  EXPECT_EQ(entry.before.block, original);
  EXPECT_EQ(entry.after.block, adapter->Memory());
  // The after block carries the encoded change to byte 6.
  EXPECT_EQ((*entry.after.block)[6], 5);
}

TEST_F(JournaledSessionTest, AVerifiedWriteUsesItsReadBackAsTheBlockAfter) {
  ASSERT_TRUE(session
                  .WriteSettings(
                      kServoStandard, [](ParameterBlock& b) { b[6] = 5; }, ReadBack::kVerify)
                  .ok());
  // The verify read-back also serves as the journal's read after the change, so no fourth read is
  // sent.
  EXPECT_EQ(Wire(), Join({kRead, kWrite, kRead}));
  EXPECT_EQ(OnlyEntry().after.block, adapter->Memory());
}

TEST_F(JournaledSessionTest, PresetAndResetReadTheBlockFirst) {
  ASSERT_TRUE(session.WritePreset(kModeIdZelta).ok());
  EXPECT_EQ(Wire(), Join({kRead, kWrite, kRead}));
  {
    const JournalEntry& entry = OnlyEntry();
    EXPECT_EQ(entry.operation, JournalOperation::kPreset);
    EXPECT_EQ(entry.detail, "zelta") << "named by the session, whichever front end asked";
    EXPECT_EQ(entry.before.block, original);
    EXPECT_EQ(entry.after.block, PresetParameters(*PresetForMode(kModeIdZelta)));
  }
  journal.entries.clear();
  adapter->ClearLog();
  // The factory image is what the simulated servo holds after a reset. Setting it to original
  // gives the after block a known value.
  adapter->SetFactoryImage(original);
  ASSERT_TRUE(session.FactoryReset().ok());
  // A reset also gets a whole-block read before and after its single request.
  EXPECT_EQ(Wire(), Join({kRead, {"P25", "W5A@0#1", "R"}, kRead}));
  EXPECT_EQ(OnlyEntry().operation, JournalOperation::kReset);
  EXPECT_EQ(OnlyEntry().after.block, original);
}

TEST_F(JournaledSessionTest, AFailedReadBeforeTheChangeStillChangesTheServo) {
  // The preset's first read fails; the preset is written all the same.
  adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
  ASSERT_TRUE(session.WritePreset(kModeIdStandard).ok());
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdStandard)));
  const JournalEntry& entry = journal.entries.at(0);
  // The before block is absent, and the problem records that the servo did not answer.
  EXPECT_FALSE(entry.before.block);
  EXPECT_NE(entry.before.problem.find("did not answer"), std::string::npos) << entry.before.problem;
  EXPECT_EQ(entry.after.block, adapter->Memory());
}

TEST_F(JournaledSessionTest, AFailedChangeSaysHowItFailed) {
  // The write's second report is refused: the first 59 bytes are on the servo.
  adapter->InjectFault({FaultKind::kWrongAnswer, 4, [](Report& r) { r[1] = 0; }});
  const ServoResult result = session.WriteSettings(
      kServoStandard, [](ParameterBlock& b) { b.fill(7); }, ReadBack::kNo);
  EXPECT_EQ(result.status, ServoStatus::kTransferFailed);
  const JournalEntry& entry = OnlyEntry();
  EXPECT_FALSE(entry.succeeded);
  // The outcome text combines the status with the link cause of the failure.
  EXPECT_EQ(entry.outcome, "the transfer failed (the adapter's answer reported a failure)");
  EXPECT_EQ(entry.before.block, original);
  EXPECT_EQ(entry.after.block, adapter->Memory()) << "what the servo holds now, half written";
}

TEST_F(JournaledSessionTest, AJournalThatCannotKeepEntriesIsToldOnceAndNeverStopsTheChange) {
  journal.refuse = "the journal folder is read-only";
  ASSERT_TRUE(session.WritePreset(kModeIdZelta).ok());
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdZelta)));
  // TakeJournalProblem hands the problem over and clears it, so the second call gets nothing.
  EXPECT_EQ(session.TakeJournalProblem(), "the journal folder is read-only");
  ASSERT_TRUE(session.FactoryReset().ok());
  EXPECT_EQ(session.TakeJournalProblem(), std::nullopt) << "told once";
}

TEST_F(JournaledSessionTest, RestoringABlockWritesAllOfItAndReadsItBack) {
  ParameterBlock old = original;
  old[6] = 42;
  old[90] = 0x5A;  // a byte no editor manages
  // The whole block is written, including bytes that no editor manages, and the change is
  // journalled as a restore.
  ASSERT_TRUE(session.WriteWholeBlock(old, kServoStandard, "entry 1").ok());
  EXPECT_EQ(adapter->Memory(), old);
  EXPECT_EQ(Wire(), Join({kRead, kWrite, kRead}));
  EXPECT_EQ(OnlyEntry().operation, JournalOperation::kRestore);
  EXPECT_EQ(OnlyEntry().after.block, old);
}

// Whichever report of a change fails, and however, the entry keeps a block
// only where it was read whole: the block before is the servo's as the
// change began, the block after the servo's as it ended; any other is
// unknown, with the reason.
TEST_F(JournaledSessionTest, EveryFlowKeepsOnlyBlocksReadWholeWhicheverReportFails) {
  ParameterBlock restored = original;
  restored[6] = 42;
  restored[90] = 0x5A;
  struct Flow {
    const char* name;
    std::function<void()> run;
  };
  const auto encode = [](ParameterBlock& block) { block[6] = 5; };
  const Flow flows[] = {
      {"write", [&] { session.WriteSettings(kServoStandard, encode, ReadBack::kNo); }},
      {"write with read-back",
       [&] { session.WriteSettings(kServoStandard, encode, ReadBack::kVerify); }},
      {"preset", [&] { session.WritePreset(kModeIdZelta); }},
      {"preset with read-back",
       [&] { session.WritePreset(kModeIdZelta, ReadBack::kVerify, kServoStandard); }},
      {"reset", [&] { session.FactoryReset(); }},
      {"restore", [&] { session.WriteWholeBlock(restored, kServoStandard, "entry 1"); }},
  };
  const FaultKind kinds[] = {FaultKind::kWriteFails, FaultKind::kReadFails,   FaultKind::kNoAnswer,
                             FaultKind::kLateAnswer, FaultKind::kShortAnswer, FaultKind::kWrongAnswer,
                             FaultKind::kUnplug};
  // The reset result, so that a reset flow leaves memory in a known state that differs from
  // original.
  const ParameterBlock factory = sim::FreshServoMemory(ServoKind::kStandard);
  for (const Flow& flow : flows) {
    for (const FaultKind kind : kinds) {
      // Up to two reports past the longest flow: the last rows run unhurt.
      for (int at = 1; at <= 9; ++at) {
        SCOPED_TRACE(std::string(flow.name) + ", fault " + std::to_string(static_cast<int>(kind)) +
                     " at report " + std::to_string(at));
        // Each row restarts from the same plugged adapter, original memory and identified servo,
        // so no row depends on the one before it.
        adapter->ClearFaults();
        adapter->SetPlugged(false);  // forgets answers still on their way
        adapter->SetPlugged(true);
        adapter->AttachServo(original);
        adapter->SetFactoryImage(factory);
        ASSERT_TRUE(Take().ready());
        ServoOperations::Identity identity;
        ASSERT_TRUE(session.Identify(identity).ok());
        journal.entries.clear();
        std::optional<ParameterBlock> servoAtBegin;
        // Takes a snapshot of the servo as the entry is begun; it must equal original in every
        // row.
        journal.onBegin = [&](const JournalEntry&) { servoAtBegin = adapter->Memory(); };
        // The mutation clears answer byte 1, which reports a failure in the kWrongAnswer rows.
        adapter->InjectFault({kind, at, [](Report& r) { r[1] = 0; }});

        flow.run();

        // Exactly one entry, always finished, whatever the fault and wherever it hits.
        ASSERT_EQ(journal.entries.size(), 1U);
        const JournalEntry& entry = journal.entries[0];
        EXPECT_EQ(entry.state, JournalState::kFinished);
        EXPECT_EQ(servoAtBegin, original) << "begun before anything was written";
        // A kept block must match the servo; a missing one must come with a reason.
        if (entry.before.block) {
          EXPECT_EQ(*entry.before.block, original);
        } else {
          EXPECT_FALSE(entry.before.problem.empty());
        }
        if (entry.after.block) {
          EXPECT_EQ(*entry.after.block, adapter->Memory());
        } else {
          EXPECT_FALSE(entry.after.problem.empty());
        }
      }
    }
  }
}

TEST_F(JournaledSessionTest, AnEntryThatCannotBeCompletedStaysBegunAndTheChangeGoesOn) {
  journal.refuseCompletion = "no space left on device";
  ASSERT_TRUE(session.WritePreset(kModeIdZelta).ok());
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdZelta)));
  ASSERT_EQ(journal.entries.size(), 1U);
  EXPECT_EQ(journal.entries[0].state, JournalState::kBegun);
  EXPECT_EQ(journal.entries[0].before.block, original);
  EXPECT_EQ(session.TakeJournalProblem(), "no space left on device");
  // The id is that of the begun entry, even though its completion failed.
  EXPECT_EQ(session.TakeEntryId(), "1") << "the begun entry is the change's";
}

TEST_F(JournaledSessionTest, TheEntryOfTheLastChangeIsNamedOnce) {
  ASSERT_TRUE(session.FactoryReset().ok());
  ASSERT_TRUE(session.WritePreset(kModeIdZelta).ok());
  // Two changes give entries 1 and 2. Only the last one's id is returned, and only once.
  EXPECT_EQ(session.TakeEntryId(), "2");
  EXPECT_EQ(session.TakeEntryId(), std::nullopt);
  journal.refuse = "the journal folder is read-only";
  ASSERT_TRUE(session.FactoryReset().ok());
  // A refused begin keeps no entry, so there is no id to hand out.
  EXPECT_EQ(session.TakeEntryId(), std::nullopt) << "no entry was kept";
}

TEST_F(JournaledSessionTest, WithoutAJournalTheFlowsSendOnlyTheirOwnRequests) {
  session.SetJournal(nullptr, {});
  ASSERT_TRUE(session.WritePreset(kModeIdZelta).ok());
  // Without a journal, a preset sends just its two write requests, with no reads around them.
  EXPECT_EQ(Wire(), kWrite);
  EXPECT_TRUE(journal.entries.empty());
}

}  // namespace
}  // namespace quorvel
