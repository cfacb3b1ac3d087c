#pragma once
// Runs the three windows against a simulated adapter, with a stand-in for
// the user: every message box and file dialog is recorded and answered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "link/session_state.h"
#include "platform/simulated_device_controller.h"
#include "sim/simulated_adapter.h"
#include "ui/widgets/dialogs.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"

namespace quorvel::testing {

struct ShownBox {
  QString text;
  QWidget* window = nullptr;  // the window the box is placed from
  QPoint windowPosition;      // that window's top-left corner when it was shown
  bool error = false;
  // Where the box would go (on a 1280 × 1024 screen, for a 300 × 120 box).
  QPoint Position() const {
    return MessageBoxPosition(windowPosition, QSize(300, 120), QRect(0, 0, 1280, 1024));
  }
};

class RecordingDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget* window, const QString& text) override { Record(window, text, false); }
  void ShowError(QWidget* window, const QString& text) override { Record(window, text, true); }
  std::optional<QString> ChooseOpenFile(QWidget*, const FileDialogOptions& options) override {
    openRequests.push_back(options);
    if (whileDialogOpen) whileDialogOpen();
    return Next(openAnswers);
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const FileDialogOptions& options) override {
    saveRequests.push_back(options);
    if (whileDialogOpen) whileDialogOpen();
    return Next(saveAnswers);
  }
  bool ConfirmOverwrite(QWidget*, const QString& path) override {
    overwriteQuestions.push_back(path);
    return overwriteAnswer;
  }
  bool AskYesNo(QWidget* window, const QString& text) override {
    questions.push_back({text, window, window != nullptr ? window->pos() : QPoint(), false});
    return yesAnswer;
  }

  void ShowTable(QWidget* window, const QString& title, const TableContent& table) override {
    tables.push_back({window, title, table});
  }
  std::optional<int> ChooseFromMenu(QWidget*, QPoint, const QStringList& entries) override {
    menus.push_back(entries);
    if (menuAnswers.empty()) return std::nullopt;
    const auto answer = menuAnswers.front();
    menuAnswers.pop_front();
    if (!answer) return std::nullopt;
    const qsizetype index = entries.indexOf(*answer);
    EXPECT_GE(index, 0) << "no menu entry " << answer->toStdString();
    if (index < 0) return std::nullopt;
    return static_cast<int>(index);
  }
  void ShowText(QWidget* window, const TextContent& content) override {
    texts.push_back({window, content.title, content.text});
    if (whileTextOpen) whileTextOpen(content);
  }

  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const ShownBox& box : shown) texts.push_back(box.text);
    return texts;
  }

  std::vector<ShownBox> shown;
  struct ShownTable {
    QWidget* window;
    QString title;
    TableContent table;
  };
  std::vector<ShownTable> tables;
  // The menus shown, and the entries the user picks, by their text.
  std::vector<QStringList> menus;
  std::deque<std::optional<QString>> menuAnswers;
  struct ShownText {
    QWidget* window;
    QString title;
    QString text;
  };
  std::vector<ShownText> texts;
  // Runs while a text box is open: press its buttons here.
  std::function<void(const TextContent&)> whileTextOpen;
  std::deque<std::optional<QString>> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::vector<FileDialogOptions> openRequests;
  std::vector<FileDialogOptions> saveRequests;
  std::vector<QString> overwriteQuestions;
  bool overwriteAnswer = true;
  std::vector<ShownBox> questions;
  bool yesAnswer = false;
  // Runs while a message box is "open", as the modal loop would run events.
  std::function<void(const ShownBox&)> whileBoxOpen;
  std::function<void()> whileDialogOpen;

 private:
  void Record(QWidget* window, const QString& text, bool error) {
    ShownBox box{text, window, window != nullptr ? window->pos() : QPoint(), error};
    shown.push_back(box);
    if (whileBoxOpen) whileBoxOpen(box);
  }
  static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Guards a step on the GUI thread that must not wait on a named pipe: should
// the step still be running after a generous while, the watchdog opens the
// pipe for writing (again and again, until the step is over), which releases
// a reader blocked in opening or reading it; Fired() then fails the test.
class PipeWatchdog {
 public:
  explicit PipeWatchdog(const QString& fifo)
      : path_(QFile::encodeName(fifo)), thread_([this] { Watch(); }) {}
  ~PipeWatchdog() { Stop(); }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
    fired_ = true;
    while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
      const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
  }

  QByteArray path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_ = false;
  std::thread thread_;
};

// The dialogs the test application shows its error boxes with.
RecordingDialogs& ApplicationDialogs();

class GuiFixture : public ::testing::Test {
 protected:
  GuiFixture() : adapter(std::make_shared<sim::SimulatedAdapter>()) {
    form3 = std::make_unique<TForm3>();
    Form3 = form3.get();
    form1 = std::make_unique<TForm1>(controller, dialogs, [this](int ms) { adapter->RecordPause(ms); });
    Form1 = form1.get();
    form2 = std::make_unique<TForm2>(form1->controller, dialogs);
    Form2 = form2.get();
  }
  ~GuiFixture() override {
    form2.reset();
    form1.reset();
    form3.reset();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
  }

  static void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Adapter plugged in before start, with the given servo; the first poll
  // tick has run.
  void StartWithServo(sim::ServoKind kind) {
    if (kind != sim::ServoKind::kNone) adapter->AttachServo(kind);
    controller.AddAdapter(adapter);
    controller.Start();
    Pump();
    Form1->tmr1Timer();
    adapter->ClearLog();
  }

  LinkState& State() { return SessionStateForTests::Of(Form1->session); }
  // The windows' own state, kept by the editor flows.
  EditorState& Controller() { return Form1->flows.State(); }

  // The command byte of every request the adapter received, in order.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> commands;
    for (const Report& r : adapter->WrittenReports()) commands.push_back(r[1]);
    return commands;
  }

  RecordingDialogs dialogs;
  SimulatedDeviceController controller;
  std::shared_ptr<sim::SimulatedAdapter> adapter;
  std::unique_ptr<TForm3> form3;
  std::unique_ptr<TForm1> form1;
  std::unique_ptr<TForm2> form2;
};

}  // namespace quorvel::testing
