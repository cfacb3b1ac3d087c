// Quorvel: configuration tool for QX-MD servos on their USB adapter.

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "app/application.h"
#include "app/first_paint.h"
#include "app/simulation_panel.h"
#include "link/memory_journal.h"
#include "platform/adapter_locker.h"
#include "platform/hidapi_device_controller.h"
#include "platform/journal_folder.h"
#include "platform/simulated_device_controller.h"
#include "platform/termination_signals.h"
#include "sim/simulated_bootloader.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

using namespace quorvel;

namespace {

enum class Mode { kHardware, kSimulatedStandard, kSimulatedPro, kHelp, kVersion, kBadArgument };

Mode ParseArguments(int argc, char** argv) {
  Mode mode = Mode::kHardware;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--simulate=standard") == 0) {
      mode = Mode::kSimulatedStandard;
    } else if (std::strcmp(arg, "--simulate=pro") == 0) {
      mode = Mode::kSimulatedPro;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      return Mode::kHelp;
    } else if (std::strcmp(arg, "--version") == 0) {
      return Mode::kVersion;
    } else if (std::strncmp(arg, "--simulate", 10) == 0) {
      return Mode::kBadArgument;
    }
  }
  return mode;
}

const char kUsage[] =
    "Usage: quorvel [OPTIONS]\n"
    "Configure QX-MD servos through their USB programming adapter (0471:13AA).\n"
    "Without options Quorvel works with the adapters plugged into this computer.\n"
    "\n"
    "Options:\n"
    "  --simulate=standard     run on a built-in simulated adapter with a standard servo\n"
    "  --simulate=pro          run on a built-in simulated adapter with a pro servo\n"
    "  -h, --help              show this help\n"
    "  --version               show the version\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are accepted as well.\n";

void RealPause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

int main(int argc, char** argv) {
  const Mode mode = ParseArguments(argc, argv);
  if (mode == Mode::kVersion) {
    std::fputs("quorvel " QUORVEL_VERSION "\n", stdout);
    return 0;
  }
  if (mode == Mode::kHelp || mode == Mode::kBadArgument) {
    std::fputs(kUsage, mode == Mode::kHelp ? stdout : stderr);
    return mode == Mode::kHelp ? 0 : 2;
  }
  PreferX11Platform(argc, argv);
  Dialogs dialogs;
  QuorvelApplication app(argc, argv, dialogs, QuorvelApplication::StartUp::kFirstWindowFirst);
  QuitOnTerminationSignals(app);
  return RunGuarded(dialogs, [&] {
    std::unique_ptr<HidDeviceController> controller;
    std::shared_ptr<sim::SimulatedAdapter> adapter;
    sim::SimulatedBootloader bootloader(static_cast<std::uint32_t>(std::random_device{}()));
    if (mode == Mode::kHardware) {
      controller = std::make_unique<HidapiDeviceController>();
    } else {
      adapter = std::make_shared<sim::SimulatedAdapter>();
      adapter->AttachServo(mode == Mode::kSimulatedPro ? sim::ServoKind::kPro
                                                       : sim::ServoKind::kStandard);
      bootloader.AttachTo(adapter);  // so the simulated servo can be upgraded too
      auto simulated = std::make_unique<SimulatedDeviceController>();
      simulated->AddAdapter(adapter);
      controller = std::move(simulated);
    }

    // The start window first: it is the main window, and the only one shown.
    auto form3 = std::make_unique<TForm3>();
    Form3 = form3.get();
    // Changes to real servos are recorded on disk. The simulated servo keeps
    // nothing between runs, so its journal lives in memory: the History and
    // its restores can be tried without hardware.
    std::unique_ptr<JournalFolder> folder;
    std::unique_ptr<MemoryJournal> memory;
    JournalStore* journal = nullptr;
    QString journalFolder;
    if (mode == Mode::kHardware) {
      folder = std::make_unique<JournalFolder>(DefaultJournalFolder());
      journal = folder.get();
      journalFolder = QString::fromStdString(folder->Root());
    } else {
      memory = std::make_unique<MemoryJournal>();
      journal = memory.get();
    }
    // The rest waits until the start window is on screen. No device is
    // announced before Start, so the windows get the same device events in
    // the same order.
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<SimulationPanel> panel;
    RunAfterFirstPaint(*Form3, [&] {
      bool started = false;
      RunGuarded(dialogs, [&] {
        app.FinishStartUp();
        // Real adapters are locked against other programs; the simulated one
        // lives in this process only.
        form1 = std::make_unique<TForm1>(*controller, dialogs, &RealPause,
                                         mode == Mode::kHardware ? FileAdapterLocker("quorvel")
                                                                 : AdapterLocker{});
        Form1 = form1.get();
        form1->abortRequested = &TerminationRequested;
        form1->controller.SetJournal(journal, journalFolder);
        form2 = std::make_unique<TForm2>(form1->controller, dialogs);
        Form2 = form2.get();
        controller->Start();
        if (adapter) {
          panel = std::make_unique<SimulationPanel>(adapter);
          panel->PlaceBeside(*Form3);
          panel->show();
        }
        started = true;
      });
      // The failure has been reported; as after any failed start-up, the
      // program ends.
      if (!started) QCoreApplication::exit(0);
    });
    Form3->show();
    app.exec();
    panel.reset();
    Form2 = nullptr;
    Form1 = nullptr;
    Form3 = nullptr;
  });
}
