// quorvel-cli keeps a journal entry for every change it makes, lists and
// shows them, restores a kept block, and recovers a servo left in its
// bootloader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/cli_rig.h"
#include "firmware/firmware_key.h"
#include "firmware/openssl_reference.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "link/journal_document.h"
#include "params/named_values.h"
#include "params/presets.h"
#include "platform/journal_folder.h"
#include "sim/simulated_bootloader.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// The pro firmware image for the flash tests. The fixture wraps it in a container, and its header
// line names the pro model, which is why flashing it with --model standard is refused further
// down.
const std::string kProImage =
    "@0102QX-MDPRO$\r\n"
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":0400200001020304D2\r\n"
    ":00000001FF\r\n";

// A CliRig whose runs share one journal folder, one servo block whose byte 6 is set by hand, and
// one pro firmware container.
class JournalCli : public CliRig {
 protected:
  JournalCli() {
    // Set before any Run, so every command in a test writes its entries into this folder and
    // Entries() reads them back.
    env.journalFolder = File("journal");
    adapter->Memory()[6] = 99;  // a set-up of the user's own
    // The container is sealed with the default key. Tests must pass the same byte with --key-byte
    // (the key member) so the command can open it.
    const FirmwareKeyBytes key = FirmwareKey(kDefaultFirmwareKeyByte);
    WriteFile(sfw, OpenSslContainer(Bytes(key.begin(), key.end()),
                                    Bytes(kProImage.begin(), kProImage.end())));
  }

  // Reads the folder directly, without the CLI. The restore test shows that index 0 is the newest
  // entry.
  std::vector<StoredJournalEntry> Entries() const { return JournalFolder(env.journalFolder).List(); }

  // Attaches the fixture's bootloader to the adapter. It is needed before any flash or
  // leave-bootloader run that should get a handshake answer;
  // FlashRecoverWithoutABootloaderSaysNothingWasFlashed leaves it out on purpose.
  void UseBootloader() {
    bootloader.SetVersion(1, 2);
    bootloader.AttachTo(adapter);
  }

  sim::SimulatedBootloader bootloader;
  // Written by the constructor. Its bare name is what the journal keeps as firmwareFile.
  std::string sfw = File("fw.sfw");
  // The key byte as decimal text, in the form --key-byte takes.
  std::string key = std::to_string(kDefaultFirmwareKeyByte);
};

TEST_F(JournalCli, EveryChangingCommandLeavesOneEntryWithTheBlocksBeforeAndAfter) {
  struct Case {
    const char* operation;
    sim::ServoKind kind;
    std::vector<std::string> args;
  };
  // Byte 6 of the settings file is 7 and the servo's is 99, so the write case really changes
  // memory, as the check at the end of the loop requires.
  ParameterBlock setup = sim::FreshServoMemory(sim::ServoKind::kStandard);
  setup[6] = 7;
  WriteBlock(File("setup.qvm"), SettingsFileBlock(kServoStandard, setup));
  // One case for each command that changes a servo. Flash uses a pro servo because the firmware
  // file is for the pro model.
  const Case cases[] = {
      {"write", sim::ServoKind::kStandard, {"write", File("setup.qvm")}},
      {"set", sim::ServoKind::kStandard, {"set", "torque=3"}},
      {"preset", sim::ServoKind::kStandard, {"preset", "ZELTA"}},
      {"reset", sim::ServoKind::kStandard, {"reset"}},
      {"flash", sim::ServoKind::kPro, {"--key-byte", key, "flash", sfw}},
  };
  UseBootloader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Clears the journal, so the one entry found belongs to this case's run.
    std::filesystem::remove_all(env.journalFolder);
    adapter->AttachServo(c.kind);
    // Puts byte 6 back to 99 each round, because the previous case's change altered the block.
    adapter->Memory()[6] = 99;
    const ParameterBlock before = adapter->Memory();
    ASSERT_EQ(Run(c.args), cli::kExitOk) << err.str();
    const std::vector<StoredJournalEntry> entries = Entries();
    // Exactly one entry, carrying the blocks before and after the change.
    ASSERT_EQ(entries.size(), 1U);
    const JournalEntry& entry = entries[0].entry;
    EXPECT_EQ(JournalOperationName(entry.operation), c.operation);
    EXPECT_TRUE(entry.succeeded) << entry.outcome;
    EXPECT_EQ(entry.frontend, "command");
    EXPECT_EQ(entry.adapter, "sim:adapter-0");
    EXPECT_EQ(entry.before.block, before);
    EXPECT_EQ(entry.after.block, adapter->Memory());
    // Flash is checked by the file name and hash it records instead of by a changed block. 64
    // characters is the hex form of a 32-byte SHA-256.
    if (std::string(c.operation) == "flash") {
      EXPECT_EQ(entry.firmwareFile, "fw.sfw");
      EXPECT_EQ(entry.firmwareSha256.size(), 64U);
    } else {
      EXPECT_NE(adapter->Memory(), before);
    }
  }
}

// Whichever report of a changing command fails, and however, its entry
// (when the change began at all) keeps only blocks read whole: the servo's
// block as the command started and as it ended, or unknown with the reason.
// The session's own flows are walked report by report in its tests; here
// the preset as the command runs it, and the upgrades.
TEST_F(JournalCli, NoFaultMakesAnEntryKeepABlockTheServoDidNotHold) {
  struct Case {
    const char* name;
    sim::ServoKind kind;
    std::vector<std::string> args;
    // Set for the recover case, where the servo starts in its bootloader and answers no poll.
    bool inBootloader = false;
  };
  const Case cases[] = {
      {"preset", sim::ServoKind::kStandard, {"preset", "zelta"}},
      {"flash", sim::ServoKind::kPro, {"--key-byte", key, "flash", sfw}},
      {"flash --recover",
       sim::ServoKind::kPro,
       {"--key-byte", key, "flash", "--recover", "--model", "pro", sfw},
       true},
  };
  // Each fault kind, with a name used only in the trace.
  const std::pair<sim::FaultKind, const char*> kinds[] = {
      {sim::FaultKind::kWriteFails, "write fails"},   {sim::FaultKind::kReadFails, "read fails"},
      {sim::FaultKind::kNoAnswer, "no answer"},       {sim::FaultKind::kLateAnswer, "late answer"},
      {sim::FaultKind::kShortAnswer, "short answer"}, {sim::FaultKind::kWrongAnswer, "refused answer"},
      {sim::FaultKind::kUnplug, "unplugged"},
  };
  UseBootloader();
  for (const Case& c : cases) {
    for (const auto& [kind, kindName] : kinds) {
      // at is the 1-based report the fault strikes. It keeps growing until a run ends before
      // reaching it (the break below), so each fault is tried on every report the command sends.
      for (int at = 1;; ++at) {
        SCOPED_TRACE(std::string(c.name) + ": " + kindName + " at report " + std::to_string(at));
        std::filesystem::remove_all(env.journalFolder);
        adapter->ClearFaults();
        // Unplugging drops answers still pending, so a late answer from the previous round cannot
        // be read as this round's.
        adapter->SetPlugged(false);  // forgets answers still on their way
        adapter->SetPlugged(true);
        adapter->AttachServo(c.kind);
        adapter->Memory()[6] = 99;
        // Gives the servo a factory image of its own kind for this round.
        adapter->SetFactoryImage(sim::FreshServoMemory(c.kind));
        adapter->SetServoInBootloader(c.inBootloader);
        const ParameterBlock before = adapter->Memory();
        // Requests counted so far. The break at the end compares what this run sent against at.
        const int start = adapter->RequestsSoFar();
        // The lambda sets byte 1 of the affected report to 0.
        adapter->InjectFault({kind, at, [](Report& r) { r[1] = 0; }});

        // The exit status is ignored: depending on the fault the command may fail or succeed, and
        // only its journal entry is checked.
        Run(c.args);

        const std::vector<StoredJournalEntry> made = Entries();
        ASSERT_LE(made.size(), 1U) << "one entry, or none when the change never began";
        for (const StoredJournalEntry& stored : made) {
          const JournalEntry& entry = stored.entry;
          // An entry made by a run that failed is still finished, unlike the unfinished entry of a
          // killed program.
          EXPECT_EQ(entry.state, JournalState::kFinished);
          // Each block either equals the servo's memory at that moment or is absent with a
          // non-empty reason. A partly read block would fail both checks.
          if (entry.before.block) {
            EXPECT_EQ(*entry.before.block, before);
          } else {
            EXPECT_FALSE(entry.before.problem.empty());
          }
          if (entry.after.block) {
            EXPECT_EQ(*entry.after.block, adapter->Memory());
          } else {
            EXPECT_FALSE(entry.after.problem.empty());
          }
        }
        // If this run made fewer requests than at, the fault never fired and no larger at would
        // fire either. For example, a run of 5 requests ends the loop at at = 6.
        if (adapter->RequestsSoFar() - start < at) break;  // the run ended before the fault
      }
    }
  }
}

TEST_F(JournalCli, AFailedChangeIsJournaledWithHowItFailed) {
  // The write's first report is not answered.
  adapter->InjectCommandFault(sim::FaultKind::kNoAnswer, CMD_WRITE_MEMORY, 1);
  // The change fails, yet it is journaled, with succeeded false and the failure in its outcome.
  EXPECT_NE(Run({"set", "torque=3"}), cli::kExitOk);
  const std::vector<StoredJournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_FALSE(entries[0].entry.succeeded);
  EXPECT_THAT(entries[0].entry.outcome, HasSubstr("the transfer failed"));
}

TEST_F(JournalCli, ListShowsNewestFirstAndFilters) {
  ASSERT_EQ(Run({"set", "torque=3"}), cli::kExitOk);
  ASSERT_EQ(Run({"preset", "zelta"}), cli::kExitOk);
  // The JSON listing puts readable entries under "entries" and the ones it could not read under
  // "unreadable".
  ASSERT_EQ(Run({"--json", "journal"}), cli::kExitOk) << err.str();
  const Json document = Json::parse(out.str());
  EXPECT_EQ(document["unreadable"], Json::array());
  const Json& list = document["entries"];
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2U);
  // Newest first: the preset ran after the set.
  EXPECT_EQ(list[0]["operation"], "preset");
  EXPECT_EQ(list[1]["operation"], "set");
  for (const char* field :
       {"id", "time", "operation", "finished", "outcome", "model", "tag", "adapter", "frontend"}) {
    EXPECT_TRUE(list[0].contains(field)) << field;
  }
  EXPECT_EQ(list[0]["model"], "standard");
  EXPECT_EQ(list[0]["tag"], "QX-MDXXX");
  EXPECT_EQ(list[0]["frontend"], "command");
  // The block is stored as hex. 190 characters are 95 bytes, two digits each, matching the 95
  // bytes named in the restore test.
  EXPECT_EQ(list[0]["before"].get<std::string>().size(), 190U);
  // The after block parses back to the servo's current memory.
  EXPECT_EQ(BlockFromHex(list[0]["after"].get<std::string>()), adapter->Memory());

  ASSERT_EQ(Run({"journal", "--operation", "set"}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("set torque=3"));
  EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("preset")));
  // Both entries are for the standard model, so filtering on pro lists none of them.
  ASSERT_EQ(Run({"journal", "--model", "pro"}), cli::kExitOk);
  EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("set")));
  // A since-date far in the future excludes every entry.
  ASSERT_EQ(Run({"journal", "--since", "2999-01-01"}), cli::kExitOk);
  EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("set")));
  // A date written as day.month.year is a usage error, while --since above took year-month-day.
  EXPECT_EQ(Run({"journal", "--until", "13.12.2026"}), cli::kExitUsage);
}

TEST_F(JournalCli, ShowPrintsBothBlocksAndTheirDifference) {
  ASSERT_EQ(Run({"set", "torque=3"}), cli::kExitOk);
  // The id of the only entry, as the show command takes it.
  const std::string id = Entries().at(0).id;
  ASSERT_EQ(Run({"journal", "show", id}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("operation   set torque=3"));
  EXPECT_THAT(out.str(), HasSubstr("before ("));
  EXPECT_THAT(out.str(), HasSubstr("torque"));
  ASSERT_EQ(Run({"--json", "journal", "show", id}), cli::kExitOk);
  const Json shown = Json::parse(out.str());
  EXPECT_EQ(shown["id"], id);
  EXPECT_FALSE(shown["diff"].is_null());
  // An id that no entry has fails with kExitFailed and names the id.
  EXPECT_EQ(Run({"journal", "show", "20000101-000000-000"}), cli::kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("no journal entry '20000101-000000-000'"));
}

TEST_F(JournalCli, RestorePutsTheWholeBlockBackAndIsJournaledItself) {
  const ParameterBlock original = adapter->Memory();
  // The preset changes memory, so the restore has something to put back.
  ASSERT_EQ(Run({"preset", "standard"}), cli::kExitOk);
  const std::string id = Entries().at(0).id;
  ASSERT_NE(adapter->Memory(), original);

  // Restore with no flag writes the before block, byte for byte.
  ASSERT_EQ(Run({"journal", "restore", id}), cli::kExitOk) << err.str();
  EXPECT_EQ(adapter->Memory(), original) << "all 95 bytes, not only the editor's values";
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 2);
  const std::vector<StoredJournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2U);
  // The restore is journaled too, and as the newest entry it comes first.
  EXPECT_EQ(entries[0].entry.operation, JournalOperation::kRestore);
  EXPECT_EQ(entries[0].entry.after.block, original);

  // --after writes the block the preset left, which is the standard preset's parameters.
  ASSERT_EQ(Run({"journal", "restore", id, "--after"}), cli::kExitOk);
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdStandard)));

  // A block of the other model is never written to this servo.
  adapter->AttachServo(sim::ServoKind::kPro);
  // Refused with kExitWrongServo before any write report is sent.
  EXPECT_EQ(Run({"journal", "restore", id}), cli::kExitWrongServo);
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
  EXPECT_THAT(err.str(), HasSubstr("Nothing was written."));
}

TEST_F(JournalCli, AJournalThatCannotBeWrittenIsAWarningAndTheChangeIsMade) {
  // A regular file where the journal's parent folder should be, so the journal cannot be created.
  std::ofstream(File("blocked")) << "x";
  env.journalFolder = File("blocked") + "/journal";
  ASSERT_EQ(Run({"preset", "zelta"}), cli::kExitOk);
  EXPECT_THAT(err.str(),
              HasSubstr("warning: the change could not be recorded in the journal of changes"));
  // The change is made even though it could not be journaled, and the exit status stays ok.
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdZelta)));
}

TEST_F(JournalCli, JsonNamesTheChangesEntryAndAJournalWarning) {
  ASSERT_EQ(Run({"--json", "preset", "zelta"}), cli::kExitOk) << err.str();
  Json document = Json::parse(out.str());
  EXPECT_EQ(document["journal_entry"], Entries().at(0).id);
  // null when journaling worked.
  EXPECT_TRUE(document["journal_warning"].is_null());
  ASSERT_EQ(Run({"--json", "reset"}), cli::kExitOk) << err.str();
  document = Json::parse(out.str());
  // The reset's JSON reports that it was confirmed, along with its entry id.
  EXPECT_EQ(document["confirmed"], true);
  EXPECT_EQ(document["journal_entry"], Entries().at(0).id);

  std::ofstream(File("blocked")) << "x";
  env.journalFolder = File("blocked") + "/journal";
  ASSERT_EQ(Run({"--json", "set", "torque=3"}), cli::kExitOk);
  document = Json::parse(out.str());
  // Once the journal fails, the JSON has no entry id and gives the warning with its reason.
  EXPECT_TRUE(document["journal_entry"].is_null());
  EXPECT_THAT(document["journal_warning"].get<std::string>(),
              HasSubstr("the change could not be recorded in the journal of changes: "));
}

// A change whose end was never recorded (the program was killed during it):
// its entry holds the block before only.
TEST_F(JournalCli, AnEntryBegunAndNeverFinishedIsShownAsUnfinished) {
  const ParameterBlock original = adapter->Memory();
  JournalEntry begun;
  begun.time = std::chrono::system_clock::now();
  begun.operation = JournalOperation::kFlash;
  begun.model = kServoStandard;
  begun.before.block = original;
  std::string problem;
  // Begin stores an entry without an end, as a run killed mid-change would leave it. It is made
  // before the preset, so it lists as the older of the two.
  const std::optional<std::string> id = JournalFolder(env.journalFolder).Begin(begun, problem);
  ASSERT_TRUE(id) << problem;
  // A finished entry to list beside the unfinished one.
  ASSERT_EQ(Run({"preset", "zelta"}), cli::kExitOk);

  ASSERT_EQ(Run({"journal"}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr(*id + "  "));
  // The text listing marks the entry unfinished after its operation.
  EXPECT_THAT(out.str(), HasSubstr("  flash  unfinished  standard"));
  ASSERT_EQ(Run({"--json", "journal"}), cli::kExitOk);
  const Json list = Json::parse(out.str())["entries"];
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0]["finished"], true);
  EXPECT_EQ(list[1]["id"], *id);
  EXPECT_EQ(list[1]["finished"], false);
  // An unfinished entry counts as not succeeded and has no after block.
  EXPECT_EQ(list[1]["succeeded"], false);
  EXPECT_TRUE(list[1]["after"].is_null());
  ASSERT_EQ(Run({"journal", "show", *id}), cli::kExitOk);
  EXPECT_THAT(out.str(),
              HasSubstr("outcome     unfinished: the change began, and no end of it was recorded"));

  // --after is refused, because no after block was ever recorded, and nothing is written.
  EXPECT_EQ(Run({"journal", "restore", *id, "--after"}), cli::kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("is unfinished"));
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
  // --before still works, because Begin kept the block before.
  ASSERT_EQ(Run({"journal", "restore", *id, "--before"}), cli::kExitOk) << err.str();
  EXPECT_EQ(adapter->Memory(), original);
}

TEST_F(JournalCli, AnEntryThatCannotBeReadIsNamedAndTheOthersAreListed) {
  ASSERT_EQ(Run({"set", "torque=3"}), cli::kExitOk);
  const StoredJournalEntry good = Entries().at(0);
  // The folder holding the entries. The two broken entries are made beside the good one.
  const std::filesystem::path day = std::filesystem::path(good.folder).parent_path();
  // entry.json as a directory, which cannot be read as an entry.
  std::filesystem::create_directories(day / "20261213-130000-000" / "entry.json");
  std::filesystem::create_directories(day / "20261213-130000-001");
  // entry.json as a named pipe. The test requires that it is created.
  ASSERT_EQ(::mkfifo((day / "20261213-130000-001" / "entry.json").c_str(), 0644), 0);

  // Broken entries only cause warnings: the listing succeeds and shows the good entry.
  ASSERT_EQ(Run({"journal"}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr(good.id + "  "));
  EXPECT_THAT(err.str(),
              HasSubstr("warning: the journal entry " + (day / "20261213-130000-000").string() +
                        " cannot be read: entry.json is a folder"));
  EXPECT_THAT(err.str(), HasSubstr("entry.json is a named pipe"));

  ASSERT_EQ(Run({"--json", "journal"}), cli::kExitOk);
  const Json document = Json::parse(out.str());
  ASSERT_EQ(document["entries"].size(), 1U);
  EXPECT_EQ(document["entries"][0]["id"], good.id);
  // Both broken entries are named, the higher id first, so the id ending in 000 is at index 1.
  ASSERT_EQ(document["unreadable"].size(), 2U);
  EXPECT_EQ(document["unreadable"][1]["id"], "20261213-130000-000");
  EXPECT_EQ(document["unreadable"][1]["problem"], "entry.json is a folder");

  // Showing a broken entry fails and gives the same reason the listing does.
  EXPECT_EQ(Run({"journal", "show", "20261213-130000-001"}), cli::kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("the journal entry '20261213-130000-001' cannot be read: "
                                   "entry.json is a named pipe"));
}

TEST_F(JournalCli, TheSimulatedServoKeepsNoJournal) {
  // Runs against a simulated servo and leaves the journal folder empty.
  ASSERT_EQ(Run({"--simulate=standard", "preset", "zelta"}), cli::kExitOk);
  EXPECT_TRUE(Entries().empty());
}

// --- a servo left in its bootloader -------------------------------------------

TEST_F(JournalCli, FlashRecoverFlashesAServoThatNoLongerAnswersThePoll) {
  UseBootloader();
  adapter->SetServoInBootloader(true);  // the poll sees no servo; the bootloader answers
  ASSERT_EQ(Run({"--key-byte", key, "flash", "--recover", "--model", "pro", sfw}), cli::kExitOk)
      << err.str() << out.str();
  // The bootloader's success message reaches standard output.
  EXPECT_THAT(out.str(), HasSubstr("Sucess Update\xEF\xBC\x81"));
  // Bytes of the image arrive in the bootloader's firmware memory at these addresses.
  EXPECT_EQ(bootloader.Firmware().at(0x0100), 0x21);
  EXPECT_EQ(bootloader.Firmware().at(0x0023), 0x04);
  EXPECT_FALSE(bootloader.InSession()) << "the exit was confirmed";
  EXPECT_EQ(Count(CMD_STATUS), 1) << "asked once, to make sure no servo answers";
  const std::vector<StoredJournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].entry.operation, JournalOperation::kRecover);
  // The servo answered no poll, so no before block could be read and none is kept.
  EXPECT_FALSE(entries[0].entry.before.block) << "the servo could not say its block";
  ASSERT_EQ(Run({"journal", "--operation", "recover"}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr(entries[0].id + "  "));
  // Recover entries are their own operation and do not appear under flash.
  ASSERT_EQ(Run({"journal", "--operation", "flash"}), cli::kExitOk);
  EXPECT_THAT(out.str(), ::testing::Not(HasSubstr(entries[0].id)));
}

// Recovery is for a servo that answers no poll. One that answers is refused
// before its bootloader hears anything, whichever model --model names: as
// the other model it would be flashed with another model's firmware.
TEST_F(JournalCli, FlashRecoverRefusesAServoThatAnswersThePoll) {
  // A firmware file for the standard model, sealed with the same key as the pro one.
  const std::string standardSfw = File("standard.sfw");
  {
    const std::string image = "@0102QX-MDXXX$\r\n:0400200001020304D2\r\n:00000001FF\r\n";
    const FirmwareKeyBytes keyBytes = FirmwareKey(kDefaultFirmwareKeyByte);
    WriteFile(standardSfw, OpenSslContainer(Bytes(keyBytes.begin(), keyBytes.end()),
                                            Bytes(image.begin(), image.end())));
  }
  struct Case {
    const char* name;
    sim::ServoKind servo;
    bool inBootloader;
    const char* model;
    int status;
    const char* says;
  };
  // clang-format off
  const Case cases[] = {
      {"pro file, standard servo answering",  sim::ServoKind::kStandard,   false, "pro",      cli::kExitWrongServo, "the servo answers as a standard servo, not as the pro servo --model names"},
      {"standard file, pro servo answering",  sim::ServoKind::kPro,        false, "standard", cli::kExitWrongServo, "the servo answers as a pro servo, not as the standard servo --model names"},
      {"pro file, pro servo answering",       sim::ServoKind::kPro,        false, "pro",      cli::kExitUsage,      "the pro servo answers: it is not left in its bootloader"},
      {"unknown tag answering",               sim::ServoKind::kUnknownTag, false, "pro",      cli::kExitWrongServo, "a servo answers, with a model tag that is neither standard nor pro"},
      {"pro servo in its bootloader",         sim::ServoKind::kPro,        true,  "pro",      cli::kExitOk,         ""},
      {"standard servo in its bootloader",    sim::ServoKind::kStandard,   true,  "standard", cli::kExitOk,         ""},
      {"no servo, no bootloader",             sim::ServoKind::kNone,       false, "pro",      cli::kExitTransferFailed, "no servo bootloader answered the handshake"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(env.journalFolder);
    // A bootloader of the case's own, so its session and firmware start fresh each round.
    sim::SimulatedBootloader servoBootloader;
    servoBootloader.SetVersion(1, 2);
    // With no servo no bootloader is attached, so the handshake goes unanswered.
    if (c.servo != sim::ServoKind::kNone) servoBootloader.AttachTo(adapter);
    adapter->AttachServo(c.servo);
    if (c.servo == sim::ServoKind::kNone) adapter->RemoveServo();
    adapter->SetServoInBootloader(c.inBootloader);
    const ParameterBlock memory = adapter->Memory();
    // The file always matches --model, so a refusal comes from the servo that answers, not from a
    // file and flag mismatch.
    const std::string file = std::string(c.model) == "pro" ? sfw : standardSfw;
    EXPECT_EQ(Run({"--key-byte", key, "flash", "--recover", "--model", c.model, file}), c.status)
        << err.str();
    // The successful cases flash the image and get the exit confirmed, and need no message checks.
    if (c.status == cli::kExitOk) {
      EXPECT_FALSE(servoBootloader.InSession());
      EXPECT_EQ(servoBootloader.Firmware().at(0x0023), 0x04);
      continue;
    }
    EXPECT_THAT(err.str(), HasSubstr(c.says));
    // A hello is sent only when no servo answers. Every other refusal happens before the
    // handshake.
    EXPECT_EQ(Count(CMD_BOOT_HELLO), c.servo == sim::ServoKind::kNone ? 1 : 0);
    EXPECT_EQ(Count(CMD_BOOT_DATA), 0);
    EXPECT_EQ(adapter->Memory(), memory);
    // For a servo that answers, the message points to plain flash, and nothing is journaled since
    // nothing changed.
    if (c.servo != sim::ServoKind::kNone) {
      EXPECT_THAT(err.str(), HasSubstr("plain \"quorvel-cli flash FILE\""));
      EXPECT_TRUE(Entries().empty()) << "nothing was changed, so nothing is journaled";
    }
  }
}

// Ctrl-C, a closed terminal or a TERM during an upgrade: it stops between
// packets, leaves the bootloader, journals the failed change and exits 130.
TEST_F(JournalCli, AnInterruptedUpgradeLeavesTheBootloaderAndIsJournaled) {
  UseBootloader();
  adapter->AttachServo(sim::ServoKind::kPro);
  // Becomes true once one data packet has gone out. The upgrade checks it between packets.
  env.interrupted = [this] { return Count(CMD_BOOT_DATA) >= 1; };
  EXPECT_EQ(Run({"--key-byte", key, "flash", sfw}), cli::kExitInterrupted);
  // Exactly one packet: the upgrade stops right after the one that was being sent.
  EXPECT_EQ(Count(CMD_BOOT_DATA), 1);
  // The bootloader is still left once, and the exit is confirmed.
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 1);
  EXPECT_FALSE(bootloader.InSession());
  EXPECT_THAT(err.str(), HasSubstr("interrupted: finishing the transfer, then stopping"));
  EXPECT_THAT(err.str(), HasSubstr("the upgrade was interrupted"));
  // The interruption is reported on stderr and not as the bootloader's error line.
  EXPECT_THAT(out.str(), Not(HasSubstr("Error Update")));
  const std::vector<StoredJournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_FALSE(entries[0].entry.succeeded);
  EXPECT_THAT(entries[0].entry.outcome, HasSubstr("interrupted"));
}

TEST_F(JournalCli, PlainFlashOnAServoInItsBootloaderPointsToRecovery) {
  UseBootloader();
  adapter->SetServoInBootloader(true);
  // Plain flash sees no servo, so it fails with kExitWrongServo and points to recovery and to
  // leave-bootloader.
  EXPECT_EQ(Run({"--key-byte", key, "flash", sfw}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("no servo is attached"));
  EXPECT_THAT(err.str(), HasSubstr("flash --recover --model standard|pro FILE"));
  EXPECT_THAT(err.str(), HasSubstr("quorvel-cli leave-bootloader"));
  // No handshake is sent to the bootloader.
  EXPECT_EQ(Count(CMD_BOOT_HELLO), 0);
}

TEST_F(JournalCli, FlashRecoverChecksEverythingBeforeAnythingIsSent) {
  UseBootloader();
  adapter->SetServoInBootloader(true);
  // The pro file with --model standard is refused with kExitFirmwareRefused.
  EXPECT_EQ(Run({"--key-byte", key, "flash", "--recover", "--model", "standard", sfw}),
            cli::kExitFirmwareRefused);
  EXPECT_THAT(err.str(), HasSubstr("a firmware file for QX-MD Pro, but a QX-MD is attached"));
  // Nothing at all was written to the adapter.
  EXPECT_TRUE(adapter->WrittenReports().empty());
  // --recover without --model is a usage error.
  EXPECT_EQ(Run({"flash", "--recover", sfw}), cli::kExitUsage);
  EXPECT_THAT(err.str(), HasSubstr("needs --model"));
  // --each cannot be combined with --recover. It is refused before anything is sent.
  EXPECT_EQ(Run({"--each", "flash", "--recover", "--model", "pro", sfw}), cli::kExitUsage);
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

TEST_F(JournalCli, FlashRecoverWithoutABootloaderSaysNothingWasFlashed) {
  adapter->SetServoInBootloader(true);  // and no bootloader answers either
  EXPECT_EQ(Run({"--key-byte", key, "flash", "--recover", "--model", "pro", sfw}),
            cli::kExitTransferFailed);
  EXPECT_THAT(err.str(),
              HasSubstr("no servo bootloader answered the handshake; nothing was sent to flash"));
  // Neither the mask nor any data packet is sent once the handshake goes unanswered.
  EXPECT_EQ(Count(CMD_BOOT_MASK), 0);
  EXPECT_EQ(Count(CMD_BOOT_DATA), 0);
}

TEST_F(JournalCli, LeaveBootloaderSendsTheExitUntilItIsConfirmed) {
  UseBootloader();
  adapter->SetServoInBootloader(true);
  // The exit report fails to be written on the first two tries.
  adapter->InjectCommandFault(sim::FaultKind::kWriteFails, CMD_BOOT_EXIT, 2);
  ASSERT_EQ(Run({"leave-bootloader"}), cli::kExitOk) << err.str();
  // Only the report the adapter accepts is counted.
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 1) << "the third try is the one the adapter takes";
  EXPECT_THAT(out.str(), HasSubstr("the servo confirmed leaving its bootloader"));
  std::vector<StoredJournalEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1U) << "leaving the bootloader changes the servo: it is journaled";
  EXPECT_EQ(entries[0].entry.operation, JournalOperation::kLeaveBootloader);
  EXPECT_TRUE(entries[0].entry.succeeded);

  adapter->SetServoInBootloader(true);
  // Every one of the kExitAttempts tries fails.
  adapter->InjectCommandFault(sim::FaultKind::kWriteFails, CMD_BOOT_EXIT, kExitAttempts);
  EXPECT_EQ(Run({"leave-bootloader"}), cli::kExitTransferFailed);
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 0) << "every try refused";
  EXPECT_THAT(err.str(), HasSubstr("did not confirm leaving its bootloader"));
  entries = Entries();
  // The failed attempt is journaled as well. As the newest entry it comes first and is not
  // succeeded.
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_FALSE(entries[0].entry.succeeded);
  EXPECT_THAT(entries[0].entry.outcome, HasSubstr("did not confirm leaving its bootloader"));
}

}  // namespace
}  // namespace quorvel::test
