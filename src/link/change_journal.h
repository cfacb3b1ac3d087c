#pragma once
// The record of every change a session makes to a servo: the block before
// and after, so a set-up written by mistake can be put back. The session
// writes the entries; where they are kept is the front end's choice (files
// in the user's data folder on the desktop).
//
// An entry is kept in two steps: begun before the change is sent, with the
// block before, and completed once the change has ended. A crash or a power
// cut in between leaves an entry that says the change began and never
// finished, so no change goes unrecorded.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

enum class JournalOperation {
  kWrite,
  kSet,
  kPreset,
  kReset,
  kFlash,
  kRestore,
  kRecover,
  kLeaveBootloader,
};

// "write", "set", "preset", "reset", "flash", "restore", "recover",
// "leave-bootloader".
std::string_view JournalOperationName(JournalOperation operation);
std::optional<JournalOperation> JournalOperationFromName(std::string_view name);

// Where an entry stands: begun (the change is under way, or it was cut off
// before its end could be recorded) or finished (outcome and block after
// known).
enum class JournalState { kBegun, kFinished };

// A block read around a change, or why it could not be read. A block is
// only ever one read whole from the servo.
struct JournalBlock {
  std::optional<ParameterBlock> block;
  std::string problem;  // set when block is not
};

struct JournalEntry {
  std::chrono::system_clock::time_point time;
  JournalOperation operation = JournalOperation::kWrite;
  JournalState state = JournalState::kFinished;
  bool succeeded = false;
  std::string outcome;  // "done", or how it failed
  ServoModel model = kServoNone;
  std::string tag;       // the tag the servo's block carried before the change
  std::string adapter;   // device path (or serial) of the adapter
  std::string frontend;  // "window" or "command"
  JournalBlock before;
  JournalBlock after;
  std::string detail;          // what was written: a preset's name, a file's name
  std::string firmwareFile;    // flash: the firmware file's name
  std::string firmwareSha256;  // flash: its digest, in hexadecimal
  // Flash, recover and leave-bootloader: whether the servo confirmed leaving
  // its bootloader; nothing when the bootloader was never entered. An
  // unconfirmed exit is what a front end offers recovery for.
  std::optional<bool> bootloaderLeft;
};

class ChangeJournal {
 public:
  virtual ~ChangeJournal() = default;
  // Keeps the entry of a change about to be sent, as begun: the block
  // before and what is known so far. Returns the entry's id; nothing, with
  // the reason, when it could not be kept. An id with a reason: the entry is
  // kept for this session only (its store refused it), and is completed as
  // any other. Never throws.
  virtual std::optional<std::string> Begin(const JournalEntry& entry, std::string& problem) = 0;
  // Completes the begun entry `id` with the outcome and the block after,
  // whole or not at all. False, with the reason, when it could not; the
  // entry then stays begun. Never throws.
  virtual bool Complete(const std::string& id, const JournalEntry& entry, std::string& problem) = 0;
};

}  // namespace quorvel
