// quorvel-cli run as a separate process: exit statuses and messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "firmware/firmware_key.h"
#include "firmware/openssl_reference.h"
#include "firmware/test_files.h"

namespace quorvel {
namespace {

using test::Bytes;
using ::testing::HasSubstr;
using ::testing::Not;

// Outcome of one child run: status is the exit code, or -1 when the shell did not end normally;
// out and err hold the whole captured streams.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The inspect test expects this image to count as 5 lines, 2 "$" lines, 2 data records, 20 data
// bytes and the address range 0x0020-0x010F; its lines end in CR LF.
const std::string kImage =
    "@0102QX-MDPRO$\r\n"
    "$0A0B\r\n"
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":0400200001020304D2\r\n"
    ":00000001FF\r\n";

class Cli : public ::testing::Test {
 protected:
  // Runs the tool with its settings under a private config folder. A watchdog
  // (timeout) ends a run that hangs, which then fails with status 124.
  CliRun RunCli(const std::string& args, const std::string& shellPrefix = "") {
    const std::string out = logs.file("stdout.txt");
    const std::string err = logs.file("stderr.txt");
    // Arguments are pasted into a shell line as they are, so callers wrap paths in single quotes
    // themselves. XDG_CONFIG_HOME points at this test's own config folder, so only settings
    // written by WriteSetting apply. shellPrefix comes first so it can set a umask or run the
    // whole line as another user.
    const std::string command = shellPrefix + "XDG_CONFIG_HOME='" + config.path().string() +
                                "' timeout 60 '" + QUORVEL_CLI + "' " + args + " >'" + out + "' 2>'" +
                                err + "'";
    const int raw = std::system(command.c_str());
    CliRun run;
    // std::system returns a wait status: only a normal exit yields a code, and a death by signal
    // becomes -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    EXPECT_NE(run.status, 124) << "quorvel-cli " << args << " hung";
    const Bytes o = test::ReadFile(out);
    const Bytes e = test::ReadFile(err);
    run.out.assign(o.begin(), o.end());
    run.err.assign(e.begin(), e.end());
    return run;
  }

  // Writes the text inside the reference container under the key made from keyByte and returns the
  // path. The default key byte means such a file decrypts without --key-byte.
  std::string Sfw(const std::string& name, const std::string& text,
                  std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
    const FirmwareKeyBytes key = FirmwareKey(keyByte);
    const std::string path = dir.file(name);
    test::WriteFile(path, test::OpenSslContainer(Bytes(key.begin(), key.end()),
                                                 Bytes(text.begin(), text.end())));
    return path;
  }

  // Each call rewrites the whole settings file with one line under [firmware], so a later call
  // drops the setting of an earlier one.
  void WriteSetting(const std::string& line) {
    std::filesystem::create_directories(config.path() / "Quorvel");
    test::WriteText((config.path() / "Quorvel" / "Quorvel.conf").string(),
                    "[firmware]\n" + line + "\n");
  }

  test::TempDir dir;
  test::TempDir config;
  test::TempDir logs;
};

// Sorted so that two listings compare equal whatever the directory's iteration order; tests use it
// to prove a run left no file behind and removed none.
std::vector<std::string> Entries(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
  // Each line breaks the command line in one way: no command, an unknown command or subcommand, a
  // wrong argument count, a key byte out of range or malformed, an option without its value, an
  // unknown option.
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
    // A usage error writes nothing to standard output.
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Cli, EncryptThenDecryptRoundTrips) {
  const std::string text = dir.file("fw.txt");
  test::WriteText(text, kImage);
  const std::string sfw = dir.file("fw.sfw");
  const std::string back = dir.file("back.txt");
  // The paths are single-quoted because RunCli hands the whole line to a shell.
  ASSERT_EQ(RunCli("sfw encrypt '" + text + "' '" + sfw + "'").status, 0);
  const FirmwareKeyBytes key = FirmwareKey();
  // The encrypted file must equal the reference container byte for byte; decrypting back alone
  // would not prove that.
  EXPECT_EQ(test::ReadFile(sfw),
            test::OpenSslContainer(Bytes(key.begin(), key.end()), Bytes(kImage.begin(), kImage.end())));
  const CliRun run = RunCli("sfw decrypt '" + sfw + "' '" + back + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(test::ReadFile(back), Bytes(kImage.begin(), kImage.end()));
}

TEST_F(Cli, KeyByteFromOptionOrSetting) {
  const std::string sfw = Sfw("k11.sfw", kImage, 0x11);
  const std::string out = dir.file("out.txt");

  // Encrypted under 0x11 but decrypted under the default key byte, so the tool must refuse it.
  CliRun run = RunCli("sfw decrypt '" + sfw + "' '" + out + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("another key"));
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing half-written is left

  EXPECT_EQ(RunCli("--key-byte 0x11 sfw decrypt '" + sfw + "' '" + out + "'").status, 0);
  // The option is taken in both its spaced and its = form, and before or after the command; 17 is
  // 0x11 written in decimal.
  EXPECT_EQ(RunCli("sfw decrypt '" + sfw + "' '" + out + "' --key-byte=17").status, 0);

  WriteSetting("keyByte=0x11");
  run = RunCli("sfw decrypt '" + sfw + "' '" + out + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  // The option wins over the setting.
  EXPECT_EQ(RunCli("--key-byte 0x12 sfw decrypt '" + sfw + "' '" + out + "'").status, 1);

  // An unreadable setting only warns: the run falls back to the default key byte, which opens
  // default.sfw, and the warning names the setting but never echoes its value.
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
  // cut loses its last 16 bytes and ragged its last 3; the cases below expect the tool to call the
  // first "cut short" and the second "damaged".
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
  // Every case must fail with status 1 and its message, and none may create out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The same-file case and the write-failure cases all read cut, so it must still hold exactly its
  // bytes.
  EXPECT_EQ(test::ReadFile(cut), Bytes(full.begin(), full.end() - 16));
}

TEST_F(Cli, InspectDescribesAnAcceptedImage) {
  // A key byte that shows up nowhere in the file's text or the report.
  const CliRun run = RunCli("--key-byte 0xC3 sfw inspect '" + Sfw("fw.sfw", kImage, 0xC3) + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* part :
       {"version bytes:  0x01 0x02", "\"QX-MDPRO\" (pro model)", "marker \"@\":     present",
        "lines:          5", "\"$\" lines:    2", "data records: 2", "both kinds:   0",
        "other:        1", "data bytes:     20", "address range:  0x0020-0x010F",
        "upload check:   accepted"}) {
    EXPECT_THAT(run.out, HasSubstr(part));
  }
  // The key byte may not appear in hex of either case or in decimal on either stream.
  for (const char* key : {"C3", "c3", "195"}) {
    EXPECT_THAT(run.out + run.err, Not(HasSubstr(key)));
  }
}

TEST_F(Cli, InspectNamesTheFirstProblem) {
  struct Case {
    std::string text;
    std::string problem;
  };
  // Each text holds one problem, and the report must name it with its line number, both on the
  // upload-check line of standard output and in the error.
  const Case cases[] = {
      {"@0102QX-MDXXX\n:10010000214601360121470136007EFE09D2190141\n$12\n",
       "line 2: data record checksum"},
      {"@0102QX-MDXXX\n$1\n", "line 2: \"$\" line"},
      {"X0102QX-MDPRO\n:0100000041BE\n", "line 1: the header has no \"@\" marker"},
      {"@0102QX-MDABC\n:0100000041BE\n", "line 1: the model tag names neither"},
      // The same refusals the upgrade makes before its first packet.
      {"@0102QX-MDXXX\n;0100000041BE\n", "line 2: line holds an Intel HEX record without its"},
      {"@0102QX-MDXXX\n:020000040001F9\n:0100000041BE\n", "line 2: extended address record"},
      {"@0102QX-MDXXX\n:00000001FE\n", "line 2: Intel HEX record checksum"},
      {"@0102QX-MDXXX\n:10FFF800000102030405060708090A0B0C0D0E0F81\n", "line 2: data record at 0xFFF8"},
      {"@0102QX-MDXXX$\n:00000001FF\n", "the image has no data record"},
      {"\n", "line 1: header line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case rewrites bad.sfw; each run reads the text written just before it.
    const CliRun run = RunCli("sfw inspect '" + Sfw("bad.sfw", c.text) + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("upload check:   refused, " + c.problem));
    EXPECT_THAT(run.err, HasSubstr("would be refused for upload: " + c.problem));
  }
  // Lines the format allows are accepted, as the upgrade accepts them.
  const CliRun unusual = RunCli(
      "sfw inspect '" +
      Sfw("unusual.sfw", "@0102QX-MDXXX\n:0100000041BE#\nX0100010041BD:\n$0100020041BC:\n") + "'");
  EXPECT_EQ(unusual.status, 0) << unusual.err;
  EXPECT_THAT(unusual.out, HasSubstr("both kinds:   1"));
  EXPECT_THAT(unusual.out, HasSubstr("upload check:   accepted"));

  // An empty text is still put in a valid container, so the refusal concerns the decrypted
  // content, which holds no lines.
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
  // --simulate makes the built tool use a simulated servo of the named model, so this test needs
  // no hardware.
  CliRun run = RunCli("--simulate=standard status");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("model       standard"));
  const std::string file = dir.file("servo.qvm");
  run = RunCli("--simulate=pro read '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  // 95 bytes: one whole parameter block.
  EXPECT_EQ(test::ReadFile(file).size(), 95u);
  const test::Bytes saved = test::ReadFile(file);
  // The file holds what the editor's Save writes: no model tag, but the
  // bytes only the pro editor writes, so show knows it is pro, a standard
  // servo refuses it, and --model may not say otherwise.
  run = RunCli("show --json '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"model\": \"pro\""));
  run = RunCli("show --json --model pro '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"model\": \"pro\""));
  // Status 4 is the wrong-servo status; it covers a --model that contradicts the file as well as a
  // servo of the other model.
  run = RunCli("show --model standard '" + file + "'");
  EXPECT_EQ(run.status, 4);
  EXPECT_THAT(run.err, HasSubstr("not of a standard servo as --model says"));
  run = RunCli("--simulate=standard write '" + file + "'");
  EXPECT_EQ(run.status, 4);
  EXPECT_THAT(run.err, HasSubstr("holds settings of a pro servo (saved by the pro editor"));
  EXPECT_THAT(run.err, HasSubstr("the attached servo is a standard servo. Nothing was written."));
  run = RunCli("--simulate=standard write --model pro '" + file + "'");
  EXPECT_EQ(run.status, 4);
  EXPECT_THAT(run.err, HasSubstr("the attached servo is a standard servo, not a pro servo"));
  run = RunCli("--simulate=pro write '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  // Writing to a servo of the file's own model leaves the file as it was.
  EXPECT_EQ(test::ReadFile(file), saved);
  run = RunCli("--simulate=pro -v set torque=20 counter-assist=9");
  EXPECT_EQ(run.status, 0) << run.err;
  // -v echoes each report in hex on standard error; the expected line is the write request made
  // for the two assignments.
  EXPECT_THAT(run.err, HasSubstr("sent     04 CB 00 00 3B"));
  run = RunCli("--simulate=pro set torque=36");
  // 36 is one above the torque range, so it is a usage error with status 2.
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

// The built binary upgrades the simulated servo through its simulated
// bootloader, as the editors do with --simulate.
TEST_F(Cli, FlashesTheSimulatedServoEndToEnd) {
  // A firmware image whose header names the standard model, so a standard servo takes it and a pro
  // servo refuses it.
  const std::string standardImage =
      "@0100QX-MDXXX firmware 1.0\r\n"
      ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
      ":04001000DEADBEEFB4\r\n"
      ":00000001FF\r\n";
  const std::string sfw = Sfw("standard.sfw", standardImage);
  CliRun run = RunCli("--simulate=standard flash '" + sfw + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Sucess Update\xEF\xBC\x81"));
  // The same file is refused for a pro servo before its bootloader hears of it.
  run = RunCli("--simulate=pro flash '" + sfw + "'");
  // Status 7 is the firmware-refused status that --help lists.
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_THAT(run.err, HasSubstr("a firmware file for QX-MD, but a QX-MD Pro is attached"));
  EXPECT_THAT(run.out, Not(HasSubstr("Sucess Update")));
}

TEST_F(Cli, HelpDocumentsEveryCommandSettingAndExitStatus) {
  const CliRun run = RunCli("--help");
  EXPECT_EQ(run.status, 0);
  // clang-format off
  for (const char* part : {"list", "status", "read [FILE]", "write FILE", "show [FILE]",
                           "diff FILE [FILE2]", "set NAME=VALUE...", "preset NAME", "reset",
                           "flash FILE", "--each", "--device PATH", "--simulate", "--json",
                           "--quiet", "--verbose", "--version", "dead-band", "counter-assist",
                           "Exit status:", "  7  the firmware file was refused"}) {
    EXPECT_THAT(run.out, HasSubstr(part)) << part;
  }
  // clang-format on
}

// Every way sfw encrypt or decrypt can fail leaves an existing OUT exactly as
// it was, and leaves nothing behind that was not there before.
TEST_F(Cli, FailuresKeepAnExistingOutputAndLeaveNothingBehind) {
  const Bytes full = test::ReadFile(Sfw("full.sfw", kImage));
  const std::string cut = dir.file("cut.sfw");
  test::WriteFile(cut, Bytes(full.begin(), full.end() - 16));
  const std::string ragged = dir.file("ragged.sfw");
  test::WriteFile(ragged, Bytes(full.begin(), full.end() - 3));
  const std::string otherKey = Sfw("other-key.sfw", kImage, 0x11);
  const std::string text = dir.file("fw.txt");
  test::WriteText(text, kImage);
  const std::string big = dir.file("big.sfw");
  test::WriteFile(big, full);
  // resize_file extends the copy to 4 MiB plus 16 bytes without writing data, making a file large
  // enough to be refused as too large.
  std::filesystem::resize_file(big, 4 * 1024 * 1024 + 16);  // sparse
  const std::string fifo = test::MakeFifo(dir, "pipe");
  const std::string folder = dir.file("folder");
  std::filesystem::create_directory(folder);
  const std::string missing = dir.file("missing");
  const std::string out = dir.file("out.txt");
  const Bytes precious = {'m', 'y', ' ', 'f', 'i', 'l', 'e', '\n'};
  test::WriteFile(out, precious);
  // An unusual mode, so an OUT that was replaced instead of kept would show changed permissions.
  std::filesystem::permissions(out, std::filesystem::perms(0640));
  // Snapshot of the folder: a temporary file left behind, or OUT removed, makes a later listing
  // differ.
  const std::vector<std::string> before = Entries(dir);

  struct Case {
    std::string command;
    std::string in;
    std::string message;
  };
  const Case cases[] = {
      {"decrypt", otherKey, "another key"},
      {"decrypt", cut, "cut short"},
      {"decrypt", ragged, "damaged"},
      {"decrypt", missing, "cannot open"},
      {"decrypt", fifo, "is a named pipe, not a regular file"},
      {"decrypt", folder, "is a folder, not a regular file"},
      {"decrypt", "/dev/zero", "is a device, not a regular file"},
      {"decrypt", big, "too large"},
      {"encrypt", missing, "cannot open"},
      {"encrypt", fifo, "is a named pipe, not a regular file"},
      {"encrypt", folder, "is a folder, not a regular file"},
      {"encrypt", big, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.in);
    const CliRun run = RunCli("sfw " + c.command + " '" + c.in + "' '" + out + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // After every failure OUT keeps its content and its mode.
    EXPECT_EQ(test::ReadFile(out), precious);
    EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(Entries(dir), before);
  }
}

// OUT that is a folder, a named pipe or a device is refused and kept, and a
// named pipe never blocks the command.
TEST_F(Cli, OutputThatIsNotARegularFileIsRefusedAndKept) {
  const std::string sfw = Sfw("fw.sfw", kImage);
  const std::string text = dir.file("fw.txt");
  test::WriteText(text, kImage);
  const std::string folder = dir.file("folder");
  std::filesystem::create_directory(folder);
  const std::string fifo = test::MakeFifo(dir, "pipe");
  const std::string fifoLink = dir.file("pipe-link");
  // A link to the pipe must be followed and refused as a pipe, not replaced as if it were a plain
  // path.
  std::filesystem::create_symlink(fifo, fifoLink);
  const std::vector<std::string> before = Entries(dir);
  struct Case {
    std::string out;
    std::string kind;
  };
  const Case outputs[] = {{folder, "a folder"},
                          {fifo, "a named pipe"},
                          {fifoLink, "a named pipe"},
                          {"/dev/null", "a device"}};
  for (const Case& o : outputs) {
    for (const auto& [command, in] :
         {std::pair<std::string, std::string>{"decrypt", sfw}, {"encrypt", text}}) {
      SCOPED_TRACE(command + " into " + o.out);
      const CliRun run = RunCli("sfw " + command + " '" + in + "' '" + o.out + "'");
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr("it is " + o.kind + ", not a regular file"));
      // A temporary file or a replaced link would show up in the listing.
      EXPECT_EQ(Entries(dir), before);
    }
  }
  // Each refused output still exists as its kind, and the folder gained no file.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(fifoLink));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A folder the user may write lets them rename over any file in it; encrypt
// and decrypt still leave a file they may not write as it is.
TEST_F(Cli, OutputTheUserMayNotWriteIsRefusedAndKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  namespace fs = std::filesystem;
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  // 0711 lets the other user pass through dir to reach shared without listing dir.
  fs::permissions(dir.path(), fs::perms(0711));
  // Masking the sticky bit out of 01777 leaves 0777: anyone may create, rename or delete files in
  // shared.
  fs::permissions(shared, fs::perms(01777) & ~fs::perms::sticky_bit);
  const std::string text = (shared / "fw.txt").string();
  test::WriteText(text, kImage);
  const std::string sfw = (shared / "fw.sfw").string();
  test::WriteFile(sfw, test::ReadFile(Sfw("made.sfw", kImage)));
  const std::string out = (shared / "roots.bin").string();
  test::WriteText(out, "root's own");
  // Read-only for everyone; root wrote it, so the other user may rename over it in shared but not
  // write into it.
  fs::permissions(out, fs::perms(0444));
  for (const auto& [command, in] :
       {std::pair<std::string, std::string>{"encrypt", text}, {"decrypt", sfw}}) {
    SCOPED_TRACE(command);
    const CliRun run = RunCli("--key-byte " + std::to_string(kDefaultFirmwareKeyByte) + " sfw " +
                                  command + " '" + in + "' '" + out + "'",
                              "setpriv --reuid=65534 --regid=65534 --clear-groups env ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("you may not write it"));
    EXPECT_EQ(test::ReadFile(out), test::Bytes({'r', 'o', 'o', 't', '\'', 's', ' ', 'o', 'w', 'n'}));
    EXPECT_EQ(fs::status(out).permissions(), fs::perms(0444));
  }
}

// Ctrl-C while --each waits (or the terminal closed, or a TERM): acknowledged
// at once, the summary, status 130. The prompts and servo lines reach a pipe
// as they happen: the signal is sent only once "servo 1: done" has arrived.
TEST_F(Cli, CtrlCHangUpAndTermAreAcknowledgedAndEndTheRunWith130AfterItsSummary) {
  // Each signal gets its own child process and pipes.
  for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    int outPipe[2];
    int errPipe[2];
    ASSERT_EQ(::pipe(outPipe), 0);
    ASSERT_EQ(::pipe(errPipe), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(errPipe[1], STDERR_FILENO);
      // The child keeps only the two write ends, duplicated onto its standard streams; closing all
      // four originals means the parent's reads reach end of file once the child side has exited.
      for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
      ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
      // timeout hands the signal on to the tool and ends a run that hangs.
      ::execlp("timeout", "timeout", "60", QUORVEL_CLI, "--simulate=standard", "--each", "preset",
               "zelta", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::string out;
    char buffer[256];
    // A read may split the marker across two chunks, so the search runs over everything gathered
    // so far.
    while (out.find("servo 1: done") == std::string::npos) {
      const ssize_t got = ::read(outPipe[0], buffer, sizeof buffer);
      // End of file or an error means the child ended early; the loop stops and the expectation
      // below fails instead of hanging.
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_THAT(out, HasSubstr("waiting for a servo; press Ctrl-C to stop\nservo 1: done"));
    ::kill(pid, signal);
    // Drains standard output until end of file, which comes only when every holder of the write
    // end has exited.
    for (ssize_t got; (got = ::read(outPipe[0], buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(got));
    }
    std::string err;
    // Standard error is read only after standard output has closed; its single expected line waits
    // in the pipe until then.
    for (ssize_t got; (got = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    // The interrupted status is expected for all three signals alike.
    EXPECT_EQ(WEXITSTATUS(raw), 130) << err;
    // The acknowledgement must be the only text on standard error.
    EXPECT_EQ(err, "quorvel-cli: interrupted: finishing the transfer, then stopping\n");
    EXPECT_THAT(out, HasSubstr("summary: 1 done, 0 failed (interrupted)\n"));
  }
}

TEST_F(Cli, InputThatIsNotARegularFileIsRefusedWithoutBlocking) {
  // The pipe has no writer, so opening it for reading would block; the tool has to refuse it by
  // its file type before opening it.
  const std::string fifo = test::MakeFifo(dir, "pipe.sfw");
  const CliRun run = RunCli("sfw inspect '" + fifo + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("is a named pipe, not a firmware file"));
  const CliRun folder = RunCli("sfw inspect '" + dir.path().string() + "'");
  EXPECT_EQ(folder.status, 1);
  EXPECT_THAT(folder.err, HasSubstr("is a folder, not a firmware file"));
}

// Success replaces OUT as a whole: the old file's permissions stay, a new
// file gets those the umask leaves, a symbolic link keeps pointing at the
// replaced file, and no temporary file is left.
TEST_F(Cli, SuccessReplacesTheOutputAndKeepsItsPermissions) {
  const std::string sfw = Sfw("fw.sfw", kImage);
  const std::string out = dir.file("out.txt");
  // A rewrite in place without truncation would leave a tail of x's after the image.
  test::WriteText(out, std::string(5000, 'x'));  // longer than the result
  std::filesystem::permissions(out, std::filesystem::perms(0604));
  ASSERT_EQ(RunCli("sfw decrypt '" + sfw + "' '" + out + "'").status, 0);
  EXPECT_EQ(test::ReadFile(out), Bytes(kImage.begin(), kImage.end()));
  EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(0604));

  const std::string fresh = dir.file("fresh.txt");
  // The umask is set in the child's shell; 027 clears group write and every permission for others,
  // and the new file must come out as 0640.
  ASSERT_EQ(RunCli("sfw decrypt '" + sfw + "' '" + fresh + "'", "umask 027; ").status, 0);
  EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0640));

  const std::string link = dir.file("link.sfw");
  const std::string target = dir.file("target.sfw");
  test::WriteText(target, "old");
  std::filesystem::create_symlink(target, link);
  // fresh holds the decrypted image, so encrypting it through the link must put into target the
  // same bytes as fw.sfw.
  ASSERT_EQ(RunCli("sfw encrypt '" + fresh + "' '" + link + "'").status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFile(target), test::ReadFile(sfw));

  // Exactly the files the test made: no temporary file remains.
  EXPECT_EQ(Entries(dir),
            (std::vector<std::string>{"fresh.txt", "fw.sfw", "link.sfw", "out.txt", "target.sfw"}));
}

}  // namespace
}  // namespace quorvel
