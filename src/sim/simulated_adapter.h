#pragma once
// An in-process adapter with a servo behind it: the device side of the
// command set, for the tests and for running the program without hardware.
// It records every report it receives and can be told to misbehave.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/hid_device.h"
#include "params/parameter_block.h"

namespace quorvel::sim {

enum class ServoKind { kNone, kStandard, kPro, kUnknownTag };

// A factory-fresh block of the given servo kind.
ParameterBlock FreshServoMemory(ServoKind kind);

enum class FaultKind {
  kWriteFails,   // the request is refused; no answer
  kReadFails,    // reading the answer reports an error
  kNoAnswer,     // the answer never comes (time-out)
  kLateAnswer,   // the answer comes only after its read has timed out
  kShortAnswer,  // the answer is cut to 4 bytes
  kWrongAnswer,  // the answer is passed through `mutate` first
  kUnplug,       // the adapter vanishes as this request arrives
};

struct Fault {
  FaultKind kind;
  // 1 = the next request written, 2 = the one after, ...
  int atRequest = 1;
  std::function<void(Report&)> mutate;
};

struct LogEntry {
  enum class Kind { kWrite, kRead, kPause } kind;
  Report report{};       // kWrite: the request; kRead: the answer handed out
  int milliseconds = 0;  // kPause
};

class SimulatedAdapter : public std::enable_shared_from_this<SimulatedAdapter> {
 public:
  explicit SimulatedAdapter(std::string path = "sim:adapter-0");

  const HidDeviceInfo& Info() const { return info_; }

  // A handle as the device controller hands it out; fails once unplugged.
  std::unique_ptr<HidDevice> Open();

  // Plugging: a vanished adapter fails every request until plugged again.
  bool Plugged() const { return plugged_; }
  void SetPlugged(bool plugged);
  // How often the adapter (and the servo it powers) lost power by unplugging.
  int PowerCycles() const { return powerCycles_; }
  // Told whenever the adapter appears or vanishes, also when a fault makes it
  // vanish in the middle of a transfer.
  void SetPlugListener(std::function<void(bool plugged)> listener) {
    plugListener_ = std::move(listener);
  }

  // The servo behind the adapter.
  void AttachServo(ServoKind kind);
  void AttachServo(const ParameterBlock& memory);
  void RemoveServo();
  bool ServoAttached() const { return servoAttached_; }
  // A servo an upgrade left in its bootloader: attached, and its bootloader
  // answers, but it answers neither the status request nor memory requests.
  void SetServoInBootloader(bool stuck) { inBootloader_ = stuck; }
  bool ServoInBootloader() const { return inBootloader_; }
  ParameterBlock& Memory() { return memory_; }
  const ParameterBlock& Memory() const { return memory_; }
  // What a factory reset restores.
  void SetFactoryImage(const ParameterBlock& image) { factoryImage_ = image; }

  // Whether the adapter passes its check (a broken adapter answers 0x91 wrongly).
  void SetAdapterCheckPasses(bool passes) { adapterCheckPasses_ = passes; }
  // The data byte of the factory-reset answer (0xAA means done).
  void SetResetAnswer(std::uint8_t answer) { resetAnswer_ = answer; }

  void InjectFault(Fault fault);
  // A fault for each of the next `times` requests that carry `command`,
  // wherever they come in the exchange.
  void InjectCommandFault(FaultKind kind, std::uint8_t command, int times = 1,
                          std::function<void(Report&)> mutate = {});
  void ClearFaults() {
    faults_.clear();
    commandFaults_.clear();
  }

  // A fixed time every report exchange takes, as a real link would.
  void SetReportDelay(std::chrono::microseconds delay) { reportDelay_ = delay; }

  // Everything that crossed the link, in order; pauses are recorded by the
  // test's pause hook through RecordPause.
  const std::vector<LogEntry>& Log() const { return log_; }
  std::vector<Report> WrittenReports() const;
  void RecordPause(int milliseconds);
  void ClearLog() { log_.clear(); }
  int RequestsSoFar() const { return requestCount_; }

  // Called for every request that reaches the device side; returns whether an
  // answer was produced. Extensions (the bootloader) hook in here.
  using RequestHandler = std::function<bool(const Report& request, Report& answer)>;
  void SetExtraHandler(RequestHandler handler) { extraHandler_ = std::move(handler); }

  // HidDevice side, used through the handles.
  bool HandleWrite(const Report& report);
  int HandleRead(Report& report);
  void HandleDiscard();

 private:
  void Answer(const Report& request, Report& answer);
  bool TakeFault(FaultKind kind, int request, Fault* taken = nullptr);

  HidDeviceInfo info_;
  bool plugged_ = true;
  bool servoAttached_ = false;
  bool inBootloader_ = false;
  bool adapterCheckPasses_ = true;
  std::uint8_t resetAnswer_ = 0xAA;
  ParameterBlock memory_{};
  ParameterBlock factoryImage_{};
  std::vector<Fault> faults_;  // atRequest is absolute once stored
  struct CommandFault {
    FaultKind kind;
    std::uint8_t command;
    int times;
    std::function<void(Report&)> mutate;
  };
  std::vector<CommandFault> commandFaults_;
  std::deque<Report> pendingAnswers_;
  std::deque<Report> lateAnswers_;
  std::vector<LogEntry> log_;
  int requestCount_ = 0;
  int readFaultRequest_ = 0;  // request whose answer read misbehaves
  FaultKind readFault_ = FaultKind::kWriteFails;
  std::chrono::microseconds reportDelay_{0};
  RequestHandler extraHandler_;
  std::function<void(bool)> plugListener_;
  int powerCycles_ = 0;
};

}  // namespace quorvel::sim
