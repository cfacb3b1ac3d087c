// quorvel-cli run as a separate process: exit statuses and messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "firmware/firmware_key.h"
#include "firmware/openssl_reference.h"
#include "firmware/test_files.h"

namespace quorvel {
namespace {

using test::Bytes;
using ::testing::HasSubstr;
using ::testing::Not;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

const std::string kImage =
    "@0102QX-MDPRO$\r\n"
    "$0A0B\r\n"
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":0400200001020304D2\r\n"
    ":00000001FF\r\n";

class Cli : public ::testing::Test {
 protected:
  // Runs the tool with its settings under a private config folder.
  CliRun RunCli(const std::string& args) {
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    const std::string command = "XDG_CONFIG_HOME='" + config.path().string() + "' '" +
                                QUORVEL_CLI + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    CliRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes o = test::ReadFile(out);
    const Bytes e = test::ReadFile(err);
    run.out.assign(o.begin(), o.end());
    run.err.assign(e.begin(), e.end());
    return run;
  }

  std::string Sfw(const std::string& name, const std::string& text,
                  std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
    const FirmwareKeyBytes key = FirmwareKey(keyByte);
    const std::string path = dir.file(name);
    test::WriteFile(path, test::OpenSslContainer(Bytes(key.begin(), key.end()),
                                                 Bytes(text.begin(), text.end())));
    return path;
  }

  void WriteSetting(const std::string& line) {
    std::filesystem::create_directories(config.path() / "Quorvel");
    test::WriteText((config.path() / "Quorvel" / "Quorvel.conf").string(),
                    "[firmware]\n" + line + "\n");
  }

  test::TempDir dir;
  test::TempDir config;
};

TEST_F(Cli, HelpListsCommandsAndOption) {
  const CliRun run = RunCli("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("sfw encrypt IN OUT"));
  EXPECT_THAT(run.out, HasSubstr("sfw decrypt IN OUT"));
  EXPECT_THAT(run.out, HasSubstr("sfw inspect FILE"));
  EXPECT_THAT(run.out, HasSubstr("--key-byte N"));
  EXPECT_EQ(run.err, "");
}

TEST_F(Cli, WrongCommandLinesExitWith2AndSayWhy) {
  const char* cases[] = {"",
                         "frobnicate",
                         "sfw",
                         "sfw shred x",
                         "sfw encrypt only-one",
                         "sfw inspect a b",
                         "--key-byte 256 sfw inspect x",
                         "--key-byte",
                         "--key-byte=0x1G sfw inspect x",
                         "--loud sfw inspect x"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("quorvel-cli: "));
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Cli, EncryptThenDecryptRoundTrips) {
  const std::string text = dir.file("fw.txt");
  test::WriteText(text, kImage);
  const std::string sfw = dir.file("fw.sfw");
  const std::string back = dir.file("back.txt");
  ASSERT_EQ(RunCli("sfw encrypt '" + text + "' '" + sfw + "'").status, 0);
  const FirmwareKeyBytes key = FirmwareKey();
  EXPECT_EQ(test::ReadFile(sfw), test::OpenSslContainer(Bytes(key.begin(), key.end()),
                                                        Bytes(kImage.begin(), kImage.end())));
  const CliRun run = RunCli("sfw decrypt '" + sfw + "' '" + back + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(test::ReadFile(back), Bytes(kImage.begin(), kImage.end()));
}

TEST_F(Cli, KeyByteFromOptionOrSetting) {
  const std::string sfw = Sfw("k11.sfw", kImage, 0x11);
  const std::string out = dir.file("out.txt");

  CliRun run = RunCli("sfw decrypt '" + sfw + "' '" + out + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("another key"));
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing half-written is left

  EXPECT_EQ(RunCli("--key-byte 0x11 sfw decrypt '" + sfw + "' '" + out + "'").status, 0);
  EXPECT_EQ(RunCli("sfw decrypt '" + sfw + "' '" + out + "' --key-byte=17").status, 0);

  WriteSetting("keyByte=0x11");
  run = RunCli("sfw decrypt '" + sfw + "' '" + out + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  // The option wins over the setting.
  EXPECT_EQ(RunCli("--key-byte 0x12 sfw decrypt '" + sfw + "' '" + out + "'").status, 1);

  WriteSetting("keyByte=banana");
  run = RunCli("sfw inspect '" + Sfw("default.sfw", kImage) + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, HasSubstr("warning"));
  EXPECT_THAT(run.err, HasSubstr("firmware/keyByte"));
  EXPECT_THAT(run.err, Not(HasSubstr("banana")));
}

TEST_F(Cli, FailuresExitWith1AndExplain) {
  const Bytes full = test::ReadFile(Sfw("full.sfw", kImage));
  const std::string cut = dir.file("cut.sfw");
  test::WriteFile(cut, Bytes(full.begin(), full.end() - 16));
  const std::string ragged = dir.file("ragged.sfw");
  test::WriteFile(ragged, Bytes(full.begin(), full.end() - 3));
  const std::string out = dir.file("out.txt");
  const std::string missing = dir.file("missing");

  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"sfw decrypt '" + missing + "' '" + out + "'", "cannot open"},
      {"sfw decrypt '" + cut + "' '" + out + "'", "cut short"},
      {"sfw decrypt '" + ragged + "' '" + out + "'", "damaged"},
      {"sfw decrypt '" + cut + "' '" + dir.file("no/such/dir") + "'", "cannot write"},
      {"sfw decrypt '" + cut + "' '" + cut + "'", "same file"},
      {"sfw encrypt '" + missing + "' '" + out + "'", "cannot open"},
      {"sfw encrypt '" + cut + "' '" + dir.file("no/such/dir") + "'", "cannot encrypt"},
      {"sfw inspect '" + missing + "'", "Cannot open"},
      {"sfw inspect '" + cut + "'", "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(test::ReadFile(cut), Bytes(full.begin(), full.end() - 16));
}

TEST_F(Cli, InspectDescribesAnAcceptedImage) {
  // A key byte that shows up nowhere in the file's text or the report.
  const CliRun run = RunCli("--key-byte 0xC3 sfw inspect '" + Sfw("fw.sfw", kImage, 0xC3) + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* part : {"version bytes:  0x01 0x02", "\"QX-MDPRO\" (pro model)",
                           "marker \"@\":     present", "lines:          5",
                           "\"$\" lines:    2", "data records: 2", "both kinds:   0",
                           "other:        1", "data bytes:     20",
                           "address range:  0x0020-0x010F", "upload check:   accepted"}) {
    EXPECT_THAT(run.out, HasSubstr(part));
  }
  for (const char* key : {"C3", "c3", "195"}) {
    EXPECT_THAT(run.out + run.err, Not(HasSubstr(key)));
  }
}

TEST_F(Cli, InspectNamesTheFirstProblem) {
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"@0102QX-MDXXX\n:10010000214601360121470136007EFE09D2190141\n$12\n",
       "line 2: data record checksum"},
      {"@0102QX-MDXXX\n$1\n", "line 2: \"$\" line"},
      {"X0102QX-MDPRO\n", "line 1: the header has no \"@\" marker"},
      {"@0102QX-MDABC\n", "line 1: the model tag names neither"},
      {"\n", "line 1: header line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CliRun run = RunCli("sfw inspect '" + Sfw("bad.sfw", c.text) + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("upload check:   refused, " + c.problem));
    EXPECT_THAT(run.err, HasSubstr("would be refused for upload: " + c.problem));
  }
  const CliRun empty = RunCli("sfw inspect '" + Sfw("empty.sfw", "") + "'");
  EXPECT_EQ(empty.status, 1);
  EXPECT_THAT(empty.err, HasSubstr("holds no lines"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The built binary against its own simulated adapter, as a user would try it.
TEST_F(Cli, SimulatedServoEndToEnd) {
  CliRun run = RunCli("--simulate=standard status");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("model       standard"));
  const std::string file = dir.file("servo.qvm");
  run = RunCli("--simulate=pro read '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFile(file).size(), 95u);
  run = RunCli("show --json '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"model\": \"pro\""));
  run = RunCli("--simulate=standard write '" + file + "'");
  EXPECT_EQ(run.status, 4);
  EXPECT_THAT(run.err, HasSubstr("holds settings of a pro servo"));
  run = RunCli("--simulate=pro -v set torque=20 counter-assist=9");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("sent     04 CB 00 00 3B"));
  run = RunCli("--simulate=pro set torque=36");
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("1..35"));
  run = RunCli("--simulate=standard preset zelta");
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunCli("--simulate=standard reset");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Success to default!"));
  run = RunCli("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("quorvel-cli "));
}

TEST_F(Cli, HelpDocumentsEveryCommandSettingAndExitStatus) {
  const CliRun run = RunCli("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* part : {"list", "status", "read [FILE]", "write FILE", "show [FILE]",
                           "diff FILE [FILE2]", "set NAME=VALUE...", "preset NAME", "reset",
                           "flash FILE", "--each", "--device PATH", "--simulate", "--json",
                           "--quiet", "--verbose", "--version", "dead-band", "counter-assist",
                           "Exit status:", "  7  the firmware file was refused"}) {
    EXPECT_THAT(run.out, HasSubstr(part)) << part;
  }
}

}  // namespace
}  // namespace quorvel
