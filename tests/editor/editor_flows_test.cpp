/*
 * Tests the editor's user flows as they drive a servo session over a simulated adapter and show
 * results on a recording view. The fixture wires a session that records pauses instead of waiting
 * and asks a locker callback whether another program holds the adapter. EditorFlows is bound to
 * that session and the view. Start announces the adapter, runs one poll tick and wipes both logs,
 * so each test sees only its own events and reports. Tests force link-state fields through
 * SessionStateForTests, then compare the view's event strings and the command byte of every report
 * the adapter received. Later fixtures add a simulated bootloader for firmware upgrades and an
 * in-memory journal for history, restore, recovery, compare and set-up codes.
 */
#include "editor/editor_flows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/recording_view.h"
#include "firmware/firmware_key.h"
#include "firmware/test_files.h"
#include "firmware/txaes.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/commands.h"
#include "link/memory_journal.h"
#include "link/servo_messages.h"
#include "link/session_state.h"
#include "params/codecs.h"
#include "params/presets.h"
#include "params/setup_code.h"
#include "sim/simulated_adapter.h"
#include "sim/simulated_bootloader.h"

namespace quorvel {
namespace {

using sim::FaultKind;
using sim::ServoKind;
using test::RecordingView;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The standard editor's ApplySliderRanges as the view sees it: eight ranges,
// then four labels shown again.
const std::vector<std::string> kRangesApplied = {
    "range max-power",    "range torque",    "range damper",       "range dead-band",
    "range torque-curve", "range frequency", "range damper-point", "range speed-curve",
    "label max-power",    "label torque",    "label damper",       "label dead-band",
};

// The flows on a session over the simulated adapter, shown on a recording view.
class EditorFlowsTest : public ::testing::Test {
 protected:
  // The session's pause callback hands each requested wait in milliseconds to the adapter's
  // RecordPause, and flows is built last because it takes both the session and the view.
  EditorFlowsTest()
      : adapter(std::make_shared<sim::SimulatedAdapter>()),
        session([this](int ms) { adapter->RecordPause(ms); }, kAnswerTimeoutMs, Locker()),
        flows(session, view) {}

  // The adapter arrives with a servo of `kind` on it; the first poll tick
  // has run. What the view and the adapter saw so far is forgotten.
  void Start(ServoKind kind) {
    // With kNone nothing is attached, so the adapter answers as one without a servo.
    if (kind != ServoKind::kNone) adapter->AttachServo(kind);
    // The arrival must come before the poll tick, because the tick needs the held adapter to
    // identify the servo model.
    flows.AdapterArrived(adapter->Info(), CheckOut());
    flows.PollTick();
    // Clearing the adapter log and the view after the tick keeps Start's own reports and events
    // out of every later expectation.
    adapter->ClearLog();
    view.Clear();
  }

  // Each call of the returned callback opens the adapter anew and pairs it with whatever openError
  // holds at that moment, so a test can set openError first to make the offer carry a reason.
  AdapterCheckOut CheckOut() {
    return [this] { return AdapterOffer{adapter->Open(), openError}; };
  }

  // Another program holds the adapter while `holder` is set.
  AdapterLocker Locker() {
    // While holder is set the result names that holder and carries no lock. Otherwise it carries a
    // non-null lock object whose int value is never read here.
    return [this](const std::string&) {
      AdapterLockResult result;
      if (holder) {
        result.heldByAnother = true;
        result.holder = *holder;
      } else {
        result.lock = std::make_shared<int>(0);
      }
      return result;
    };
  }

  // Gives tests direct write access to the session's link state, so refusals can be provoked
  // without changing what the simulated adapter reports.
  LinkState& State() { return SessionStateForTests::Of(session); }

  // Collects byte 1 of every written report, the byte the tests compare with the CMD_ constants. A
  // standard write, for example, yields read, read, write, write.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> commands;
    for (const Report& r : adapter->WrittenReports()) commands.push_back(r[1]);
    return commands;
  }

  // Read by the locker callback on each lock attempt, so resetting it between two retries releases
  // the adapter.
  std::optional<std::string> holder;
  std::string openError;
  // Members are built in declaration order. adapter and view must exist before session and flows,
  // since the session's pause lambda and the flows use them.
  std::shared_ptr<sim::SimulatedAdapter> adapter;
  RecordingView view;
  ServoSession session;
  EditorFlows flows;
};

// Checks the order in which a refusal is chosen. A model mismatch wins over a missing adapter, a
// missing servo wins over an adapter that is not ready, and not ready or poll busy gives the
// module message. A pro handler whose own checks pass hands over to the standard editor, which may
// still refuse.
TEST_F(EditorFlowsTest, RefusalsComeInTheirOrderFromTheWindowThatRefusesAndSendNothing) {
  using Handler = void (EditorFlows::*)();
  struct Case {
    const char* name;
    Handler handler;
    ServoModel model;
    bool ready;
    bool busy;
    std::vector<std::string> events;
  };
  // Member-function pointers of one signature let one loop call any of the five click handlers.
  const Handler read = &EditorFlows::ReadClick;
  const Handler write = &EditorFlows::WriteClick;
  const Handler proRead = &EditorFlows::ProReadClick;
  const Handler proWrite = &EditorFlows::ProWriteClick;
  const Handler proUpgrade = &EditorFlows::ProUpgradeClick;
  const std::string proServo = "message standard: Please use QX-MD Pro version!";
  const std::string noServo = "message standard: Please connect Servo!";
  const std::string checkModule = "message standard: Please check connect of module!";
  const std::string standardServo = "message pro: Please use QX-MD version!";
  const std::string proNoServo = "message pro: Please connect Servo!";
  const std::string standIn = "stand in for the pro editor";
  const Case cases[] = {
      {"read: pro servo", read, kServoPro, true, false, {proServo}},
      {"write: pro servo beats no adapter", write, kServoPro, false, true, {proServo}},
      {"read: no servo beats no adapter", read, kServoNone, false, false, {noServo}},
      {"write: adapter not ready", write, kServoStandard, false, false, {checkModule}},
      {"read: poll busy", read, kServoStandard, true, true, {checkModule}},
      {"pro read: standard servo", proRead, kServoStandard, true, false, {standardServo}},
      {"pro write: no servo", proWrite, kServoNone, true, false, {proNoServo}},
      {"pro upgrade: standard servo", proUpgrade, kServoStandard, true, false, {standardServo}},
      // Past the pro editor's own tests the standard editor stands in, and
      // its handler refuses.
      {"pro read: poll busy", proRead, kServoPro, true, true, {standIn, checkModule}},
      {"pro write: adapter not ready", proWrite, kServoPro, false, false, {standIn, checkModule}},
  };
  // A standard servo is attached only so the session holds an adapter. Each case then overwrites
  // the model, readiness and busy flag, so the refusal depends only on those fields.
  Start(ServoKind::kStandard);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.Clear();
    State().servoModel = c.model;
    State().adapterReady = c.ready;
    State().pollBusy = c.busy;
    (flows.*c.handler)();
    EXPECT_EQ(view.events, c.events);
    EXPECT_THAT(adapter->WrittenReports(), IsEmpty());
    // Even a refusal that came after the pro editor handed over must leave proEditorActive
    // cleared.
    EXPECT_FALSE(flows.State().proEditorActive);
  }
}

// The pro read goes through the standard editor's read and shows the block in the pro sliders. A
// silent read withholds only the success message of the first read that succeeds.
TEST_F(EditorFlowsTest, ReadShowsTheBlockOnTheEditedEditorAndASilentReadSwallowsOneSuccess) {
  Start(ServoKind::kPro);
  ParameterBlock memory = adapter->Memory();
  // The memory is changed after Start, so the sliders compared below can only come from this read.
  memory[58] = 103;
  adapter->Memory() = memory;
  flows.ProReadClick();
  EXPECT_THAT(view.events, ElementsAre("stand in for the pro editor", "sliders pro",
                                       "message standard: Success read parameter!"));
  EXPECT_EQ(view.proSliders, DecodeProBlock(memory));
  // One read sends two read-memory reports.
  EXPECT_THAT(Commands(), ElementsAre(CMD_READ_MEMORY, CMD_READ_MEMORY));

  // A failed read says so and keeps the silence for the next one.
  view.Clear();
  flows.State().silentRead = true;
  // One no-answer fault is queued, so this read fails and the next one succeeds.
  adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
  flows.ProReadClick();
  EXPECT_THAT(view.messages, ElementsAre("standard: Can't read parameter!"));
  // The failure still shows its message and does not consume the silence.
  EXPECT_TRUE(flows.State().silentRead);
  view.Clear();
  flows.ProReadClick();
  // The first of these two reads succeeds silently and clears silentRead, so only the second shows
  // its success message.
  flows.ProReadClick();
  EXPECT_THAT(view.messages, ElementsAre("standard: Success read parameter!"));
  EXPECT_FALSE(flows.State().silentRead);
}

// A write reads the block first, encodes only the edited editor's sliders into it, and writes it
// back. Bytes that no editor manages come back unchanged.
TEST_F(EditorFlowsTest, WriteEncodesTheEditedEditorsSlidersIntoTheBlockReadFirst) {
  for (const ServoKind kind : {ServoKind::kStandard, ServoKind::kPro}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Start(kind);
    adapter->Memory()[90] = 0x5C;  // a byte no editor manages
    const ParameterBlock before = adapter->Memory();
    // Both editors' sliders are moved, so the expected block also proves that the other editor's
    // sliders were ignored.
    view.standardSliders.cxtrTorque = 30;
    view.proSliders.cxtCounterAss = 1;
    // The expectation starts from the pre-write memory, so byte 90 and every other unmanaged byte
    // must survive the write.
    ParameterBlock expected = before;
    if (kind == ServoKind::kPro) {
      flows.ProWriteClick();
      EncodeProBlock(view.proSliders, expected);
    } else {
      flows.WriteClick();
      EncodeStandardBlock(view.standardSliders, expected);
    }
    EXPECT_THAT(view.messages, ElementsAre("standard: Success write parameter!"));
    EXPECT_THAT(Commands(),
                ElementsAre(CMD_READ_MEMORY, CMD_READ_MEMORY, CMD_WRITE_MEMORY, CMD_WRITE_MEMORY));
    EXPECT_EQ(adapter->Memory(), expected);
    // Guards against a slider change that encodes to the same block, which would make the equality
    // above prove nothing.
    EXPECT_NE(adapter->Memory(), before);
    EXPECT_THAT(view.EventsStartingWith("sliders"), IsEmpty()) << "Write moves no slider";
    // Removing the servo and announcing the unplug lets the next kind's Start arrive on a released
    // adapter.
    adapter->RemoveServo();
    flows.DeviceUnplugged(adapter->Info());
  }
}

// Both mode buttons are run. Each is expected to set the look, apply the ranges, write the mode's
// preset with the poll stopped while the message box is open, read the block back, and end with a
// trace line naming the handler.
TEST_F(EditorFlowsTest, ModeButtonsSelectTheLookApplyTheRangesAndWriteThePresetReadBackSilently) {
  struct Case {
    std::uint8_t modeId;
    const char* handler;
    const char* look;
  };
  const Case cases[] = {
      {kModeIdStandard, "vgtxtText1Click", "look STANDARD"},
      {kModeIdZelta, "vgrctnglRectangle2Click", "look ZELTA"},
  };
  Start(ServoKind::kStandard);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    view.Clear();
    adapter->ClearLog();
    bool pollStoppedWhileBoxOpen = false;
    // The hook runs while the view shows a message, so it records whether the poll was stopped at
    // that moment.
    view.whileMessage = [&](std::string_view) { pollStoppedWhileBoxOpen = !view.pollRunning; };
    flows.ModeButtonClick(c.modeId, c.handler);
    // Expected order: look, the twelve range and label events, poll off, the write's message, poll
    // on, the read-back sliders, then the trace.
    std::vector<std::string> expected = {c.look};
    expected.insert(expected.end(), kRangesApplied.begin(), kRangesApplied.end());
    for (const char* e :
         {"poll off", "message standard: Success write parameter!", "poll on", "sliders standard"}) {
      expected.emplace_back(e);
    }
    expected.push_back(std::string("trace ") + c.handler);
    EXPECT_EQ(view.events, expected);
    EXPECT_TRUE(pollStoppedWhileBoxOpen);
    // Preset first, read-back after. The read-back is silent, so the write's message is the only
    // one shown.
    EXPECT_THAT(Commands(),
                ElementsAre(CMD_WRITE_MEMORY, CMD_WRITE_MEMORY, CMD_READ_MEMORY, CMD_READ_MEMORY));
    // The servo must now hold the preset's whole parameter image, and the sliders must show
    // exactly that image decoded.
    EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(c.modeId)));
    EXPECT_EQ(view.standardSliders, DecodeStandardBlock(adapter->Memory()));
    EXPECT_EQ(State().modeId, c.modeId);
    EXPECT_FALSE(flows.State().silentRead);
  }
}

// With the poll busy the button still switches look and mode and applies the ranges, but writes
// nothing and shows no message.
TEST_F(EditorFlowsTest, AModeButtonWithoutAFreeAdapterOnlyChangesTheLookAndTheMode) {
  Start(ServoKind::kStandard);
  State().pollBusy = true;
  flows.ModeButtonClick(kModeIdZelta, "vgtxtText2Click");
  std::vector<std::string> expected = {"look ZELTA"};
  expected.insert(expected.end(), kRangesApplied.begin(), kRangesApplied.end());
  expected.emplace_back("trace vgtxtText2Click");
  EXPECT_EQ(view.events, expected);
  EXPECT_EQ(State().modeId, kModeIdZelta);
  EXPECT_THAT(adapter->WrittenReports(), IsEmpty());
}

// Pro preset tags 1 to 3 map onto consecutive mode ids from kModeIdBasic; tag 2, for example,
// selects kModeIdBasic + 1. Each is written through the standard editor acting for the pro editor
// and read back into the pro sliders.
TEST_F(EditorFlowsTest, ProPresetsStandInWriteTheirImageAndFillTheProSliders) {
  Start(ServoKind::kPro);
  for (int tag = 1; tag <= 3; ++tag) {
    SCOPED_TRACE(tag);
    view.Clear();
    adapter->ClearLog();
    const std::uint8_t modeId = static_cast<std::uint8_t>(kModeIdBasic + tag - 1);
    bool borrowedDuringReadBack = false;
    // The extra handler sees every request. For each read-memory request it records whether the
    // pro editor was still borrowed, and the test expects normal answers throughout.
    adapter->SetExtraHandler([&](const Report& request, Report&) {
      if (request[1] == CMD_READ_MEMORY) borrowedDuringReadBack = flows.State().proEditorActive;
      return false;
    });
    flows.ProPresetClick(tag);
    EXPECT_THAT(view.events, ElementsAre("stand in for the pro editor", "poll off",
                                         "message standard: Success write parameter!", "poll on",
                                         "sliders pro", "trace STProWrite:"));
    EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(modeId)));
    EXPECT_EQ(view.proSliders, DecodeProBlock(adapter->Memory()));
    EXPECT_EQ(State().modeId, modeId);
    // The read-back ran while the standard editor was still acting for the pro editor, and the
    // borrow is released afterwards.
    EXPECT_TRUE(borrowedDuringReadBack);
    EXPECT_FALSE(flows.State().proEditorActive);
    EXPECT_FALSE(flows.State().silentRead);
  }
}

// Mode ids with no preset make neither call write or toggle the poll. Each also holds for an empty
// list, so the only reports permitted are read-memory ones.
TEST_F(EditorFlowsTest, AModeIdThatNamesNoPresetSendsNothingButTheProReadBack) {
  Start(ServoKind::kPro);
  for (const std::uint8_t modeId : {0, 1, 7, 255}) {
    flows.WritePreset(modeId);
    flows.ApplyProPreset(modeId);
  }
  EXPECT_THAT(Commands(), ::testing::Each(CMD_READ_MEMORY));
  EXPECT_THAT(view.EventsStartingWith("poll"), IsEmpty());
}

// The reset reports success only for the answer byte 0xAA. Any other byte, a timeout or a busy
// poll gives an error message, and the flow never touches the poll or the sliders.
TEST_F(EditorFlowsTest, FactoryResetAnswersAndLeavesThePollAndTheSlidersAlone) {
  struct Case {
    const char* name;
    std::uint8_t answer;
    std::optional<FaultKind> fault;
    bool busy;
    const char* message;
  };
  const Case cases[] = {
      {"done", 0xAA, std::nullopt, false, "standard: Success to default!"},
      {"another byte", 0xAB, std::nullopt, false, "standard: Error! Can't set default!"},
      {"time-out", 0xAA, FaultKind::kNoAnswer, false, "standard: Error! Can't set default!"},
      {"poll busy", 0xAA, std::nullopt, true, "standard: Error! Please connect USB adapter!"},
  };
  Start(ServoKind::kStandard);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.Clear();
    adapter->ClearLog();
    // Sets the byte the simulated servo answers to a factory-reset request.
    adapter->SetResetAnswer(c.answer);
    if (c.fault) adapter->InjectFault({*c.fault, 1, {}});
    State().pollBusy = c.busy;
    flows.ResetClick();
    EXPECT_EQ(view.events, std::vector<std::string>{std::string("message ") + c.message});
    // A busy poll refuses before any report. Otherwise exactly one factory-reset command goes out,
    // whatever the answer.
    EXPECT_EQ(Commands(), c.busy ? std::vector<std::uint8_t>{} : std::vector{CMD_FACTORY_RESET});
  }
}

// Arrival of a device whose path and ids differ from the adapter's is ignored. The adapter itself
// is opened, checked with one adapter-check report and shown connected in both editors with the
// poll started.
TEST_F(EditorFlowsTest, AnArrivingAdapterIsCheckedAndShownInBothEditors) {
  const HidDeviceInfo mouse{"/dev/hidraw9", 0x046D, 0xC077};
  flows.AdapterArrived(mouse, CheckOut());
  EXPECT_THAT(view.events, IsEmpty()) << "another device changes nothing";

  flows.AdapterArrived(adapter->Info(), CheckOut());
  EXPECT_THAT(view.events,
              ElementsAre("retry off", "buttons on", "adapter connected \"USB: Connect \"", "poll on"));
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK));

  // Announced again while held: checked again, and failing the check now.
  view.Clear();
  adapter->SetAdapterCheckPasses(false);
  // The checkout offers nothing here, yet the held adapter is checked again. The failed check
  // shows it gone but keeps it held, with adapterReady cleared.
  flows.AdapterArrived(adapter->Info(), [] { return AdapterOffer{}; });
  EXPECT_THAT(view.events, ElementsAre("buttons off", "poll off", "adapter gone \"USB: NONE\""));
  EXPECT_TRUE(session.HoldsAdapter());
  EXPECT_FALSE(State().adapterReady);
}

// The reason the open failed reaches the standard editor as a message after the adapter is shown
// gone and the poll is stopped.
TEST_F(EditorFlowsTest, AnAdapterThatCannotBeOpenedIsShownGoneWithTheReason) {
  openError = "No permission to open the adapter.";
  adapter->SetPlugged(false);
  flows.AdapterArrived(adapter->Info(), CheckOut());
  EXPECT_THAT(view.events,
              ElementsAre("buttons off", "adapter gone \"USB: NONE\"", "servo standard hidden \" \"",
                          "poll off", "message standard: No permission to open the adapter."));
}

// A held adapter is shown as in use with the holder's name in the tip, and the retry timer is
// started. Retries do nothing while the holder stays, and take and check the adapter once it is
// released.
TEST_F(EditorFlowsTest, AnAdapterInUseIsShownSoAndTakenOnceTheOtherProgramLetsItGo) {
  holder = "quorvel-cli (process 4242)";
  flows.AdapterArrived(adapter->Info(), CheckOut());
  EXPECT_THAT(view.events,
              ElementsAre("buttons off", "adapter gone \"USB: NONE\"", "servo standard hidden \" \"",
                          "poll off",
                          "adapter gone \"USB: in use\" tip \"The adapter is in use by quorvel-cli "
                          "(process 4242). Quorvel takes it as soon as that program lets it go.\"",
                          "retry on"));
  // No report is sent to an adapter that could not be locked.
  EXPECT_THAT(adapter->WrittenReports(), IsEmpty());

  view.Clear();
  flows.RetryAdapterInUse(CheckOut());
  // A retry that still finds the adapter held produces no events at all.
  EXPECT_THAT(view.events, IsEmpty()) << "still held";
  holder.reset();
  flows.RetryAdapterInUse(CheckOut());
  EXPECT_THAT(view.events,
              ElementsAre("retry off", "buttons on", "adapter connected \"USB: Connect \"", "poll on"));
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK));
}

// An unplug is matched against the held adapter's identity, so a second simulated adapter with
// another path leaves everything as it was.
TEST_F(EditorFlowsTest, OnlyTheHeldAdapterGoingAwayDisconnectsIt) {
  Start(ServoKind::kStandard);
  auto second = std::make_shared<sim::SimulatedAdapter>("sim:adapter-1");
  flows.DeviceUnplugged(second->Info());
  EXPECT_THAT(view.events, IsEmpty());
  EXPECT_TRUE(State().adapterReady);

  flows.DeviceUnplugged(adapter->Info());
  EXPECT_THAT(view.events, ElementsAre("retry off", "poll off", "buttons off",
                                       "adapter gone \"USB: NONE\"", "servo standard hidden \" \""));
  EXPECT_FALSE(session.HoldsAdapter());
  // The servo model is not reset on disconnect.
  EXPECT_EQ(State().servoModel, kServoStandard) << "kept until the adapter is back";
}

// The poll shows a standard servo's block in the standard editor with the look that block selects.
// Two ticks without a servo are needed before both editors are cleared, and a pro servo is then
// shown in the pro editor.
TEST_F(EditorFlowsTest, ThePollShowsAnIdentifiedServoInItsEditorAndClearsBoth) {
  ParameterBlock zelta = sim::FreshServoMemory(ServoKind::kStandard);
  // A fresh standard block with one byte changed; the poll is expected to show it with the ZELTA
  // look.
  zelta[38] = 0x40;
  adapter->AttachServo(zelta);
  flows.AdapterArrived(adapter->Info(), CheckOut());
  view.Clear();
  flows.PollTick();
  std::vector<std::string> expected = {"servo standard shown \"QX-MD\"", "look ZELTA"};
  expected.insert(expected.end(), kRangesApplied.begin(), kRangesApplied.end());
  expected.emplace_back("sliders standard");
  EXPECT_EQ(view.events, expected);
  EXPECT_EQ(view.standardSliders, DecodeStandardBlock(zelta));

  view.Clear();
  // Attaching a pro servo and removing it at once leaves the adapter with no servo, so the
  // following ticks see none.
  adapter->AttachServo(ServoKind::kPro);
  adapter->RemoveServo();
  flows.PollTick();
  EXPECT_THAT(view.events, IsEmpty()) << "the first tick without servo changes nothing";
  flows.PollTick();
  EXPECT_THAT(view.events, ElementsAre("servo standard hidden \" \"", "servo pro hidden"));

  view.Clear();
  adapter->AttachServo(ServoKind::kPro);
  flows.PollTick();
  EXPECT_THAT(view.events, ElementsAre("servo pro shown", "sliders pro"));
  EXPECT_EQ(view.proSliders, DecodeProBlock(adapter->Memory()));
}

// Adds a simulated bootloader attached to the fixture's adapter, plus a temporary directory for
// firmware files.
class EditorUpgradeTest : public EditorFlowsTest {
 protected:
  EditorUpgradeTest() { bootloader.AttachTo(adapter); }

  // An encrypted firmware file for a servo of `tag` with `records` lines of
  // 16 bytes after its header.
  std::string FirmwareFile(const char* tag, int records) {
    std::string text = std::string("@0100") + tag + " test\n";
    for (int line = 0; line < records; ++line) {
      // 16 bytes at line * 16, each the line's number plus its place.
      const unsigned address = static_cast<unsigned>(line) * 16;
      // 9 characters of prefix, 32 of data, 2 of checksum, a newline and the terminator need 45 of
      // the 48 bytes.
      char record[48];
      unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
      int length = std::snprintf(record, sizeof record, ":10%04X00", address);
      for (unsigned i = 0; i < 16; ++i) {
        // The & 0xFF wraps data bytes once line plus place passes 255.
        const unsigned byte = (static_cast<unsigned>(line) + i) & 0xFF;
        sum += byte;
        length += std::snprintf(record + length, sizeof record - length, "%02X", byte);
      }
      // The outer & 0xFF turns a low sum byte of 0 into checksum 00 rather than 0x100.
      std::snprintf(record + length, sizeof record - length, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
      text += record;
    }
    const std::string plain = dir.file("fw.txt");
    const std::string sealed = dir.file("fw.sfw");
    // The plain text is encrypted with the default firmware key into the .sfw file, and only the
    // encrypted path is returned, so the flows must decrypt it.
    test::WriteText(plain, text);
    EXPECT_TRUE(
        TXAes().AESEncFile(plain.c_str(), sealed.c_str(), FirmwareKey(kDefaultFirmwareKeyByte)));
    return sealed;
  }

  test::TempDir dir;
  sim::SimulatedBootloader bootloader{7};
};

// During an upgrade the poll is stopped and upgradeRunning is set, and an adapter announced
// meanwhile gets no adapter check. Progress percentages strictly rise, so none is painted twice.
// The bootloader receives all 150 records, 2400 bytes.
TEST_F(EditorUpgradeTest, TheUpgradeOwnsTheAdapterAndPaintsEachPercentageOnce) {
  Start(ServoKind::kStandard);
  view.firmwareFile = FirmwareFile("QX-MDXXX", 150);
  bool runningInDialog = false;
  bool pollRunningInDialog = true;
  // The hook runs while the view's upgrade dialog is open, so its reads capture the flows' state
  // mid-upgrade.
  view.whileDialog = [&] {
    runningInDialog = flows.State().upgradeRunning;
    pollRunningInDialog = view.pollRunning;
    // An adapter announced meanwhile is neither taken nor checked.
    flows.AdapterArrived(adapter->Info(), CheckOut());
  };
  flows.UpgradeClick();
  EXPECT_THAT(view.messages, ElementsAre("standard: Sucess Update\xEF\xBC\x81"));
  EXPECT_TRUE(runningInDialog);
  EXPECT_FALSE(pollRunningInDialog);
  EXPECT_FALSE(flows.State().upgradeRunning);
  EXPECT_TRUE(view.pollRunning);
  for (const Report& r : adapter->WrittenReports()) EXPECT_NE(r[1], CMD_ADAPTER_CHECK);
  const std::vector<std::string> progress = view.EventsStartingWith("progress");
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i) {
    // "progress " is 9 characters long, so substr(9) is the percentage.
    EXPECT_LT(std::stoi(progress[i - 1].substr(9)), std::stoi(progress[i].substr(9)));
  }
  EXPECT_EQ(bootloader.Firmware().size(), 150U * 16U);
}

// The pro editor's upgrade borrows the standard editor's flow and releases the borrow when it
// ends. The standard editor's own button refuses a pro servo.
TEST_F(EditorUpgradeTest, TheProEditorsUpgradeRunsTheStandardEditorsWithThePlaceTaken) {
  Start(ServoKind::kPro);
  view.firmwareFile = FirmwareFile("QX-MDPRO", 2);
  bool borrowed = false;
  view.whileDialog = [&] { borrowed = flows.State().proEditorActive; };
  flows.ProUpgradeClick();
  EXPECT_EQ(view.events.front(), "stand in for the pro editor");
  EXPECT_TRUE(borrowed);
  EXPECT_FALSE(flows.State().proEditorActive);
  EXPECT_THAT(view.messages, ElementsAre("standard: Sucess Update\xEF\xBC\x81"));

  // The standard editor's own button refuses a pro servo.
  view.Clear();
  flows.UpgradeClick();
  EXPECT_THAT(view.messages, ElementsAre("standard: Please use QX-MD Pro version!"));
}

// Passing a path to the click handlers flashes that file without a file dialog. The events must
// begin with the listed prefix: poll off, after the hand-over event for the pro editor.
TEST_F(EditorUpgradeTest, AFileChosenBeforeTheClickIsFlashedWithoutAskingTheViewForOne) {
  struct Case {
    const char* name;
    ServoKind servo;
    const char* tag;
    void (EditorFlows::*click)(const std::string&);
    std::vector<std::string> firstEvents;
  };
  const Case cases[] = {
      {"standard editor", ServoKind::kStandard, "QX-MDXXX", &EditorFlows::UpgradeClick, {"poll off"}},
      {"pro editor",
       ServoKind::kPro,
       "QX-MDPRO",
       &EditorFlows::ProUpgradeClick,
       {"stand in for the pro editor", "poll off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case unplugs and replaces the adapter, and attaches its own bootloader, so the written
    // firmware is counted on this case's adapter only.
    flows.DeviceUnplugged(adapter->Info());
    adapter = std::make_shared<sim::SimulatedAdapter>();
    sim::SimulatedBootloader servoBootloader{7};
    servoBootloader.AttachTo(adapter);
    Start(c.servo);
    const std::string file = FirmwareFile(c.tag, 3);
    (flows.*c.click)(file);
    EXPECT_THAT(view.EventsStartingWith("file dialog"), IsEmpty());
    ASSERT_GE(view.events.size(), c.firstEvents.size());
    EXPECT_EQ(std::vector<std::string>(view.events.begin(),
                                       view.events.begin() +
                                           static_cast<std::ptrdiff_t>(c.firstEvents.size())),
              c.firstEvents);
    EXPECT_THAT(view.messages, ElementsAre("standard: Sucess Update\xEF\xBC\x81"));
    // Three records of 16 bytes, 48 bytes flashed.
    EXPECT_EQ(servoBootloader.Firmware().size(), 3U * 16U);
  }
}

// UpgradeWouldStart answers per editor, with no report sent. It is true only for an editor whose
// model matches the attached servo while the adapter is shown connected.
TEST_F(EditorUpgradeTest, AnUpgradeWouldStartOnlyWhereNoRefusalComesBeforeTheHandshake) {
  struct Case {
    const char* name;
    ServoKind servo;
    bool adapter;
    bool standardStarts;
    bool proStarts;
  };
  const Case cases[] = {
      {"standard servo", ServoKind::kStandard, true, true, false},
      {"pro servo", ServoKind::kPro, true, false, true},
      {"no servo", ServoKind::kNone, true, false, false},
      {"no adapter", ServoKind::kStandard, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flows.DeviceUnplugged(adapter->Info());
    adapter = std::make_shared<sim::SimulatedAdapter>();
    Start(c.servo);
    // Showing the adapter disconnected is enough to make both editors answer false here.
    if (!c.adapter) flows.ShowAdapterDisconnected();
    EXPECT_EQ(flows.UpgradeWouldStart(kServoStandard), c.standardStarts);
    EXPECT_EQ(flows.UpgradeWouldStart(kServoPro), c.proStarts);
    EXPECT_TRUE(adapter->WrittenReports().empty());
  }
}

// Keeps no entry, and says why.
class FullJournal final : public ChangeJournal {
 public:
  std::optional<std::string> Begin(const JournalEntry&, std::string& problem) override {
    problem = "the disk is full";
    return std::nullopt;
  }
  bool Complete(const std::string&, const JournalEntry&, std::string& problem) override {
    problem = "the disk is full";
    return false;
  }
};

// A write and then a reset against a journal that keeps nothing. The journal problem is shown
// once, right after the first change's success message, and not repeated after the reset's
// message.
TEST_F(EditorFlowsTest, AJournalThatCannotKeepAnEntryIsToldOnceAfterTheChangesOwnMessage) {
  FullJournal journal;
  session.SetJournal(&journal, "window");
  Start(ServoKind::kStandard);
  flows.WriteClick();
  flows.ResetClick();
  EXPECT_THAT(view.messages,
              ElementsAre("standard: Success write parameter!",
                          "standard: The change could not be recorded in the journal of changes: "
                          "the disk is full",
                          "standard: Success to default!"));
}

// StartRefusal gives the text to show or nullopt when that editor may open. Adapter not ready
// beats no servo, which beats a model mismatch. It emits no view events.
TEST_F(EditorFlowsTest, TheStartWindowAnswersFromTheLinkState) {
  struct Case {
    bool ready;
    ServoModel model;
    std::optional<std::string> standard;  // nothing: the editor opens
    std::optional<std::string> pro;
  };
  const Case cases[] = {
      {false, kServoStandard, std::string(servo_text::kConnectAdapter),
       std::string(servo_text::kConnectAdapter)},
      {true, kServoNone, std::string(servo_text::kConnectServo),
       std::string(servo_text::kConnectServo)},
      {true, kServoPro, std::string(servo_text::kClickPro), std::nullopt},
      {true, kServoStandard, std::nullopt, std::string(servo_text::kClickStandard)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ready << " " << c.model);
    State().adapterReady = c.ready;
    State().servoModel = c.model;
    EXPECT_EQ(flows.StartRefusal(kServoStandard), c.standard);
    EXPECT_EQ(flows.StartRefusal(kServoPro), c.pro);
  }
  EXPECT_THAT(view.events, IsEmpty()) << "the start window shows the answer itself";
}

// --- the history and the way back --------------------------------------------------

class EditorHistoryTest : public EditorUpgradeTest {
 protected:
  // The same journal records changes made through the session and serves the flows' history list.
  EditorHistoryTest() {
    session.SetJournal(&journal, "window");
    flows.SetHistory(&journal);
  }

  // The entry a flow made: exactly one more than before.
  StoredJournalEntry NewEntry(std::size_t before) {
    // List is taken newest first, so the front is the entry just made. An empty list yields a
    // default entry, so the count expectation fails instead of the test crashing.
    const std::vector<StoredJournalEntry> entries = journal.List();
    EXPECT_EQ(entries.size(), before + 1);
    return entries.empty() ? StoredJournalEntry{} : entries.front();
  }

  // An upgrade cut by the adapter vanishing mid-transfer; the servo stays
  // in its bootloader, and the adapter comes back.
  void CutUpgrade() {
    // A 150-record upgrade cut by an unplug fault, followed by the unplug notice. The adapter is
    // then replugged with the servo still in its bootloader and faults cleared, but not yet
    // announced as arrived.
    Start(ServoKind::kStandard);
    view.firmwareFile = FirmwareFile("QX-MDXXX", 150);
    adapter->InjectFault({FaultKind::kUnplug, 12, {}});
    flows.UpgradeClick();
    flows.DeviceUnplugged(adapter->Info());
    adapter->SetPlugged(true);
    adapter->SetServoInBootloader(true);
    adapter->ClearFaults();
    view.Clear();
  }

  bool SentAny(std::uint8_t command) const {
    const std::vector<std::uint8_t> sent = Commands();
    return std::find(sent.begin(), sent.end(), command) != sent.end();
  }

  MemoryJournal journal;
};

// Each changing flow, standard and pro, must add exactly one successful journal entry. Its before
// and after blocks must equal the servo's memory around the flow, and the newest history row must
// name the operation and read "Done".
TEST_F(EditorHistoryTest, EveryChangingFlowLeavesOneEntryWhoseBlocksAreTheServos) {
  struct Step {
    const char* name;
    ServoKind servo;
    std::function<void()> run;
    JournalOperation operation;
    const char* what;
  };
  const std::vector<Step> steps = {
      {"write", ServoKind::kStandard,
       [&] {
         // Flipping between 3 and 2, with any other value going to 3, guarantees the torque
         // differs from what the servo holds.
         view.standardSliders.cxtrTorque = view.standardSliders.cxtrTorque == 3 ? 2 : 3;
         flows.WriteClick();
       },
       JournalOperation::kWrite, "Write"},
      {"preset", ServoKind::kStandard, [&] { flows.ModeButtonClick(kModeIdZelta, "ZELTA"); },
       JournalOperation::kPreset, "Preset"},
      {"reset", ServoKind::kStandard, [&] { flows.ResetClick(); }, JournalOperation::kReset,
       "Factory reset"},
      {"upgrade", ServoKind::kStandard,
       [&] {
         view.firmwareFile = FirmwareFile("QX-MDXXX", 2);
         flows.UpgradeClick();
       },
       JournalOperation::kFlash, "Firmware upgrade fw.sfw"},
      {"pro write", ServoKind::kPro,
       [&] {
         view.proSliders = DecodeProBlock(adapter->Memory());
         view.proSliders.cxtTorque_sysamp = view.proSliders.cxtTorque_sysamp == 3 ? 2 : 3;
         flows.ProWriteClick();
       },
       JournalOperation::kWrite, "Write"},
      {"pro preset", ServoKind::kPro, [&] { flows.ProPresetClick(2); }, JournalOperation::kPreset,
       "Preset"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    adapter->AttachServo(ServoKind::kNone);
    Start(step.servo);
    // Sliders start equal to the servo's block, so a write changes only the field each step moves.
    view.standardSliders = DecodeStandardBlock(adapter->Memory());
    const ParameterBlock before = adapter->Memory();
    const std::size_t count = journal.List().size();
    step.run();
    const StoredJournalEntry entry = NewEntry(count);
    EXPECT_EQ(entry.entry.operation, step.operation);
    EXPECT_TRUE(entry.entry.succeeded) << entry.entry.outcome;
    EXPECT_EQ(entry.entry.before.block, before);
    EXPECT_EQ(entry.entry.after.block, adapter->Memory());
    const HistoryRow row = flows.HistoryList().front();
    EXPECT_THAT(row.what, ::testing::StartsWith(step.what));
    EXPECT_EQ(row.outcome, "Done");
    EXPECT_EQ(row.frontend, "Quorvel");
  }
  // The write's row names what it changed.
  const std::vector<HistoryRow> rows = flows.HistoryList();
  // The history is newest first, so the last row belongs to the first step, the write that moved
  // only the torque.
  const HistoryRow& write = rows[rows.size() - 1];
  ASSERT_EQ(write.what, "Write");
  ASSERT_EQ(write.changes.size(), 1U);
  EXPECT_EQ(write.changes[0].caption, "Torque");
}

// Restoring writes a kept block back exactly, reads it back into the sliders, restarts the poll
// and adds a restore entry. Its detail names the source entry and side, and its before and after
// blocks are the memory around the restore.
TEST_F(EditorHistoryTest, RestorePutsAKeptBlockBackByteForByteAndIsJournaled) {
  Start(ServoKind::kStandard);
  const ParameterBlock original = adapter->Memory();
  view.standardSliders = DecodeStandardBlock(original);
  view.standardSliders.cxtrTorque = view.standardSliders.cxtrTorque == 3 ? 2 : 3;
  view.standardSliders.cxtrSpeed = view.standardSliders.cxtrSpeed == 3 ? 2 : 3;
  flows.WriteClick();
  const StoredJournalEntry written = NewEntry(0);
  ASSERT_NE(adapter->Memory(), original);
  const ParameterBlock afterWrite = adapter->Memory();

  view.Clear();
  flows.RestoreFromHistory(written.id, JournalSide::kBefore);
  EXPECT_EQ(adapter->Memory(), original);
  EXPECT_THAT(view.messages, ElementsAre("standard: Restored the block before entry " + written.id +
                                         " to the servo and read it back."));
  EXPECT_EQ(view.standardSliders, DecodeStandardBlock(original)) << "shown as restored";
  EXPECT_TRUE(view.pollRunning);
  const StoredJournalEntry restore = NewEntry(1);
  EXPECT_EQ(restore.entry.operation, JournalOperation::kRestore);
  EXPECT_EQ(restore.entry.detail, "entry " + written.id + " (before)");
  EXPECT_EQ(restore.entry.before.block, afterWrite);
  EXPECT_EQ(restore.entry.after.block, original);

  view.Clear();
  // The after side restores the written block, so both sides of one entry can be used.
  flows.RestoreFromHistory(written.id, JournalSide::kAfter);
  EXPECT_EQ(adapter->Memory(), afterWrite);
}

// A restore is refused, with no write and no journal entry, when the kept block is of another
// model or when the chosen side kept no block. The attached servo's model is read before writing,
// even if the poll has not seen the change yet.
TEST_F(EditorHistoryTest, RestoreIsRefusedWithNothingSentForAnotherModelOrNoKeptBlock) {
  Start(ServoKind::kStandard);
  StoredJournalEntry pro;
  pro.id = "20261213-070000-000";
  pro.timeUtc = "2026-12-13T06:00:00.000Z";
  pro.timeLocal = "2026-12-13T07:00:00.000+01:00";
  pro.entry.model = kServoPro;
  pro.entry.succeeded = true;
  pro.entry.outcome = "done";
  pro.entry.before.block = sim::FreshServoMemory(ServoKind::kPro);
  // No after block, only a reason; the refusal message quotes that reason in parentheses.
  pro.entry.after = {std::nullopt, "the read-back failed"};
  std::string keptId;
  std::string problem;
  ASSERT_TRUE(journal.Add(pro, keptId, problem));
  const ParameterBlock memory = adapter->Memory();

  struct Case {
    JournalSide side;
    const char* says;
  };
  for (const Case& c : {Case{JournalSide::kBefore,
                             "is of a pro servo; the attached servo is a "
                             "standard servo. Nothing was written."},
                        Case{JournalSide::kAfter,
                             "holds no block after the change (the read-back "
                             "failed). Nothing was written."}}) {
    adapter->ClearLog();
    view.Clear();
    flows.RestoreFromHistory(pro.id, c.side);
    ASSERT_EQ(view.messages.size(), 1U);
    EXPECT_THAT(view.messages[0], HasSubstr(c.says));
    EXPECT_FALSE(SentAny(CMD_WRITE_MEMORY));
    EXPECT_EQ(adapter->Memory(), memory);
  }
  // Neither refusal added to the hand-made entry.
  EXPECT_EQ(journal.List().size(), 1U) << "a refused restore keeps no entry";

  // A pro servo put on since the poll's last look is seen before anything
  // is written.
  StoredJournalEntry standard = pro;
  standard.id = "20261213-070000-001";
  standard.entry.model = kServoStandard;
  standard.entry.before.block = sim::FreshServoMemory(ServoKind::kStandard);
  ASSERT_TRUE(journal.Add(standard, keptId, problem));
  // A pro servo is attached with no poll tick, so the link state still says standard. The refusal
  // therefore comes from asking the servo.
  adapter->AttachServo(ServoKind::kPro);
  const ParameterBlock proMemory = adapter->Memory();
  adapter->ClearLog();
  view.Clear();
  flows.RestoreFromHistory(standard.id, JournalSide::kBefore);
  ASSERT_EQ(view.messages.size(), 1U);
  EXPECT_THAT(view.messages[0], HasSubstr("the attached servo is a pro servo"));
  EXPECT_FALSE(SentAny(CMD_WRITE_MEMORY));
  EXPECT_EQ(adapter->Memory(), proMemory);
  EXPECT_TRUE(view.pollRunning);
}

// The cut upgrade is journaled as a flash that did not leave the bootloader. After the adapter is
// taken again, the first poll tick offers recovery naming the firmware file, and later ticks in
// the same arrival do not offer it again.
TEST_F(EditorHistoryTest, ACutUpgradeIsOfferedForRecoveryOnceWhenTheAdapterIsTakenAgain) {
  CutUpgrade();
  const StoredJournalEntry cut = journal.List().front();
  EXPECT_EQ(cut.entry.operation, JournalOperation::kFlash);
  EXPECT_EQ(cut.entry.bootloaderLeft, false);

  flows.AdapterArrived(adapter->Info(), CheckOut());
  flows.PollTick();
  EXPECT_THAT(view.EventsStartingWith("offer"), ElementsAre("offer recovery standard"));
  ASSERT_EQ(view.offers.size(), 1U);
  EXPECT_THAT(view.offers[0], HasSubstr("fw.sfw"));
  flows.PollTick();
  EXPECT_EQ(view.offers.size(), 1U) << "offered once per arrival";

  // A servo that answers is offered nothing.
  flows.DeviceUnplugged(adapter->Info());
  adapter->SetServoInBootloader(false);
  Start(ServoKind::kStandard);
  EXPECT_TRUE(view.offers.empty());
}

// Both recoveries get a servo out of its bootloader. Leaving it is journaled as kLeaveBootloader
// and restarts the poll. Flashing a new file sends its full 40 records, 640 bytes, and is
// journaled as a recovery that left the bootloader.
TEST_F(EditorHistoryTest, BothRecoveriesLeaveAStuckServoOutOfItsBootloader) {
  CutUpgrade();
  flows.AdapterArrived(adapter->Info(), CheckOut());
  flows.PollTick();
  view.Clear();
  flows.RecoverLeaveBootloader(kServoStandard);
  EXPECT_FALSE(bootloader.InSession());
  EXPECT_FALSE(adapter->ServoInBootloader());
  EXPECT_THAT(view.messages[0], HasSubstr("The servo left its bootloader."));
  EXPECT_EQ(journal.List().front().entry.operation, JournalOperation::kLeaveBootloader);
  EXPECT_TRUE(view.pollRunning);
  // The next arrival has nothing to offer: the servo left its bootloader.
  flows.DeviceUnplugged(adapter->Info());
  flows.AdapterArrived(adapter->Info(), CheckOut());
  adapter->SetServoInBootloader(true);
  flows.PollTick();
  EXPECT_TRUE(view.offers.empty());

  CutUpgrade();
  // The recovery flashes the file the view offers now, not the one the cut upgrade used.
  view.firmwareFile = FirmwareFile("QX-MDXXX", 40);
  flows.AdapterArrived(adapter->Info(), CheckOut());
  flows.PollTick();
  view.Clear();
  flows.RecoverWithFirmware(kServoStandard);
  EXPECT_THAT(view.messages, ElementsAre("standard: Sucess Update\xEF\xBC\x81"));
  EXPECT_FALSE(bootloader.InSession());
  EXPECT_EQ(bootloader.Firmware().size(), 40U * 16U) << "the recovery's image, whole";
  EXPECT_EQ(journal.List().front().entry.operation, JournalOperation::kRecover);
  EXPECT_EQ(journal.List().front().entry.bootloaderLeft, true);
}

// Recovery checks the whole file and the servo before sending anything. A file for another model
// or a file that is not firmware gives one message, and no report at all goes out.
TEST_F(EditorHistoryTest, RecoveryChecksTheFileWholeAndTheServoFirstAndSendsNothingForABadOne) {
  CutUpgrade();
  flows.AdapterArrived(adapter->Info(), CheckOut());
  flows.PollTick();
  const std::string damaged = dir.file("damaged.sfw");
  test::WriteText(damaged, "no firmware at all");
  struct Case {
    const char* name;
    std::string file;
    ServoModel model;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"other model", FirmwareFile("QX-MDPRO", 2), kServoStandard, "Nothing was sent."},
      {"not a firmware file", damaged, kServoStandard, "Nothing was sent."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapter->ClearLog();
    view.Clear();
    view.firmwareFile = c.file;
    flows.RecoverWithFirmware(c.model);
    ASSERT_EQ(view.messages.size(), 1U);
    EXPECT_THAT(view.messages[0], HasSubstr(c.says));
    EXPECT_TRUE(adapter->WrittenReports().empty());
  }
  // A servo that answers is not recovered: the check asks it first.
  adapter->SetServoInBootloader(false);
  // A servo that answers normally is refused before the bootloader handshake, so no boot-hello is
  // sent.
  Start(ServoKind::kPro);
  view.firmwareFile = FirmwareFile("QX-MDPRO", 2);
  flows.RecoverWithFirmware(kServoPro);
  ASSERT_EQ(view.messages.size(), 1U);
  EXPECT_THAT(view.messages[0], HasSubstr("it is not left in its bootloader"));
  EXPECT_FALSE(SentAny(CMD_BOOT_HELLO));
}

// --- compare and share ---------------------------------------------------------------

TEST_F(EditorHistoryTest, TheChangeCountFollowsReadSliderMovesAndWriteAndSendsNothing) {
  // ChangeCount compares the sliders with the last block known for that model, and sends nothing
  // to get it. It is nullopt when no block is known, drops to 0 after a write or read, and is
  // nullopt again after unplug.
  Start(ServoKind::kStandard);
  view.standardSliders = DecodeStandardBlock(adapter->Memory());
  EXPECT_EQ(flows.ChangeCount(kServoStandard), 0) << "the poll's block is known";
  EXPECT_EQ(flows.ChangeCount(kServoPro), std::nullopt) << "no pro block is known";
  view.standardSliders.cxtrTorque = view.standardSliders.cxtrTorque == 3 ? 2 : 3;
  // 1 - x flips a 0/1 direction field, making a second difference.
  view.standardSliders.cxtrDir = 1 - view.standardSliders.cxtrDir;
  adapter->ClearLog();
  EXPECT_EQ(flows.ChangeCount(kServoStandard), 2);
  EXPECT_TRUE(adapter->WrittenReports().empty());
  flows.WriteClick();
  EXPECT_EQ(flows.ChangeCount(kServoStandard), 0);
  view.standardSliders.cxtrSpeed = view.standardSliders.cxtrSpeed == 3 ? 2 : 3;
  EXPECT_EQ(flows.ChangeCount(kServoStandard), 1);
  flows.ReadClick();  // the sliders go back to the servo's
  EXPECT_EQ(flows.ChangeCount(kServoStandard), 0);
  flows.DeviceUnplugged(adapter->Info());
  EXPECT_EQ(flows.ChangeCount(kServoStandard), std::nullopt);
}

// Each compare lists only named values that differ. The servo after a write matches the sliders,
// and the entry's before block differs only in torque. The preset compare is headed with the
// preset's name, and a block equal to memory shows no difference.
TEST_F(EditorHistoryTest, CompareListsOnlyTheNamedValuesThatDifferFromEachSource) {
  Start(ServoKind::kStandard);
  view.standardSliders = DecodeStandardBlock(adapter->Memory());
  view.standardSliders.cxtrTorque = view.standardSliders.cxtrTorque == 3 ? 2 : 3;
  flows.WriteClick();
  const std::string id = journal.List().front().id;
  view.Clear();
  flows.CompareWithServo(kServoStandard);
  EXPECT_THAT(view.comparisons, ElementsAre("standard against the servo: No named value differs."));
  flows.CompareWithHistory(kServoStandard, id, JournalSide::kBefore);
  ASSERT_EQ(view.comparisons.size(), 2U);
  EXPECT_THAT(view.comparisons[1], HasSubstr("against the block before entry " + id + ": Torque "));
  EXPECT_THAT(view.comparisons[1], ::testing::Not(HasSubstr("Speed")));
  flows.CompareWithPreset(kServoStandard, kModeIdZelta);
  EXPECT_THAT(view.comparisons[2], ::testing::StartsWith("standard against the preset ZELTA:"));
  ParameterBlock file = adapter->Memory();
  flows.CompareWithBlock(kServoStandard, "setup.qvm", file);
  EXPECT_THAT(view.comparisons[3], HasSubstr("No named value differs."));
}

// The set-up code shown encodes the sliders over an all-zero block and, pasted back, restores
// them. Cut, altered, empty, overlong, non-ASCII or other-model codes are refused with one message
// and no slider event. The sheet names the servo and carries the code.
TEST_F(EditorHistoryTest, ASetUpCodeRoundTripsAndABadOneIsRefusedWithNothingChanged) {
  Start(ServoKind::kStandard);
  view.standardSliders = DecodeStandardBlock(adapter->Memory());
  view.standardSliders.cxtrTorque = view.standardSliders.cxtrTorque == 3 ? 2 : 3;
  const StandardSettings shown = view.standardSliders;
  const std::string code = flows.SetupCodeShown(kServoStandard);
  EXPECT_EQ(code, SetupCodeOfBlock(kServoStandard, EditorBlockOver(ParameterBlock{}, shown)));
  view.standardSliders = StandardSettings{};
  ASSERT_TRUE(flows.PasteSetupCode(kServoStandard, code));
  EXPECT_EQ(view.standardSliders, shown);

  std::string changed = code;
  // Flipping between A and B changes exactly one character, whatever was there.
  changed[5] = changed[5] == 'A' ? 'B' : 'A';
  const std::string proCode = SetupCodeOfBlock(kServoPro, sim::FreshServoMemory(ServoKind::kPro));
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"cut", code.substr(0, code.size() - 3), "cannot be used"},
      {"one character changed", changed, "cannot be used"},
      {"other model", proCode, "is for the QX-MD Pro servo"},
      {"empty", "", "cannot be used"},
      {"very long", code + std::string(200, 'A'), "cannot be used"},
      {"not ASCII", "QV-\xC3\xA9\xC3\xA9", "cannot be used"},
  };
  adapter->ClearLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.Clear();
    view.standardSliders = shown;
    EXPECT_FALSE(flows.PasteSetupCode(kServoStandard, c.text));
    ASSERT_EQ(view.messages.size(), 1U);
    EXPECT_THAT(view.messages[0], HasSubstr(c.says));
    EXPECT_THAT(view.EventsStartingWith("sliders"), IsEmpty());
  }
  // Neither producing, pasting nor refusing a code sent any report.
  EXPECT_TRUE(adapter->WrittenReports().empty());
  const std::string sheet = flows.SetupSheetShown(kServoStandard);
  EXPECT_THAT(sheet, HasSubstr("Servo: QX-MD\n"));
  EXPECT_THAT(sheet, HasSubstr("Set-up code: " + code));
}

}  // namespace
}  // namespace quorvel
