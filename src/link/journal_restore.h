#pragma once
// Putting a block the journal kept back on the servo: the same checks and
// words in every front end, then the whole block written and read back,
// itself journaled as a restore.

#include <optional>
#include <string>

#include "link/journal_store.h"
#include "link/servo_session.h"
#include "params/servo_model.h"

namespace quorvel {

// The block before the change, or the one after it.
enum class JournalSide { kBefore, kAfter };
// "before" or "after".
const char* JournalSideName(JournalSide side);

// The block kept on that side of the entry; nothing, with why, when the
// entry holds none (an unfinished entry has no block after).
std::optional<ParameterBlock> KeptBlock(const StoredJournalEntry& stored, JournalSide side,
                                        std::string& problem);

// Why the kept block must not go to a servo of `servoModel`: it is of the
// other model, or of none known. Nothing when it may.
std::optional<std::string> RestoreModelRefusal(const StoredJournalEntry& stored, JournalSide side,
                                               const ParameterBlock& kept, ServoModel servoModel);

// Writes the kept block to the servo (of `servoModel`, as identified) and
// reads it back; journaled as a restore naming the entry.
ServoResult RestoreKeptBlock(ServoSession& session, const StoredJournalEntry& stored, JournalSide side,
                             const ParameterBlock& kept, ServoModel servoModel);

}  // namespace quorvel
