// The History's rows of 1,000 entries (HistoryRows: the journal listed,
// each entry's named values diffed), from the desktop's journal folder and
// from a journal in memory.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/history/journal_fill.h"
#include "editor/history.h"
#include "link/memory_journal.h"
#include "platform/journal_folder.h"

namespace {

constexpr int kEntries = 1000;

void BM_HistoryRowsMemory(benchmark::State& state) {
  quorvel::MemoryJournal journal;
  quorvel::bench::FillJournal(journal, kEntries);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::HistoryRows(journal));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_HistoryRowsMemory)->Unit(benchmark::kMillisecond);

void BM_HistoryRowsFolder(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("quorvel-history-bench-" + std::to_string(std::random_device{}()));
  {
    quorvel::JournalFolder journal(root.string());
    quorvel::bench::FillJournal(journal, kEntries);
    for (auto _ : state) {
      benchmark::DoNotOptimize(quorvel::HistoryRows(journal));
    }
  }
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_HistoryRowsFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
