// What KVWireless.dll knows and does, without the window: its copies of the
// driver's receiver and transmitter blocks, the query chain's commands to
// the receiver (WirelessProtocol.h), CompareID, and the pairing session the
// window runs (pair a new pen, unpair) as a state machine over the
// receiver's replies and the time. OS-free, tested natively; the DLL wraps
// one instance.
//
// The driver's pointers are never kept: every block handed over is copied
// during the call. All members may be called from any thread (one lock).
//
// The query operations send their command at once through the callback
// they are given (on the caller's thread, as the driver expects). The
// session operations only return the commands to send: the window sends
// them on a thread of its own, since the callback may wait five seconds
// when the receiver is gone, and reports each result back (OnSendResult).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "companion/WirelessProtocol.h"
#include "device/WirelessDeviceInfo.h"

namespace qx::companion::wireless {

using device::WirelessDeviceInfo;
using SendFn = int (*)(unsigned char* report, int length);

// How long the receiver stays in pairing mode waiting for a pen.
inline constexpr std::uint32_t kPairingSeconds = 30;
// How long a confirmation of the receiver may take before it counts as lost.
inline constexpr std::uint32_t kAnswerMs = 3000;
// While waiting for a pen, the receiver is asked this often whether it is
// still in pairing mode: a write that fails tells that it left.
inline constexpr std::uint32_t kPollMs = 2000;

enum class PairingPhase {
    kIdle,          // no session yet
    kStarting,      // pairing mode asked for, not confirmed yet
    kWaiting,       // the receiver waits for a pen's pair button
    kLocking,       // a free pen was announced; the receiver is told to lock to it
    kPaired,        // done: the pen is paired
    kTimedOut,      // no pen within kPairingSeconds
    kForeign,       // the pen announced is paired with another receiver
    kRefused,       // the receiver refused to lock to the pen
    kNoAnswer,      // the receiver did not confirm in time
    kReceiverGone,  // a command could not be written: the receiver left
    kUnpairing,     // unpair asked for, not confirmed yet
    kUnpaired,      // done: no pen is paired
};

// True while a session waits for the receiver or a pen.
constexpr bool IsBusy(PairingPhase phase) {
    return phase == PairingPhase::kStarting || phase == PairingPhase::kWaiting || phase == PairingPhase::kLocking ||
           phase == PairingPhase::kUnpairing;
}

struct PairingStatus {
    PairingPhase phase = PairingPhase::kIdle;
    std::uint32_t secondsLeft = 0;  // kWaiting
    std::string penName;            // kLocking, kPaired, kForeign, kRefused
};

// What the window shows about the receiver and its pen.
struct ReceiverView {
    bool bKnown = false;  // the receiver told its identifier
    std::string identifier;  // hexadecimal
    std::string name;
    std::uint32_t version = 0;
    bool bPenPaired = false;
    std::string penName;     // empty when it did not answer
    std::string penIdentifier;
};

using Commands = std::vector<Command>;

// A 12-byte field as text: printable ASCII up to the first zero byte.
std::string FieldText(const std::uint8_t* field);
// A 12-byte field as 24 hexadecimal digits.
std::string FieldHex(const std::uint8_t* field);

class CWirelessPairing {
public:
    // ---- The driver's calls (the exports) ----
    void QueryReceiverVersion(SendFn send, int znFamily);
    void QueryReceiverID(SendFn send);
    void QueryReceiverName(SendFn send);
    void QueryReceiverLockInfo(SendFn send);
    void QueryTransmitterName(SendFn send, const WirelessDeviceInfo* transmitter);
    // Non-zero when the 12 bytes equal the paired pen's identifier (bytes
    // 0-11 of the transmitter block); 0 for an all-zero identifier (no pen
    // paired) and for null pointers.
    int CompareID(const std::uint8_t* identifier, const WirelessDeviceInfo* transmitter) const;
    void LockTransmitter(SendFn send, const WirelessDeviceInfo* receiver, const std::uint8_t* identifier);
    // Null leaves that copy as it was.
    void SetDeviceInfo(const WirelessDeviceInfo* receiver, const WirelessDeviceInfo* transmitter);

    // ---- The window ----

    // The pairing window is open (IsWirelessSetting).
    void SetActive(bool bActive);
    bool IsActive() const;
    // A command-interface report while the window is open (RawData).
    // Returns the commands it calls for.
    Commands OnReport(const std::uint8_t* report, int length, std::uint32_t now);
    // "Pair a new pen": pairing mode on. Nothing while a session is busy.
    Commands StartPairing(std::uint32_t now);
    // "Unpair". Nothing while a session is busy.
    Commands Unpair(std::uint32_t now);
    // The window closes: pairing mode off when a session was waiting.
    Commands Close();
    // The result of sending a command that a session operation returned.
    Commands OnSendResult(const Command& command, int result);
    // Time-outs. Call about every second.
    Commands Tick(std::uint32_t now);

    PairingStatus Status() const;
    ReceiverView Receiver() const;
    // Changes whenever Status or Receiver would tell something new.
    unsigned Revision() const;
    int ZnFamily() const;

private:
    void Send(SendFn send, const Command& command);
    void SetPhase(PairingPhase phase, std::uint32_t now);
    Commands AbandonSession(PairingPhase phase);

    mutable std::mutex m_mutex;
    WirelessDeviceInfo m_receiver{};
    WirelessDeviceInfo m_transmitter{};
    int m_znFamily = 0;
    bool m_bActive = false;
    PairingStatus m_status;
    std::uint32_t m_phaseSince = 0;
    std::uint32_t m_lastPoll = 0;
    std::uint32_t m_now = 0;
    Field m_candidate{};  // the pen announced in pairing mode
    unsigned m_revision = 0;
};

// Sends a session's commands one after another on a thread of its own
// (the callback may wait five seconds for a receiver that is gone) and hands
// each result to the pairing state, then calls `onSent` (the window
// refreshes). Post may be called from any thread.
class CSessionSender {
public:
    explicit CSessionSender(CWirelessPairing& pairing);
    // Stops and waits for a send in progress to end.
    ~CSessionSender();
    CSessionSender(const CSessionSender&) = delete;
    CSessionSender& operator=(const CSessionSender&) = delete;

    // The callback commands go through, and what runs after each result.
    void SetTarget(SendFn send, std::function<void()> onSent);
    void Post(Commands commands);
    // True when nothing is queued or being sent.
    bool IsIdle() const;

private:
    void Run();

    CWirelessPairing& m_pairing;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Command> m_queue;
    SendFn m_send = nullptr;
    std::function<void()> m_onSent;
    bool m_bSending = false;
    bool m_bStop = false;
    std::thread m_thread;
};

}  // namespace qx::companion::wireless
