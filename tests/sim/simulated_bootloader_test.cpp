// The simulated bootloader on its own: it must refuse what a session has not
// opened, and answer data packets from what actually arrived.

#include "sim/simulated_bootloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/commands.h"
#include "link/sim_link_fixture.h"
#include "sim/simulated_adapter.h"

namespace quorvel::sim {
namespace {

using ::testing::ElementsAre;

// SimLinkTest supplies the adapter, the session state and ops. Every test starts with a standard
// servo attached, the bootloader on the adapter and its version bytes set to 0x21 and 0x43.
class Bootloader : public test::SimLinkTest {
 protected:
  Bootloader() {
    adapter->AttachServo(ServoKind::kStandard);
    bootloader.AttachTo(adapter);
    bootloader.SetVersion(0x21, 0x43);
  }

  // One raw request; the answer as the adapter hands it out.
  Report Request(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    // The report is zeroed, then laid out as id, command and payload length, with the payload from
    // byte 3. Any bytes past the payload stay zero.
    Report request{};
    request[0] = kReportId;
    request[1] = command;
    request[2] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), request.begin() + 3);
    EXPECT_TRUE(device->WriteReport(request));
    Report answer{};
    // Every answer, refused or not, comes back as a full report.
    EXPECT_EQ(device->ReadReport(answer, kAnswerTimeoutMs), static_cast<int>(kReportSize));
    return answer;
  }
  Report Hello() { return Request(CMD_BOOT_HELLO, {1, 2, 3, 4}); }
  // Agrees a mask from an all-zero request, so the answer is the mask.
  BootPacket AgreeMask() {
    // The agreed mask starts at byte 5 of the answer.
    const Report answer = Request(CMD_BOOT_MASK, std::vector<std::uint8_t>(kBootPacketSize, 0));
    BootPacket mask;
    std::copy_n(answer.begin() + 5, kBootPacketSize, mask.begin());
    return mask;
  }
  Report Data(BootPacket packet, const BootPacket& mask) {
    // Each byte is XORed with the mask before sending. A packet sent without it is refused, as
    // DataPacketsNeedTheMask shows.
    for (std::size_t i = 0; i < kBootPacketSize; ++i) packet[i] ^= mask[i];
    return Request(CMD_BOOT_DATA, std::vector<std::uint8_t>(packet.begin(), packet.end()));
  }

  SimulatedBootloader bootloader{3};
  // The bootloader's requests go straight to the held adapter.
  HidDevice* device = state.adapterDevice.get();
};

TEST_F(Bootloader, RefusesEverythingBeforeTheHello) {
  for (std::uint8_t command : {CMD_BOOT_MASK, CMD_BOOT_DATA, CMD_BOOT_EXIT}) {
    // Byte 1 of the answer is 0 for a refusal. The + prints the command as a number.
    EXPECT_EQ(Request(command, std::vector<std::uint8_t>(kBootPacketSize, 0))[1], 0) << +command;
  }
  EXPECT_TRUE(bootloader.Packets().empty());
  EXPECT_TRUE(bootloader.ExitPayloads().empty());
}

TEST_F(Bootloader, AnswersOnlyTheExactHello) {
  // A wrong last byte and an extra leading byte are both refused, so only these exact four bytes
  // open a session.
  EXPECT_EQ(Request(CMD_BOOT_HELLO, {1, 2, 3, 5})[1], 0);
  EXPECT_EQ(Request(CMD_BOOT_HELLO, {0, 1, 2, 3, 4})[1], 0);
  const Report answer = Hello();
  // Answer bytes 1 to 10: 1, three zeros, the text V1.0, then the two version bytes set in the
  // fixture.
  EXPECT_THAT(std::vector<std::uint8_t>(answer.begin() + 1, answer.begin() + 11),
              ElementsAre(1, 0, 0, 0, 'V', '1', '.', '0', 0x21, 0x43));
  EXPECT_TRUE(bootloader.InSession());
}

TEST_F(Bootloader, WithoutAServoNothingAnswers) {
  adapter->RemoveServo();
  EXPECT_EQ(Hello()[1], 0);
}

// A servo an upgrade left in its bootloader answers no poll until it is
// sent the exit.
TEST_F(Bootloader, AServoLeftInItsBootloaderAnswersThePollOnlyAfterTheExit) {
  adapter->SetServoInBootloader(true);
  // While the servo sits in its bootloader, the adapter's poll reports no servo and memory reads
  // fail.
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kNoServo);
  ParameterBlock block{};
  EXPECT_FALSE(ops.ReadServoMemory(CMD_READ_MEMORY, 0, block.data(), kParameterBlockSize));
  // The exit is accepted with no hello first (byte 1 is 1), and it takes the servo out of its
  // bootloader.
  EXPECT_EQ(Request(CMD_BOOT_EXIT, std::vector<std::uint8_t>(kBootPacketSize, 0))[1], 1);
  EXPECT_FALSE(adapter->ServoInBootloader());
  EXPECT_EQ(ops.RequestStatus(), StatusAnswer::kServoAttached);
}

TEST_F(Bootloader, DataPacketsNeedTheMask) {
  Hello();
  BootPacket packet{};
  packet[0] = ':';
  // With no mask agreed, even a well-formed record is refused.
  EXPECT_EQ(Request(CMD_BOOT_DATA, std::vector<std::uint8_t>(packet.begin(), packet.end()))[1], 0);
}

TEST_F(Bootloader, AnswersTheChecksumOfWhatArrivedAndKeepsTheData) {
  Hello();
  const BootPacket mask = AgreeMask();
  // LL 3 at 0x1234, then a filler byte where the checksum would be.
  BootPacket record = {':', 3, 0x12, 0x34, 0x00, 0xAA, 0xBB, 0xCC, 0x77};
  const Report answer = Data(record, mask);
  EXPECT_EQ(answer[1], 1);
  // 3 + 0x12 + 0x34 + 0xAA + 0xBB + 0xCC = 634 = 0x27A. Its low byte is 0x7A, and 0x100 - 0x7A =
  // 0x86. The filler 0x77 at index 8 is left out, so the answer is computed from the bytes that
  // arrived.
  EXPECT_EQ(answer[5], (0x100 - ((3 + 0x12 + 0x34 + 0xAA + 0xBB + 0xCC) & 0xFF)) & 0xFF);
  EXPECT_THAT(bootloader.Firmware(),
              ElementsAre(std::pair<const std::uint32_t, std::uint8_t>{0x1234, 0xAA},
                          std::pair<const std::uint32_t, std::uint8_t>{0x1235, 0xBB},
                          std::pair<const std::uint32_t, std::uint8_t>{0x1236, 0xCC}));

  // A packet starting with 0x0A is answered with 'U' in byte 5 and kept in Packets after the
  // record.
  BootPacket dollar = {0x0A, 0x01, 0x02};
  EXPECT_EQ(Data(dollar, mask)[5], 'U');
  EXPECT_THAT(bootloader.Packets(), ElementsAre(record, dollar));

  BootPacket unknown = {0x3B};
  // A packet starting with 0x3B is refused and not added to Packets.
  EXPECT_EQ(Data(unknown, mask)[1], 0);
}

TEST_F(Bootloader, ExitClosesTheSession) {
  Hello();
  const BootPacket mask = AgreeMask();
  // The three payload bytes are followed by zeros from the zeroed report, so the stored payload
  // reads FF 55 AA 00.
  Request(CMD_BOOT_EXIT, {0xFF, 0x55, 0xAA});
  EXPECT_FALSE(bootloader.InSession());
  ASSERT_EQ(bootloader.ExitPayloads().size(), 1u);
  EXPECT_THAT(std::vector<std::uint8_t>(bootloader.ExitPayloads()[0].begin(),
                                        bootloader.ExitPayloads()[0].begin() + 4),
              ElementsAre(0xFF, 0x55, 0xAA, 0x00));
  // After the exit, the old mask no longer opens data packets.
  EXPECT_EQ(Data(BootPacket{0x0A}, mask)[1], 0);
}

TEST_F(Bootloader, PacketFaultCountsFromTheNextHello) {
  // The fault is set before the hello, and the test expects only the second data packet after it
  // to be corrupted.
  bootloader.InjectPacketFault(FaultKind::kWrongAnswer, 1, SimulatedBootloader::CorruptAnswerByte);
  Hello();
  const BootPacket mask = AgreeMask();
  EXPECT_EQ(Data(BootPacket{0x0A}, mask)[5], 'U');
  EXPECT_NE(Data(BootPacket{0x0A}, mask)[5], 'U');
  EXPECT_EQ(Data(BootPacket{0x0A}, mask)[5], 'U');
}

TEST_F(Bootloader, LeavesOtherCommandsToTheAdapter) {
  Report check{};
  check[0] = kReportId;
  check[1] = CMD_ADAPTER_CHECK;
  ASSERT_TRUE(device->WriteReport(check));
  Report answer{};
  ASSERT_GT(device->ReadReport(answer, kAnswerTimeoutMs), 0);
  // CMD_ADAPTER_CHECK is not a bootloader command, so the adapter answers it itself, with 8 in
  // byte 5.
  EXPECT_EQ(answer[5], 8);
}

}  // namespace
}  // namespace quorvel::sim
