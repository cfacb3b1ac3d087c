// The firmware upgrade against the simulated bootloader: what the servo ends
// up holding, what crosses the link, and how every end unwinds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "firmware/load_firmware_image.h"
#include "firmware/upgrade/upgrade_ends.h"
#include "firmware/upgrade/upgrade_rig.h"

namespace quorvel {
namespace {

using sim::FaultKind;
using test::ExpectedPacket;
using test::Sequence;
using test::TestImage;
using test::Trace;
using test::UpgradeRig;

// Each message is compared in the form RecordingHost stores it: "message:" in front of the host's
// text, so these match Steps() entries directly.
const std::string kSuccess = "message:Sucess Update！";
const std::string kFailed = "message:Error Update！please check connect.";
const std::string kMaskFailed = "message:Error Update-01！please check connect.";
const std::string kError104 = "message:Error 104:Firmware is incorrect.";
const std::string kError103 = "message:Error 103:Firmware is incorrect.";
const std::string kBootError = "message:Boot Version:ERROR!";
// The unconfirmed exit, worded for how far the upgrade got.
// The rig's host gives the command line's advice, as a host does by default.
const std::string kUnconfirmed =
    "message:" +
    UnconfirmedExitMessage(upgrade_text::kExitUnconfirmed, upgrade_text::kCommandLineRecovery);
// Worded for an upgrade cut off after packets went out; the next constant is for an upgrade in
// which no packet was sent.
const std::string kUnconfirmedBrokenOff =
    "message:" +
    UnconfirmedExitMessage(upgrade_text::kExitUnconfirmedBrokenOff, upgrade_text::kCommandLineRecovery);
const std::string kUnconfirmedNothingSent =
    "message:" + UnconfirmedExitMessage(upgrade_text::kExitUnconfirmedNothingSent,
                                        upgrade_text::kCommandLineRecovery);

// Takes the first trace by value and appends the second, so the named constants it is built from
// stay unchanged.
Trace Concat(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Everything up to and including the file dialog.
const Trace kToDialog = {"poll stopped", "hello sent", "pause 5", "dialog"};
// On success the exit goes out before the success message is shown, and the bars are hidden before
// the poll restarts.
const Trace kSuccessSteps = Concat(kToDialog, {"mask sent", "bars shown", "exit sent", kSuccess,
                                               "bars hidden", "poll started"});
// A failed packet ends in a different order from success: the poll restarts before the failure
// message, and hiding the bars comes last.
const Trace kPacketFailedSteps =
    Concat(kToDialog, {"mask sent", "bars shown", "exit sent", "poll started", kFailed, "bars hidden"});

// Used only to build readable names for the parameterized tests.
std::string ModelName(ServoModel model) { return model == kServoPro ? "ProEditor" : "StandardEditor"; }

// A valid image with a dollar line and records of several lengths.
TestImage SmallImage(const UpgradeRig& rig) {
  // Four lines and three packets: the header sends nothing, the dollar line sends one packet and
  // each record sends one. The records at 0x0000 (8 bytes) and 0x0008 (1 byte) do not overlap, so
  // the expected firmware map holds nine addresses.
  return rig.Image().Dollar(0xA5, 0x01).Record(0x0000, Sequence(8, 0x10)).Record(0x0008, {0x7E});
}

// ---------------------------------------------------------------------------
// Whole upgrades that succeed.

struct ImageCase {
  const char* name;
  // Builds the image for the rig's model, so its header carries the tag that model accepts.
  TestImage (*build)(const UpgradeRig&);
};

const ImageCase kImages[] = {
    {"Mixed",
     [](const UpgradeRig& rig) {
       // The empty record at 0x0010 adds no address to the expected firmware, so the 17-byte
       // record after it alone fills 0x0010 to 0x0020. The extended-address, empty and end-of-file
       // lines are counted for progress but send no packet. For the record at 0x0100 the checksum
       // is (0x100 - (1 + 0x01 + 0xFE)) & 0xFF = 0.
       return rig.Image()
           .Dollar(0xA5, 0x01)
           .Record(0x0000, Sequence(16, 0x00))                        // filler in byte 21 only
           .Record(0x0010, {})                                        // filler from byte 5
           .Record(0x0010, Sequence(17, 0x80))                        // no filler
           .Other(TestImage::RecordText(0x0000, {0x00, 0x00}, 0x04))  // extended address 0
           .Other("")
           .Record(0x0100, {0xFE})  // checksum 0x00
           .Dollar(0x00, 0xFF)
           .Record(0xFFF0, Sequence(5, 0xF0))
           .Other(":00000001FF");
     }},
    {"HeaderIsADollarLine",
     [](const UpgradeRig& rig) {
       TestImage image;
       // With dollar set, Header also adds a packet whose two bytes are the bootloader version, so
       // the header line is sent like any dollar line.
       image.Header(test::kBootV0, test::kBootV1, rig.Tag(), /*dollar=*/true)
           .Record(0x0400, Sequence(16, 0x33))
           .Record(0x0410, Sequence(3, 0x44));
       return image;
     }},
    // Records the format allows that look unusual: one stray character after
    // an odd-length line, ":" not at position 1, and a line that is a dollar
    // line and a data record at once, sent twice, dollar packet first.
    {"UnusualButValidLines",
     [](const UpgradeRig& rig) {
       TestImage image = rig.Image().Record(0x0000, Sequence(4, 0x10));
       image.lines.back() += "Z";
       image.Record(0x0004, Sequence(3, 0x20));
       // Replaces the leading ':' with 'X' and appends ':' at the end; the packet and firmware
       // bytes that Record listed for this line stay as they were.
       image.lines.back() = "X" + image.lines.back().substr(1) + ":";
       image.Record(0x0007, Sequence(2, 0x30));  // ":02000700..."
       image.lines.back() = "$" + image.lines.back().substr(1) + ":";
       ExpectedPacket dollar;
       dollar.fill(-1);
       dollar[0] = 0x0A;
       dollar[1] = 0x02;  // positions 2-3
       dollar[2] = 0x00;  // positions 4-5
       // The dollar packet goes before this record's own packet, which Record appended last; its
       // two bytes are the pairs "02" and "00" read from the start of the line.
       image.packets.insert(image.packets.end() - 1, dollar);
       image.Record(0x0009, Sequence(17, 0x40));
       image.lines.back() += "\r";  // a lone CR stays in the line: one stray character
       return image;
     }},
    {"ManyLines",
     [](const UpgradeRig& rig) {
       // 133 lines in all: the header, twelve dollar lines (each tenth i) and 120 records of 1 to
       // 17 bytes. Addresses 32 apart keep every record clear of the next.
       TestImage image = rig.Image();
       for (unsigned i = 0; i < 120; ++i) {
         if (i % 10 == 0) image.Dollar(static_cast<std::uint8_t>(i), 0x5A);
         image.Record(static_cast<std::uint16_t>(0x2000 + 32 * i),
                      Sequence(1 + i % 17, static_cast<std::uint8_t>(i)));
       }
       return image;
     }},
};

class UploadImage : public ::testing::TestWithParam<std::tuple<ImageCase, ServoModel>> {};

TEST_P(UploadImage, ServoHoldsTheImageAndTheWireCarriesExactlyItsPackets) {
  // The rig's model also picks the tag in the image header, so each image is valid for the servo
  // it runs against.
  UpgradeRig rig(std::get<1>(GetParam()));
  const TestImage image = std::get<0>(GetParam()).build(rig);
  rig.UseImage(image);
  rig.Run();

  EXPECT_EQ(rig.Steps(), kSuccessSteps);
  EXPECT_EQ(rig.bootloader.Firmware(), image.firmware);

  // Hello, mask, one request per packet, exit; nothing else.
  const test::Wire wire = rig.OnWire();
  // For example, three packets give HELLO, MASK, DATA, DATA, DATA, EXIT: six commands in that
  // exact order.
  std::vector<std::uint8_t> commands(2 + image.packets.size() + 1, CMD_BOOT_DATA);
  commands.front() = CMD_BOOT_HELLO;
  commands[1] = CMD_BOOT_MASK;
  commands.back() = CMD_BOOT_EXIT;
  EXPECT_EQ(wire.commands, commands);

  const std::vector<Report> written = rig.adapter->WrittenReports();
  // The hello request is compared byte for byte on its first seven bytes; every later request,
  // mask, data or exit, carries kPacketSize in byte 2.
  EXPECT_THAT(std::vector<std::uint8_t>(written[0].begin(), written[0].begin() + 7),
              ::testing::ElementsAre(4, CMD_BOOT_HELLO, 4, 1, 2, 3, 4));
  for (std::size_t i = 1; i < written.size(); ++i) EXPECT_EQ(written[i][2], kPacketSize) << i;

  // The mask request carries the first 22 draws; sent XOR answer is the mask
  // the bootloader holds.
  const std::vector<std::uint8_t>& draws = rig.filler.Draws();
  ASSERT_GE(draws.size(), kPacketSize);
  ASSERT_TRUE(wire.maskSent && wire.maskAnswer);
  EXPECT_TRUE(std::equal(wire.maskSent->begin(), wire.maskSent->end(), draws.begin()));
  EXPECT_EQ(wire.Mask(), rig.bootloader.Mask());

  // Unmasked, each packet is the line's layout with fresh draws as filler.
  const std::vector<UploadPacket> packets = wire.Packets();
  ASSERT_EQ(packets.size(), image.packets.size());
  ASSERT_EQ(rig.bootloader.Packets().size(), packets.size());
  // Draws 0 to 21 went into the mask, so the first filler byte must be draw 22. Each filler
  // position, taken in packet order and then byte order, consumes the next draw.
  std::size_t next = kPacketSize;
  for (std::size_t k = 0; k < packets.size(); ++k) {
    for (std::size_t i = 0; i < kPacketSize; ++i) {
      const int want = image.packets[k][i];
      if (want >= 0) {
        EXPECT_EQ(packets[k][i], want) << "packet " << k << " byte " << i;
      } else {
        ASSERT_LT(next, draws.size());
        EXPECT_EQ(packets[k][i], draws[next++]) << "packet " << k << " filler byte " << i;
      }
    }
    // What the simulated bootloader stored after removing the mask on its side must be these same
    // unmasked bytes.
    EXPECT_TRUE(std::equal(packets[k].begin(), packets[k].end(), rig.bootloader.Packets()[k].begin()));
  }
  EXPECT_EQ(next, draws.size()) << "every draw went into the mask or a filler byte";

  // The exit: FF 55 AA and zeros, unmasked, and its one-byte answer read.
  ASSERT_EQ(wire.exitPayloads.size(), 1u);
  EXPECT_EQ(wire.exitPayloads[0], test::kExitPayload);
  EXPECT_EQ(rig.bootloader.ExitPayloads().size(), 1u);
  EXPECT_FALSE(rig.bootloader.InSession());
  EXPECT_EQ(rig.adapter->Log().back().kind, sim::LogEntry::Kind::kRead);

  const std::size_t count = image.lines.size();
  // One progress call per image line, the header included, each giving j * 100 / count; four lines
  // give 0, 25, 50, 75, so 100 is never reported.
  ASSERT_EQ(rig.host.progress.size(), count);
  for (std::size_t j = 0; j < count; ++j) {
    EXPECT_EQ(rig.host.progress[j], static_cast<int>(j * 100 / count)) << j;
  }
}

// Names join the image case and the editor, for example MixedProEditor.
INSTANTIATE_TEST_SUITE_P(Images, UploadImage,
                         ::testing::Combine(::testing::ValuesIn(kImages),
                                            ::testing::Values(kServoStandard, kServoPro)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  ModelName(std::get<1>(info.param));
                         });

// 300 four-byte records leave 13 filler bytes each, and 20 dollar lines leave 19 each. Adding the
// 22 mask bytes gives 3900 + 380 + 22 = 4302 random values, above the 4000 checked below.
TEST(UploadFiller, DefaultSourceKeepsMaskAndFillerBelow255OnTheWire) {
  UpgradeRig rig;
  TestImage image = rig.Image();
  for (unsigned i = 0; i < 300; ++i) {
    if (i % 15 == 0) image.Dollar(static_cast<std::uint8_t>(i), 0);
    image.Record(static_cast<std::uint16_t>(4 * i), Sequence(4, static_cast<std::uint8_t>(i)));
  }
  rig.UseImage(image);
  rig.Run(DefaultFillerSource());
  ASSERT_EQ(rig.Steps(), kSuccessSteps);
  EXPECT_EQ(rig.bootloader.Firmware(), image.firmware);

  const test::Wire wire = rig.OnWire();
  // The mask request's payload is all filler, so it starts the pool of random bytes collected from
  // the wire.
  std::vector<std::uint8_t> random(wire.maskSent->begin(), wire.maskSent->end());
  const std::vector<UploadPacket> packets = wire.Packets();
  ASSERT_EQ(packets.size(), image.packets.size());
  for (std::size_t k = 0; k < packets.size(); ++k) {
    for (std::size_t i = 0; i < kPacketSize; ++i) {
      if (image.packets[k][i] < 0) {
        random.push_back(packets[k][i]);
      } else {
        EXPECT_EQ(packets[k][i], image.packets[k][i]);
      }
    }
  }
  ASSERT_GT(random.size(), 4000u);
  EXPECT_LE(*std::max_element(random.begin(), random.end()), 254);
  // Fresh values for every byte, not one repeated value.
  EXPECT_GE(std::set<std::uint8_t>(random.begin(), random.end()).size(), 250u);
}

TEST(UploadFiller, DefaultSourceCoversZeroTo254AndDiffersPerRun) {
  const FillerSource a = DefaultFillerSource();
  const FillerSource b = DefaultFillerSource();
  std::vector<int> seen(256, 0);
  // Over 0 to 254 about 392 draws per value are expected, so a zero count at 255 and non-zero
  // counts at both ends show the range.
  for (int i = 0; i < 100000; ++i) ++seen[a()];
  EXPECT_EQ(seen[255], 0);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[254], 0);
  std::vector<std::uint8_t> runA, runB;
  for (int i = 0; i < 32; ++i) {
    runA.push_back(a());
    runB.push_back(b());
  }
  // The test requires two sources made one after the other to yield different 32-value sequences.
  EXPECT_NE(runA, runB);
}

// ---------------------------------------------------------------------------
// Every end, with its messages and actions in order, from both editors.

struct EndCase {
  const char* name;
  void (*setup)(UpgradeRig&);
  Trace steps;
  // True when the exit request reaches the simulated bootloader; ends before the hello, or with
  // the adapter gone, leave it false.
  bool exitReachesBootloader;
};

// clang-format off
const EndCase kEnds[] = {
    {"ProServoInStandardEditor",
     [](UpgradeRig& rig) {
       // The servo reports the Pro model while the editor that starts the upgrade is the standard
       // one, an end reached before anything is sent.
       rig.state.servoModel = kServoPro;
       rig.editedModel = kServoStandard;
     },
     {"message:Please use QX-MD Pro version!"}, false},
    {"NoServo", [](UpgradeRig& rig) { rig.state.servoModel = kServoNone; },
     {"message:Please connect Servo!"}, false},
    {"AdapterNotReady", [](UpgradeRig& rig) { rig.state.adapterReady = false; },
     {"poll stopped", "message:Error :Please check connect of module!"}, false},
    {"HelloUnanswered",
     [](UpgradeRig& rig) { rig.adapter->InjectFault({FaultKind::kNoAnswer, 1, {}}); },
     {"poll stopped", "hello sent", "pause 5", kBootError, "exit sent", "poll started",
      "bars hidden"},
     true},
    {"HelloAnswerNotV",
     [](UpgradeRig& rig) {
       // Byte 5 of the hello's answer becomes lowercase 'v' instead of the 'V' that leads a good
       // handshake's BootInfo, so no bootloader is recognised.
       rig.adapter->InjectFault({FaultKind::kWrongAnswer, 1, [](Report& r) { r[5] = 'v'; }});
     },
     {"poll stopped", "hello sent", "pause 5", kBootError, "exit sent", "poll started",
      "bars hidden"},
     true},
    {"HelloAnswerShort",
     [](UpgradeRig& rig) { rig.adapter->InjectFault({FaultKind::kShortAnswer, 1, {}}); },
     {"poll stopped", "hello sent", "pause 5", kBootError, "exit sent", "poll started",
      "bars hidden"},
     true},
    {"DialogCancelled", [](UpgradeRig& rig) { rig.host.file.reset(); },
     Concat(kToDialog, {"exit sent", "poll started", kFailed, "bars hidden"}), true},
    {"AdapterGoneDuringDialog",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig));
       // Runs while the dialog is open, after the hello succeeded: the adapter is unplugged and
       // the link state marked not ready.
       rig.host.duringDialog = [&rig] {
         rig.adapter->SetPlugged(false);
         rig.state.adapterReady = false;
       };
     },
     // Nothing can be sent any more, not even the exit, so the user is told
     // the servo may still be in its bootloader.
     Concat(kToDialog, {"poll started", kMaskFailed, kUnconfirmedNothingSent, "bars hidden"}),
     false},
    {"MaskUnanswered",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig));
       // The fault lands on the mask exchange, the request after the hello, so the bootloader was
       // entered and the exit is still sent.
       rig.adapter->InjectFault({FaultKind::kNoAnswer, 2, {}});
     },
     Concat(kToDialog, {"mask sent", "exit sent", "poll started", kMaskFailed, "bars hidden"}),
     true},
    {"HeaderOfTheOtherModel",
     [](UpgradeRig& rig) {
       TestImage image;
       // A header carrying the other model's tag is refused only after the mask has been
       // exchanged, with Error 104.
       image.Header(test::kBootV0, test::kBootV1,
                    test::TagOf(rig.Model() == kServoPro ? kServoStandard : kServoPro));
       rig.UseImage(image.Dollar(1, 2).Record(0x0000, {1, 2}));
     },
     Concat(kToDialog, {"mask sent", kError104, "exit sent", "poll started", "bars hidden"}), true},
    {"HeaderWithoutMarker",
     [](UpgradeRig& rig) {
       // The tag follows the version "1234" directly, without the '@' part that Header appends.
       // The record ":0100000041BE" itself is valid: 1 + 0x41 = 0x42 and 0x100 - 0x42 = 0xBE.
       rig.UseImage(std::string("#1234") + rig.Tag() + "\r\n$0102\r\n:0100000041BE\r\n");
     },
     Concat(kToDialog, {"mask sent", kError104, "exit sent", "poll started", "bars hidden"}), true},
    {"HeaderOfAnotherBootloaderVersion",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig));
       // Only the bootloader's second version byte now differs from the header's, which gives
       // Error 103 rather than 104.
       rig.bootloader.SetVersion(test::kBootV0, test::kBootV1 + 1);
     },
     Concat(kToDialog, {"mask sent", kError103, "exit sent", "poll started", "bars hidden"}), true},
    {"ImageRefusedBeforeTheMask",
     [](UpgradeRig& rig) {
       TestImage image = SmallImage(rig);
       // The last line is the record {0x7E} at 0x0008 with checksum 0x100 - (1 + 0x08 + 0x7E) =
       // 0x79, written "79". Flipping the low bit of '9' makes it "78".
       image.lines.back().back() ^= 1;  // checksum off by one
       rig.UseImage(image);
     },
     Concat(kToDialog, {kError104, "exit sent", "poll started", "bars hidden"}), true},
    {"WrongPacketAnswer",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig));
       // Index 1 is the second packet, the first record's, after the dollar packet went through
       // untouched.
       rig.bootloader.InjectPacketFault(FaultKind::kWrongAnswer, 1,
                                        sim::SimulatedBootloader::CorruptAnswerByte);
     },
     kPacketFailedSteps, true},
    {"Success", [](UpgradeRig& rig) { rig.UseImage(SmallImage(rig)); }, kSuccessSteps, true},
};
// clang-format on

// What RunFirmwareUpgrade returns for each end: how it ended, and the link
// layer's cause of the failed step.
struct EndOutcome {
  quorvel::UpgradeEnd end;
  // Stays kNone when the failing step met no link error, as with a wrong answer, a refused header
  // or a refused file.
  LinkError cause = LinkError::kNone;
};
const std::map<std::string, EndOutcome> kEndOutcomes = {
    {"ProServoInStandardEditor", {quorvel::UpgradeEnd::kWrongEditor}},
    {"NoServo", {quorvel::UpgradeEnd::kNoServo}},
    {"AdapterNotReady", {quorvel::UpgradeEnd::kAdapterNotReady}},
    {"HelloUnanswered", {quorvel::UpgradeEnd::kNoBootloader, LinkError::kTimeout}},
    {"HelloAnswerNotV", {quorvel::UpgradeEnd::kNoBootloader}},
    {"HelloAnswerShort", {quorvel::UpgradeEnd::kNoBootloader, LinkError::kShortAnswer}},
    {"DialogCancelled", {quorvel::UpgradeEnd::kCancelled}},
    {"AdapterGoneDuringDialog", {quorvel::UpgradeEnd::kMaskFailed, LinkError::kNotReady}},
    {"MaskUnanswered", {quorvel::UpgradeEnd::kMaskFailed, LinkError::kTimeout}},
    {"HeaderOfTheOtherModel", {quorvel::UpgradeEnd::kHeaderRejected}},
    {"HeaderWithoutMarker", {quorvel::UpgradeEnd::kHeaderRejected}},
    {"HeaderOfAnotherBootloaderVersion", {quorvel::UpgradeEnd::kHeaderRejected}},
    {"ImageRefusedBeforeTheMask", {quorvel::UpgradeEnd::kFileRefused}},
    {"WrongPacketAnswer", {quorvel::UpgradeEnd::kPacketFailed}},
    {"Success", {quorvel::UpgradeEnd::kDone}},
};

// The outcome the upgrade returns for an end, whatever the exit came to.
void ExpectOutcome(const test::UpgradeRig& rig, const EndCase& end) {
  ASSERT_TRUE(kEndOutcomes.contains(end.name)) << end.name;
  const EndOutcome& expected = kEndOutcomes.at(end.name);
  EXPECT_EQ(rig.outcome.end, expected.end);
  EXPECT_EQ(rig.outcome.cause, expected.cause);
  // The bootloader counts as entered exactly when the expected steps contain the hello, whatever
  // happened after it.
  const bool entered = std::find(end.steps.begin(), end.steps.end(), "hello sent") != end.steps.end();
  EXPECT_EQ(rig.outcome.bootloaderEntered, entered);
}

class UpgradeEnd : public ::testing::TestWithParam<std::tuple<EndCase, ServoModel>> {};

TEST_P(UpgradeEnd, ShowsItsMessageAndActsInOrder) {
  const EndCase& end = std::get<0>(GetParam());
  UpgradeRig rig(std::get<1>(GetParam()));
  rig.UseImage(SmallImage(rig));
  // Setup runs after UseImage, so a case can replace the chosen file, swap the image or add faults
  // on top of a valid one.
  end.setup(rig);
  rig.Run();

  EXPECT_EQ(rig.Steps(), end.steps);
  ExpectOutcome(rig, end);
  EXPECT_EQ(rig.outcome.exitConfirmed, end.exitReachesBootloader);
  // Only the success end's steps equal kSuccessSteps, so Succeeded() must be true for that end
  // alone.
  EXPECT_EQ(rig.outcome.Succeeded(), end.steps == kSuccessSteps);
  // Of the ends here, only AdapterGoneDuringDialog entered the bootloader and then could not send
  // the exit; its exit cause is the adapter not being ready.
  if (!end.exitReachesBootloader && rig.outcome.bootloaderEntered) {
    EXPECT_EQ(rig.outcome.exitCause, LinkError::kNotReady);
  }
  if (end.exitReachesBootloader) {
    EXPECT_THAT(rig.bootloader.ExitPayloads(), ::testing::ElementsAre(test::kExitPayload));
    EXPECT_FALSE(rig.bootloader.InSession());
  } else {
    EXPECT_TRUE(rig.bootloader.ExitPayloads().empty());
  }
  // Progress may be reported on a failing end, but no end ever reports 100.
  for (int percent : rig.host.progress) EXPECT_LT(percent, 100);
}

INSTANTIATE_TEST_SUITE_P(Ends, UpgradeEnd,
                         ::testing::Combine(::testing::ValuesIn(kEnds),
                                            ::testing::Values(kServoStandard, kServoPro)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  ModelName(std::get<1>(info.param));
                         });

TEST(EarlyEnd, SendsNothing) {
  // The wrong editor, no servo and an adapter that is not ready: none of them writes or reads
  // anything, so the adapter's log stays empty.
  for (auto setup : {kEnds[0].setup, kEnds[1].setup, kEnds[2].setup}) {
    UpgradeRig rig;
    rig.UseImage(SmallImage(rig));
    setup(rig);
    rig.Run();
    EXPECT_TRUE(rig.adapter->Log().empty());
  }
}

// ---------------------------------------------------------------------------
// Asked to stop (the program is ending): never inside a packet, the bootloader
// left as after every other end, and no message box that would hold the
// program open.

TEST(InterruptedUpgrade, StopsBetweenPacketsAndLeavesTheBootloader) {
  struct Point {
    const char* name;
    int afterPackets;  // -1: before it starts; 0: while the file is chosen
  };
  for (const Point point : {Point{"before it starts", -1}, Point{"while the file is chosen", 0},
                            Point{"after the first packet", 1}, Point{"after four packets", 4}}) {
    SCOPED_TRACE(point.name);
    UpgradeRig rig;
    TestImage image = rig.Image();
    for (std::uint16_t line = 0; line < 6; ++line) image.Record(line * 8, Sequence(8, 0x20));
    rig.UseImage(image);
    bool asked = point.afterPackets < 0;
    if (point.afterPackets == 0) rig.host.duringDialog = [&asked] { asked = true; };
    // Asked between steps. With afterPackets 4 it returns true once four "packet sent" entries are
    // in the trace, so exactly four packets are attempted.
    rig.host.abortWhen = [&] {
      return asked || (point.afterPackets > 0 &&
                       rig.PacketsAttempted() >= static_cast<std::size_t>(point.afterPackets));
    };
    rig.Run();
    EXPECT_EQ(rig.outcome.end, quorvel::UpgradeEnd::kInterrupted);
    EXPECT_EQ(rig.outcome.Result(), UpgradeResult::kInterrupted);
    for (const std::string& step : rig.trace) EXPECT_EQ(step.rfind("message:", 0), std::string::npos);
    // Stopped before it starts, the upgrade does nothing at all, so there is no exit or bootloader
    // state to check.
    if (point.afterPackets < 0) {
      EXPECT_FALSE(rig.outcome.bootloaderEntered);
      EXPECT_TRUE(rig.adapter->Log().empty());
      EXPECT_TRUE(rig.trace.empty()) << "not even the poll is stopped";
      continue;
    }
    EXPECT_EQ(rig.PacketsAttempted(), static_cast<std::size_t>(point.afterPackets));
    EXPECT_TRUE(rig.outcome.exitConfirmed);
    EXPECT_FALSE(rig.bootloader.InSession());
    EXPECT_THAT(rig.bootloader.ExitPayloads(), ::testing::ElementsAre(test::kExitPayload));
    const Trace steps = rig.Steps();
    ASSERT_GE(steps.size(), 3u);
    // Whatever the stop point, the upgrade unwinds like the other ends: exit sent, poll restarted,
    // bars hidden, in that order.
    EXPECT_THAT(Trace(steps.end() - 3, steps.end()),
                ::testing::ElementsAre("exit sent", "poll started", "bars hidden"));
    // The interrupted text is the same wherever the stop came.
    EXPECT_EQ(UpgradeOutcomeText(rig.outcome),
              "the upgrade was interrupted: the program was asked to end");
  }
}

// Every end has its row, and the rows say what each end comes to.
TEST(UpgradeEndTable, EveryEndHasItsOwnRow) {
  // Each UpgradeEnd value listed here must map to an info row that names this same end and has
  // words.
  const quorvel::UpgradeEnd ends[] = {quorvel::UpgradeEnd::kWrongEditor,
                                      quorvel::UpgradeEnd::kNoServo,
                                      quorvel::UpgradeEnd::kAdapterNotReady,
                                      quorvel::UpgradeEnd::kNoBootloader,
                                      quorvel::UpgradeEnd::kCancelled,
                                      quorvel::UpgradeEnd::kFileRefused,
                                      quorvel::UpgradeEnd::kMaskFailed,
                                      quorvel::UpgradeEnd::kHeaderRejected,
                                      quorvel::UpgradeEnd::kPacketFailed,
                                      quorvel::UpgradeEnd::kInterrupted,
                                      quorvel::UpgradeEnd::kDone};
  std::set<std::string_view> names;
  for (const quorvel::UpgradeEnd end : ends) {
    const UpgradeEndInfo& info = UpgradeEndInfoOf(end);
    EXPECT_EQ(info.end, end);
    // insert reports false for a name already in the set, so no two ends may share a row name.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_FALSE(info.words.empty());
  }
  UpgradeOutcome packet;
  packet.end = quorvel::UpgradeEnd::kPacketFailed;
  packet.bootloaderEntered = true;
  packet.failedLine = 6;
  packet.exitCause = LinkError::kTimeout;
  EXPECT_EQ(UpgradeOutcomeText(packet),
            "the packet of image line 7 was not answered as it must be (a wrong answer); the "
            "servo did not confirm leaving its bootloader (" +
                std::string(LinkErrorText(LinkError::kTimeout)) + ")");
  UpgradeOutcome done;
  // A default outcome with its exit confirmed has no text and no failure; the same outcome without
  // that confirmation counts as a transfer failure.
  done.exitConfirmed = true;
  EXPECT_EQ(UpgradeOutcomeText(done), "");
  EXPECT_EQ(UpgradeFailureOf(done), UpgradeFailureKind::kNone);
  done.exitConfirmed = false;
  EXPECT_EQ(UpgradeFailureOf(done), UpgradeFailureKind::kTransfer);
}

// ---------------------------------------------------------------------------
// A file that must not reach the servo: refused after the hello, before the
// mask, with nothing but the exit following.

struct RefusedFile {
  const char* name;
  void (*setup)(UpgradeRig&);
};

const RefusedFile kRefusedFiles[] = {
    {"WrongRecordChecksum",
     [](UpgradeRig& rig) {
       // The right checksum: 0x04 + 0x10 + 1 + 2 + 3 + 4 = 0x1E, and 0x100 - 0x1E = 0xE2.
       rig.UseImage(rig.Image().Other(":0400100001020304E3").Text());  // E2 is right
     }},
    {"EighteenDataBytes",
     [](UpgradeRig& rig) {
       // One byte more than the 17 that fit in a packet after its five fixed bytes.
       rig.UseImage(rig.Image().Other(TestImage::RecordText(0x0000, Sequence(18, 0), 0)).Text());
     }},
    {"RecordShorterThanItsCount",
     [](UpgradeRig& rig) { rig.UseImage(rig.Image().Other(":05001000AABB").Text()); }},
    {"NonHexPair", [](UpgradeRig& rig) { rig.UseImage(rig.Image().Other(":02001000ZZ01ED").Text()); }},
    {"LineTooLong",
     [](UpgradeRig& rig) {
       // A valid 16-byte record followed by 128 extra characters.
       rig.UseImage(rig.Image()
                        .Other(TestImage::RecordText(0, Sequence(16, 0), 0) + std::string(128, '0'))
                        .Text());
     }},
    {"DollarLineCutShort", [](UpgradeRig& rig) { rig.UseImage(rig.Image().Other("$12").Text()); }},
    {"HeaderWithoutVersion", [](UpgradeRig& rig) { rig.UseImage("#QX-MDXXX@\r\n"); }},
    {"EmptyImage", [](UpgradeRig& rig) { rig.UseImage(std::string()); }},
    {"OtherKey",
     [](UpgradeRig& rig) {
       // Encrypted with a key from a key byte one above the host's default, so the host's key does
       // not open it.
       rig.UseImage(SmallImage(rig).Text(), static_cast<std::uint8_t>(kDefaultFirmwareKeyByte + 1));
     }},
    {"NotAContainer",
     [](UpgradeRig& rig) {
       rig.host.file = rig.dir.file("plain.sfw");
       // The image text is written as it is, never encrypted.
       test::WriteText(*rig.host.file, SmallImage(rig).Text());
     }},
    {"FileGone", [](UpgradeRig& rig) { rig.host.file = rig.dir.file("missing.sfw"); }},
    // A flipped byte that turns a record's ":" into ";" would leave a hole.
    {"RecordLostItsColon",
     [](UpgradeRig& rig) {
       TestImage image = SmallImage(rig);
       // lines[3] is SmallImage's record at 0x0008, after the header, the dollar line and the
       // first record.
       image.lines[3][0] = ';';
       rig.UseImage(image);
     }},
    {"RecordWithItsColonDeleted",
     [](UpgradeRig& rig) {
       TestImage image = SmallImage(rig);
       // With its colon removed, the same record is refused as well.
       image.lines[3].erase(0, 1);
       rig.UseImage(image);
     }},
    {"EndOfFileRecordWithWrongChecksum",
     [](UpgradeRig& rig) { rig.UseImage(SmallImage(rig).Other(":00000001FE")); }},
    {"EndOfFileRecordWithData",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig).Other(TestImage::RecordText(0, {0x12}, 0x01)));
     }},
    {"RecordOfUnknownType",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig).Other(TestImage::RecordText(0, {0x12}, 0x06)));
     }},
    {"OtherRecordCutShort", [](UpgradeRig& rig) { rig.UseImage(SmallImage(rig).Other(":02000004")); }},
    {"OtherRecordNotHex",
     [](UpgradeRig& rig) { rig.UseImage(SmallImage(rig).Other(":0200000400G0F2")); }},
    {"LinearBaseAwayFromZero",
     [](UpgradeRig& rig) {
       // A linear extended address of 0x0001 instead of zero; the type 0x02 case below sets a
       // segment base of 0x1000.
       rig.UseImage(SmallImage(rig).Other(TestImage::RecordText(0, {0x00, 0x01}, 0x04)));
     }},
    {"SegmentBaseAwayFromZero",
     [](UpgradeRig& rig) {
       rig.UseImage(SmallImage(rig).Other(TestImage::RecordText(0, {0x10, 0x00}, 0x02)));
     }},
    {"DataPastFFFF",
     [](UpgradeRig& rig) { rig.UseImage(SmallImage(rig).Record(0xFFF8, Sequence(9, 0))); }},
    {"NoDataRecord",
     [](UpgradeRig& rig) {
       // A dollar line, an empty line and the end-of-file record, but not one data record.
       rig.UseImage(rig.Image().Dollar(0xA5, 0x01).Other("").Other(":00000001FF"));
     }},
    {"HeaderAlone", [](UpgradeRig& rig) { rig.UseImage(rig.Image()); }},
};

class RefusedImage : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedImage, EndsWithError104AndOnlyTheExitAfterTheHello) {
  UpgradeRig rig;
  GetParam().setup(rig);
  rig.Run();
  // Refused after the hello: the dialog, Error 104, then only the exit. No mask is exchanged and
  // no packet reaches the bootloader.
  EXPECT_EQ(rig.Steps(), Concat(kToDialog, {kError104, "exit sent", "poll started", "bars hidden"}));
  // Only the hello and the exit were written; a refused file never leads to a mask or data
  // request.
  EXPECT_THAT(rig.OnWire().commands, ::testing::ElementsAre(CMD_BOOT_HELLO, CMD_BOOT_EXIT));
  EXPECT_EQ(rig.outcome.end, quorvel::UpgradeEnd::kFileRefused);
  EXPECT_EQ(rig.outcome.Result(), UpgradeResult::kFirmwareRefused);
  EXPECT_TRUE(rig.outcome.exitConfirmed);
  EXPECT_FALSE(rig.bootloader.MaskAgreed());
  EXPECT_TRUE(rig.bootloader.Packets().empty());
  EXPECT_THAT(rig.bootloader.ExitPayloads(), ::testing::ElementsAre(test::kExitPayload));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedImage, ::testing::ValuesIn(kRefusedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The bootloader exit on every end that reaches it: counted as done only when
// its request went out and its one-byte answer came back; retried
// kExitAttempts times; "Sucess Update！" only after a confirmed exit, and on
// any end an unconfirmed exit is told to the user after the end's own message.

struct ExitFaultCase {
  const char* name;
  FaultKind kind;
  int times;      // exit requests that meet the fault
  int exitsSent;  // exit requests handed to the adapter
  bool confirmed;
  bool reachesBootloader;  // whether an exit got to the bootloader at all
};

// WriteFailsOnce sends the exit twice because the first write fails. When every write fails, the
// bootloader never sees an exit. A lost answer still leaves the exit taken, so the bootloader
// holds one exit payload.
const ExitFaultCase kExitFaults[] = {
    // The retry goes out and is answered.
    {"WriteFailsOnce", FaultKind::kWriteFails, 1, 2, true, true},
    {"WriteAlwaysFails", FaultKind::kWriteFails, kExitAttempts, kExitAttempts, false, false},
    // The bootloader took the exit but its answer is lost; the servo has left
    // the bootloader, which no longer answers the retries: nothing confirms it.
    {"AnswerMissing", FaultKind::kNoAnswer, 1, kExitAttempts, false, true},
    {"AnswerReadFails", FaultKind::kReadFails, 1, kExitAttempts, false, true},
    {"AnswerAlwaysMissing", FaultKind::kNoAnswer, kExitAttempts, kExitAttempts, false, true},
};

// The steps of an end whose exit met the fault: the exit request as often as
// it was sent, and the unconfirmed exit told in place of the success or after
// the end's own message and the restart of the poll.
Trace WithExitFault(const Trace& normal, const ExitFaultCase& fault) {
  // Only an end after the first packet speaks of a transfer: the bars are
  // shown just before it.
  const bool packetsSent = std::find(normal.begin(), normal.end(), "bars shown") != normal.end();
  // For example, the success end with a lost answer gets kUnconfirmed in place of the success
  // message, and MaskUnanswered, which has no "bars shown", gets the nothing-sent wording.
  const std::string& unconfirmed = !packetsSent              ? kUnconfirmedNothingSent
                                   : normal == kSuccessSteps ? kUnconfirmed
                                                             : kUnconfirmedBrokenOff;
  Trace steps;
  for (const std::string& step : normal) {
    if (step == "exit sent") {
      // The single exit in the normal steps becomes exitsSent copies, kExitAttempts of them when
      // every attempt fails.
      steps.insert(steps.end(), static_cast<std::size_t>(fault.exitsSent), step);
    } else if (step == kSuccess && !fault.confirmed) {
      steps.push_back(unconfirmed);
    } else {
      steps.push_back(step);
    }
  }
  if (!fault.confirmed && normal != kSuccessSteps) {
    EXPECT_EQ(steps.back(), "bars hidden");
    // Placed just before the final "bars hidden", which the check above confirms is the last step.
    steps.insert(steps.end() - 1, unconfirmed);
  }
  return steps;
}

class ExitFault : public ::testing::TestWithParam<std::tuple<EndCase, ExitFaultCase>> {};

TEST_P(ExitFault, SuccessOnlyAfterAConfirmedExitAndTheUserToldOtherwise) {
  const EndCase& end = std::get<0>(GetParam());
  const ExitFaultCase& fault = std::get<1>(GetParam());
  UpgradeRig rig;
  rig.UseImage(SmallImage(rig));
  end.setup(rig);
  rig.adapter->InjectCommandFault(fault.kind, CMD_BOOT_EXIT, fault.times);
  rig.Run();

  EXPECT_EQ(rig.Steps(), WithExitFault(end.steps, fault));
  // The cause of the end is the one its own step met, not the exit's.
  ExpectOutcome(rig, end);
  EXPECT_EQ(rig.outcome.exitConfirmed, fault.confirmed);
  // exitCause is set exactly when the exit was not confirmed.
  EXPECT_EQ(rig.outcome.exitCause == LinkError::kNone, fault.confirmed);
  EXPECT_FALSE(rig.outcome.Succeeded() && !fault.confirmed);
  const std::vector<std::uint8_t> commands = rig.OnWire().commands;
  // A failed write leaves no write in the adapter's log, so WriteFailsOnce shows 2 - 1 = 1 exit on
  // the wire.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), CMD_BOOT_EXIT),
            fault.kind == FaultKind::kWriteFails ? fault.exitsSent - fault.times : fault.exitsSent);
  EXPECT_EQ(rig.bootloader.ExitPayloads().size(), fault.reachesBootloader ? 1u : 0u);
  // A bootloader that never got the exit is still in its session.
  EXPECT_EQ(rig.bootloader.InSession(), !fault.reachesBootloader);
}

std::vector<EndCase> EndsThatExit() {
  // Only ends whose exit reaches the bootloader can meet a fault on that exit.
  std::vector<EndCase> ends;
  for (const EndCase& end : kEnds) {
    if (end.exitReachesBootloader) ends.push_back(end);
  }
  return ends;
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitFault,
                         ::testing::Combine(::testing::ValuesIn(EndsThatExit()),
                                            ::testing::ValuesIn(kExitFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

TEST(ExitFault, ConfirmedExitAfterAFullTransferShowsSuccessAndTheServoHoldsTheImage) {
  UpgradeRig rig;
  const TestImage image = SmallImage(rig);
  rig.UseImage(image);
  // Two failed writes and then a third that goes through; the expected steps list three exit
  // requests, matching kExitAttempts at 3.
  rig.adapter->InjectCommandFault(FaultKind::kWriteFails, CMD_BOOT_EXIT, kExitAttempts - 1);
  rig.Run();
  EXPECT_EQ(rig.Steps(), Concat(kToDialog, {"mask sent", "bars shown", "exit sent", "exit sent",
                                            "exit sent", kSuccess, "bars hidden", "poll started"}));
  EXPECT_EQ(rig.bootloader.Firmware(), image.firmware);
  EXPECT_FALSE(rig.bootloader.InSession());
}

TEST(ExitFault, LeaveBootloaderNeedsTheRequestAndItsAnswer) {
  UpgradeRig rig;
  ASSERT_TRUE(EnterBootloader(rig.ops).has_value());
  // Every attempt of the first leave fails to write, so the servo stays in its session. The second
  // call succeeds on its first try, which makes kExitAttempts + 1 exit requests in all.
  rig.adapter->InjectCommandFault(FaultKind::kWriteFails, CMD_BOOT_EXIT, kExitAttempts);
  EXPECT_FALSE(LeaveBootloader(rig.ops));
  EXPECT_TRUE(rig.bootloader.InSession());
  EXPECT_TRUE(LeaveBootloader(rig.ops));
  EXPECT_FALSE(rig.bootloader.InSession());
  EXPECT_EQ(std::count(rig.trace.begin(), rig.trace.end(), "exit sent"), kExitAttempts + 1);
}

// Files the image cannot even be read from, for reasons that are not the
// firmware's: the user is told what is wrong with the file or the temporary
// folder, and only the exit follows the hello. A named pipe never blocks.
TEST(RefusedFile, NotARegularFileTooLargeOrNoTemporaryFolderSaySo) {
  struct Case {
    const char* name;
    std::function<void(UpgradeRig&)> setup;
    std::string message;
  };
  const Case cases[] = {
      {"NamedPipe", [](UpgradeRig& rig) { rig.host.file = test::MakeFifo(rig.dir, "pipe.sfw"); },
       "is a named pipe, not a firmware file."},
      {"Folder",
       [](UpgradeRig& rig) {
         rig.host.file = rig.dir.file("folder.sfw");
         std::filesystem::create_directory(*rig.host.file);
       },
       "is a folder, not a firmware file."},
      {"Device", [](UpgradeRig& rig) { rig.host.file = "/dev/zero"; },
       "is a device, not a firmware file."},
      {"FarTooLarge",
       [](UpgradeRig& rig) {
         rig.UseImage(SmallImage(rig));
         // One byte past kMaxFirmwareFileSize; resize_file grows the sealed file, so its size
         // alone is what is refused.
         std::filesystem::resize_file(*rig.host.file, kMaxFirmwareFileSize + 1);
       },
       "is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpgradeRig rig;
    c.setup(rig);
    // The watchdog opens this path. In the NamedPipe case it is the chosen file; in the others it
    // does not exist, and the watchdog's open simply fails.
    const std::string guard = rig.dir.file("pipe.sfw");
    ASSERT_TRUE(test::ReturnsWithoutBlockingOn(guard, [&] { rig.Run(); }));
    const Trace steps = rig.Steps();
    // Four steps up to the dialog, then the message, the exit, the poll restart and hiding the
    // bars: eight in all.
    ASSERT_EQ(steps.size(), kToDialog.size() + 4);
    EXPECT_EQ(Trace(steps.begin(), steps.begin() + 4), kToDialog);
    EXPECT_THAT(steps[4], ::testing::HasSubstr(c.message));
    EXPECT_THAT(steps[4], ::testing::HasSubstr(*rig.host.file));
    EXPECT_EQ(Trace(steps.begin() + 5, steps.end()),
              (Trace{"exit sent", "poll started", "bars hidden"}));
    EXPECT_EQ(rig.outcome.end, quorvel::UpgradeEnd::kFileRefused);
    EXPECT_THAT(rig.OnWire().commands, ::testing::ElementsAre(CMD_BOOT_HELLO, CMD_BOOT_EXIT));
  }
}

TEST(RefusedFile, MissingTemporaryFolderIsNamedNotTheFirmware) {
  UpgradeRig rig;
  rig.UseImage(SmallImage(rig));
  const std::string missing = rig.dir.file("no-such-folder");
  // TMPDIR is saved here and restored right after the run, so later tests see the environment
  // unchanged.
  const char* old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TMPDIR", missing.c_str(), 1);
  rig.Run();
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // The message names the missing folder rather than the firmware, and nothing but the exit
  // follows it.
  EXPECT_EQ(rig.Steps(),
            Concat(kToDialog, {"message:The temporary folder \"" + missing + "\" does not exist.",
                               "exit sent", "poll started", "bars hidden"}));
  EXPECT_TRUE(rig.bootloader.Packets().empty());
}

// ---------------------------------------------------------------------------
// Faults at the first, a middle and the last packet.

enum class Where { kFirst, kMiddle, kLast };
// Indexed by the integer value of Where; kFaultNames below is indexed the same way by FaultKind.
const char* const kWhereNames[] = {"First", "Middle", "Last"};
// In FaultKind's order.
const char* const kFaultNames[] = {"WriteFails",  "ReadFails",   "NoAnswer", "LateAnswer",
                                   "ShortAnswer", "WrongAnswer", "Unplug"};

class PacketFault : public ::testing::TestWithParam<std::tuple<FaultKind, Where>> {};

TEST_P(PacketFault, EndsTheUploadWithTheFailureExit) {
  const auto [kind, where] = GetParam();
  UpgradeRig rig;
  // Six packets: the dollar line's and five records'.
  TestImage image = rig.Image().Dollar(0x01, 0x02);
  for (std::uint16_t i = 0; i < 5; ++i) image.Record(16 * i, Sequence(16, 16 * i));
  ASSERT_EQ(image.packets.size(), 6u);
  rig.UseImage(image);
  // Packet indices 0, 3 and 5: the dollar packet, the third record and the last record.
  const int at = where == Where::kFirst ? 0 : where == Where::kMiddle ? 3 : 5;
  rig.bootloader.InjectPacketFault(kind, at, sim::SimulatedBootloader::CorruptAnswerByte);
  rig.Run();

  // Unplugged, every exit attempt fails to go out.
  Trace steps = kPacketFailedSteps;
  if (kind == FaultKind::kUnplug) {
    // Unplugged, kExitAttempts exit requests go out where there would be one, and an
    // unconfirmed-exit message lands before the bars are hidden.
    steps.insert(std::find(steps.begin(), steps.end(), "exit sent"), kExitAttempts - 1, "exit sent");
    // The first packet never went out: there was no transfer to speak of.
    steps.insert(steps.end() - 1, at == 0 ? kUnconfirmedNothingSent : kUnconfirmedBrokenOff);
  }
  EXPECT_EQ(rig.Steps(), steps);
  EXPECT_EQ(rig.PacketsAttempted(), static_cast<std::size_t>(at + 1));
  // The outcome names the line (the header is line 0, the dollar line 1) and
  // the cause of the packet's failure, not that of the exit after it.
  EXPECT_EQ(rig.outcome.end, quorvel::UpgradeEnd::kPacketFailed);
  EXPECT_EQ(rig.outcome.Result(), UpgradeResult::kTransferFailed);
  EXPECT_EQ(rig.outcome.failedLine, static_cast<std::size_t>(at + 1));
  const std::map<FaultKind, LinkError> causes = {{FaultKind::kNoAnswer, LinkError::kTimeout},
                                                 {FaultKind::kWrongAnswer, LinkError::kNone},
                                                 {FaultKind::kUnplug, LinkError::kWriteFailed},
                                                 {FaultKind::kWriteFails, LinkError::kWriteFailed},
                                                 {FaultKind::kReadFails, LinkError::kReadFailed}};
  EXPECT_EQ(rig.outcome.cause, causes.at(kind));
  EXPECT_EQ(rig.outcome.exitConfirmed, kind != FaultKind::kUnplug);
  // A failed write or an unplugged adapter keeps the failing packet from arriving; with the other
  // faults the bootloader stores it before its answer goes wrong.
  const bool arrived = kind != FaultKind::kUnplug && kind != FaultKind::kWriteFails;
  EXPECT_EQ(rig.bootloader.Packets().size(), static_cast<std::size_t>(at + (arrived ? 1 : 0)));
  // Progress for the header and every line before the failing one.
  EXPECT_EQ(rig.host.progress.size(), static_cast<std::size_t>(at + 1));
  if (kind == FaultKind::kUnplug) {
    EXPECT_FALSE(rig.adapter->Plugged());
    EXPECT_TRUE(rig.bootloader.ExitPayloads().empty());
  } else {
    EXPECT_THAT(rig.bootloader.ExitPayloads(), ::testing::ElementsAre(test::kExitPayload));
  }
}

// Five fault kinds combined with the three positions: fifteen cases.
INSTANTIATE_TEST_SUITE_P(
    Faults, PacketFault,
    ::testing::Combine(::testing::Values(FaultKind::kNoAnswer, FaultKind::kWrongAnswer,
                                         FaultKind::kUnplug, FaultKind::kWriteFails,
                                         FaultKind::kReadFails),
                       ::testing::Values(Where::kFirst, Where::kMiddle, Where::kLast)),
    [](const auto& info) {
      return std::string(kFaultNames[static_cast<int>(std::get<0>(info.param))]) +
             kWhereNames[static_cast<int>(std::get<1>(info.param))];
    });

// A record whose checksum byte is 0x00: its answer 0x00 is accepted, but a
// lost send or answer is a failed packet all the same.
struct ZeroChecksumCase {
  const char* name;
  std::optional<FaultKind> fault;
  // Applied to the answer in the kWrongAnswer case; nullptr for the others.
  void (*mutate)(Report&);
};

const ZeroChecksumCase kZeroChecksum[] = {
    {"Answered", std::nullopt, nullptr},
    {"NoAnswer", FaultKind::kNoAnswer, nullptr},
    {"ReadFails", FaultKind::kReadFails, nullptr},
    {"ShortAnswer", FaultKind::kShortAnswer, nullptr},
    {"WriteFails", FaultKind::kWriteFails, nullptr},
    {"RefusedAnswer", FaultKind::kWrongAnswer, [](Report& r) { r[1] = 0; }},
};

class ZeroChecksumPacket : public ::testing::TestWithParam<ZeroChecksumCase> {};

TEST_P(ZeroChecksumPacket, SucceedsOnlyWhenAnswered) {
  UpgradeRig rig;
  TestImage image = rig.Image().Record(0x0100, {0xFE});
  // For the record {0xFE} at 0x0100, 1 + 0x01 + 0xFE = 0x100, so the checksum pair is "00".
  ASSERT_EQ(image.lines.back().substr(image.lines.back().size() - 2), "00");
  rig.UseImage(image);
  if (GetParam().fault) {
    rig.bootloader.InjectPacketFault(*GetParam().fault, 0, GetParam().mutate);
  }
  rig.Run();
  // Any fault on the single packet ends as a failed packet; with no fault the whole upgrade
  // succeeds.
  EXPECT_EQ(rig.Steps(), GetParam().fault ? kPacketFailedSteps : kSuccessSteps);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZeroChecksumPacket, ::testing::ValuesIn(kZeroChecksum),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Progress.

struct ProgressCase {
  std::size_t lines;
  std::vector<int> expected;
};

class UploadProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(UploadProgress, IsLineTimes100OverCountAndNeverReaches100) {
  UpgradeRig rig;
  // The header and one record make two lines; end-of-file records, which send nothing, pad the
  // count up to the case's line total.
  TestImage image = rig.Image().Record(0x0000, {0x5A});
  while (image.lines.size() < GetParam().lines) image.Other(":00000001FF");
  rig.UseImage(image);
  rig.Run();
  ASSERT_EQ(rig.Steps(), kSuccessSteps);
  EXPECT_EQ(rig.host.progress, GetParam().expected);
  EXPECT_LT(*std::max_element(rig.host.progress.begin(), rig.host.progress.end()), 100);
}

// Integer division truncates, so the last value is (count - 1) * 100 / count, below 100: 249 * 100
// / 250 = 99.
std::vector<int> Ramp(int count) {
  std::vector<int> values;
  for (int j = 0; j < count; ++j) values.push_back(j * 100 / count);
  return values;
}

// Seven lines give j * 100 / 7, truncated: 0, 14, 28, 42, 57, 71, 85.
INSTANTIATE_TEST_SUITE_P(Counts, UploadProgress,
                         // One line is a header alone, which is refused.
                         ::testing::Values(ProgressCase{2, {0, 50}}, ProgressCase{3, {0, 33, 66}},
                                           ProgressCase{7, {0, 14, 28, 42, 57, 71, 85}},
                                           ProgressCase{250, Ramp(250)}));

// ---------------------------------------------------------------------------
// An exception from the window still leaves the bootloader, restarts the poll
// and hides the bars, and reaches the caller.

struct ThrowCase {
  const char* name;
  void (*setup)(UpgradeRig&);
  Trace steps;
};

// A throw from the success message reverses the normal success order: the poll restarts first and
// the bars are hidden after it.
const ThrowCase kThrows[] = {
    {"FromTheDialog",
     [](UpgradeRig& rig) { rig.host.duringDialog = [] { throw std::runtime_error("dialog"); }; },
     Concat(kToDialog, {"exit sent", "poll started", "bars hidden"})},
    {"FromSetProgress",
     [](UpgradeRig& rig) { rig.host.onProgress = [](int) { throw std::runtime_error("progress"); }; },
     Concat(kToDialog, {"mask sent", "bars shown", "exit sent", "poll started", "bars hidden"})},
    {"FromTheSuccessMessage",
     [](UpgradeRig& rig) {
       rig.host.onMessage = [](std::string_view) { throw std::runtime_error("message"); };
     },
     Concat(kToDialog,
            {"mask sent", "bars shown", "exit sent", kSuccess, "poll started", "bars hidden"})},
    {"FromTheBootErrorMessage",
     [](UpgradeRig& rig) {
       rig.adapter->InjectFault({FaultKind::kNoAnswer, 1, {}});
       rig.host.onMessage = [](std::string_view) { throw std::runtime_error("message"); };
     },
     {"poll stopped", "hello sent", "pause 5", kBootError, "exit sent", "poll started", "bars hidden"}},
};

class HostThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(HostThrows, StillExitsRestartsThePollAndHidesTheBars) {
  UpgradeRig rig;
  rig.UseImage(SmallImage(rig));
  GetParam().setup(rig);
  // The exception leaves RunFirmwareUpgrade only after the exit, the poll restart and hiding the
  // bars are done.
  EXPECT_THROW(rig.Run(), std::runtime_error);
  EXPECT_EQ(rig.Steps(), GetParam().steps);
  EXPECT_THAT(rig.bootloader.ExitPayloads(), ::testing::ElementsAre(test::kExitPayload));
}

INSTANTIATE_TEST_SUITE_P(Points, HostThrows, ::testing::ValuesIn(kThrows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Packet layouts, before masking.

struct LayoutCase {
  const char* name;
  std::string line;
  std::vector<int> fixed;  // bytes 0.. that are not filler
  int answer;              // expected answer; -1 for a dollar packet
};

// The expected answer is the complete line's own last pair.
constexpr int kLinesChecksum = -2;

// Filler that counts up from 100, so each filler byte shows which draw it is.
class CountingFiller {
 public:
  FillerSource Source() {
    // Captures this, so the filler must outlive the source; draws_ counts how many filler bytes
    // were taken.
    return [this] { return static_cast<std::uint8_t>(100 + draws_++); };
  }
  int draws_ = 0;
};

std::vector<int> Concat(std::vector<int> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// NoDataBytes has five fixed bytes and 17 filler bytes, and its answer is its checksum pair 0xBA.
// The short line leaves three 0xFF bytes after its two data bytes, and its answer is 0xFF.
const LayoutCase kLayouts[] = {
    {"SixteenDataBytes", TestImage::RecordText(0x1234, Sequence(16, 0x40), 0),
     Concat({0x3A, 16, 0x12, 0x34, 0x00}, Sequence(16, 0x40)), kLinesChecksum},
    {"NoDataBytes", ":00123400BA", {0x3A, 0, 0x12, 0x34, 0x00}, 0xBA},
    {"SeventeenDataBytes", TestImage::RecordText(0x1234, Sequence(17, 0x40), 0),
     Concat({0x3A, 17, 0x12, 0x34, 0x00}, Sequence(17, 0x40)), kLinesChecksum},
    // Bytes the line does not supply stay 0xFF, the checksum position too.
    {"LineShorterThanItsCount",
     ":05123400AABB",
     {0x3A, 5, 0x12, 0x34, 0x00, 0xAA, 0xBB, 0xFF, 0xFF, 0xFF},
     0xFF},
    {"DollarLine", "$A1B2", {0x0A, 0xA1, 0xB2}, -1},
};

class PacketLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PacketLayout, HasItsBytesThenFillerFromTheChecksumPosition) {
  const LayoutCase& c = GetParam();
  const DecodedImageLine decoded = DecodeImageLine(c.line);
  CountingFiller filler;
  UploadPacket packet;
  if (c.answer == -1) {
    ASSERT_TRUE(decoded.dollar.has_value());
    packet = BuildDollarPacket(*decoded.dollar, filler.Source());
  } else {
    ASSERT_TRUE(decoded.record.has_value());
    std::uint8_t answer = 0;
    // BuildDataPacket also reports, through answer, the byte the bootloader's reply must carry for
    // this record.
    packet = BuildDataPacket(*decoded.record, filler.Source(), answer);
    // The checksum is the line's own last pair when the line is complete.
    const int lastPair = std::stoi(c.line.substr(c.line.size() - 2), nullptr, 16);
    EXPECT_EQ(answer, c.answer == kLinesChecksum ? lastPair : c.answer);
  }
  for (std::size_t i = 0; i < c.fixed.size(); ++i) EXPECT_EQ(packet[i], c.fixed[i]) << i;
  // Filler takes exactly the positions after the fixed bytes. A 16-byte record has 21 fixed bytes,
  // so it takes one draw, value 100, at byte 21.
  EXPECT_EQ(filler.draws_, static_cast<int>(kPacketSize - c.fixed.size()));
  for (std::size_t i = c.fixed.size(); i < kPacketSize; ++i) {
    EXPECT_EQ(packet[i], 100 + static_cast<int>(i - c.fixed.size())) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PacketLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The steps on their own.

TEST(UploadSteps, HandshakeGivesTheBootloaderVersion) {
  UpgradeRig rig;
  // The version text set here appears between the 'V' and the two version bytes in the returned
  // BootInfo.
  rig.bootloader.SetVersionText({'2', '.', '7'});
  const std::optional<BootInfo> info = EnterBootloader(rig.ops);
  ASSERT_TRUE(info.has_value());
  EXPECT_THAT(*info, ::testing::ElementsAre('V', '2', '.', '7', test::kBootV0, test::kBootV1));
  // The handshake on its own writes one request and pauses 5; no poll or dialog steps are
  // involved.
  EXPECT_EQ(rig.trace, (Trace{"hello sent", "pause 5"}));
}

TEST(UploadSteps, LineOfBothKindsGoesOutTwiceDollarFirst) {
  UpgradeRig rig;
  ASSERT_TRUE(EnterBootloader(rig.ops).has_value());
  const std::optional<UploadMask> mask = ExchangeUploadMask(rig.ops, rig.filler.Source());
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(*mask, rig.bootloader.Mask());

  // A record line that ends in '$' is sent twice. The dollar packet comes first, with 0x01 and
  // 0x00 from the line's leading pairs, then the record carrying 0xFF. Its checksum is 0x100 - (1
  // + 0xFF) = 0x00.
  EXPECT_TRUE(SendImageLine(rig.ops, *mask, ":01000000FF00$", rig.filler.Source()));
  const auto& packets = rig.bootloader.Packets();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_THAT(std::vector<std::uint8_t>(packets[0].begin(), packets[0].begin() + 3),
              ::testing::ElementsAre(0x0A, 0x01, 0x00));
  EXPECT_THAT(std::vector<std::uint8_t>(packets[1].begin(), packets[1].begin() + 6),
              ::testing::ElementsAre(0x3A, 0x01, 0x00, 0x00, 0x00, 0xFF));
}

TEST(UploadSteps, RecordTheBootloaderDoesNotConfirmFails) {
  UpgradeRig rig;
  ASSERT_TRUE(EnterBootloader(rig.ops).has_value());
  const std::optional<UploadMask> mask = ExchangeUploadMask(rig.ops, rig.filler.Source());
  ASSERT_TRUE(mask.has_value());
  // 0x100 - (1 + 0x11) = 0xEE is the right checksum; with EF the bootloader's answer does not
  // confirm the record.
  EXPECT_TRUE(SendImageLine(rig.ops, *mask, ":0100000011EE", rig.filler.Source()));
  EXPECT_FALSE(SendImageLine(rig.ops, *mask, ":0100000011EF", rig.filler.Source()));
}

TEST(UploadSteps, MaskExchangeWithoutAFullAnswerFails) {
  UpgradeRig rig;
  ASSERT_TRUE(EnterBootloader(rig.ops).has_value());
  // A short answer to the mask request yields no mask.
  rig.adapter->InjectFault({FaultKind::kShortAnswer, 1, {}});
  EXPECT_FALSE(ExchangeUploadMask(rig.ops, rig.filler.Source()).has_value());
}

}  // namespace
}  // namespace quorvel
