#pragma once
// Request-answer exchanges with the adapter: memory framing, raw framing and
// the adapter check. Nothing here talks to the user; every operation returns
// a result and the caller decides what is shown.

#include <cstdint>
#include <functional>
#include <string_view>

#include "link/hid_device.h"
#include "link/link_state.h"

namespace quorvel {

// Why the last device operation failed.
enum class LinkError {
  kNone,
  kNoDevice,        // no adapter is held
  kNotReady,        // the adapter did not pass its check
  kRequestRefused,  // the request was refused before anything was sent
  kWriteFailed,     // the adapter did not take the request
  kTimeout,         // no answer within the answer time-out
  kReadFailed,      // reading the answer failed: the adapter failed or was unplugged
  kShortAnswer,     // the answer was too short for its data
  kAnswerRefused,   // the answer's status bytes said the request failed
};

// A short English text for each cause, for the command-line tool and logs.
std::string_view LinkErrorText(LinkError error);

// Result of the status request of the servo poll.
enum class StatusAnswer { kFailed, kNoServo, kServoAttached };

// The status answer told apart more finely than the poll needs, for a caller
// that must not take a refused answer for a removed servo.
enum class ServoPresence {
  kFailed,    // no answer, or the request did not go out; see LastError()
  kRefused,   // an answer whose status bytes said the request failed
  kAbsent,    // an accepted answer without a servo
  kAttached,  // the answer of an attached servo
};

class DeviceOperations {
 public:
  using Pause = std::function<void(int milliseconds)>;

  // pause is called for every pause the protocol asks for; tests hand in a
  // recorder instead of a real sleep.
  DeviceOperations(LinkState& state, Pause pause, int answerTimeoutMs);

  // The shared request and answer buffers, report id included.
  Report outReport{};
  Report inReport{};

  bool ReadServoMemory(std::uint8_t command, std::uint16_t address, std::uint8_t* destination,
                       std::uint16_t count);
  bool WriteServoMemory(std::uint8_t command, std::uint16_t address, const std::uint8_t* data,
                        std::uint16_t count);
  bool SendRawReport(std::uint8_t command, const std::uint8_t* data, int count);
  int ReceiveRawReport(std::uint8_t* destination, int count);
  int ExitBootloader();
  bool CheckAdapter();

  // The poll's status request, in report buffers of its own: any answer that
  // does not show a servo counts as no servo, as the poll takes it.
  StatusAnswer RequestStatus();
  // The same request, with a refused answer kept apart from an absent servo
  // (LastError() is kAnswerRefused then).
  ServoPresence RequestPresence();

  // Why the last operation above failed; kNone after one that succeeded.
  LinkError LastError() const { return lastError_; }

  void PauseFor(int milliseconds) const { pause_(milliseconds); }
  int AnswerTimeoutMs() const { return answerTimeoutMs_; }

 private:
  // Records the cause and returns false, so failures read `return Fail(...)`.
  bool Fail(LinkError error) {
    lastError_ = error;
    return false;
  }
  bool WriteRequest(const Report& request);
  // One memory-framed request after its pause, and its answer; data is the
  // chunk to write, or null for a read.
  bool MemoryExchange(std::uint8_t command, std::uint16_t address, std::uint16_t chunk,
                      const std::uint8_t* data);
  // Reads one answer into `answer`; false on failure, time-out, or an answer
  // shorter than minimumLength bytes.
  bool ReadAnswer(Report& answer, int minimumLength);

  LinkState& state_;
  Pause pause_;
  int answerTimeoutMs_;
  LinkError lastError_ = LinkError::kNone;
};

}  // namespace quorvel
