// The servo commands' table: list, status, read, write, show, diff, set,
// preset, reset, flash, leave-bootloader and code, in the order the help
// shows them. Each row's functions are in the file of its job.

#include "cli/device_commands.h"

#include <array>

namespace quorvel::cli {
namespace {

// list, status, reset and leave-bootloader take no arguments or options of their own, yet every
// row needs a define function, so they share this empty one.
void DefineNothing(CLI::App&, Arguments&) {}

// Each row holds the name, the usage, the help line, a mark, the define function and the run
// function; the help shows the rows in this order. write, set, preset and flash carry kEachServo
// and the rest carry kNone. The 12 must match the rows: one row too many fails to compile, and one
// too few leaves a default-built row at the end with null functions.
constexpr std::array<Command, 12> kDeviceCommands = {{
    {"", "list", "", "list the adapters: node path, serial, servo and its model", kNone, &DefineNothing,
     &RunList},
    {"", "status", "",
     "check the adapter and tell whether a servo is attached, its model and drive mode", kNone,
     &DefineNothing, &RunStatus},
    {"", "read", "[FILE]",
     "save the servo's values in the settings file FILE as the editor's Save does, or show "
     "them",
     kNone, &DefineRead, &RunRead},
    {"", "write", "FILE",
     "write the settings file FILE to the servo (read-modify-write), then read it back", kEachServo,
     &DefineWrite, &RunWrite},
    {"", "show", "[FILE]", "show the settings file FILE, or the servo, as named values", kNone,
     &DefineShow, &RunShow},
    {"", "diff", "FILE [FILE2]",
     "the values that differ between FILE and FILE2, or FILE and the servo (--bytes: also the "
     "other bytes)",
     kNone, &DefineDiff, &RunDiff},
    {"", "set", "NAME=VALUE...",
     "change settings on the servo (with read-back), or in a file with --file FILE; only the "
     "bytes of the values named change",
     kEachServo, &DefineSet, &RunSet},
    {"", "preset", "NAME", "write a factory preset: standard, zelta, basic, futaba or sanwa",
     kEachServo, &DefinePreset, &RunPreset},
    {"", "reset", "", "ask the servo to restore its factory defaults", kNone, &DefineNothing,
     &RunReset},
    {"", "flash", "FILE",
     "upgrade the servo's firmware from the firmware file FILE (*.sfw), checked first; "
     "--recover --model standard|pro for a servo left in its bootloader",
     kEachServo, &DefineFlash, &RunFlash},
    {"", "leave-bootloader", "",
     "send the bootloader exit to a servo an upgrade left in its bootloader", kNone, &DefineNothing,
     &RunLeaveBootloader},
    {"", "code", "FILE|--servo",
     "print the set-up of a settings file or of the servo as a set-up code, a line of text to share "
     "(--link BASE_URL: also as a link to the web page)",
     kNone, &DefineCode, &RunCode},
}};

}  // namespace

// The span views a static array, so it stays valid for the whole program and keeps the table's
// order.
std::span<const Command> DeviceCommands() { return kDeviceCommands; }

}  // namespace quorvel::cli
