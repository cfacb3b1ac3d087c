/*
 * Fills a journal store with completed entries for the benchmarks. Each entry is begun with its
 * before block and then completed with its after block and outcome. Any store error is thrown as
 * runtime_error.
 */
#pragma once
// A journal of many changes, as a racer's season leaves it: writes, presets
// and resets of both models, each with its block before and after, one a
// minute.

#include <chrono>
#include <stdexcept>
#include <string>

#include "link/journal_store.h"
#include "params/parameter_block.h"

namespace quorvel::bench {

inline void FillJournal(JournalStore& journal, int count) {
  // A fixed point, 24×365×57 hours past the clock's epoch, so the entry times are the same on
  // every run.
  const auto start = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 57));
  for (int i = 0; i < count; ++i) {
    JournalEntry entry;
    entry.time = start + std::chrono::minutes(i);
    // Every tenth entry is a reset, other multiples of 3 are presets and the rest are writes. For
    // example, i=0 and i=30 reset, i=3 presets and i=1 writes.
    entry.operation = i % 10 == 0  ? JournalOperation::kReset
                      : i % 3 == 0 ? JournalOperation::kPreset
                                   : JournalOperation::kWrite;
    entry.model = i % 2 == 0 ? kServoStandard : kServoPro;
    entry.frontend = i % 4 == 0 ? "command" : "window";
    entry.adapter = "/dev/hidraw0";
    entry.detail = entry.operation == JournalOperation::kPreset ? "zelta" : "";
    ParameterBlock before{};
    for (std::size_t b = 0; b < before.size(); ++b) before[b] = static_cast<std::uint8_t>(b * 7 + i);
    ParameterBlock after = before;
    after[6] = static_cast<std::uint8_t>(after[6] + 3);
    after[10] = static_cast<std::uint8_t>(after[10] + 1);
    entry.before.block = before;
    std::string problem;
    const std::optional<std::string> id = journal.Begin(entry, problem);
    if (!id) throw std::runtime_error("cannot begin an entry: " + problem);
    entry.state = JournalState::kFinished;
    // Entries 0, 17, 34 and so on fail, which is 59 of 1,000.
    entry.succeeded = i % 17 != 0;
    entry.outcome = entry.succeeded ? "done" : "the servo did not answer";
    entry.after.block = after;
    if (!journal.Complete(*id, entry, problem))
      throw std::runtime_error("cannot complete an entry: " + problem);
  }
}

}  // namespace quorvel::bench
