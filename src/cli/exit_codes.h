#pragma once
// The exit statuses of quorvel-cli. Scripts rely on them: never renumber.

namespace quorvel::cli {

inline constexpr int kExitOk = 0;
// A failure not listed below: a file that cannot be read or written, a
// firmware file that cannot be packed or unpacked, an image that an upload
// would refuse (sfw inspect).
inline constexpr int kExitFailed = 1;
// Wrong command line: unknown command or option, missing or extra
// arguments, a setting name or value that is refused, several adapters and
// no --device.
inline constexpr int kExitUsage = 2;
// No adapter, the chosen adapter is not there, it cannot be opened (access
// rights), another program holds it, its lock cannot be taken, or it does
// not pass its check.
inline constexpr int kExitNoAdapter = 3;
// No servo attached, a servo with an unknown model tag, a file, preset or
// setting of the other model, --model against a file's model or the servo,
// or a file of unknown model where nothing else says its model.
inline constexpr int kExitWrongServo = 4;
// A request or its answer failed (time-out, refused answer, unplugged), the
// factory reset was not confirmed, an upgrade failed on the way (handshake,
// mask exchange, a packet), or after a complete upgrade the servo did not
// confirm leaving its bootloader.
inline constexpr int kExitTransferFailed = 5;
// The servo holds other bytes than were written.
inline constexpr int kExitVerifyMismatch = 6;
// The firmware file was refused (cannot be read, damaged, wrong key, wrong
// model or bootloader version); no packet was sent.
inline constexpr int kExitFirmwareRefused = 7;
// diff: the two blocks differ.
inline constexpr int kExitDiffers = 8;

}  // namespace quorvel::cli
