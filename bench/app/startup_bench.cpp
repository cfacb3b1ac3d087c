// Start-up to the start window's first paint, with an adapter and a servo
// attached, next to an empty frameless window of the same size on the same
// display. Every start is a process of its own (this program run again), so
// both pay the same loading of the same binary; they take turns, and the
// medians of all starts are compared.
//
// Real numbers need a display: xvfb-run -a -s "-screen 0 1280x1024x24"
// build-rel/bench/app/startup_bench. Without one it runs offscreen.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/first_paint.h"
#include "platform/simulated_device_controller.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

namespace {

constexpr int kStartsPerCase = 15;
constexpr char kChildFlag[] = "--start-up-child=";

// What a started process reports: when its window's first paint had ended,
// the CPU time it had used by then, and when the adapter's arrival had been
// handled (the empty window has none).
struct Report {
  double paintedAtMs = 0;
  double cpuAtPaintMs = 0;
  double readyAtMs = 0;
};

double MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void Send(int fd, const Report& report) {
  const ssize_t written = write(fd, &report, sizeof report);
  static_cast<void>(written);
}

// The program's own start-up (src/app/main.cpp) on the simulated adapter.
int RunQuorvel(int argc, char** argv, int fd) {
  quorvel::PreferX11Platform(argc, argv);
  quorvel::Dialogs dialogs;
  quorvel::QuorvelApplication app(argc, argv, dialogs,
                                  quorvel::QuorvelApplication::StartUp::kFirstWindowFirst);
  quorvel::SimulatedDeviceController controller;
  auto adapter = std::make_shared<quorvel::sim::SimulatedAdapter>();
  adapter->AttachServo(quorvel::sim::ServoKind::kStandard);
  controller.AddAdapter(adapter);
  auto form3 = std::make_unique<TForm3>();
  Form3 = form3.get();
  std::unique_ptr<TForm1> form1;
  std::unique_ptr<TForm2> form2;
  Report report;
  quorvel::RunAfterFirstPaint(*Form3, [&] {
    app.FinishStartUp();
    form1 = std::make_unique<TForm1>(controller, dialogs, [](int ms) { usleep(ms * 1000); });
    Form1 = form1.get();
    form2 = std::make_unique<TForm2>(form1->controller, dialogs);
    Form2 = form2.get();
    // After the editor's own handler, which checks the adapter.
    QObject::connect(&controller, &quorvel::HidDeviceController::Arrival, [&] {
      report.readyAtMs = MonotonicMs();
      Send(fd, report);
      QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    controller.Start();
  });
  // Watched from after the start-up's own step, so noted before it runs.
  quorvel::RunAfterFirstPaint(*Form3, [&] {
    report.paintedAtMs = MonotonicMs();
    report.cpuAtPaintMs = CpuMs();
  });
  Form3->show();
  app.exec();
  Form2 = nullptr;
  Form1 = nullptr;
  Form3 = nullptr;
  return 0;
}

int RunEmptyWindow(int argc, char** argv, int fd) {
  quorvel::PreferX11Platform(argc, argv);
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.resize(995, 720);
  quorvel::RunAfterFirstPaint(window, [&] {
    Send(fd, {MonotonicMs(), CpuMs(), 0});
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  });
  window.show();
  return app.exec();
}

// Starts this program as one case and returns its times, counted from just
// before the start.
Report Start(const char* which) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string flag = std::string(kChildFlag) + which;
  const std::string fd = std::to_string(fds[1]);
  const double startedAt = MonotonicMs();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    char* args[] = {const_cast<char*>("startup_bench"), const_cast<char*>(flag.c_str()),
                    const_cast<char*>(fd.c_str()), nullptr};
    execv("/proc/self/exe", args);
    _exit(127);
  }
  close(fds[1]);
  Report report;
  const ssize_t got = read(fds[0], &report, sizeof report);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof report)) return {};
  report.paintedAtMs -= startedAt;
  if (report.readyAtMs > 0) report.readyAtMs -= startedAt;
  return report;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_StartUpToFirstPaint(benchmark::State& state) {
  std::vector<double> quorvel, quorvelCpu, ready, empty, emptyCpu;
  for (auto _ : state) {
    for (int i = 0; i < kStartsPerCase; ++i) {
      const Report q = Start("quorvel");
      const Report e = Start("empty");
      if (q.paintedAtMs <= 0 || e.paintedAtMs <= 0) {
        state.SkipWithError("a started process reported nothing");
        return;
      }
      quorvel.push_back(q.paintedAtMs);
      quorvelCpu.push_back(q.cpuAtPaintMs);
      ready.push_back(q.readyAtMs);
      empty.push_back(e.paintedAtMs);
      emptyCpu.push_back(e.cpuAtPaintMs);
    }
  }
  state.counters["first_paint_ms"] = Median(quorvel);
  state.counters["empty_window_ms"] = Median(empty);
  state.counters["ratio"] = Median(quorvel) / Median(empty);
  state.counters["cpu_ms"] = Median(quorvelCpu);
  state.counters["empty_window_cpu_ms"] = Median(emptyCpu);
  state.counters["cpu_ratio"] = Median(quorvelCpu) / Median(emptyCpu);
  state.counters["adapter_ready_ms"] = Median(ready);
}
BENCHMARK(BM_StartUpToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], kChildFlag, std::strlen(kChildFlag)) == 0) {
    const std::string which = argv[1] + std::strlen(kChildFlag);
    const int fd = std::atoi(argv[2]);
    int childArgc = 1;
    return which == "quorvel" ? RunQuorvel(childArgc, argv, fd) : RunEmptyWindow(childArgc, argv, fd);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
