// Opening the History of 1,000 entries in the windows: the window made, the
// journal listed into it and shown, until its first paint. From the
// desktop's journal folder and from a journal in memory (the simulation's).
// Run offscreen: QT_QPA_PLATFORM=offscreen history_window_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/history/journal_fill.h"
#include "link/memory_journal.h"
#include "platform/journal_folder.h"
#include "platform/simulated_device_controller.h"
#include "ui/widgets/artwork/chrome.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/editor_chrome.h"
#include "ui/windows/form1.h"
#include "ui/windows/history_window.h"

namespace {

constexpr int kEntries = 1000;

// Times making, filling and showing one History window over the given journal. Each iteration
// processes pending events once and checks that all kEntries rows are listed, and a shortfall
// throws and ends the program.
void OpenHistory(benchmark::State& state, quorvel::JournalStore& journal) {
  quorvel::SimulatedDeviceController devices;
  quorvel::Dialogs dialogs;
  // The editor's pause function does nothing, and its controller is pointed at the journal under
  // test.
  TForm1 editor(devices, dialogs, [](int) {});
  editor.controller.SetJournal(&journal);
  const quorvel::ButtonColours colours =
      quorvel::DialogButtonColours(QColor(quorvel::artwork::chrome::kRed));
  for (auto _ : state) {
    auto window = std::make_unique<quorvel::HistoryWindow>(editor.flows, dialogs, colours, &editor);
    window->Reload();
    window->show();
    QCoreApplication::processEvents();
    if (window->entries->topLevelItemCount() != kEntries) throw std::logic_error("not all listed");
    // Destroying the window and draining the events it leaves behind both run outside the timed
    // part.
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_OpenHistoryMemory(benchmark::State& state) {
  quorvel::MemoryJournal journal;
  quorvel::bench::FillJournal(journal, kEntries);
  OpenHistory(state, journal);
}
// UseRealTime reports wall-clock time rather than this thread's CPU time.
BENCHMARK(BM_OpenHistoryMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenHistoryFolder(benchmark::State& state) {
  // A random suffix keeps runs in separate folders, and the inner scope closes the JournalFolder
  // before the folder is removed.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("quorvel-history-bench-" + std::to_string(std::random_device{}()));
  {
    quorvel::JournalFolder journal(root.string());
    quorvel::bench::FillJournal(journal, kEntries);
    OpenHistory(state, journal);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_OpenHistoryFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Created before benchmark setup, since every widget built in OpenHistory needs an existing
  // QApplication.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
