// The program idle with an adapter and a servo attached: CPU time per poll
// tick and resident memory, next to an empty Qt window on the same machine.
// Each case runs in a child process of its own so that neither sees the
// other's memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/simulated_device_controller.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

namespace {

// Both delays count from app.exec(): the first ends the warm-up, which keeps start-up work out of
// the sample, and the second ends the measurement.
constexpr int kWarmUpMs = 1500;   // adapter check and servo identification
constexpr int kMeasureMs = 7000;  // ten poll ticks

// Sent through the pipe as raw bytes. cpuSeconds and ticks cover only the measured window, while
// residentKiB is the size at its end.
struct Sample {
  double cpuSeconds = 0;
  long residentKiB = 0;
  int ticks = 0;
};

// User plus system CPU time of the process so far, for example 1 s and 250000 µs of user time
// count as 1.25.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads token by token: the size in kB follows the VmRSS: key, and any other key has the rest of
// its line skipped. Gives 0 if the file or the key is missing.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long value = 0;
      status >> value;
      return value;
    }
    std::getline(status, key);
  }
  return 0;
}

// Runs the event loop for the warm-up and the measured time.
Sample Idle(QApplication& app, int* ticks) {
  Sample sample;
  double cpuAtStart = 0;
  int ticksAtStart = 0;
  // The lambdas capture locals by reference, which holds because app.exec() does not return until
  // the second timer quits it.
  QTimer::singleShot(kWarmUpMs, [&] {
    cpuAtStart = CpuSeconds();
    ticksAtStart = ticks != nullptr ? *ticks : 0;
  });
  QTimer::singleShot(kWarmUpMs + kMeasureMs, [&] {
    sample.cpuSeconds = CpuSeconds() - cpuAtStart;
    sample.ticks = ticks != nullptr ? *ticks - ticksAtStart : 0;
    sample.residentKiB = ResidentKiB();
    app.quit();
  });
  app.exec();
  return sample;
}

Sample RunQuorvel(int argc, char** argv) {
  quorvel::Dialogs dialogs;
  QApplication app(argc, argv);
  quorvel::SimulatedDeviceController controller;
  auto adapter = std::make_shared<quorvel::sim::SimulatedAdapter>();
  adapter->AttachServo(quorvel::sim::ServoKind::kStandard);
  controller.AddAdapter(adapter);
  auto form3 = std::make_unique<TForm3>();
  Form3 = form3.get();
  auto form1 = std::make_unique<TForm1>(controller, dialogs, [](int ms) { usleep(ms * 1000); });
  Form1 = form1.get();
  auto form2 = std::make_unique<TForm2>(form1->controller, dialogs);
  Form2 = form2.get();
  int ticks = 0;
  // Counts each poll timer timeout. It is connected before Start() so no tick is missed.
  QObject::connect(Form1->tmr1, &QTimer::timeout, [&] { ++ticks; });
  controller.Start();
  Form3->show();
  return Idle(app, &ticks);
}

Sample RunEmptyWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(995, 720);
  window.show();
  return Idle(app, nullptr);
}

// Runs one case in a child process and reads its sample from a pipe.
Sample InChild(Sample (*run)(int, char**)) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    char name[] = "idle_bench";
    char* argv[] = {name, nullptr};
    const Sample sample = run(1, argv);
    const ssize_t written = write(pipeFds[1], &sample, sizeof sample);
    // _exit skips the atexit handlers and static destructors inherited from the parent, and the
    // exit status only tells whether the whole Sample went out.
    _exit(written == static_cast<ssize_t>(sizeof sample) ? 0 : 1);
  }
  // With the write end closed here, read() returns 0 if the child ends without writing, and the
  // case then reports a zeroed Sample.
  close(pipeFds[1]);
  Sample sample;
  const ssize_t got = read(pipeFds[0], &sample, sizeof sample);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got == static_cast<ssize_t>(sizeof sample) ? sample : Sample{};
}

void BM_IdleWithAdapterAndServo(benchmark::State& state) {
  Sample quorvel;
  Sample empty;
  for (auto _ : state) {
    quorvel = InChild(&RunQuorvel);
    empty = InChild(&RunEmptyWindow);
  }
  const double extraCpu = quorvel.cpuSeconds - empty.cpuSeconds;
  state.counters["poll_ticks"] = quorvel.ticks;
  // 0.35 s of CPU over 10 ticks is 35000 µs per tick. With 0.05 s for the empty window, the extra
  // is 30000 µs per tick.
  state.counters["cpu_us_per_tick"] = quorvel.ticks > 0 ? 1e6 * quorvel.cpuSeconds / quorvel.ticks : 0;
  state.counters["extra_cpu_us_per_tick_vs_empty"] =
      quorvel.ticks > 0 ? 1e6 * extraCpu / quorvel.ticks : 0;
  // Share of the measured wall time, for example 0.35 s over 7 s is 5 percent.
  state.counters["idle_cpu_percent"] = 100.0 * quorvel.cpuSeconds / (kMeasureMs / 1000.0);
  state.counters["empty_window_cpu_percent"] = 100.0 * empty.cpuSeconds / (kMeasureMs / 1000.0);
  state.counters["rss_KiB"] = quorvel.residentKiB;
  state.counters["empty_window_rss_KiB"] = empty.residentKiB;
}
BENCHMARK(BM_IdleWithAdapterAndServo)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before any child is forked so both cases inherit it. A value that is already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
