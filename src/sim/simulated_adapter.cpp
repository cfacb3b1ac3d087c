/*
 * Plays the device side of the adapter protocol in process. A written report goes through
 * HandleWrite, which numbers it, turns matching command faults into one-shot faults for that
 * number, logs it and queues an answer built by the extra handler or by Answer. HandleRead hands
 * queued answers out one at a time and applies any read fault stored for the latest request.
 * Handles from Open share ownership of the adapter and forward every call to it. Unplugging drops
 * all queued answers and counts a power cycle.
 */
#include "sim/simulated_adapter.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "link/commands.h"
#include "params/presets.h"

namespace quorvel::sim {

namespace {

// A handle keeps its adapter alive for as long as it exists; ReadReport ignores the time-out and
// returns at once, with 0 standing for a time-out when no answer is queued.
class Handle final : public HidDevice {
 public:
  explicit Handle(std::shared_ptr<SimulatedAdapter> adapter) : adapter_(std::move(adapter)) {}
  const HidDeviceInfo& Info() const override { return adapter_->Info(); }
  bool WriteReport(const Report& report) override { return adapter_->HandleWrite(report); }
  int ReadReport(Report& report, int /*timeoutMs*/) override { return adapter_->HandleRead(report); }
  void DiscardPendingInput() override { adapter_->HandleDiscard(); }

 private:
  std::shared_ptr<SimulatedAdapter> adapter_;
};

// Data bytes start at byte 5 of a memory request and of its answer, after the report id, the
// command, two address bytes and the byte count.
constexpr int kDataOffset = 5;

}  // namespace

// kNone yields a default-constructed block; kUnknownTag is the standard preset with its model tag
// overwritten by a text that no other case writes.
ParameterBlock FreshServoMemory(ServoKind kind) {
  switch (kind) {
    case ServoKind::kStandard: return PresetParameters(PRESET_BLOCKS[0]);
    case ServoKind::kPro: return PresetParameters(PRESET_BLOCKS[2]);
    case ServoKind::kUnknownTag: {
      ParameterBlock block = PresetParameters(PRESET_BLOCKS[0]);
      std::memcpy(block.data() + kModelTagOffset, "ZZ-OTHER", kModelTagSize);
      return block;
    }
    case ServoKind::kNone: break;
  }
  return ParameterBlock{};
}

SimulatedAdapter::SimulatedAdapter(std::string path) {
  info_.path = std::move(path);
  info_.vendorId = kAdapterVendorId;
  info_.productId = kAdapterProductId;
}

// The adapter must be owned by a std::shared_ptr, because the handle takes shared ownership
// through shared_from_this; an unplugged adapter gives no handle.
std::unique_ptr<HidDevice> SimulatedAdapter::Open() {
  if (!plugged_) return nullptr;
  return std::make_unique<Handle>(shared_from_this());
}

// A call with the current state does nothing and tells no listener. Unplugging counts a power
// cycle and drops pending and late answers, so nothing queued before the unplug can be read after
// a replug. The listener is told last, when Plugged() already shows the new state.
void SimulatedAdapter::SetPlugged(bool plugged) {
  if (plugged == plugged_) return;
  plugged_ = plugged;
  if (!plugged) {
    ++powerCycles_;
    pendingAnswers_.clear();
    lateAnswers_.clear();
  }
  if (plugListener_) plugListener_(plugged);
}

void SimulatedAdapter::AttachServo(ServoKind kind) {
  if (kind == ServoKind::kNone) {
    RemoveServo();
    return;
  }
  AttachServo(FreshServoMemory(kind));
}

// The factory image is set to the same block, so a factory reset returns the servo to what was
// attached; call SetFactoryImage afterwards for another image.
void SimulatedAdapter::AttachServo(const ParameterBlock& memory) {
  memory_ = memory;
  factoryImage_ = memory;
  servoAttached_ = true;
}

void SimulatedAdapter::RemoveServo() { servoAttached_ = false; }

// Turns the relative atRequest into an absolute request number: with 7 requests so far, atRequest
// 1 becomes 8, the next write.
void SimulatedAdapter::InjectFault(Fault fault) {
  fault.atRequest += requestCount_;
  faults_.push_back(std::move(fault));
}

void SimulatedAdapter::InjectCommandFault(FaultKind kind, std::uint8_t command, int times,
                                          std::function<void(Report&)> mutate) {
  commandFaults_.push_back({kind, command, times, std::move(mutate)});
}

// Takes the first stored fault of this kind for this request and removes it, so each stored fault
// fires at most once.
bool SimulatedAdapter::TakeFault(FaultKind kind, int request, Fault* taken) {
  auto it = std::find_if(faults_.begin(), faults_.end(),
                         [&](const Fault& f) { return f.kind == kind && f.atRequest == request; });
  if (it == faults_.end()) return false;
  if (taken != nullptr) *taken = *it;
  faults_.erase(it);
  return true;
}

std::vector<Report> SimulatedAdapter::WrittenReports() const {
  std::vector<Report> reports;
  for (const LogEntry& entry : log_) {
    if (entry.kind == LogEntry::Kind::kWrite) reports.push_back(entry.report);
  }
  return reports;
}

void SimulatedAdapter::RecordPause(int milliseconds) {
  log_.push_back({LogEntry::Kind::kPause, {}, milliseconds});
}

bool SimulatedAdapter::HandleWrite(const Report& report) {
  if (!plugged_) return false;
  if (reportDelay_.count() > 0) {
    // Waits to a deadline: a plain sleep overshoots short delays by far.
    const auto deadline = std::chrono::steady_clock::now() + reportDelay_;
    while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  // The number is taken before any fault is checked, so a refused write still uses up a request
  // number.
  const int request = ++requestCount_;
  // Each matching command fault spends one of its times and becomes a stored fault for this very
  // request, checked below like any injected one.
  for (CommandFault& fault : commandFaults_) {
    if (fault.times > 0 && fault.command == report[1]) {
      --fault.times;
      faults_.push_back({fault.kind, request, fault.mutate});
    }
  }
  // The unplug is checked first: the report is neither logged nor answered, and SetPlugged clears
  // any answers still queued.
  if (TakeFault(FaultKind::kUnplug, request)) {
    SetPlugged(false);
    return false;
  }
  if (TakeFault(FaultKind::kWriteFails, request)) return false;
  log_.push_back({LogEntry::Kind::kWrite, report, 0});
  if (report[0] != kReportId) return true;  // not answered, like the real adapter

  Report answer{};
  answer[0] = kReportId;
  // The extra handler gets the first chance; Answer builds the reply only when there is no handler
  // or the handler declines.
  if (!(extraHandler_ && extraHandler_(report, answer))) Answer(report, answer);

  Fault fault;
  // The mutation is applied before the no-answer and late checks, so a late answer also arrives
  // altered.
  if (TakeFault(FaultKind::kWrongAnswer, request, &fault) && fault.mutate) fault.mutate(answer);
  if (TakeFault(FaultKind::kNoAnswer, request)) return true;
  if (TakeFault(FaultKind::kLateAnswer, request)) {
    lateAnswers_.push_back(answer);
    return true;
  }
  // Read faults belong to reading the answer, so they are only recorded here and applied by
  // HandleRead; if both kinds were injected for this request, kShortAnswer, checked last, is the
  // one kept.
  for (FaultKind kind : {FaultKind::kReadFails, FaultKind::kShortAnswer}) {
    if (TakeFault(kind, request)) {
      readFaultRequest_ = request;
      readFault_ = kind;
    }
  }
  pendingAnswers_.push_back(answer);
  return true;
}

int SimulatedAdapter::HandleRead(Report& report) {
  if (!plugged_) return -1;
  if (pendingAnswers_.empty()) {
    // Time-out; a late answer turns up only now, after its reader gave up.
    while (!lateAnswers_.empty()) {
      pendingAnswers_.push_back(lateAnswers_.front());
      lateAnswers_.pop_front();
    }
    return 0;
  }
  report = pendingAnswers_.front();
  pendingAnswers_.pop_front();
  // A read fault applies only while no newer request has been written. The failed read still
  // consumes the answer; the short answer keeps bytes 0 to 3, is zeroed from byte 4 on and is
  // logged as cut.
  if (readFaultRequest_ == requestCount_ && readFaultRequest_ != 0) {
    readFaultRequest_ = 0;
    if (readFault_ == FaultKind::kReadFails) return -1;
    std::fill(report.begin() + 4, report.end(), 0);
    log_.push_back({LogEntry::Kind::kRead, report, 0});
    return 4;
  }
  log_.push_back({LogEntry::Kind::kRead, report, 0});
  return static_cast<int>(kReportSize);
}

// Late answers are kept, so a late answer still turns up after a discard.
void SimulatedAdapter::HandleDiscard() { pendingAnswers_.clear(); }

void SimulatedAdapter::Answer(const Report& request, Report& answer) {
  const std::uint8_t command = request[1];
  // The address is big-endian: bytes 0x01 and 0x20 give 288.
  const int address = request[2] * 256 + request[3];
  const int count = request[4];
  // A refusal is 0 in byte 1 with 1 in byte 2; an unknown command gets 0xFF in byte 2 instead.
  auto refuse = [&] {
    answer[1] = 0;
    answer[2] = 1;
  };
  // Left in its bootloader, the servo's application does not answer.
  const bool servoAnswers = servoAttached_ && !inBootloader_;
  switch (command) {
    case CMD_ADAPTER_CHECK:
      answer[1] = 1;
      answer[5] = adapterCheckPasses_ ? 8 : 0;
      return;
    case CMD_STATUS:
      answer[1] = 1;
      if (servoAnswers) {
        answer[5] = 3;
        answer[7] = 8;
      }
      return;
    // A chunk is served only when count is at most kMaxMemoryChunk and address + count stays
    // within the parameter block.
    case CMD_READ_MEMORY:
      if (!servoAnswers || count > kMaxMemoryChunk || address + count > int(kParameterBlockSize))
        return refuse();
      answer[1] = 1;
      std::copy_n(memory_.begin() + address, count, answer.begin() + kDataOffset);
      return;
    case CMD_WRITE_MEMORY:
      if (!servoAnswers || count > kMaxMemoryChunk || address + count > int(kParameterBlockSize))
        return refuse();
      answer[1] = 1;
      std::copy_n(request.begin() + kDataOffset, count, memory_.begin() + address);
      return;
    case CMD_FACTORY_RESET:
      if (!servoAnswers) return refuse();
      // Memory goes back to the factory image only when the answer byte is 0xAA; any other answer
      // byte still reports success in byte 1 but leaves memory as it is.
      if (resetAnswer_ == 0xAA) memory_ = factoryImage_;
      answer[1] = 1;
      answer[5] = resetAnswer_;
      return;
    default:
      answer[1] = 0;
      answer[2] = 0xFF;
      return;
  }
}

}  // namespace quorvel::sim
