// quorvel-cli as scripts and shops use it: a firmware file checked before the
// servo hears of it, --each that refuses up front what no servo would take
// and never programs a servo twice, one JSON document for every command, the
// command line as people type it. In-process against the simulated adapter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_rig.h"
#include "cli/exit_codes.h"
#include "firmware/firmware_key.h"
#include "firmware/openssl_reference.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "params/codecs.h"
#include "params/named_values.h"
#include "params/presets.h"
#include "sim/simulated_bootloader.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

const std::string kProImage =
    "@0102QX-MDPRO$\r\n"
    "$0A0B\r\n"
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":0400200001020304D2\r\n"
    ":00000001FF\r\n";

class Scripts : public CliRig {
 protected:
  Scripts() {
    bootloader.SetVersion(1, 2);
    bootloader.AttachTo(adapter);
    sfw = Sfw("fw.sfw", kProImage);
  }

  std::string Sfw(const std::string& name, const std::string& text,
                  std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
    const FirmwareKeyBytes key = FirmwareKey(keyByte);
    const std::string path = File(name);
    WriteFile(path, OpenSslContainer(Bytes(key.begin(), key.end()), Bytes(text.begin(), text.end())));
    return path;
  }

  // The args of a flash with the built-in key, so no setting is read.
  std::vector<std::string> Flash(std::vector<std::string> args) {
    args.insert(args.begin(), {"--key-byte", std::to_string(kDefaultFirmwareKeyByte)});
    return args;
  }

  int Hellos() const { return Count(CMD_BOOT_HELLO); }

  sim::SimulatedBootloader bootloader;
  std::string sfw;
};

// ---- 1. flash checks its file first --------------------------------------

TEST_F(Scripts, FlashRefusesABadFileBeforeAnyRequest) {
  adapter->AttachServo(sim::ServoKind::kPro);
  std::filesystem::create_directory(File("folder"));
  WriteBlock(File("settings.qvm"), sim::FreshServoMemory(sim::ServoKind::kPro));
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing", File("mistyped.sfw"), "mistyped.sfw': no such file"},
      {"folder", File("folder"), "it is a folder, not a firmware file"},
      {"settings file", File("settings.qvm"), "it is a settings file (*.qvm), not a firmware file"},
      {"another key", Sfw("other-key.sfw", kProImage, kDefaultFirmwareKeyByte ^ 0x11),
       "not a firmware file for this key"},
      {"not a container",
       [this] {
         WriteFile(File("text.sfw"), Bytes(48, 'x'));
         return File("text.sfw");
       }(),
       "not a firmware file for this key"},
      {"record checksum", Sfw("checksum.sfw", "@0102QX-MDPRO\n:0400200001020304D3\n"),
       "its image would be refused (line 2: "},
      {"no marker", Sfw("marker.sfw", "00102QX-MDPRO\n:0400200001020304D2\n"),
       "its first line is no firmware header"},
      {"neither model", Sfw("tag.sfw", "@0102QX-MDABC\n:0400200001020304D2\n"),
       "its header names neither model (tag 'QX-MDABC')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool each : {false, true}) {
      std::vector<std::string> args = {"flash", c.file};
      if (each) args.insert(args.begin(), "--each");
      EXPECT_EQ(Run(Flash(args)), cli::kExitFirmwareRefused);
      EXPECT_THAT(err.str(), HasSubstr(c.message));
      EXPECT_THAT(err.str(), HasSubstr("Nothing was sent to the servo."));
      EXPECT_THAT(err.str(), Not(HasSubstr("Error 104")));
      // Not even the adapter is asked, with --each no servo waited for.
      EXPECT_TRUE(adapter->WrittenReports().empty());
      EXPECT_EQ(out.str(), "");
    }
  }
}

TEST_F(Scripts, FlashRefusesFirmwareOfTheOtherModelForEachServoWithoutItsBootloader) {
  const std::string standardFile = Sfw("standard.sfw", "@0102QX-MDXXX\n:0400200001020304D2\n");
  adapter->AttachServo(sim::ServoKind::kPro);
  EXPECT_EQ(Run(Flash({"flash", standardFile})), cli::kExitFirmwareRefused);
  EXPECT_THAT(err.str(), HasSubstr("a firmware file for QX-MD, but a QX-MD Pro is attached"));
  EXPECT_EQ(Hellos(), 0);
  // The header's tag in any letter case names its model, as the windows take it.
  const std::string lower = Sfw("lower.sfw", "@0102qx-mdpro\n:0400200001020304D2\n");
  EXPECT_EQ(Run(Flash({"flash", lower})), cli::kExitOk) << err.str();
  EXPECT_EQ(Hellos(), 1);
}

// A missing temporary folder is no fault of the firmware file.
TEST_F(Scripts, FlashWithoutATemporaryFolderIsAnotherFailure) {
  adapter->AttachServo(sim::ServoKind::kPro);
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TMPDIR", File("no-such-folder").c_str(), 1);
  const int status = Run(Flash({"flash", sfw}));
  if (before != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(status, cli::kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("no-such-folder"));
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

// ---- 2. --each refuses up front what every servo would refuse ------------

TEST_F(Scripts, EachRefusesUpFrontWhatNoServoWouldTake) {
  WriteBlock(File("unknown.qvm"), [] {
    ParameterBlock block{};
    block[55] = 7;  // one pro-only byte: no editor saves that
    return block;
  }());
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"set", "dead-band=25"},
       cli::kExitUsage,
       "dead-band must be in 1..19 on the standard servo, not 25; dead-band must be in 1..20 on "
       "the pro servo, not 25"},
      {{"set", "torque=5", "turbo=1"}, cli::kExitUsage, "unknown setting 'turbo'"},
      {{"set", "counter-assist=99"},
       cli::kExitUsage,
       "counter-assist must be in 1..50 on the pro servo"},
      {{"set", "torque=99"}, cli::kExitUsage, "torque must be in 1..35 on either servo, not 99"},
      {{"preset", "turbo"}, cli::kExitUsage, "turbo"},
      {{"write", File("missing.qvm")}, cli::kExitFailed, "missing.qvm"},
      {{"write", File("unknown.qvm")}, cli::kExitWrongServo, "with --model standard|pro"},
      {{"flash", File("missing.sfw")}, cli::kExitFirmwareRefused, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--each");
    int polls = 0;
    onPause = [&](int ms) {
      if (ms == 700 && ++polls > 3) interrupted = true;
    };
    EXPECT_EQ(Run(Flash(args)), c.exit);
    EXPECT_THAT(err.str(), HasSubstr(c.message));
    EXPECT_EQ(polls, 0) << "no servo is waited for";
    EXPECT_TRUE(adapter->WrittenReports().empty());
    interrupted = false;
  }
}

TEST_F(Scripts, PresetNamesInAnyLetterCase) {
  ASSERT_EQ(Run({"preset", "ZELTA"}), cli::kExitOk) << err.str();
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdZelta)));
  EXPECT_THAT(out.str(), HasSubstr("wrote the zelta preset"));
  int polls = 0;
  onPause = [&](int ms) {
    if (ms == 700 && ++polls == 1) interrupted = true;
  };
  EXPECT_EQ(Run({"--each", "preset", "Standard"}), cli::kExitInterrupted);
  EXPECT_THAT(out.str(), HasSubstr("servo 1: done: wrote the standard preset"));
  EXPECT_EQ(adapter->Memory(), PresetParameters(*PresetForMode(kModeIdStandard)));
}

// ---- 3. --each programs a servo once and keeps going past a lost answer --

// After its upgrade the servo restarts: answers that are refused, lost or
// show no servo for a while neither end the run nor count as its removal,
// and the servo is flashed once.
TEST_F(Scripts, EachFlashesAServoOnceWhateverItsStatusSaysWhileItRestarts) {
  auto refuse = [](Report& answer) {
    answer[1] = 0;
    answer[2] = 1;
  };
  auto absent = [](Report& answer) { answer[5] = 0; };
  struct Case {
    const char* name;
    sim::FaultKind kind;
    int times;
    std::function<void(Report&)> mutate;
  };
  const std::vector<Case> cases = {
      {"one refused answer", sim::FaultKind::kWrongAnswer, 1, refuse},
      {"refused answers", sim::FaultKind::kWrongAnswer, 4, refuse},
      {"lost answers", sim::FaultKind::kNoAnswer, 3, {}},
      {"failed reads", sim::FaultKind::kReadFails, 2, {}},
      {"no servo seen while it restarts", sim::FaultKind::kWrongAnswer, 3, absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapter->ClearFaults();
    adapter->AttachServo(sim::ServoKind::kPro);
    int polls = 0;
    onPause = [&](int ms) {
      // The handshake's pause: the servo's next status answers come while it
      // restarts after the upgrade.
      if (ms == kHelloPauseMs) adapter->InjectCommandFault(c.kind, CMD_STATUS, c.times, c.mutate);
      if (ms == 700 && ++polls == 12) interrupted = true;
    };
    EXPECT_EQ(Run(Flash({"--each", "flash", sfw})), cli::kExitInterrupted) << err.str();
    interrupted = false;
    EXPECT_EQ(Hellos(), 1);
    EXPECT_THAT(out.str(), HasSubstr("servo 1: done: upgraded the pro servo"));
    EXPECT_THAT(out.str(), Not(HasSubstr("servo 2")));
    EXPECT_THAT(err.str(), Not(HasSubstr("the adapter is gone")));
    EXPECT_THAT(out.str(), HasSubstr("summary: 1 done, 0 failed (interrupted)"));
  }
}

TEST_F(Scripts, EachTellsAServoThatDoesNotComeBackAfterItsUpgrade) {
  adapter->AttachServo(sim::ServoKind::kPro);
  int polls = 0;
  onPause = [&](int ms) {
    if (ms == kHelloPauseMs) adapter->InjectCommandFault(sim::FaultKind::kNoAnswer, CMD_STATUS, 40);
    if (ms == 700 && ++polls == 50) interrupted = true;
  };
  EXPECT_EQ(Run(Flash({"--each", "flash", sfw})), cli::kExitInterrupted);
  EXPECT_THAT(out.str(), HasSubstr("servo 1: failed (exit status 5): the servo did not come back "
                                   "after its upgrade"));
  EXPECT_THAT(out.str(), Not(HasSubstr("servo 2")));
  EXPECT_EQ(Hellos(), 1);
  // Answers lost again and again while the adapter stays listed: it is
  // taken again by its path (checked again), not given up.
  EXPECT_GT(Count(CMD_ADAPTER_CHECK), 1);
  EXPECT_THAT(err.str(), Not(HasSubstr("the adapter is gone")));
  EXPECT_THAT(out.str(), HasSubstr("summary: 0 done, 1 failed (interrupted)"));
}

// A lost status answer while waiting is no reason to stop: the adapter is
// gone only once it is no longer listed.
TEST_F(Scripts, EachGoesOnPastALostStatusAnswer) {
  adapter->RemoveServo();
  adapter->InjectFault({sim::FaultKind::kReadFails, 2, {}});  // the first status request
  int polls = 0;
  onPause = [&](int ms) {
    if (ms != 700) return;
    ++polls;
    if (polls == 2) adapter->AttachServo(sim::ServoKind::kStandard);
    if (polls == 4) interrupted = true;
  };
  EXPECT_EQ(Run({"--each", "set", "torque=9"}), cli::kExitInterrupted);
  EXPECT_THAT(out.str(), HasSubstr("servo 1: done"));
  EXPECT_THAT(err.str(), Not(HasSubstr("gone")));
  EXPECT_EQ(DecodeStandardBlock(adapter->Memory()).cxtrTorque, 9);
}

// A servo counts as removed after two ticks in a row without it; a refused
// answer is no tick without a servo.
TEST_F(Scripts, EachTakesAServoAsRemovedOnlyAfterTwoTicksWithoutIt) {
  int polls = 0;
  onPause = [&](int ms) {
    if (ms != 700) return;
    ++polls;
    // Servo 1 done: absent, refused, back again: not removed, not written
    // again. Then absent twice: removed, and servo 2 comes.
    if (polls == 1) adapter->RemoveServo();
    if (polls == 2) {
      adapter->InjectCommandFault(sim::FaultKind::kWrongAnswer, CMD_STATUS, 1,
                                  [](Report& a) { a[1] = 0; });
    }
    if (polls == 3) adapter->AttachServo(sim::ServoKind::kStandard);
    if (polls == 5) adapter->RemoveServo();
    if (polls == 8) adapter->AttachServo(sim::ServoKind::kStandard);
    if (polls == 10) interrupted = true;
  };
  EXPECT_EQ(Run({"--each", "preset", "standard"}), cli::kExitInterrupted);
  EXPECT_THAT(out.str(), HasSubstr("servo 1: done"));
  EXPECT_THAT(out.str(), HasSubstr("servo 2: done"));
  EXPECT_THAT(out.str(), Not(HasSubstr("servo 3")));
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 4);
  // The prompts of each wait, one after another.
  EXPECT_THAT(out.str(), HasSubstr("remove the servo\nwaiting for a servo\nservo 2: done"));
}

// ---- 4. and 5. which bytes a write or set touches ---------------------------

// set changes only the bytes of the values named: a value its slider would
// clamp (the STANDARD preset's frequency byte 10) keeps its byte.
TEST_F(Scripts, SetChangesOnlyTheBytesOfTheValuesNamed) {
  const ParameterBlock preset = PresetParameters(*PresetForMode(kModeIdStandard));
  ASSERT_EQ(preset[16], 10);
  std::vector<std::size_t> torque = ValueOffsets(kServoStandard, "torque");
  auto changedBytes = [](const ParameterBlock& a, const ParameterBlock& b) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) offsets.push_back(i);
    }
    return offsets;
  };
  // On the servo.
  adapter->AttachServo(preset);
  ASSERT_EQ(Run({"set", "torque=5"}), cli::kExitOk) << err.str();
  EXPECT_EQ(adapter->Memory()[16], 10);
  EXPECT_EQ(DecodeStandardBlock(adapter->Memory()).cxtrTorque, 5);
  for (const std::size_t offset : changedBytes(preset, adapter->Memory())) {
    EXPECT_NE(std::find(torque.begin(), torque.end(), offset), torque.end()) << offset;
  }
  // In a file: an all-zero block clamps nearly every value.
  ParameterBlock file{};
  file[6] = 0xFF;  // trim far out of range
  const std::string path = File("clamped.qvm");
  WriteBlock(path, file);
  ASSERT_EQ(Run({"set", "--file", path, "torque=5", "direction=ccw"}), cli::kExitOk) << err.str();
  const ParameterBlock after = ReadBlock(path);
  std::vector<std::size_t> named = torque;
  named.push_back(37);
  for (const std::size_t offset : changedBytes(file, after)) {
    EXPECT_NE(std::find(named.begin(), named.end(), offset), named.end()) << offset;
  }
  EXPECT_EQ(after[6], 0xFF);
  EXPECT_EQ(DecodeStandardBlock(after).cxtrTorque, 5);
  EXPECT_EQ(DecodeStandardBlock(after).cxtrDir, 1);
}

// ---- 6. and 12. reset ------------------------------------------------------

TEST_F(Scripts, ResetWithoutAServoSaysSo) {
  adapter->RemoveServo();
  EXPECT_EQ(Run({"reset"}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("the factory reset failed: no servo is attached"));
  EXPECT_THAT(out.str(), HasSubstr("Error! Can't set default!"));
  // The reset is sent as the windows send it; the status request explains
  // the refusal.
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK, CMD_FACTORY_RESET, CMD_STATUS));
  // --quiet leaves the errors alone.
  EXPECT_EQ(Run({"-q", "reset"}), cli::kExitWrongServo);
  EXPECT_EQ(out.str(), "");
  EXPECT_THAT(err.str(), HasSubstr("no servo is attached"));
  adapter->AttachServo(sim::ServoKind::kStandard);
  EXPECT_EQ(Run({"reset", "--quiet"}), cli::kExitOk);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
}

// ---- 8. JSON ------------------------------------------------------------------

TEST_F(Scripts, JsonFailuresAreOneDocumentWithErrorAndStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;
  };
  WriteBlock(File("pro.qvm"), sim::FreshServoMemory(sim::ServoKind::kPro));
  const std::vector<Case> cases = {
      {{"write", File("missing.qvm")}, cli::kExitFailed, "missing.qvm"},
      {{"write", File("pro.qvm")}, cli::kExitWrongServo, "holds settings of a pro servo"},
      {{"preset", "basic"}, cli::kExitWrongServo, "the basic preset is for a pro servo"},
      {{"set", "torque=99"}, cli::kExitUsage, "torque must be in 1..35"},
      {{"flash", File("missing.sfw")}, cli::kExitFirmwareRefused, "no such file"},
      {{"frobnicate"}, cli::kExitUsage, "unknown command 'frobnicate'"},
      {{"--device", "sim:none", "status"}, cli::kExitNoAdapter, "no adapter at 'sim:none'"},
      {{"sfw", "inspect", File("missing.sfw")}, cli::kExitFailed, "missing.sfw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    EXPECT_EQ(Run(Flash(args)), c.status);
    const Json json = Json::parse(out.str());  // one document, nothing else
    EXPECT_EQ(json["status"], c.status);
    EXPECT_THAT(json["error"].get<std::string>(), HasSubstr(c.error));
  }
}

TEST_F(Scripts, JsonTellsWhatTheChangingCommandsDid) {
  const std::string path = File("set.qvm");
  ParameterBlock file{};
  StandardSettings settings = DecodeStandardBlock(sim::FreshServoMemory(sim::ServoKind::kStandard));
  settings.cxtrDB = 9;
  EncodeStandardBlock(settings, file);
  WriteBlock(path, file);
  ASSERT_EQ(Run({"--json", "write", path}), cli::kExitOk) << err.str();
  Json json = Json::parse(out.str());
  EXPECT_EQ(json["command"], "write");
  EXPECT_EQ(json["before"]["dead-band"], 15);
  EXPECT_EQ(json["after"]["dead-band"], 9);
  EXPECT_EQ(json["verify"], "passed");
  EXPECT_FALSE(json.contains("error"));

  ASSERT_EQ(Run({"set", "torque=7", "--json"}), cli::kExitOk);
  json = Json::parse(out.str());
  EXPECT_EQ(json["changed"]["torque"], 7);
  EXPECT_EQ(json["after"]["torque"], 7);
  EXPECT_EQ(json["after"]["dead-band"], 9);

  ASSERT_EQ(Run({"--json", "preset", "zelta"}), cli::kExitOk);
  json = Json::parse(out.str());
  EXPECT_EQ(json["before"]["torque"], 7);
  EXPECT_EQ(json["verify"], "passed");

  ASSERT_EQ(Run({"--json", "reset"}), cli::kExitOk);
  EXPECT_EQ(Json::parse(out.str())["confirmed"], true);

  // A read-back that differs is in the document with its status.
  adapter->InjectFault({sim::FaultKind::kWrongAnswer, 9, [](Report& a) { a[10] ^= 0xFF; }});
  EXPECT_EQ(Run({"--json", "set", "torque=8"}), cli::kExitVerifyMismatch);
  json = Json::parse(out.str());
  EXPECT_EQ(json["verify"], "mismatch");
  EXPECT_EQ(json["status"], cli::kExitVerifyMismatch);
  EXPECT_EQ(json["after"]["torque"], 8);

  // flash: the windows' texts go into the document, not onto the terminal.
  adapter->AttachServo(sim::ServoKind::kPro);
  ASSERT_EQ(Run(Flash({"--json", "flash", sfw})), cli::kExitOk) << err.str();
  json = Json::parse(out.str());
  EXPECT_EQ(json["end"], "done");
  EXPECT_EQ(json["exit_confirmed"], true);
  EXPECT_THAT(json["messages"], ElementsAre(std::string(upgrade_text::kSuccess)));
  EXPECT_THAT(err.str(), Not(HasSubstr("progress")));

  // read FILE says what it saved.
  ASSERT_EQ(Run({"read", File("saved.qvm"), "--json"}), cli::kExitOk);
  json = Json::parse(out.str());
  EXPECT_EQ(json["file"], File("saved.qvm"));
  EXPECT_EQ(json["model"], "pro");
  EXPECT_EQ(json["values"].size(), 14u);
}

TEST_F(Scripts, JsonOfEachIsOneDocumentForTheWholeRun) {
  int polls = 0;
  onPause = [&](int ms) {
    if (ms == 700 && ++polls == 1) interrupted = true;
  };
  EXPECT_EQ(Run({"--json", "--each", "preset", "standard"}), cli::kExitInterrupted);
  const Json json = Json::parse(out.str());
  ASSERT_EQ(json["servos"].size(), 1u);
  EXPECT_EQ(json["servos"][0]["status"], 0);
  EXPECT_EQ(json["servos"][0]["result"]["verify"], "passed");
  EXPECT_EQ(json["summary"]["done"], 1);
  EXPECT_EQ(json["interrupted"], true);
  EXPECT_EQ(json["status"], cli::kExitInterrupted);
  // The prompts and the lines of each servo are on standard error.
  EXPECT_THAT(err.str(), HasSubstr("servo 1: done"));
}

TEST_F(Scripts, JsonOfARunWhoseAdapterWentAwaySaysWhy) {
  int polls = 0;
  onPause = [&](int ms) {
    if (ms == 700 && ++polls == 2) adapter->SetPlugged(false);
  };
  EXPECT_EQ(Run({"--each", "--json", "set", "torque=9"}), cli::kExitNoAdapter);
  const Json json = Json::parse(out.str());
  EXPECT_EQ(json["servos"].size(), 1u);
  EXPECT_EQ(json["status"], cli::kExitNoAdapter);
  EXPECT_THAT(json["error"].get<std::string>(), HasSubstr("the adapter is gone"));
}

class SerialController : public SimulatedDeviceController {
 public:
  std::string SerialNumber(const HidDeviceInfo&) override { return "QV-0042"; }
};

TEST_F(Scripts, StatusNamesTheSerialAsListDoes) {
  SerialController serials;
  serials.AddAdapter(adapter);
  env.devices = &serials;
  ASSERT_EQ(Run({"--json", "status"}), cli::kExitOk);
  EXPECT_EQ(Json::parse(out.str())["serial"], "QV-0042");
  ASSERT_EQ(Run({"--json", "list"}), cli::kExitOk);
  EXPECT_EQ(Json::parse(out.str())[0]["serial"], "QV-0042");
  ASSERT_EQ(Run({"status"}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("serial      QV-0042\n"));
  env.devices = &controller;
}

// ---- 10. the command line -------------------------------------------------

TEST_F(Scripts, OptionsStandBeforeOrAfterTheCommand) {
  const std::string path = File("p.qvm");
  WriteBlock(path, sim::FreshServoMemory(sim::ServoKind::kPro));
  const std::vector<std::vector<std::string>> same = {
      {"--json", "-d", "sim:adapter-0", "status"},
      {"status", "--json", "-d", "sim:adapter-0"},
      {"status", "--device=sim:adapter-0", "--json"},
  };
  for (const auto& args : same) {
    ASSERT_EQ(Run(args), cli::kExitOk) << err.str();
    EXPECT_EQ(Json::parse(out.str())["path"], "sim:adapter-0");
  }
  // The options of single commands too, as the help lists them.
  ASSERT_EQ(Run({"--model", "pro", "show", path}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("model           pro\n"));
  EXPECT_EQ(Run({"--model", "standard", "show", path}), cli::kExitWrongServo);
  EXPECT_EQ(Run({"--bytes", "diff", path, path}), cli::kExitOk);
}

TEST_F(Scripts, AMistypedCommandLineIsNamedForWhatItIs) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--list"}, "unknown option '--list'"},
      {{"status", "--jsno"}, "unknown option '--jsno'"},
      {{"stauts"}, "unknown command 'stauts'; did you mean 'status'?"},
      {{"--json", "wirte", "x.qvm"}, "unknown command 'wirte'; did you mean 'write'?"},
      {{"sfw", "inspekt", "x"}, "unknown command 'sfw inspekt'; did you mean 'sfw inspect'?"},
      {{"xyzzy"}, "unknown command 'xyzzy'\n"},
      {{}, "no command given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Run(c.args), cli::kExitUsage);
    EXPECT_THAT(err.str(), HasSubstr("quorvel-cli: " + c.message));
  }
}

}  // namespace
}  // namespace quorvel::test
