#pragma once
// Command codes the program sends to the adapter.

#include <cstdint>

namespace quorvel {

inline constexpr std::uint8_t kReportId = 4;

inline constexpr std::uint8_t CMD_READ_MEMORY = 0xCD;
inline constexpr std::uint8_t CMD_WRITE_MEMORY = 0xCB;
inline constexpr std::uint8_t CMD_FACTORY_RESET = 0x5A;
inline constexpr std::uint8_t CMD_STATUS = 0x8A;
inline constexpr std::uint8_t CMD_ADAPTER_CHECK = 0x91;
inline constexpr std::uint8_t CMD_BOOT_HELLO = 0x80;
inline constexpr std::uint8_t CMD_BOOT_MASK = 0x81;
inline constexpr std::uint8_t CMD_BOOT_DATA = 0x82;
inline constexpr std::uint8_t CMD_BOOT_EXIT = 0x83;

// Memory framing carries at most 59 data bytes per report (bytes 5..63).
inline constexpr int kMaxMemoryChunk = 59;
// Raw framing carries at most 61 payload bytes (bytes 3..63).
inline constexpr int kMaxRawPayload = 61;
// An answer's data starts at byte 5, so at most 59 bytes can be received.
inline constexpr int kMaxRawReceive = 59;
// Pause before every memory-transfer report.
inline constexpr int kMemoryReportPauseMs = 25;
// An adapter that does not answer within this time has failed the request.
inline constexpr int kAnswerTimeoutMs = 1000;

}  // namespace quorvel
