// The servo commands in-process against the simulated adapter: wire bytes,
// servo memory, files, messages and exit statuses, with every fault the
// simulated adapter can inject.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_rig.h"
#include "cli/exit_codes.h"
#include "cli/terminal_upgrade_host.h"
#include "firmware/firmware_key.h"
#include "firmware/openssl_reference.h"
#include "firmware/upgrade/firmware_upgrade.h"
#include "firmware/upgrade/upgrade_ends.h"
#include "link/device_operations.h"
#include "params/codecs.h"
#include "params/named_values.h"
#include "params/presets.h"
#include "params/setup_code.h"
#include "platform/adapter_locker.h"
#include "sim/simulated_bootloader.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A block whose codec bytes read back exactly as written.
ParameterBlock Canonical(sim::ServoKind kind, int seed) {
  // Fresh memory of the model, then bytes 0-5 and 90, which no slider sets, get seed-made values:
  // seed 3 gives 93, 94, 95, 96, 97, 98 and 3 at byte 90.
  ParameterBlock block = sim::FreshServoMemory(kind);
  for (std::size_t i = 0; i < 6; ++i) block[i] = static_cast<std::uint8_t>(seed * 31 + i);
  block[90] = static_cast<std::uint8_t>(seed);
  if (kind == sim::ServoKind::kPro) {
    ProSettings settings = DecodeProBlock(block);
    // 1 + seed % 35 always lies in the torque range 1..35: seed 7 gives 8, seed 19 gives 20.
    settings.cxtTorque_sysamp = 1 + seed % 35;
    EncodeProBlock(settings, block);
  } else {
    StandardSettings settings = DecodeStandardBlock(block);
    settings.cxtrTorque = 1 + seed % 35;
    // Trim gets 0 down to -19: seed 7 gives -7, seed 19 gives -19.
    settings.cxtrNutral = -(seed % 20);
    // Encoding the decoded settings back makes the block exactly what a decode and re-encode will
    // reproduce.
    EncodeStandardBlock(settings, block);
  }
  return block;
}

// The two reports of a 95-byte memory transfer at address 0.
void ExpectBlockTransfer(const std::vector<Report>& reports, std::uint8_t command,
                         const ParameterBlock* data) {
  // The first report carries 59 bytes from address 0x0000 and the second 36 bytes from 0x003B
  // (59); 59 + 36 = 95, the whole block.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0][0], kReportId);
  EXPECT_EQ(reports[0][1], command);
  EXPECT_EQ(reports[0][2], 0x00);
  EXPECT_EQ(reports[0][3], 0x00);
  EXPECT_EQ(reports[0][4], 59);
  EXPECT_EQ(reports[1][1], command);
  EXPECT_EQ(reports[1][2], 0x00);
  EXPECT_EQ(reports[1][3], 0x3B);
  EXPECT_EQ(reports[1][4], 36);
  // A null block checks only the headers, as for read requests.
  if (data == nullptr) return;
  // Payload bytes start at index 5, after the report id, the command, the two address bytes and
  // the length.
  for (std::size_t i = 0; i < 59; ++i) EXPECT_EQ(reports[0][5 + i], (*data)[i]) << i;
  for (std::size_t i = 0; i < 36; ++i) EXPECT_EQ(reports[1][5 + i], (*data)[59 + i]) << 59 + i;
}

// What the editor's Save writes after Read in a fresh program: the servo's
// values encoded into an all-zero block.
ParameterBlock SavedByTheEditor(sim::ServoKind kind, const ParameterBlock& servo) {
  // Starts from all zeros, so every byte the codec does not write stays zero in the file.
  ParameterBlock file{};
  if (kind == sim::ServoKind::kPro) {
    EncodeProBlock(DecodeProBlock(servo), file);
  } else {
    EncodeStandardBlock(DecodeStandardBlock(servo), file);
  }
  return file;
}

// The editor's Write of a file: its values, as the sliders hold them after
// Open, encoded into the servo's block.
void ApplyAssignmentsLikeTheEditor(sim::ServoKind kind, const ParameterBlock& file,
                                   ParameterBlock& servo) {
  if (kind == sim::ServoKind::kPro) {
    EncodeProBlock(DecodeProBlock(file), servo);
  } else {
    EncodeStandardBlock(DecodeStandardBlock(file), servo);
  }
}

// Each test starts from the rig's single standard servo on sim:adapter-0.
class DeviceCommands : public CliRig {};

TEST_F(DeviceCommands, ReadWritesTheServoBlockToAFile) {
  const ParameterBlock memory = Canonical(sim::ServoKind::kStandard, 3);
  adapter->AttachServo(memory);
  const std::string file = File("servo.qvm");
  ASSERT_EQ(Run({"read", file}), cli::kExitOk) << err.str();
  EXPECT_EQ(ReadBlock(file), SavedByTheEditor(sim::ServoKind::kStandard, memory));
  // Adapter check, the status request and the identifying read, then Read.
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK, CMD_STATUS, CMD_READ_MEMORY, CMD_READ_MEMORY,
                                      CMD_READ_MEMORY, CMD_READ_MEMORY));
  // The first two reads identify the servo; the block transfer checked is the second pair, the
  // command's own Read.
  const std::vector<Report> reads = Requests(CMD_READ_MEMORY);
  ExpectBlockTransfer({reads[2], reads[3]}, CMD_READ_MEMORY, nullptr);
  // Reading leaves the servo's memory as it was.
  EXPECT_EQ(adapter->Memory(), memory);
}

// Only the codec's bytes reach the file: not the servo's bytes no editor
// manages, not its model tag, not its drive-mode byte.
TEST_F(DeviceCommands, ReadSavesOnlyTheCodecsBytesOverZeros) {
  for (const sim::ServoKind kind : {sim::ServoKind::kStandard, sim::ServoKind::kPro}) {
    SCOPED_TRACE(kind == sim::ServoKind::kPro ? "pro" : "standard");
    ParameterBlock memory = sim::FreshServoMemory(kind);
    // Every byte outside 64..71 gets the distinct non-zero value 0x80 + i, so any of them copied
    // into the file would show; 64..71 keep the model tag of fresh memory.
    for (std::size_t i = 0; i < memory.size(); ++i) {
      if (i < 64 || i >= 72) memory[i] = static_cast<std::uint8_t>(0x80 + i);
    }
    memory[37] = 0xC2;  // CCW with bit 0 clear
    adapter->AttachServo(memory);
    const std::string file = File("servo.qvm");
    ASSERT_EQ(Run({"read", file}), cli::kExitOk) << err.str();
    const ParameterBlock saved = ReadBlock(file);
    EXPECT_EQ(saved, SavedByTheEditor(kind, memory));
    for (const std::size_t offset : {0u, 5u, 13u, 31u, 38u, 45u, 54u, 64u, 71u, 72u, 94u}) {
      EXPECT_EQ(saved[offset], 0) << offset;
    }
    EXPECT_EQ(saved[37], 0x03);  // CCW saved over zero
    // Byte 53 is one of the bytes only the pro codec writes: it reaches the file from a pro servo
    // and stays zero from a standard one.
    EXPECT_EQ(saved[53], kind == sim::ServoKind::kPro ? memory[53] : 0);
    EXPECT_EQ(adapter->Memory(), memory);
  }
}

TEST_F(DeviceCommands, ReadThenWriteLeavesTheServoAsItWas) {
  for (const sim::ServoKind kind : {sim::ServoKind::kStandard, sim::ServoKind::kPro}) {
    // Three seeds per model vary torque, trim and the bytes no slider sets.
    for (int seed : {1, 7, 19}) {
      const ParameterBlock memory = Canonical(kind, seed);
      adapter->AttachServo(memory);
      const std::string file = File("round.qvm");
      ASSERT_EQ(Run({"read", file}), cli::kExitOk) << err.str();
      const ParameterBlock saved = ReadBlock(file);
      ASSERT_EQ(Run({"write", file}), cli::kExitOk) << err.str();
      // Write merges the file's values into the servo's own block, so after read then write the
      // servo holds exactly its old memory, including bytes the file left zero.
      EXPECT_EQ(adapter->Memory(), memory);
      const std::vector<Report> writes = Requests(CMD_WRITE_MEMORY);
      ExpectBlockTransfer(writes, CMD_WRITE_MEMORY, &memory);
      // The file holds the editor's bytes and no tag: its bytes say its
      // model, the servo's, so no note is needed.
      EXPECT_EQ(saved, SavedByTheEditor(kind, memory));
      EXPECT_EQ(ReadBlock(file), saved);
      EXPECT_THAT(err.str(), Not(HasSubstr("note:")));
    }
  }
}

TEST_F(DeviceCommands, WriteEncodesTheFileIntoTheServoBlockAsTheEditorDoes) {
  ParameterBlock servo = sim::FreshServoMemory(sim::ServoKind::kStandard);
  servo[0] = 0x11;  // bytes no codec manages stay the servo's
  servo[37] = 0xC0;
  adapter->AttachServo(servo);
  // Uses preset block 1 when it holds data, otherwise the servo's own block.
  ParameterBlock file = PRESET_BLOCKS[1].size() ? PresetParameters(PRESET_BLOCKS[1]) : servo;
  // Byte 0 is no codec byte, so 0x99 must not reach the servo.
  file[0] = 0x99;
  const std::string path = File("zelta.qvm");
  WriteBlock(path, file);
  ASSERT_EQ(Run({"write", path}), cli::kExitOk) << err.str();
  ParameterBlock expected = servo;
  // The expected memory is the servo's block with the file's decoded values encoded over it, as
  // the editor writes.
  EncodeStandardBlock(DecodeStandardBlock(file), expected);
  EXPECT_EQ(adapter->Memory(), expected);
  EXPECT_EQ(adapter->Memory()[0], 0x11);
  EXPECT_EQ(adapter->Memory()[37], 0xC3);  // CCW from the file flips bit 0 too
  ExpectBlockTransfer(Requests(CMD_WRITE_MEMORY), CMD_WRITE_MEMORY, &expected);
  // Read-modify-write, then the read-back.
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK, CMD_STATUS, CMD_READ_MEMORY, CMD_READ_MEMORY,
                                      CMD_READ_MEMORY, CMD_READ_MEMORY, CMD_WRITE_MEMORY,
                                      CMD_WRITE_MEMORY, CMD_READ_MEMORY, CMD_READ_MEMORY));
  // write never rewrites the file it reads.
  EXPECT_EQ(ReadBlock(path), file);
}

TEST_F(DeviceCommands, WriteRefusesAFileOfTheOtherModel) {
  const ParameterBlock servo = sim::FreshServoMemory(sim::ServoKind::kStandard);
  adapter->AttachServo(servo);
  const std::string path = File("pro.qvm");
  const ParameterBlock pro = sim::FreshServoMemory(sim::ServoKind::kPro);
  WriteBlock(path, pro);
  EXPECT_EQ(Run({"write", path}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("holds settings of a pro servo"));
  EXPECT_THAT(err.str(), HasSubstr("the attached servo is a standard servo"));
  // The refusal comes before any write request, so the servo and the file both keep their bytes.
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
  EXPECT_EQ(adapter->Memory(), servo);
  EXPECT_EQ(ReadBlock(path), pro);
}

// Which model a file is written as: a tag, or for an untagged file the
// bytes only the pro editor writes, decides and must agree with the servo
// and --model; a file of unknown model takes the servo's model unless
// --model contradicts the servo.
TEST_F(DeviceCommands, WriteTakesTheModelFromTheTagOrTheServo) {
  // The file's bytes besides its tag.
  enum class Bytes {
    kSavedForServo,  // saved by the editor of the servo's model
    kSavedByPro,     // saved by the pro editor
    // saved by the standard editor
    kSavedByStandard,
    kUnknown,  // saved for the servo, then byte 57 alone changed: no editor saves that
  };
  struct Case {
    const char* name;
    sim::ServoKind servo;
    const char* fileTag;  // nullptr: no tag
    const char* model;    // --model, or nullptr
    int exit;
    const char* message;
    bool servoAsked;  // refused before any request when false
    // Cases that do not name their bytes use a file saved for the servo's own model.
    Bytes bytes = Bytes::kSavedForServo;
  };
  const Case cases[] = {
      {"tag agrees", sim::ServoKind::kPro, "QX-MDPRO", nullptr, cli::kExitOk, "", true},
      {"tag and --model agree", sim::ServoKind::kPro, "QX-MDPRO", "pro", cli::kExitOk, "", true},
      {"tag of the other model", sim::ServoKind::kPro, "QX-MDXXX", nullptr, cli::kExitWrongServo,
       "the attached servo is a pro servo. Nothing was written.", true},
      {"--model contradicts the tag", sim::ServoKind::kPro, "QX-MDPRO", "standard",
       cli::kExitWrongServo, "not of a standard servo as --model says", false},
      // Bytes no editor saves: nobody can say which values they hold, so
      // only --model may, and the file is refused before any servo is asked.
      {"untagged, unknown model", sim::ServoKind::kPro, nullptr, nullptr, cli::kExitWrongServo,
       "f.qvm' carries no model tag, and its bytes 53, 55, 57 and 58 (98 83 00 7A) are neither "
       "zero, as the standard editor saves them, nor the pro editor's values; say which servo it "
       "is for with --model standard|pro. Nothing was written.",
       false, Bytes::kUnknown},
      {"untagged, unknown model, --model agrees with the pro servo", sim::ServoKind::kPro, nullptr,
       "pro", cli::kExitOk, "", true, Bytes::kUnknown},
      {"untagged, unknown model, --model agrees", sim::ServoKind::kStandard, nullptr, "standard",
       cli::kExitOk, "", true, Bytes::kUnknown},
      {"untagged, unknown model, --model contradicts the servo", sim::ServoKind::kStandard, nullptr,
       "pro", cli::kExitWrongServo,
       "the attached servo is a standard servo, not a pro servo as --model says. Nothing was "
       "written.",
       true, Bytes::kUnknown},
      {"saved by the pro editor", sim::ServoKind::kPro, nullptr, nullptr, cli::kExitOk, "", true},
      {"saved by the standard editor", sim::ServoKind::kStandard, nullptr, nullptr, cli::kExitOk, "",
       true},
      {"saved by the standard editor, --model agrees", sim::ServoKind::kStandard, nullptr, "standard",
       cli::kExitOk, "", true},
      {"saved by the pro editor, standard servo", sim::ServoKind::kStandard, nullptr, nullptr,
       cli::kExitWrongServo,
       "f.qvm' holds settings of a pro servo (saved by the pro editor: no model tag, bytes 53, "
       "55, 57 and 58 (98 83 49 7A) hold its intl-torque, mid-torque, max-torque and "
       "counter-assist values); the attached servo is a standard servo. Nothing was written.",
       true, Bytes::kSavedByPro},
      {"saved by the standard editor, pro servo", sim::ServoKind::kPro, nullptr, nullptr,
       cli::kExitWrongServo,
       "f.qvm' holds settings of a standard servo (saved by the standard editor: no model tag, "
       "bytes 53, 55, 57 and 58 zero); the attached servo is a pro servo. Nothing was written.",
       true, Bytes::kSavedByStandard},
      {"saved by the pro editor, --model contradicts it", sim::ServoKind::kPro, nullptr, "standard",
       cli::kExitWrongServo,
       "holds settings of a pro servo (saved by the pro editor: no model tag, bytes 53, 55, 57 "
       "and 58 (98 83 49 7A) hold its intl-torque, mid-torque, max-torque and counter-assist "
       "values), not of a standard servo as --model says. Nothing was written.",
       false, Bytes::kSavedByPro},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParameterBlock servo = sim::FreshServoMemory(c.servo);
    adapter->AttachServo(servo);
    ParameterBlock file{};
    sim::ServoKind saver = c.servo;
    // The saver is the servo's model unless the case asks for the other editor's bytes.
    if (c.bytes == Bytes::kSavedByPro) saver = sim::ServoKind::kPro;
    if (c.bytes == Bytes::kSavedByStandard) saver = sim::ServoKind::kStandard;
    if (saver == sim::ServoKind::kPro) {
      ProSettings settings = DecodeProBlock(sim::FreshServoMemory(saver));
      // 9 differs from fresh memory, so a successful write visibly changes the servo.
      settings.cxtCounterAss = 9;
      EncodeProBlock(settings, file);
    } else {
      StandardSettings settings = DecodeStandardBlock(sim::FreshServoMemory(saver));
      settings.cxtrDB = 9;
      EncodeStandardBlock(settings, file);
    }
    // Byte 57 is set to 0 in a pro file and to 1 in a standard file, so bytes 53, 55, 57 and 58
    // match neither editor; in the expected message 98 83 00 7A is a pro file whose byte 57 was
    // cleared.
    if (c.bytes == Bytes::kUnknown) file[57] = saver == sim::ServoKind::kPro ? 0 : 1;
    // The eight tag characters go into bytes 64..71.
    if (c.fileTag != nullptr) std::copy_n(c.fileTag, 8, file.begin() + 64);
    const std::string path = File("f.qvm");
    WriteBlock(path, file);
    std::vector<std::string> args = {"write", path};
    // --model goes after the command and before the path.
    if (c.model != nullptr) args = {"write", "--model", c.model, path};
    EXPECT_EQ(Run(args), c.exit) << err.str();
    EXPECT_THAT(err.str(), HasSubstr(c.message));
    if (c.exit == cli::kExitOk) {
      // Two write reports mean the whole block went out.
      EXPECT_EQ(Count(CMD_WRITE_MEMORY), 2);
      EXPECT_NE(adapter->Memory(), servo);
      ParameterBlock expected = servo;
      ApplyAssignmentsLikeTheEditor(c.servo, file, expected);
      EXPECT_EQ(adapter->Memory(), expected);
    } else {
      EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
      EXPECT_EQ(adapter->Memory(), servo);
      // servoAsked false means not even the adapter check was sent.
      EXPECT_EQ(adapter->WrittenReports().empty(), !c.servoAsked);
    }
    // Whenever --model, a tag or recognisable bytes fix the model, no note may appear.
    if (c.model != nullptr || c.fileTag != nullptr || c.bytes != Bytes::kUnknown) {
      EXPECT_THAT(err.str(), Not(HasSubstr("note:")));
    }
    // The file is never changed, whatever the outcome.
    EXPECT_EQ(ReadBlock(path), file);
  }
}

// set --file has no servo: the tag or the bytes the editors save decide,
// --model may not contradict them, and a file of unknown model needs
// --model.
TEST_F(DeviceCommands, SetFileTakesTheModelFromTheTagOrModel) {
  const std::string path = File("s.qvm");
  // Fresh standard memory carries the standard tag, so this file is tagged.
  const ParameterBlock tagged = sim::FreshServoMemory(sim::ServoKind::kStandard);
  WriteBlock(path, tagged);
  EXPECT_EQ(Run({"set", "--file", path, "--model", "pro", "torque=5"}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("holds settings of a standard servo (tag QX-MDXXX), not of a "
                                   "pro servo as --model says. Nothing was written."));
  EXPECT_EQ(ReadBlock(path), tagged);
  // Even a name both models know is refused: the pro codec is never used on it.
  EXPECT_EQ(Run({"set", "--file", path, "--model", "pro", "counter-assist=5"}), cli::kExitWrongServo);
  EXPECT_EQ(ReadBlock(path), tagged);
  ASSERT_EQ(Run({"set", "--file", path, "--model", "standard", "torque=5"}), cli::kExitOk) << err.str();
  // Without a contradiction the standard codec is used on the file.
  EXPECT_EQ(DecodeStandardBlock(ReadBlock(path)).cxtrTorque, 5);

  // Untagged, and byte 53 set alone: no editor saves that.
  ParameterBlock untagged{};
  untagged[53] = 1;
  WriteBlock(path, untagged);
  EXPECT_EQ(Run({"set", "--file", path, "torque=5"}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("carries no model tag"));
  EXPECT_THAT(err.str(), HasSubstr("and its bytes 53, 55, 57 and 58 (01 00 00 00) are neither "
                                   "zero, as the standard editor saves them, nor the pro "
                                   "editor's values"));
  EXPECT_THAT(err.str(), HasSubstr("--model standard|pro"));
  EXPECT_EQ(ReadBlock(path), untagged);
  ASSERT_EQ(Run({"set", "--file", path, "--model", "pro", "counter-assist=5"}), cli::kExitOk)
      << err.str();
  const ParameterBlock changed = ReadBlock(path);
  EXPECT_EQ(DecodeProBlock(changed).cxtCounterAss, 5);
  // The expected bytes in these tests fit 131 minus the counter-assist value: 5 gives 126, 1 gives
  // 130, and a zero byte reads as 131, shown clamped to 50.
  EXPECT_EQ(changed[58], 126);
  // set --file works on the file alone: no report reaches the adapter.
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

// Files the editors save need no --model: their bytes say the model.
TEST_F(DeviceCommands, SetFileKnowsTheFilesTheEditorsSave) {
  const std::string path = File("e.qvm");
  ParameterBlock standard{};
  // Default standard settings encoded over zeros make a block the standard editor could save, so
  // its bytes name its model.
  EncodeStandardBlock(StandardSettings{}, standard);
  WriteBlock(path, standard);
  ASSERT_EQ(Run({"set", "--file", path, "dead-band=7"}), cli::kExitOk) << err.str();
  EXPECT_EQ(err.str(), "");
  ParameterBlock expected = standard;
  // dead-band is byte 12, and 7 is stored as 7.
  expected[12] = 7;
  EXPECT_EQ(ReadBlock(path), expected);
  // A name only the pro editor has is refused for it.
  EXPECT_EQ(Run({"set", "--file", path, "counter-assist=5"}), cli::kExitWrongServo);
  EXPECT_EQ(ReadBlock(path), expected);

  ParameterBlock pro{};
  EncodeProBlock(ProSettings{}, pro);
  WriteBlock(path, pro);
  EXPECT_EQ(Run({"set", "--file", path, "--model", "standard", "torque=5"}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("holds settings of a pro servo (saved by the pro editor"));
  EXPECT_THAT(err.str(), HasSubstr("not of a standard servo as --model says. Nothing was written."));
  EXPECT_EQ(ReadBlock(path), pro);
  ASSERT_EQ(Run({"set", "--file", path, "counter-assist=5"}), cli::kExitOk) << err.str();
  // The model came from the file's pro bytes alone: no --model was given.
  EXPECT_EQ(ReadBlock(path)[58], 126);
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

// The files read writes carry no tag; a file read from a servo of one model
// is refused by a servo of the other, and nothing is written.
TEST_F(DeviceCommands, AFileReadFromOneModelIsRefusedByTheOther) {
  struct Case {
    sim::ServoKind from;
    sim::ServoKind to;
    const char* message;
  };
  const Case cases[] = {
      {sim::ServoKind::kPro, sim::ServoKind::kStandard,
       "holds settings of a pro servo (saved by the pro editor: no model tag, bytes 53, 55, 57 "
       "and 58 (8C 7C 47 6D) hold its intl-torque, mid-torque, max-torque and counter-assist "
       "values); the attached servo is a standard servo. Nothing was written."},
      {sim::ServoKind::kStandard, sim::ServoKind::kPro,
       "holds settings of a standard servo (saved by the standard editor: no model tag, bytes "
       "53, 55, 57 and 58 zero); the attached servo is a pro servo. Nothing was written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Seed 11 on the source's model; a pro source then gets its four pro-only values set, which
    // the expected message lists as bytes 53, 55, 57 and 58.
    ParameterBlock source = Canonical(c.from, 11);
    if (c.from == sim::ServoKind::kPro) {
      ProSettings settings = DecodeProBlock(source);
      settings.cxtIntTorque_pwmL1 = 10;
      settings.cxtMidTorque_pwmL2 = 30;
      settings.cxtMaxTorque_pwmL3 = 1;
      settings.cxtCounterAss = 22;
      EncodeProBlock(settings, source);
    }
    adapter->AttachServo(source);
    const std::string path = File("moved.qvm");
    ASSERT_EQ(Run({"read", path}), cli::kExitOk) << err.str();
    const ParameterBlock saved = ReadBlock(path);
    // Everything below relies on the file being exactly what the editor would save.
    ASSERT_EQ(saved, SavedByTheEditor(c.from, source));

    const ParameterBlock target = Canonical(c.to, 4);
    adapter->AttachServo(target);
    EXPECT_EQ(Run({"write", path}), cli::kExitWrongServo);
    EXPECT_THAT(err.str(), HasSubstr("'" + path + "' " + c.message));
    EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
    EXPECT_EQ(adapter->Memory(), target);
    EXPECT_EQ(ReadBlock(path), saved);
    // With --each the servo is refused and the next one waited for.
    interrupted = false;
    // The third pause of the wait raises the interrupt, so the run ends as interrupted with one
    // refused servo.
    int polls = 0;
    onPause = [&](int) {
      if (++polls > 2) interrupted = true;
    };
    EXPECT_EQ(Run({"--each", "write", path}), cli::kExitInterrupted);
    // Cleared so the later runs in this loop pause without side effects.
    onPause = nullptr;
    interrupted = false;
    EXPECT_THAT(out.str(), HasSubstr("servo 1: failed (exit status 4): '" + path + "' " + c.message));
    EXPECT_THAT(out.str(), HasSubstr("summary: 0 done, 1 failed (interrupted)"));
    EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
    EXPECT_EQ(adapter->Memory(), target);
    EXPECT_EQ(ReadBlock(path), saved);
    // --model may not say otherwise either.
    const char* other = c.from == sim::ServoKind::kPro ? "standard" : "pro";
    EXPECT_EQ(Run({"write", "--model", other, path}), cli::kExitWrongServo);
    EXPECT_THAT(err.str(), HasSubstr(std::string("as --model says. Nothing was written.")));
    // Refused before any request: the adapter saw no report at all.
    EXPECT_TRUE(adapter->WrittenReports().empty());
    // The servo of its own model takes it.
    adapter->AttachServo(source);
    ASSERT_EQ(Run({"write", path}), cli::kExitOk) << err.str();
    EXPECT_EQ(adapter->Memory(), source);
  }
}

TEST_F(DeviceCommands, ShowAndDiffTakeTheModelFromTheTag) {
  const ParameterBlock standard = sim::FreshServoMemory(sim::ServoKind::kStandard);
  const ParameterBlock pro = sim::FreshServoMemory(sim::ServoKind::kPro);
  ParameterBlock untagged = pro;
  // A pro block with its tag zeroed: untagged, yet bytes 53, 55, 57 and 58 still hold the pro
  // values.
  std::fill(untagged.begin() + 64, untagged.begin() + 72, 0);
  const std::string pathS = File("s.qvm");
  const std::string pathP = File("p.qvm");
  const std::string pathU = File("u.qvm");
  WriteBlock(pathS, standard);
  WriteBlock(pathP, pro);
  WriteBlock(pathU, untagged);
  // show: --model that contradicts the tag is refused.
  EXPECT_EQ(Run({"show", "--model", "pro", pathS}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("not of a pro servo as --model says"));
  EXPECT_EQ(out.str(), "");
  ASSERT_EQ(Run({"show", pathP}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("model           pro\n"));
  // Untagged with the pro servo's bytes 53, 55, 57 and 58: pro.
  ASSERT_EQ(Run({"show", pathU}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("model           pro\n"));
  EXPECT_EQ(err.str(), "");
  // Of unknown model: --model is needed, and the message says why.
  ParameterBlock unknown = untagged;
  // Clearing byte 55 makes the four bytes match neither editor.
  unknown[55] = 0;
  const std::string pathX = File("x.qvm");
  WriteBlock(pathX, unknown);
  EXPECT_EQ(Run({"show", pathX}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("(98 00 49 67) are neither zero"));
  EXPECT_EQ(out.str(), "");
  // diff of two files: tags of different models are refused; an untagged
  // file takes the other file's tag.
  EXPECT_EQ(Run({"diff", pathS, pathP}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("'" + pathS + "' of a standard servo"));
  // Their values agree; only --bytes also compares the tag.
  EXPECT_EQ(Run({"diff", pathU, pathP}), cli::kExitOk);
  EXPECT_EQ(out.str(), "");
  // The values agree, so the tag bytes alone make the difference.
  EXPECT_EQ(Run({"diff", "--bytes", pathU, pathP}), cli::kExitDiffers);
  EXPECT_THAT(out.str(), HasSubstr("values (pro):\n  none differ\n"));
  EXPECT_EQ(Run({"diff", "--model", "standard", pathU, pathP}), cli::kExitWrongServo);
  // diff with the servo: the servo's model for an untagged file, a tagged
  // file of the other model is refused.
  adapter->AttachServo(pro);
  EXPECT_EQ(Run({"diff", pathS}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("the attached servo is a pro servo"));
  EXPECT_EQ(Run({"diff", pathU}), cli::kExitOk);
  EXPECT_THAT(err.str(), Not(HasSubstr("note:")));
  EXPECT_EQ(Run({"diff", pathU, "--bytes"}), cli::kExitDiffers);
  EXPECT_THAT(out.str(), HasSubstr("values (pro):\n  none differ\n"));
  EXPECT_THAT(out.str(), HasSubstr("64: 00 -> 51\n"));  // 'Q' of the servo's tag
  EXPECT_EQ(Run({"diff", pathX}), cli::kExitDiffers);
  // With a servo attached, a file of unknown model takes the servo's model and says so on standard
  // error.
  EXPECT_THAT(err.str(),
              HasSubstr("its values are taken as pro settings (the attached servo's model)"));
  EXPECT_THAT(out.str(), HasSubstr("mid-torque"));
  EXPECT_EQ(Run({"diff", "--model", "standard", pathU}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("not a standard servo as --model says"));
  // A file saved by the pro editor against a standard servo.
  adapter->AttachServo(standard);
  // The untagged pro bytes are refused against a standard servo though the file carries no tag.
  EXPECT_EQ(Run({"diff", pathU}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("'" + pathU +
                                   "' holds settings of a pro servo (saved by the "
                                   "pro editor"));
  EXPECT_THAT(err.str(), HasSubstr("the attached servo is a standard servo."));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
}

TEST_F(DeviceCommands, WriteRefusesAFileThatIsNoSettingsFileBeforeTalkingToTheServo) {
  const std::string path = File("short.qvm");
  // 40 bytes is not the 95 a settings file holds, so write fails before any report is sent.
  WriteFile(path, Bytes(40, 0x10));
  EXPECT_EQ(Run({"write", path}), cli::kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("95 bytes"));
  EXPECT_TRUE(adapter->WrittenReports().empty());
  EXPECT_EQ(Run({"write", File("missing.qvm")}), cli::kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("Cannot open file"));
}

struct FaultCase {
  const char* name;
  sim::FaultKind kind;
  int atRequest;  // counted from the first request of the command
  int exit;
  // Text the error output must contain; an empty string matches any output.
  std::string cause;
  bool memoryChanged;  // the first report of the write went through
};

// write: adapter check (1), status (2), identify (3, 4), read (5, 6),
// write (7, 8), read-back (9, 10).
TEST_F(DeviceCommands, WriteFailuresSayWhyAndLeaveTheFileIntact) {
  // Zeroes byte 1 of the answer, which the tool then treats as refused.
  auto refuse = [](Report& answer) { answer[1] = 0; };
  // Flips payload byte 20 (report byte 25); at request 9, the first read-back report, the servo
  // seems to return other bytes than were written.
  auto corrupt = [](Report& answer) { answer[5 + 20] ^= 0xFF; };
  // clang-format off
  const std::vector<std::pair<FaultCase, std::function<void(Report&)>>> cases = {
      {{"write refused", sim::FaultKind::kWriteFails, 7, cli::kExitTransferFailed,
        std::string(LinkErrorText(LinkError::kWriteFailed)), false}, {}},
      {{"time-out", sim::FaultKind::kNoAnswer, 8, cli::kExitTransferFailed,
        std::string(LinkErrorText(LinkError::kTimeout)), true}, {}},
      {{"wrong answer", sim::FaultKind::kWrongAnswer, 5, cli::kExitTransferFailed,
        std::string(LinkErrorText(LinkError::kAnswerRefused)), false}, refuse},
      {{"unplugged", sim::FaultKind::kUnplug, 8, cli::kExitTransferFailed, "", true}, {}},
      {{"read failed", sim::FaultKind::kReadFails, 6, cli::kExitTransferFailed,
        std::string(LinkErrorText(LinkError::kReadFailed)), false}, {}},
      {{"verify mismatch", sim::FaultKind::kWrongAnswer, 9, cli::kExitVerifyMismatch,
        "other bytes than were written", true}, corrupt},
  };
  // clang-format on
  for (const auto& [c, mutate] : cases) {
    SCOPED_TRACE(c.name);
    // Plugged in again and faults cleared, since an earlier case may have unplugged the adapter or
    // left a fault.
    adapter->SetPlugged(true);
    adapter->ClearFaults();
    ParameterBlock servo = sim::FreshServoMemory(sim::ServoKind::kStandard);
    adapter->AttachServo(servo);
    ParameterBlock file = servo;
    file[12] = 9;  // dead band 9
    const std::string path = File("f.qvm");
    WriteBlock(path, file);
    adapter->InjectFault({c.kind, c.atRequest, mutate});
    EXPECT_EQ(Run({"write", path}), c.exit);
    EXPECT_THAT(err.str(), HasSubstr(c.cause));
    EXPECT_EQ(ReadBlock(path), file);
    // When the first write report went through, the servo may hold part of the file, so its memory
    // is checked only otherwise.
    if (!c.memoryChanged) {
      EXPECT_EQ(adapter->Memory(), servo);
    }
    EXPECT_THAT(out.str(), Not(HasSubstr("read it back")));
    // Cut between or inside the two write reports, the servo may hold the
    // first part: the message says so; a failed read before it does not.
    EXPECT_EQ(err.str().find("first 59 bytes") != std::string::npos,
              c.exit == cli::kExitTransferFailed && c.atRequest >= 7)
        << err.str();
  }
}

TEST_F(DeviceCommands, NoServoAndUnknownTagsAreRefused) {
  adapter->RemoveServo();
  EXPECT_EQ(Run({"show"}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("no servo is attached"));
  // A servo whose tag names no known model may not be changed.
  adapter->AttachServo(sim::ServoKind::kUnknownTag);
  EXPECT_EQ(Run({"set", "torque=5"}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("unknown model tag"));
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
}

TEST_F(DeviceCommands, AdaptersAreChosenByPathAndRefusedWhenAmbiguous) {
  auto second = std::make_shared<sim::SimulatedAdapter>("sim:adapter-1");
  second->AttachServo(sim::ServoKind::kPro);
  controller.AddAdapter(second);
  // Two adapters without --device is a usage error that lists both paths.
  EXPECT_EQ(Run({"status"}), cli::kExitUsage);
  EXPECT_THAT(err.str(), HasSubstr("--device"));
  EXPECT_THAT(err.str(), HasSubstr("sim:adapter-0"));
  EXPECT_THAT(err.str(), HasSubstr("sim:adapter-1"));
  EXPECT_EQ(Run({"--device", "sim:adapter-1", "status"}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("pro"));
  // Choosing the second adapter sends nothing to the first.
  EXPECT_TRUE(adapter->WrittenReports().empty());
  // A path no adapter has gives the no-adapter status.
  EXPECT_EQ(Run({"--device", "sim:nothing", "status"}), cli::kExitNoAdapter);
  second->SetPlugged(false);
  adapter->SetPlugged(false);
  EXPECT_EQ(Run({"status"}), cli::kExitNoAdapter);
  EXPECT_THAT(err.str(), HasSubstr("no adapter found"));
}

TEST_F(DeviceCommands, AnAdapterThatFailsItsCheckIsRefused) {
  adapter->SetAdapterCheckPasses(false);
  EXPECT_EQ(Run({"read", File("x.qvm")}), cli::kExitNoAdapter);
  EXPECT_THAT(err.str(), HasSubstr("did not pass its check"));
  // The check is the only request: nothing follows a failed check, and no file is created.
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK));
  EXPECT_FALSE(std::filesystem::exists(File("x.qvm")));
}

TEST_F(DeviceCommands, AnAdapterThatCannotBeLockedIsNotUsed) {
  // Its device node is gone: nothing could keep another program off it.
  const std::string node = File("hidraw7");
  auto unlockable = std::make_shared<sim::SimulatedAdapter>(node);
  unlockable->AttachServo(sim::ServoKind::kStandard);
  // The usual adapter is unplugged, so only the unlockable one is found.
  adapter->SetPlugged(false);
  controller.AddAdapter(unlockable);
  // Locks are kept as files in dir; the expected reason shows that locking opens the adapter's
  // path, which does not exist.
  env.locker = FileAdapterLocker("quorvel-cli", {dir.path().string()});
  const std::string why = "opening " + node + " failed: No such file or directory";

  EXPECT_EQ(Run({"read", File("x.qvm")}), cli::kExitNoAdapter);
  EXPECT_EQ(err.str(),
            "quorvel-cli: the adapter " + node + " cannot be locked, so it is not used: " + why + "\n");
  // list still succeeds and marks the adapter unusable with the same reason.
  ASSERT_EQ(Run({"list", "--json"}), cli::kExitOk);
  const auto list = nlohmann::json::parse(out.str());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["usable"], false);
  EXPECT_EQ(list[0]["problem"], "cannot be locked: " + why);
  EXPECT_TRUE(unlockable->WrittenReports().empty());
  EXPECT_FALSE(std::filesystem::exists(File("x.qvm")));
}

TEST_F(DeviceCommands, StatusAndListAsJson) {
  // A preset block, so status reports its drive mode by name.
  adapter->AttachServo(PresetParameters(PRESET_BLOCKS[1]));
  ASSERT_EQ(Run({"--json", "status"}), cli::kExitOk) << err.str();
  const auto status = nlohmann::json::parse(out.str());
  EXPECT_EQ(status["model"], "standard");
  EXPECT_EQ(status["tag"], "QX-MDXXX");
  EXPECT_EQ(status["drive_mode"], "ZELTA");
  EXPECT_EQ(status["servo"], true);
  EXPECT_EQ(status["path"], "sim:adapter-0");
  // With the servo gone the adapter is still listed and usable.
  adapter->RemoveServo();
  ASSERT_EQ(Run({"list", "--json"}), cli::kExitOk);
  const auto list = nlohmann::json::parse(out.str());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["servo"], false);
  EXPECT_EQ(list[0]["usable"], true);
  ASSERT_EQ(Run({"list"}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("sim:adapter-0  no servo"));
}

TEST_F(DeviceCommands, ShowNamesEverySliderWithTheEditorsText) {
  ParameterBlock block = sim::FreshServoMemory(sim::ServoKind::kStandard);
  block[6] = 121;  // trim -7, shown as 7 by the standard editor
  const std::string path = File("s.qvm");
  WriteBlock(path, block);
  ASSERT_EQ(Run({"show", path}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("model           standard\n"));
  EXPECT_THAT(out.str(), HasSubstr("trim            7       (L, position -7)\n"));
  EXPECT_THAT(out.str(), HasSubstr("direction       CCW     (position 1)\n"));
  ASSERT_EQ(Run({"show", "--json", path}), cli::kExitOk);
  const auto json = nlohmann::json::parse(out.str());
  // The standard model shows ten named values; the first is trim.
  EXPECT_EQ(json["values"].size(), 10u);
  EXPECT_EQ(json["values"][0]["position"], -7);
  EXPECT_EQ(json["values"][0]["shown"], "7");
  // A file of unknown model (no tag, byte 53 alone set) needs its model.
  ParameterBlock untagged{};
  untagged[53] = 1;
  WriteBlock(path, untagged);
  EXPECT_EQ(Run({"show", path}), cli::kExitWrongServo);
  EXPECT_THAT(err.str(), HasSubstr("--model"));
  ASSERT_EQ(Run({"show", "--model", "pro", path}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("counter-assist  50\n"));  // 131 clamped
  // All zero is what the standard editor saves with its sliders all at 0.
  WriteBlock(path, ParameterBlock{});
  ASSERT_EQ(Run({"show", path}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("model           standard\n"));
}

TEST_F(DeviceCommands, DiffNamesValuesThenOtherBytes) {
  const ParameterBlock a = sim::FreshServoMemory(sim::ServoKind::kStandard);
  ParameterBlock b = a;
  b[12] = 5;     // dead band
  b[90] = 0x42;  // no slider
  const std::string pathA = File("a.qvm");
  const std::string pathB = File("b.qvm");
  WriteBlock(pathA, a);
  WriteBlock(pathB, b);
  // A file against itself: no output and status OK.
  EXPECT_EQ(Run({"diff", pathA, pathA}), cli::kExitOk);
  EXPECT_EQ(out.str(), "");
  // The values by default; the other bytes only with --bytes.
  EXPECT_EQ(Run({"diff", pathA, pathB}), cli::kExitDiffers);
  EXPECT_THAT(out.str(), HasSubstr("dead-band       15 -> 5\n"));
  // Byte 90 appears only with --bytes, and byte 12 never appears in the byte list because a named
  // value already explains it.
  EXPECT_THAT(out.str(), Not(HasSubstr("90: ")));
  EXPECT_EQ(Run({"diff", "--bytes", pathA, pathB}), cli::kExitDiffers);
  EXPECT_THAT(out.str(), HasSubstr("dead-band       15 -> 5\n"));
  EXPECT_THAT(out.str(), HasSubstr("90: 00 -> 42\n"));
  EXPECT_THAT(out.str(), Not(HasSubstr("12: ")));
  EXPECT_EQ(Run({"--json", "diff", "--bytes", pathA, pathB}), cli::kExitDiffers);
  const auto json = nlohmann::json::parse(out.str());
  ASSERT_EQ(json["values"].size(), 1u);
  EXPECT_EQ(json["values"][0]["name"], "dead-band");
  ASSERT_EQ(json["other_bytes"].size(), 1u);
  EXPECT_EQ(json["other_bytes"][0]["offset"], 90);
  EXPECT_EQ(Run({"--json", "diff", pathA, pathB}), cli::kExitDiffers);
  // Without --bytes the key is absent, not an empty list.
  EXPECT_FALSE(nlohmann::json::parse(out.str()).contains("other_bytes"));
  // A byte no value explains alone is no difference without --bytes.
  ParameterBlock c = a;
  c[90] = 0x42;
  const std::string pathC = File("c.qvm");
  WriteBlock(pathC, c);
  EXPECT_EQ(Run({"diff", pathA, pathC}), cli::kExitOk);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(Run({"diff", pathA, pathC, "--bytes"}), cli::kExitDiffers);
  // A file against the servo.
  adapter->AttachServo(b);
  // With one path the file is compared with the attached servo's memory.
  EXPECT_EQ(Run({"diff", pathB}), cli::kExitOk);
  EXPECT_EQ(Run({"diff", pathA}), cli::kExitDiffers);
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
}

TEST_F(DeviceCommands, SetRoundTripsThroughTheCodecs) {
  adapter->AttachServo(sim::FreshServoMemory(sim::ServoKind::kPro));
  // Each value sits at an end of its pro range and all go out in one transfer.
  ASSERT_EQ(Run({"set", "torque=35", "trim=-20", "counter-assist=1", "direction=CW", "frequency=7",
                 "dead-band=20"}),
            cli::kExitOk)
      << err.str();
  const ProSettings pro = DecodeProBlock(adapter->Memory());
  EXPECT_EQ(pro.cxtTorque_sysamp, 35);
  EXPECT_EQ(pro.cxtrNutral, -20);
  EXPECT_EQ(pro.cxtCounterAss, 1);
  // CW is stored as 0.
  EXPECT_EQ(pro.cxtDir, 0);
  EXPECT_EQ(pro.cxtFreqency_fbkStep, 7);
  EXPECT_EQ(pro.cxtDB_DeadBand, 20);
  // 130 is the byte for counter-assist 1.
  EXPECT_EQ(adapter->Memory()[58], 130);
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 2);

  const std::string path = File("set.qvm");
  ParameterBlock file = sim::FreshServoMemory(sim::ServoKind::kStandard);
  WriteBlock(path, file);
  adapter->ClearLog();
  ASSERT_EQ(Run({"set", "--file", path, "damper=600", "direction=ccw", "trim=+3"}), cli::kExitOk)
      << err.str();
  const ParameterBlock changed = ReadBlock(path);
  const StandardSettings standard = DecodeStandardBlock(changed);
  EXPECT_EQ(standard.cxtrBoost, 600);
  // Direction names are taken in either case: "ccw" gives 1.
  EXPECT_EQ(standard.cxtrDir, 1);
  EXPECT_EQ(standard.cxtrNutral, 3);
  EXPECT_EQ(changed[10], 0x03);
  EXPECT_EQ(changed[11], 0x20);
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

TEST_F(DeviceCommands, SetRefusesBeforeAnythingIsWritten) {
  struct Case {
    sim::ServoKind servo;
    const char* assignment;
    int exit;
    const char* message;
  };
  // The ranges differ by model: dead-band is 1..19 on standard and 1..20 on pro, frequency 1..6
  // and 1..7.
  const Case cases[] = {
      {sim::ServoKind::kStandard, "torque=0", cli::kExitUsage, "1..35"},
      {sim::ServoKind::kStandard, "torque=36", cli::kExitUsage, "1..35"},
      {sim::ServoKind::kStandard, "dead-band=20", cli::kExitUsage, "1..19"},
      {sim::ServoKind::kPro, "dead-band=21", cli::kExitUsage, "1..20"},
      {sim::ServoKind::kStandard, "frequency=7", cli::kExitUsage, "1..6"},
      {sim::ServoKind::kPro, "frequency=8", cli::kExitUsage, "1..7"},
      {sim::ServoKind::kStandard, "trim=21", cli::kExitUsage, "-20..20"},
      {sim::ServoKind::kPro, "trim=-21", cli::kExitUsage, "-20..20"},
      {sim::ServoKind::kStandard, "damper=601", cli::kExitUsage, "1..600"},
      {sim::ServoKind::kPro, "counter-assist=51", cli::kExitUsage, "1..50"},
      {sim::ServoKind::kPro, "intl-torque=61", cli::kExitUsage, "1..60"},
      {sim::ServoKind::kStandard, "direction=2", cli::kExitUsage, "0..1 (or CW, CCW)"},
      {sim::ServoKind::kStandard, "direction=left", cli::kExitUsage, "0..1 (or CW, CCW)"},
      {sim::ServoKind::kStandard, "torque=ten", cli::kExitUsage, "whole number"},
      {sim::ServoKind::kStandard, "torque", cli::kExitUsage, "NAME=VALUE"},
      {sim::ServoKind::kStandard, "speed=3", cli::kExitUsage, "unknown setting 'speed'"},
      {sim::ServoKind::kStandard, "intl-torque=5", cli::kExitWrongServo, "setting of the pro servo"},
      {sim::ServoKind::kPro, "torque=5", cli::kExitOk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    const ParameterBlock memory = sim::FreshServoMemory(c.servo);
    adapter->AttachServo(memory);
    // A valid value first: nothing is written when a later one is refused.
    EXPECT_EQ(Run({"set", "max-power=2", c.assignment}), c.exit);
    EXPECT_THAT(err.str(), HasSubstr(c.message));
    if (c.exit != cli::kExitOk) {
      EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
      EXPECT_EQ(adapter->Memory(), memory);
      // Every refusal says that nothing was written.
      EXPECT_THAT(err.str(), HasSubstr("Nothing was written"));
    }
  }
}

TEST_F(DeviceCommands, PresetsAreWrittenReadBackAndRefusedForTheOtherModel) {
  struct Case {
    const char* name;
    std::uint8_t modeId;
    sim::ServoKind servo;
  };
  // The first two presets are for the standard servo and the other three for the pro servo.
  const Case cases[] = {{"standard", 2, sim::ServoKind::kStandard},
                        {"zelta", 3, sim::ServoKind::kStandard},
                        {"basic", 4, sim::ServoKind::kPro},
                        {"futaba", 5, sim::ServoKind::kPro},
                        {"sanwa", 6, sim::ServoKind::kPro}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParameterBlock image = PresetParameters(*PresetForMode(c.modeId));
    adapter->AttachServo(c.servo);
    ASSERT_EQ(Run({"preset", c.name}), cli::kExitOk) << err.str();
    // A preset replaces the whole block: the servo's memory equals the preset image.
    EXPECT_EQ(adapter->Memory(), image);
    ExpectBlockTransfer(Requests(CMD_WRITE_MEMORY), CMD_WRITE_MEMORY, &image);
    // Unlike write, a preset needs only the identifying read before its two write reports and the
    // read-back.
    EXPECT_THAT(Commands(),
                ElementsAre(CMD_ADAPTER_CHECK, CMD_STATUS, CMD_READ_MEMORY, CMD_READ_MEMORY,
                            CMD_WRITE_MEMORY, CMD_WRITE_MEMORY, CMD_READ_MEMORY, CMD_READ_MEMORY));
    const sim::ServoKind other =
        c.servo == sim::ServoKind::kPro ? sim::ServoKind::kStandard : sim::ServoKind::kPro;
    adapter->AttachServo(other);
    const ParameterBlock before = adapter->Memory();
    EXPECT_EQ(Run({"preset", c.name}), cli::kExitWrongServo);
    EXPECT_THAT(err.str(), HasSubstr("Nothing was written"));
    EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
    EXPECT_EQ(adapter->Memory(), before);
  }
  // An unknown preset name is a usage error, and nothing reaches the adapter.
  EXPECT_EQ(Run({"preset", "turbo"}), cli::kExitUsage);
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

TEST_F(DeviceCommands, ResetSucceedsOnlyOnTheConfirmingAnswer) {
  ASSERT_EQ(Run({"reset"}), cli::kExitOk) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("Success to default!"));
  const std::vector<Report> resets = Requests(CMD_FACTORY_RESET);
  ASSERT_EQ(resets.size(), 1u);
  // The reset request carries address 0 and length 1.
  EXPECT_EQ(resets[0][2], 0);
  EXPECT_EQ(resets[0][3], 0);
  EXPECT_EQ(resets[0][4], 1);
  // An answer byte of 0x00 does not confirm the reset.
  adapter->SetResetAnswer(0x00);
  EXPECT_EQ(Run({"reset"}), cli::kExitTransferFailed);
  EXPECT_THAT(out.str(), HasSubstr("Error! Can't set default!"));
  EXPECT_THAT(err.str(), HasSubstr("did not confirm"));
  adapter->SetResetAnswer(0xAA);
  // Request 2, the status request, goes unanswered.
  adapter->InjectFault({sim::FaultKind::kNoAnswer, 2, {}});
  EXPECT_EQ(Run({"reset"}), cli::kExitTransferFailed);
  EXPECT_THAT(err.str(), HasSubstr(std::string(LinkErrorText(LinkError::kTimeout))));
}

TEST_F(DeviceCommands, VerboseShowsEveryReportInHex) {
  ASSERT_EQ(Run({"-v", "status"}), cli::kExitOk);
  EXPECT_THAT(err.str(), HasSubstr("sent     04 91 "));
  EXPECT_THAT(err.str(), HasSubstr("sent     04 8A 00 00 04 00"));
  EXPECT_THAT(err.str(), HasSubstr("received "));
  ASSERT_EQ(Run({"status"}), cli::kExitOk);
  // Without -v nothing goes to standard error.
  EXPECT_EQ(err.str(), "");
}

TEST_F(DeviceCommands, QuietPrintsOnlyResults) {
  ASSERT_EQ(Run({"-q", "preset", "standard"}), cli::kExitOk);
  // -q silences the preset's messages; show's listing is a result and still prints.
  EXPECT_EQ(out.str(), "");
  ASSERT_EQ(Run({"-q", "show"}), cli::kExitOk);
  EXPECT_THAT(out.str(), HasSubstr("torque"));
}

// ---- the firmware upgrade ----------------------------------------------

const std::string kImage =
    "@0102QX-MDPRO$\r\n"
    "$0A0B\r\n"
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":0400200001020304D2\r\n"
    ":00000001FF\r\n";

// Adds a simulated bootloader of version 1, 2 on the rig's adapter, matching the image's version
// bytes 0x01 0x02, and writes the image encrypted under the default key byte to fw.sfw.
class Flash : public CliRig {
 protected:
  Flash() {
    bootloader.SetVersion(1, 2);
    bootloader.AttachTo(adapter);
    const FirmwareKeyBytes key = FirmwareKey(kDefaultFirmwareKeyByte);
    WriteFile(sfw,
              OpenSslContainer(Bytes(key.begin(), key.end()), Bytes(kImage.begin(), kImage.end())));
  }
  sim::SimulatedBootloader bootloader;
  // Initialised after the rig's members, so the temporary folder already exists.
  std::string sfw = File("fw.sfw");
};

TEST_F(Flash, UpgradesAProServoWithPlainProgressLines) {
  adapter->AttachServo(sim::ServoKind::kPro);
  ASSERT_EQ(Run({"--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}), cli::kExitOk)
      << err.str() << out.str();
  EXPECT_THAT(out.str(), HasSubstr("Sucess Update\xEF\xBC\x81"));
  EXPECT_THAT(out.str(), HasSubstr("progress 0%\n"));
  EXPECT_THAT(out.str(), HasSubstr("progress 80%\n"));
  // Bytes from both data records reached the bootloader's memory.
  EXPECT_EQ(bootloader.Firmware().at(0x0100), 0x21);
  EXPECT_EQ(bootloader.Firmware().at(0x0023), 0x04);
  EXPECT_FALSE(bootloader.InSession());
  EXPECT_EQ(Count(CMD_BOOT_HELLO), 1);
  // One handshake and one exit: the bootloader session was opened and left once.
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 1);
}

// The header's tag is known from the file: firmware of the other model never
// reaches the bootloader.
TEST_F(Flash, RefusesFirmwareOfTheOtherModelBeforeTheHandshake) {
  adapter->AttachServo(sim::ServoKind::kStandard);
  EXPECT_EQ(Run({"--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}),
            cli::kExitFirmwareRefused);
  EXPECT_THAT(err.str(), HasSubstr("a firmware file for QX-MD Pro, but a QX-MD is attached"));
  // Only the adapter check, the status request and the identifying read go out; no bootloader
  // command is sent.
  EXPECT_THAT(Commands(), ElementsAre(CMD_ADAPTER_CHECK, CMD_STATUS, CMD_READ_MEMORY, CMD_READ_MEMORY));
  EXPECT_TRUE(bootloader.Firmware().empty());
}

// Only the bootloader's answer tells its version bytes: a header for another
// bootloader is refused after the handshake, as the windows refuse it.
TEST_F(Flash, RefusesFirmwareOfAnotherBootloaderAfterTheHandshakeAsTheWindowsDo) {
  adapter->AttachServo(sim::ServoKind::kPro);
  // The version no longer matches the header's version bytes, which only the hello's answer
  // reveals.
  bootloader.SetVersion(1, 3);
  EXPECT_EQ(Run({"--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}),
            cli::kExitFirmwareRefused);
  EXPECT_THAT(out.str(), HasSubstr("Error 103:Firmware is incorrect."));
  EXPECT_EQ(Count(CMD_BOOT_HELLO), 1);
  EXPECT_EQ(Count(CMD_BOOT_DATA), 0);
  // The exit is still sent after a refusal, so the servo leaves its bootloader.
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 1);
  EXPECT_TRUE(bootloader.Firmware().empty());
}

TEST_F(Flash, APacketWithoutAnswerEndsWithTheTransferFailure) {
  adapter->AttachServo(sim::ServoKind::kPro);
  // Adapter check, status, block read (2), hello, mask, header packet, then
  // the packet of "$0A0B" gets no answer.
  adapter->InjectFault({sim::FaultKind::kNoAnswer, 8, {}});
  EXPECT_EQ(Run({"--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}),
            cli::kExitTransferFailed);
  EXPECT_THAT(out.str(), HasSubstr("Error Update\xEF\xBC\x81please check connect."));
  EXPECT_EQ(Count(CMD_BOOT_EXIT), 1);
  // Two data packets: the header packet and the one that went unanswered.
  EXPECT_EQ(Count(CMD_BOOT_DATA), 2);
  EXPECT_THAT(err.str(), HasSubstr("the upgrade ended"));
}

// The servo that does not confirm leaving its bootloader: the user is told,
// and the status is that of the end (a transfer failure after a complete
// transfer, a refused file after a refusal).
TEST_F(Flash, AnUnconfirmedExitIsToldAndIsNoSuccess) {
  adapter->AttachServo(sim::ServoKind::kPro);
  // Every exit attempt fails to write, so the exit is never confirmed and the bootloader stays in
  // session.
  adapter->InjectCommandFault(sim::FaultKind::kWriteFails, CMD_BOOT_EXIT, kExitAttempts);
  EXPECT_EQ(Run({"--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}),
            cli::kExitTransferFailed);
  EXPECT_THAT(out.str(), HasSubstr(std::string(upgrade_text::kExitUnconfirmed)));
  EXPECT_THAT(out.str(), Not(HasSubstr("Sucess Update")));
  EXPECT_EQ(bootloader.Firmware().at(0x0100), 0x21);
  EXPECT_TRUE(bootloader.InSession());
}

TEST_F(Flash, AnUnconfirmedExitAfterARefusalKeepsTheRefusalsStatus) {
  adapter->AttachServo(sim::ServoKind::kPro);
  bootloader.SetVersion(1, 3);
  adapter->InjectCommandFault(sim::FaultKind::kNoAnswer, CMD_BOOT_EXIT, kExitAttempts);
  EXPECT_EQ(Run({"--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}),
            cli::kExitFirmwareRefused);
  EXPECT_THAT(out.str(), HasSubstr("Firmware is incorrect."));
  // No packet went out: no transfer is spoken of.
  EXPECT_THAT(out.str(), HasSubstr(std::string(upgrade_text::kExitUnconfirmedNothingSent)));
  // The refusal came before any packet, so the text may not speak of a transfer.
  EXPECT_THAT(out.str(), Not(HasSubstr("transfer")));
}

// Every way an upgrade can end on the command line: its exit status, the
// messages the windows would show, and the cause on the error line, taken
// before the bootloader exit was sent.
TEST_F(Flash, EachOutcomeHasItsExitStatusAndNamesItsCause) {
  const std::string timeout(LinkErrorText(LinkError::kTimeout));
  const std::string writeFailed(LinkErrorText(LinkError::kWriteFailed));
  struct Case {
    const char* name;
    sim::ServoKind servo;
    std::function<void()> setup;
    std::vector<std::string> args;  // after --key-byte
    int exit;
    std::string shown;  // on standard output, the windows' text
    std::string error;  // on standard error; empty for none
    int exitsTaken;     // exit requests the adapter took
    int hellos = 1;     // 0: refused before the handshake
  };
  const std::string key = std::to_string(kDefaultFirmwareKeyByte);
  // XOR with 1 always yields a byte different from the default.
  const std::string otherKey = std::to_string(kDefaultFirmwareKeyByte ^ 1);
  // clang-format off
  const std::vector<Case> cases = {
      {"done", sim::ServoKind::kPro, {}, {"--key-byte", key, "flash", sfw}, cli::kExitOk,
       "Sucess Update\xEF\xBC\x81", "", 1},
      {"no bootloader answer", sim::ServoKind::kPro,
       [this] { adapter->InjectFault({sim::FaultKind::kNoAnswer, 5, {}}); },
       {"--key-byte", key, "flash", sfw}, cli::kExitTransferFailed, "Boot Version:ERROR!",
       "the upgrade ended: the servo's bootloader did not answer the handshake (" + timeout + ")",
       1},
      {"mask unanswered", sim::ServoKind::kPro,
       [this] { adapter->InjectFault({sim::FaultKind::kNoAnswer, 6, {}}); },
       {"--key-byte", key, "flash", sfw}, cli::kExitTransferFailed,
       "Error Update-01\xEF\xBC\x81please check connect.",
       "the upgrade ended: the upload mask exchange failed (" + timeout + ")", 1},
      {"packet unanswered", sim::ServoKind::kPro,
       [this] { adapter->InjectFault({sim::FaultKind::kNoAnswer, 8, {}}); },
       {"--key-byte", key, "flash", sfw}, cli::kExitTransferFailed,
       "Error Update\xEF\xBC\x81please check connect.",
       "the packet of image line 2 was not answered as it must be (" + timeout + ")", 1},
      {"packet answered wrongly", sim::ServoKind::kPro,
       [this] {
         // Request 9: the packet of the first data record, image line 3.
         adapter->InjectFault({sim::FaultKind::kWrongAnswer, 9,
                                 sim::SimulatedBootloader::CorruptAnswerByte});
       },
       {"--key-byte", key, "flash", sfw}, cli::kExitTransferFailed,
       "Error Update\xEF\xBC\x81please check connect.",
       "the packet of image line 3 was not answered as it must be (a wrong answer)", 1},
      // The packet's cause survives the exit that fails after it.
      {"packet unanswered, exit unconfirmed", sim::ServoKind::kPro,
       [this] {
         adapter->InjectFault({sim::FaultKind::kNoAnswer, 8, {}});
         adapter->InjectCommandFault(sim::FaultKind::kWriteFails, CMD_BOOT_EXIT, kExitAttempts);
       },
       {"--key-byte", key, "flash", sfw}, cli::kExitTransferFailed,
       std::string(upgrade_text::kExitUnconfirmedBrokenOff),
       "line 2 was not answered as it must be (" + timeout +
           "); the servo did not confirm leaving its bootloader (" + writeFailed + ")",
       0},
      {"done, exit unconfirmed", sim::ServoKind::kPro,
       [this] {
         adapter->InjectCommandFault(sim::FaultKind::kWriteFails, CMD_BOOT_EXIT, kExitAttempts);
       },
       {"--key-byte", key, "flash", sfw}, cli::kExitTransferFailed,
       std::string(upgrade_text::kExitUnconfirmed),
       "every line was sent, but the servo did not confirm leaving its bootloader (" +
           writeFailed + ")",
       0},
      {"header of another bootloader", sim::ServoKind::kPro,
       [this] { bootloader.SetVersion(2, 2); }, {"--key-byte", key, "flash", sfw},
       cli::kExitFirmwareRefused, "Error 103:Firmware is incorrect.",
       "the firmware is not for this servo's model or bootloader version", 1},
      // The file's own faults are found before the servo hears of it.
      {"header of the other model", sim::ServoKind::kStandard, {},
       {"--key-byte", key, "flash", sfw}, cli::kExitFirmwareRefused, "",
       "a firmware file for QX-MD Pro, but a QX-MD is attached", 0, 0},
      {"file missing", sim::ServoKind::kPro, {},
       {"--key-byte", key, "flash", File("missing.sfw")}, cli::kExitFirmwareRefused, "",
       "missing.sfw': no such file. Nothing was sent to the servo.", 0, 0},
      {"other key", sim::ServoKind::kPro, {}, {"--key-byte", otherKey, "flash", sfw},
       cli::kExitFirmwareRefused, "", "not a firmware file for this key", 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without faults and with a 1, 2 bootloader, since earlier cases change both.
    adapter->ClearFaults();
    bootloader.SetVersion(1, 2);
    adapter->AttachServo(c.servo);
    if (c.setup) c.setup();
    EXPECT_EQ(Run(c.args), c.exit) << err.str();
    EXPECT_THAT(out.str(), HasSubstr(c.shown));
    if (c.error.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_THAT(err.str(), HasSubstr(c.error));
    }
    EXPECT_EQ(Count(CMD_BOOT_HELLO), c.hellos);
    EXPECT_EQ(Count(CMD_BOOT_EXIT), c.exitsTaken);
    if (c.exit == cli::kExitOk) {
      EXPECT_FALSE(bootloader.InSession());
    }
  }
}

// The ends the command line never reaches (it identifies the servo and holds
// a checked adapter first) still map to their documented statuses.
TEST(FlashStatus, EveryEndHasItsDocumentedStatus) {
  struct Case {
    UpgradeEnd end;
    bool exitConfirmed;
    int exit;
    UpgradeResult result;
  };
  // A refused file keeps its status whether or not the exit was confirmed, while a finished
  // upgrade whose exit is unconfirmed gets the transfer-failed status though its result is still
  // kDone.
  const Case cases[] = {
      {UpgradeEnd::kWrongEditor, false, cli::kExitWrongServo, UpgradeResult::kRefusedBeforeStart},
      {UpgradeEnd::kNoServo, false, cli::kExitWrongServo, UpgradeResult::kRefusedBeforeStart},
      {UpgradeEnd::kAdapterNotReady, false, cli::kExitNoAdapter, UpgradeResult::kRefusedBeforeStart},
      {UpgradeEnd::kNoBootloader, true, cli::kExitTransferFailed, UpgradeResult::kTransferFailed},
      {UpgradeEnd::kCancelled, true, cli::kExitTransferFailed, UpgradeResult::kCancelled},
      {UpgradeEnd::kFileRefused, true, cli::kExitFirmwareRefused, UpgradeResult::kFirmwareRefused},
      {UpgradeEnd::kFileRefused, false, cli::kExitFirmwareRefused, UpgradeResult::kFirmwareRefused},
      {UpgradeEnd::kMaskFailed, true, cli::kExitTransferFailed, UpgradeResult::kTransferFailed},
      {UpgradeEnd::kHeaderRejected, true, cli::kExitFirmwareRefused, UpgradeResult::kFirmwareRefused},
      {UpgradeEnd::kPacketFailed, true, cli::kExitTransferFailed, UpgradeResult::kTransferFailed},
      {UpgradeEnd::kInterrupted, true, cli::kExitInterrupted, UpgradeResult::kInterrupted},
      {UpgradeEnd::kDone, true, cli::kExitOk, UpgradeResult::kDone},
      {UpgradeEnd::kDone, false, cli::kExitTransferFailed, UpgradeResult::kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    UpgradeOutcome outcome;
    outcome.end = c.end;
    outcome.exitConfirmed = c.exitConfirmed;
    EXPECT_EQ(cli::UpgradeExitStatus(outcome), c.exit);
    EXPECT_EQ(outcome.Result(), c.result);
    // Only a successful upgrade has no outcome text.
    EXPECT_EQ(UpgradeOutcomeText(outcome).empty(), c.exit == cli::kExitOk);
  }
}

TEST_F(Flash, VerbosePrintsEveryReportOfTheUpgrade) {
  adapter->AttachServo(sim::ServoKind::kPro);
  ASSERT_EQ(Run({"-v", "--key-byte", std::to_string(kDefaultFirmwareKeyByte), "flash", sfw}),
            cli::kExitOk)
      << err.str();
  // The hello with its four bytes, the mask, the packets and the exit with
  // FF 55 AA, each followed by its answer.
  EXPECT_THAT(err.str(), HasSubstr("sent     04 80 04 01 02 03 04"));
  EXPECT_THAT(err.str(), HasSubstr("sent     04 81 16 "));
  EXPECT_THAT(err.str(), HasSubstr("sent     04 82 16 "));
  EXPECT_THAT(err.str(), HasSubstr("sent     04 83 16 FF 55 AA"));
  std::size_t sent = 0;
  std::size_t received = 0;
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("sent     ")) ++sent;
    if (line.starts_with("received ")) ++received;
  }
  EXPECT_EQ(sent, adapter->WrittenReports().size());
  // Every written report is echoed once as sent, and each has one received line.
  EXPECT_EQ(received, sent);
  // The progress and the windows' texts stay on standard output.
  EXPECT_THAT(out.str(), HasSubstr("progress 0%\n"));
  EXPECT_THAT(out.str(), HasSubstr("Sucess Update\xEF\xBC\x81"));
  // The hex echo goes only to standard error.
  EXPECT_THAT(out.str(), Not(HasSubstr("sent ")));
}

// ---- one servo after another -------------------------------------------

class Each : public CliRig {};

// The servo comes, is exchanged for another, goes, comes back: the pause
// between status requests is the test's clock.
TEST_F(Each, WritesEveryServoOnceAndStopsBetweenServosOnInterrupt) {
  // The run starts with no servo, so the first thing --each does is wait.
  adapter->RemoveServo();
  const std::string path = File("set.qvm");
  ParameterBlock file = sim::FreshServoMemory(sim::ServoKind::kStandard);
  file[12] = 7;
  WriteBlock(path, file);
  std::vector<ParameterBlock> programmed;
  int polls = 0;
  // At each wait: attach servo 1, remove it, attach a pro servo (refused),
  // remove it, attach servo 3, then interrupt while waiting for removal. A
  // removal takes two ticks without a servo, as in the windows' poll.
  onPause = [&](int ms) {
    // Only the 700 ms waits between status requests count as ticks; the 25 ms pauses inside
    // transfers are ignored.
    if (ms != 700) return;
    ++polls;
    switch (polls) {
      case 2: adapter->AttachServo(sim::ServoKind::kStandard); break;
      case 3:
        // The servo's memory is captured before its removal, after its write has finished.
        programmed.push_back(adapter->Memory());
        adapter->RemoveServo();
        break;
      case 5: adapter->AttachServo(sim::ServoKind::kPro); break;
      case 6: adapter->RemoveServo(); break;
      case 8: adapter->AttachServo(sim::FreshServoMemory(sim::ServoKind::kStandard)); break;
      case 9:
        programmed.push_back(adapter->Memory());
        interrupted = true;
        break;
      default: break;
    }
  };
  const int status = Run({"--each", "write", path});
  EXPECT_EQ(status, cli::kExitInterrupted);
  EXPECT_THAT(out.str(), HasSubstr("servo 1: done"));
  EXPECT_THAT(out.str(), HasSubstr("servo 2: failed (exit status 4): '" + path +
                                   "' holds settings of a standard servo"));
  EXPECT_THAT(out.str(), HasSubstr("servo 3: done"));
  // The interrupt came while servo 3 was still attached, so no fourth servo is waited for.
  EXPECT_THAT(out.str(), Not(HasSubstr("servo 4")));
  EXPECT_THAT(out.str(), HasSubstr("summary: 2 done, 1 failed (interrupted)\n"));
  EXPECT_THAT(err.str(), HasSubstr(std::string(cli::kInterruptAcknowledgement)));
  ASSERT_EQ(programmed.size(), 2u);
  for (const ParameterBlock& memory : programmed) EXPECT_EQ(memory[12], 7);
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 4);  // two servos, two reports each
  // Every wait asks for the status every 700 ms.
  for (const auto& entry : adapter->Log()) {
    if (entry.kind == sim::LogEntry::Kind::kPause) {
      EXPECT_TRUE(entry.milliseconds == 700 || entry.milliseconds == 25);
    }
  }
}

TEST_F(Each, AnInterruptBeforeAnyServoEndsWithAnEmptySummary) {
  adapter->RemoveServo();
  // Every pause raises the flag, so the first check of the wait sees it.
  onPause = [&](int) { interrupted = true; };
  EXPECT_EQ(Run({"--each", "preset", "zelta"}), cli::kExitInterrupted);
  EXPECT_THAT(out.str(), HasSubstr("summary: 0 done, 0 failed (interrupted)"));
  // Acknowledged once, by the first check that saw it.
  EXPECT_EQ(err.str(), "quorvel-cli: " + std::string(cli::kInterruptAcknowledgement) + "\n");
  EXPECT_EQ(Count(CMD_WRITE_MEMORY), 0);
}

TEST_F(Each, AnInterruptDuringATransferWaitsForItsEnd) {
  int polls = 0;
  // The interrupt arrives during the preset write's pauses; the servo is
  // still written and read back in full, then the tool stops.
  onPause = [&](int ms) {
    // Only the transfer's 25 ms pauses raise the interrupt; polls staying 0 shows no wait for
    // another servo followed.
    if (ms == 25) interrupted = true;
    if (ms == 700) ++polls;
  };
  EXPECT_EQ(Run({"--each", "preset", "zelta"}), cli::kExitInterrupted);
  EXPECT_EQ(adapter->Memory(), PresetParameters(PRESET_BLOCKS[1]));
  EXPECT_THAT(out.str(), HasSubstr("servo 1: done"));
  EXPECT_THAT(out.str(), HasSubstr("summary: 1 done, 0 failed (interrupted)"));
  EXPECT_EQ(polls, 0);
}

TEST_F(Each, AnAdapterThatGoesAwayEndsTheRun) {
  int polls = 0;
  onPause = [&](int ms) {
    // The second wait tick unplugs the adapter, after servo 1 was done.
    if (ms == 700 && ++polls == 2) adapter->SetPlugged(false);
  };
  EXPECT_EQ(Run({"--each", "set", "torque=9"}), cli::kExitNoAdapter);
  EXPECT_THAT(out.str(), HasSubstr("servo 1: done"));
  EXPECT_THAT(out.str(), HasSubstr("summary: 1 done, 0 failed"));
  EXPECT_THAT(err.str(), HasSubstr("the adapter is gone"));
}

TEST_F(Each, OnlyForCommandsThatChangeAServo) {
  // show and reset, and set on a file, are refused with --each before any report.
  EXPECT_EQ(Run({"--each", "show"}), cli::kExitUsage);
  EXPECT_EQ(Run({"--each", "reset"}), cli::kExitUsage);
  EXPECT_EQ(Run({"--each", "set", "--file", File("x.qvm"), "torque=5"}), cli::kExitUsage);
  EXPECT_TRUE(adapter->WrittenReports().empty());
}

// ---- set-up codes ------------------------------------------------------

namespace codes {

// The positions the named values show, used to compare two blocks by what the sliders display
// rather than byte for byte.
std::vector<int> ShownPositions(ServoModel model, const ParameterBlock& block) {
  std::vector<int> positions;
  for (const NamedValue& value : NamedValues(model, block)) positions.push_back(value.position);
  return positions;
}

class SetupCodes : public CliRig {};

// The servo's code and a saved file's code are one code; the code goes
// wherever a file goes, and writing it gives another servo the same values.
TEST_F(SetupCodes, AServosCodeWrittenToAnotherServoGivesItTheSameValues) {
  for (const sim::ServoKind kind : {sim::ServoKind::kStandard, sim::ServoKind::kPro}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const ServoModel model = kind == sim::ServoKind::kPro ? kServoPro : kServoStandard;
    const ParameterBlock first = Canonical(kind, 7);
    adapter->AttachServo(first);
    ASSERT_EQ(Run({"code", "--servo"}), cli::kExitOk) << err.str();
    // The code is the first line of the output.
    const std::string code = out.str().substr(0, out.str().find('\n'));
    EXPECT_EQ(code, SetupCodeOfBlock(model, first));
    ASSERT_EQ(Run({"read", File("first.qvm")}), cli::kExitOk);
    ASSERT_EQ(Run({"code", File("first.qvm")}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(), code + "\n");

    ASSERT_EQ(Run({"show", code}), cli::kExitOk) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("torque"));
    // diff against a code compares with the attached servo, which still holds first.
    EXPECT_EQ(Run({"diff", code}), cli::kExitOk) << "the servo holds the code's values";

    const ParameterBlock second = Canonical(kind, 19);
    adapter->AttachServo(second);
    EXPECT_EQ(Run({"diff", code}), cli::kExitDiffers);
    ASSERT_EQ(Run({"write", code}), cli::kExitOk) << err.str();
    EXPECT_EQ(ShownPositions(model, adapter->Memory()), ShownPositions(model, first));
    EXPECT_EQ(adapter->Memory()[90], second[90]) << "bytes no slider sets stay the servo's";
  }
}

TEST_F(SetupCodes, SetOnACodePrintsTheChangedCodeAndALinkCarriesIt) {
  const std::string code =
      SetupCodeOfBlock(kServoStandard, sim::FreshServoMemory(sim::ServoKind::kStandard));
  ASSERT_EQ(Run({"set", "--file", code, "torque=3"}), cli::kExitOk) << err.str();
  const std::string changed = out.str().substr(0, out.str().find('\n'));
  const SetupCodeReading reading = ReadSetupCode(changed);
  ASSERT_TRUE(reading.code) << changed;
  // values[1] is torque in the standard model's order.
  EXPECT_EQ(reading.code->values[1].name, "torque");
  EXPECT_EQ(reading.code->values[1].position, 3);
  EXPECT_TRUE(adapter->WrittenReports().empty());

  ASSERT_EQ(Run({"--json", "code", changed, "--link", "https://example.org/quorvel/"}), cli::kExitOk);
  const nlohmann::json document = nlohmann::json::parse(out.str());
  EXPECT_EQ(document["code"], changed);
  EXPECT_EQ(document["model"], "standard");
  EXPECT_EQ(document["link"], "https://example.org/quorvel/#setup=" + changed);
  // A base without a scheme, one with a fragment and one with a space are all refused.
  for (const char* base : {"example.org", "https://example.org/#x", "https://exa mple.org/"}) {
    EXPECT_EQ(Run({"code", changed, "--link", base}), cli::kExitUsage) << base;
  }
  // code without a file, a code or --servo is a usage error.
  EXPECT_EQ(Run({"code"}), cli::kExitUsage);
}

// A code is checked whole before the servo hears anything: a damaged one,
// or one of the other model, changes nothing.
TEST_F(SetupCodes, ABadCodeOrOneOfTheOtherModelIsRefusedBeforeAnythingIsSent) {
  const ParameterBlock memory = adapter->Memory();
  const std::string pro = SetupCodeOfBlock(kServoPro, sim::FreshServoMemory(sim::ServoKind::kPro));
  std::string damaged = SetupCodeOfBlock(kServoStandard, memory);
  // Changes character 4 to another one: 7 becomes 8, anything else becomes 7, so the code always
  // differs.
  damaged[4] = damaged[4] == '7' ? '8' : '7';
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"write", damaged}, cli::kExitUsage, "mistyped or changed. Nothing was changed."},
      {{"write", SetupCodeOfBlock(kServoStandard, memory).substr(0, 12)}, cli::kExitUsage, "cut"},
      {{"write", pro}, cli::kExitWrongServo, "holds settings of a pro servo"},
      {{"set", "--file", damaged, "torque=3"}, cli::kExitUsage, "mistyped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_THAT(err.str(), HasSubstr(c.says));
    // No case sends a write request, even those that reach the servo's identifying read.
    EXPECT_THAT(Commands(), Not(::testing::Contains(CMD_WRITE_MEMORY)));
    EXPECT_EQ(adapter->Memory(), memory);
  }
}

}  // namespace codes
}  // namespace
}  // namespace quorvel::test
