#pragma once
// The record of every change a session makes to a servo: the block before
// and after, so a set-up written by mistake can be put back. The session
// writes the entries; where they are kept is the front end's choice (files
// in the user's data folder on the desktop).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "params/parameter_block.h"
#include "params/servo_model.h"

namespace quorvel {

enum class JournalOperation { kWrite, kSet, kPreset, kReset, kFlash, kRestore };

// "write", "set", "preset", "reset", "flash", "restore".
std::string_view JournalOperationName(JournalOperation operation);
std::optional<JournalOperation> JournalOperationFromName(std::string_view name);

// A block read around a change, or why it could not be read.
struct JournalBlock {
  std::optional<ParameterBlock> block;
  std::string problem;  // set when block is not
};

struct JournalEntry {
  std::chrono::system_clock::time_point time;
  JournalOperation operation = JournalOperation::kWrite;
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
};

class ChangeJournal {
 public:
  virtual ~ChangeJournal() = default;
  // Keeps one entry whole or not at all. False, with the reason, when it
  // could not be kept; never throws.
  virtual bool Record(const JournalEntry& entry, std::string& problem) = 0;
};

}  // namespace quorvel
