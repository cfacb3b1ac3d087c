#pragma once
// One adapter and the servo on it, as every front end drives them: the
// windows, quorvel-cli and the web page each hold one session. It holds the
// adapter (and its lock), the link part of the state, the device and servo
// operations, runs the poll tick and the adapter check, and the servo flows.
// Each flow takes the model the caller edits; what the caller's own screen
// looks like is not known here. Nothing here shows anything.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/change_journal.h"
#include "link/device_operations.h"
#include "link/link_state.h"
#include "link/servo_operations.h"
#include "link/servo_poll.h"
#include "params/parameter_block.h"

namespace quorvel {

// The advisory lock that keeps two programs off one adapter: hidraw hands
// every answer to every open handle, so one program's answer could land in
// the other's transfer.
struct AdapterLockResult {
  std::shared_ptr<void> lock;  // held while set; dropping it releases the lock
  bool heldByAnother = false;
  std::string holder;  // who holds it ("quorvel-cli (process 1234)"), when known
  // Without a lock and not held by another: why it could not be taken.
  std::string problem;
};
// Takes the lock of the adapter at a device path. Without a locker (the
// simulated adapter, the browser) no lock is taken; with one, an adapter is
// used only under its lock.
using AdapterLocker = std::function<AdapterLockResult(const std::string& devicePath)>;

enum class AdapterCheckResult {
  kReady,         // held, and it passed the adapter check
  kNotAnswering,  // held, but it failed the check; see cause
  kInUse,         // another program holds it; it was given back
  kLockFailed,    // its lock could not be taken; it was given back
};

struct AdapterAttach {
  AdapterCheckResult result = AdapterCheckResult::kReady;
  LinkError cause = LinkError::kNone;  // for kNotAnswering
  std::string holder;                  // for kInUse, when known
  std::string lockProblem;             // for kLockFailed: what failed, and why
  bool ready() const { return result == AdapterCheckResult::kReady; }
  // Given back untouched: in use, or not lockable.
  bool refused() const {
    return result == AdapterCheckResult::kInUse || result == AdapterCheckResult::kLockFailed;
  }
};

// Whether a write is read back and compared.
enum class ReadBack { kNo, kVerify };

class BootloaderAccess;
class SessionStateForTests;

class ServoSession {
 public:
  ServoSession(DeviceOperations::Pause pause, int answerTimeoutMs, AdapterLocker locker = {},
               ChangeJournal* journal = nullptr, std::string frontend = {});
  ServoSession(const ServoSession&) = delete;
  ServoSession& operator=(const ServoSession&) = delete;
  ~ServoSession();

  // What the session knows of the adapter and the servo. It changes only
  // through the session's own operations.
  const LinkState& State() const { return state_; }

  // The preset mode the mode and transmitter buttons chose (the poll sets it
  // for an identified standard servo).
  void SetModeId(std::uint8_t modeId) { state_.modeId = modeId; }

  // --- the adapter ---------------------------------------------------------

  // Holds a device the device controller handed out: takes its lock, then
  // runs the adapter check. Refused when another program holds the lock or
  // the lock cannot be taken; the device is given back then and nothing was
  // sent to it.
  AdapterAttach TakeAdapter(std::unique_ptr<HidDevice> device);
  // Why the last adapter handed in was given back (kInUse, kLockFailed), so
  // a window can say it later; kReady once one is held or given back.
  const AdapterAttach& AdapterRefusal() const { return refusal_; }
  // The adapter check again, on the adapter held (it was announced again).
  AdapterAttach CheckHeldAdapter();
  // Gives the adapter and its lock back (unplug, close, end of a command).
  void ReleaseAdapter();
  // The adapter went away or cannot be used: not ready, and the next poll
  // tick identifies whatever servo it finds afresh.
  void MarkAdapterLost();
  bool HoldsAdapter() const { return state_.adapterDevice != nullptr; }
  // The device path of the adapter held; empty when none is.
  std::string AdapterPath() const;

  // --- the servo -----------------------------------------------------------

  // One tick of the 700 ms poll.
  PollOutcome PollTick() { return RunPollTick(state_, device_); }

  // The status request and, for an attached servo, its block, model and
  // drive mode; the state then knows the servo as a poll tick would.
  ServoResult Identify(ServoOperations::Identity& identity);

  // The status request alone: a servo attached, none, or no usable answer
  // (then LastError() says why). Changes nothing the poll keeps.
  ServoPresence RequestPresence() { return device_.RequestPresence(); }
  // Why the last request failed.
  LinkError LastError() const { return device_.LastError(); }

  // A servo left in its bootloader answers no poll and cannot say its model;
  // recovery names it, as the poll would have found it.
  void TakeServoAsModel(ServoModel model) { state_.servoModel = model; }

  // The adapter can take a request now (checked, no poll tick running).
  ServoResult CheckAdapterFree() const { return servo_.CheckAdapterFree(); }

  // Reads the block of the model edited.
  ServoResult ReadSettings(ServoModel model, ParameterBlock& block) {
    return servo_.ReadBlock(model, block);
  }

  // The flows below change the servo. With a journal set, each keeps one
  // entry, begun before anything is written, with the block before (the
  // read-modify-write's own read, else a read of its own first), and
  // completed after with the block after (the read-back, else a read of its
  // own). A block is kept only when it was read whole; otherwise the entry
  // says why it is unknown. `detail` names what was written (a file, a
  // preset).

  // Read-modify-write of the model edited; with ReadBack::kVerify the block
  // is read again and compared. `written` receives the block as sent.
  ServoResult WriteSettings(ServoModel model, const ServoOperations::Encode& encode, ReadBack readBack,
                            ParameterBlock* written = nullptr,
                            JournalOperation operation = JournalOperation::kWrite,
                            std::string detail = {});

  // Writes the preset of modeId; with ReadBack::kVerify reads it back,
  // expecting a block of `model`. Without a detail the entry names the
  // preset (PresetName).
  ServoResult WritePreset(std::uint8_t modeId, ReadBack readBack = ReadBack::kNo,
                          ServoModel model = kServoNone, std::string detail = {});

  ServoResult FactoryReset();

  // Writes a whole 95-byte block, as a preset writes its own, and reads it
  // back (journal restore).
  ServoResult WriteWholeBlock(const ParameterBlock& block, ServoModel model, std::string detail);

  // --- the journal ---------------------------------------------------------

  // Where the changes are recorded, and which front end makes them
  // ("window", "command"). Without one nothing is recorded and the flows
  // send only their own requests.
  void SetJournal(ChangeJournal* journal, std::string frontend);
  bool HasJournal() const { return journal_ != nullptr; }
  // Why the journal could not keep an entry; given once, so the user hears
  // of a full or read-only disk once and not after every change.
  std::optional<std::string> TakeJournalProblem();
  // The id of the entry the last change was kept as; given once. Nothing
  // when no journal is set or the entry could not be kept.
  std::optional<std::string> TakeEntryId();

  // A change made outside the flows above (the firmware upgrade): begun
  // before it, with the block read first, and finished after it.
  struct PendingChange {
    JournalEntry entry;
    bool active = false;
    std::optional<std::string> id;  // the begun entry, once the journal kept it
  };
  PendingChange BeginChange(JournalOperation operation, std::string detail = {});
  void FinishChange(PendingChange& change, bool succeeded, std::string outcome);

 private:
  // The firmware upgrade talks to the bootloader below the servo's own
  // requests; it reaches the link only through BootloaderAccess
  // (firmware/upgrade), which journals what it changes.
  friend class BootloaderAccess;
  // Tests put a session into states no servo would (tests/link/session_state.h).
  friend class SessionStateForTests;
  // Reads the whole block for the journal, whatever its tag.
  JournalBlock ReadForJournal();
  // The block after a change from the flow's own read-back when that got it
  // whole (another model's block too), else from a read of its own.
  JournalBlock BlockAfter(const ServoResult& readBack, const ParameterBlock& block);
  // A change's entry, active when a journal is set.
  PendingChange NewChange(JournalOperation operation, std::string detail);
  // Keeps the entry as begun, once its block before is known.
  void BeginEntry(PendingChange& change);
  // Completes the begun entry (or, when nothing was sent, keeps it whole).
  void CompleteEntry(PendingChange& change, bool succeeded, std::string outcome, JournalBlock after);
  void NoteJournalProblem(const std::string& problem);

  LinkState state_;
  DeviceOperations device_;
  ServoOperations servo_;
  AdapterLocker locker_;
  std::shared_ptr<void> lock_;
  AdapterAttach refusal_;
  ChangeJournal* journal_ = nullptr;
  std::string frontend_;
  std::optional<std::string> journalProblem_;
  bool journalProblemTold_ = false;
  std::optional<std::string> entryId_;
};

// What a failed flow's journal entry says: the status and its link cause.
std::string OutcomeText(const ServoResult& result);

}  // namespace quorvel
