/*
 * Shared steps for putting a journaled block back on a servo. KeptBlock picks an entry's before or
 * after block or says why there is none, RestoreModelRefusal compares the block's model with the
 * attached servo's, and RestoreKeptBlock hands the block to the session's whole-block write with a
 * label naming the entry and side. Each refusal text ends with "Nothing was written."
 */
#include "link/journal_restore.h"

#include "params/codecs.h"
#include "params/named_values.h"

namespace quorvel {

const char* JournalSideName(JournalSide side) {
  return side == JournalSide::kAfter ? "after" : "before";
}

std::optional<ParameterBlock> KeptBlock(const StoredJournalEntry& stored, JournalSide side,
                                        std::string& problem) {
  const bool after = side == JournalSide::kAfter;
  // A begun entry is refused for the after side before its stored after block is looked at.
  if (after && stored.entry.state == JournalState::kBegun) {
    problem = "entry " + stored.id +
              " is unfinished: the change began, and no end of it was recorded, so no block after "
              "it is known. Nothing was written.";
    return std::nullopt;
  }
  const JournalBlock& kept = after ? stored.entry.after : stored.entry.before;
  if (!kept.block) {
    problem = "entry " + stored.id + " holds no block " + JournalSideName(side) + " the change (" +
              kept.problem + "). Nothing was written.";
    return std::nullopt;
  }
  return kept.block;
}

std::optional<std::string> RestoreModelRefusal(const StoredJournalEntry& stored, JournalSide side,
                                               const ParameterBlock& kept, ServoModel servoModel) {
  const ServoModel blockModel = ModelOfBlock(kept);
  // Only an exact model match passes. Otherwise the message names the block's model, or its raw
  // tag when the model is unknown.
  if (blockModel == servoModel) return std::nullopt;
  return "the block " + std::string(JournalSideName(side)) + " entry " + stored.id + " is of " +
         (blockModel == kServoNone ? std::string("no known model (tag '") + TagText(kept) + "')"
                                   : "a " + std::string(ModelName(blockModel)) + " servo") +
         "; the attached servo is a " + std::string(ModelName(servoModel)) +
         " servo. Nothing was written.";
}

ServoResult RestoreKeptBlock(ServoSession& session, const StoredJournalEntry& stored, JournalSide side,
                             const ParameterBlock& kept, ServoModel servoModel) {
  return session.WriteWholeBlock(kept, servoModel,
                                 "entry " + stored.id + " (" + JournalSideName(side) + ")");
}

}  // namespace quorvel
