/*
 * Keeps the wireless pairing state under one mutex: the receiver and transmitter blocks, the
 * pairing phase with its countdown, and a revision counter that grows with every visible change so
 * the window can redraw when it differs. The driver's calls and the window's actions update that
 * state and return the commands to write. OnReport advances the phase from receiver replies, and
 * Tick ends phases that wait too long and polls during the countdown. CSessionSender writes queued
 * commands one at a time on its own thread and hands each result back through OnSendResult,
 * queueing whatever commands that returns.
 */
#include "companion/WirelessPairing.h"

#include <algorithm>
#include <cstring>

namespace qx::companion::wireless {

namespace {

bool AllZero(const std::uint8_t* field) {
    return std::all_of(field, field + kFieldBytes, [](std::uint8_t b) { return b == 0; });
}

void CopyField(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, kFieldBytes); }

}  // namespace

// Stops at the first zero byte or after kFieldBytes bytes, so an unterminated field stays bounded;
// bytes outside printable ASCII show as '?'.
std::string FieldText(const std::uint8_t* field) {
    std::string text;
    for (std::size_t i = 0; i < kFieldBytes && field[i] != 0; ++i)
        text += (field[i] >= 0x20 && field[i] < 0x7F) ? static_cast<char>(field[i]) : '?';
    return text;
}

// Every byte, zeros included, becomes two uppercase hex digits, so the text is always twice
// kFieldBytes long; byte 0x3C gives "3C".
std::string FieldHex(const std::uint8_t* field) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < kFieldBytes; ++i) {
        text += digits[field[i] >> 4];
        text += digits[field[i] & 0xF];
    }
    return text;
}

// ---- The driver's calls ----

void CWirelessPairing::Send(SendFn send, const Command& command) {
    // Without a callback the command is dropped.
    if (!send) return;
    Command copy = command;  // the callback takes a writable buffer
    send(copy.data(), static_cast<int>(copy.size()));
}

void CWirelessPairing::QueryReceiverVersion(SendFn send, int znFamily) {
    {
        std::lock_guard lock(m_mutex);
        // Stored under the lock because ZnFamily may read it from another thread.
        m_znFamily = znFamily;
    }
    Send(send, BuildCommand(Op::kVersion));
}

void CWirelessPairing::QueryReceiverID(SendFn send) { Send(send, BuildCommand(Op::kReceiverId)); }

void CWirelessPairing::QueryReceiverName(SendFn send) { Send(send, BuildCommand(Op::kReceiverName)); }

void CWirelessPairing::QueryReceiverLockInfo(SendFn send) { Send(send, BuildCommand(Op::kLockInfo)); }

void CWirelessPairing::QueryTransmitterName(SendFn send, const WirelessDeviceInfo* transmitter) {
    if (!transmitter) return;
    Command command;
    {
        std::lock_guard lock(m_mutex);
        m_transmitter = *transmitter;
        ++m_revision;
        // Built from the stored copy while still locked, so a concurrent SetDeviceInfo cannot
        // change the identity between storing and building.
        command = BuildCommand(Op::kTransmitter, m_transmitter.Identity);
    }
    Send(send, command);
}

int CWirelessPairing::CompareID(const std::uint8_t* identifier, const WirelessDeviceInfo* transmitter) const {
    // An all-zero Identity means no pen is paired, so it never matches, not even an all-zero
    // identifier.
    if (!identifier || !transmitter || AllZero(transmitter->Identity)) return 0;
    return std::memcmp(identifier, transmitter->Identity, kFieldBytes) == 0 ? 1 : 0;
}

void CWirelessPairing::LockTransmitter(SendFn send, const WirelessDeviceInfo* receiver,
                                       const std::uint8_t* identifier) {
    // A null identifier returns before the receiver block is stored.
    if (!identifier) return;
    if (receiver) {
        std::lock_guard lock(m_mutex);
        m_receiver = *receiver;
        ++m_revision;
    }
    Send(send, BuildCommand(Op::kLock, identifier));
}

void CWirelessPairing::SetDeviceInfo(const WirelessDeviceInfo* receiver, const WirelessDeviceInfo* transmitter) {
    std::lock_guard lock(m_mutex);
    if (receiver) m_receiver = *receiver;
    if (transmitter) m_transmitter = *transmitter;
    ++m_revision;
}

// ---- The window ----

void CWirelessPairing::SetActive(bool bActive) {
    std::lock_guard lock(m_mutex);
    m_bActive = bActive;
    // Opening the window clears the result of a finished session, but a busy session keeps its
    // status so the reopened window still shows it running.
    if (bActive && !IsBusy(m_status.phase)) m_status = {};
    ++m_revision;
}

bool CWirelessPairing::IsActive() const {
    std::lock_guard lock(m_mutex);
    return m_bActive;
}

// Callers hold m_mutex; m_phaseSince is the start Tick measures each phase's elapsed time from.
void CWirelessPairing::SetPhase(PairingPhase phase, std::uint32_t now) {
    m_status.phase = phase;
    m_phaseSince = now;
    ++m_revision;
}

Commands CWirelessPairing::StartPairing(std::uint32_t now) {
    std::lock_guard lock(m_mutex);
    // While a session is busy, a second start returns no command and leaves the session as it is.
    if (IsBusy(m_status.phase)) return {};
    m_status = {};
    // Gives Close and AbandonSession a time to stamp the phase with before any Tick has run.
    m_now = now;
    SetPhase(PairingPhase::kStarting, now);
    return {BuildCommand(Op::kPairingOn, nullptr, static_cast<std::uint8_t>(kPairingSeconds))};
}

Commands CWirelessPairing::Unpair(std::uint32_t now) {
    std::lock_guard lock(m_mutex);
    if (IsBusy(m_status.phase)) return {};
    m_status = {};
    SetPhase(PairingPhase::kUnpairing, now);
    return {BuildCommand(Op::kUnpair)};
}

Commands CWirelessPairing::Close() {
    std::lock_guard lock(m_mutex);
    // Only the phases in which pairing mode was switched on need a pairing-off command when the
    // window closes.
    const bool bWaiting = m_status.phase == PairingPhase::kStarting || m_status.phase == PairingPhase::kWaiting;
    m_bActive = false;
    if (IsBusy(m_status.phase)) SetPhase(PairingPhase::kIdle, m_now);
    return bWaiting ? Commands{BuildCommand(Op::kPairingOff)} : Commands{};
}

// Under the lock: the session ends in `phase`; pairing mode off unless the
// receiver is gone.
Commands CWirelessPairing::AbandonSession(PairingPhase phase) {
    const bool bModeOn = m_status.phase == PairingPhase::kStarting || m_status.phase == PairingPhase::kWaiting;
    SetPhase(phase, m_now);
    // Once the receiver is gone, a pairing-off command could not be written anyway.
    if (bModeOn && phase != PairingPhase::kReceiverGone) return {BuildCommand(Op::kPairingOff)};
    return {};
}

Commands CWirelessPairing::OnSendResult(const Command& command, int result) {
    std::lock_guard lock(m_mutex);
    // Only a failed write during a busy session matters; written commands and failures outside a
    // session change nothing.
    if (result != 0 || !IsBusy(m_status.phase)) return {};
    // Pairing mode off may fail once the session already ended; only the
    // commands of a running session end it.
    if (static_cast<Op>(command[2]) == Op::kPairingOff) return {};
    return AbandonSession(PairingPhase::kReceiverGone);
}

Commands CWirelessPairing::Tick(std::uint32_t now) {
    std::lock_guard lock(m_mutex);
    m_now = now;
    // Unsigned subtraction keeps the elapsed time right even when the millisecond counter wraps
    // past zero.
    const std::uint32_t elapsed = now - m_phaseSince;
    switch (m_status.phase) {
        case PairingPhase::kStarting:
        case PairingPhase::kLocking:
        case PairingPhase::kUnpairing:
            if (elapsed >= kAnswerMs) return AbandonSession(PairingPhase::kNoAnswer);
            break;
        case PairingPhase::kWaiting: {
            const std::uint32_t limit = kPairingSeconds * 1000;
            if (elapsed >= limit) return AbandonSession(PairingPhase::kTimedOut);
            // Rounds up: were the limit 30000 ms with 1500 ms elapsed, (28500 + 999) / 1000 gives
            // 29, and the display reaches 0 only when the limit itself is reached.
            const std::uint32_t left = (limit - elapsed + 999) / 1000;
            if (left != m_status.secondsLeft) {
                m_status.secondsLeft = left;
                ++m_revision;
            }
            // Asks for the pairing status at most once every kPollMs while the countdown runs.
            if (now - m_lastPoll >= kPollMs) {
                m_lastPoll = now;
                return {BuildCommand(Op::kPairingStatus)};
            }
            break;
        }
        default: break;
    }
    return {};
}

Commands CWirelessPairing::OnReport(const std::uint8_t* r, int length, std::uint32_t now) {
    // Reports shorter than 29 bytes or without the reply code at byte 1 are ignored before the
    // lock is taken.
    if (!r || length < 29 || r[1] != kReplyCode) return {};
    std::lock_guard lock(m_mutex);
    m_now = now;
    const std::uint8_t group = r[2];
    const std::uint8_t code = r[3];
    const PairingPhase phase = m_status.phase;

    // The lock-information reply is taken in every phase, since the driver's own chain also asks
    // for it.
    if (group == kLockInfoGroup && code == kFirst) {
        // The driver keeps its transmitter block when no pen is paired; the
        // flag tells the window.
        m_receiver.TransmitterPresent = r[4] == kPenPaired ? 1 : 0;
        ++m_revision;
        // Unpairing ends only once the receiver reports that no pen is paired.
        if (phase == PairingPhase::kUnpairing && r[4] != kPenPaired) SetPhase(PairingPhase::kUnpaired, now);
        return {};
    }
    if (group != kPairingGroup && group != kLockGroup) return {};

    // The receiver's answer to pairing on starts the countdown; polling starts a full interval
    // later.
    if (group == kPairingGroup && code == kPairingOnReply && phase == PairingPhase::kStarting) {
        SetPhase(PairingPhase::kWaiting, now);
        m_lastPoll = now;
        m_status.secondsLeft = kPairingSeconds;
        return {};
    }
    if (group == kPairingGroup && code == kPenAnnounced && phase == PairingPhase::kWaiting) {
        m_status.penName = FieldText(r + 17);
        // A foreign pen ends the session and switches pairing mode off.
        if (r[4] == kForeignPen) {
            SetPhase(PairingPhase::kForeign, now);
            return {BuildCommand(Op::kPairingOff)};
        }
        // The announced identity becomes the candidate that the lock reply must echo.
        CopyField(m_candidate.data(), r + 5);
        SetPhase(PairingPhase::kLocking, now);
        return {BuildCommand(Op::kLock, m_candidate.data())};
    }
    if (group == kLockGroup && code == kFirst && phase == PairingPhase::kLocking) {
        // The lock reply must confirm and repeat the candidate's identity exactly; anything else
        // ends the session as refused.
        if (r[4] != kYes || std::memcmp(r + 5, m_candidate.data(), kFieldBytes) != 0) {
            SetPhase(PairingPhase::kRefused, now);
            return {};
        }
        // The window shows the new pen at once; asking for the lock
        // information runs the driver's chain, which hands the new blocks
        // over (SetDeviceInfo).
        m_receiver.TransmitterPresent = 1;
        CopyField(m_transmitter.Identity, m_candidate.data());
        std::memset(m_transmitter.Detail, 0, kFieldBytes);
        // The name is cut to the field's size; the memset leaves the rest zero, but a name that
        // fills the field has no terminating zero.
        std::memcpy(m_transmitter.Detail, m_status.penName.data(), std::min(m_status.penName.size(), kFieldBytes));
        SetPhase(PairingPhase::kPaired, now);
        return {BuildCommand(Op::kLockInfo)};
    }
    return {};
}

PairingStatus CWirelessPairing::Status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

ReceiverView CWirelessPairing::Receiver() const {
    std::lock_guard lock(m_mutex);
    ReceiverView view;
    view.bKnown = !AllZero(m_receiver.Identity);
    view.identifier = FieldHex(m_receiver.Identity);
    view.name = FieldText(m_receiver.Detail);
    view.version = m_receiver.WirelessId;
    view.bPenPaired = m_receiver.TransmitterPresent != 0;
    view.penName = FieldText(m_transmitter.Detail);
    view.penIdentifier = FieldHex(m_transmitter.Identity);
    return view;
}

unsigned CWirelessPairing::Revision() const {
    std::lock_guard lock(m_mutex);
    return m_revision;
}

int CWirelessPairing::ZnFamily() const {
    std::lock_guard lock(m_mutex);
    return m_znFamily;
}

// ---- The sender ----

CSessionSender::CSessionSender(CWirelessPairing& pairing) : m_pairing(pairing), m_thread([this] { Run(); }) {}

CSessionSender::~CSessionSender() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so the waiting thread cannot miss it between testing its condition
        // and starting to wait.
        m_bStop = true;
    }
    m_changed.notify_all();
    // Run returns as soon as it sees the stop, so commands still queued are never written.
    m_thread.join();
}

void CSessionSender::SetTarget(SendFn send, std::function<void()> onSent) {
    std::lock_guard lock(m_mutex);
    m_send = send;
    m_onSent = std::move(onSent);
}

void CSessionSender::Post(Commands commands) {
    if (commands.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        for (const Command& c : commands) m_queue.push_back(c);
    }
    m_changed.notify_all();
}

bool CSessionSender::IsIdle() const {
    std::lock_guard lock(m_mutex);
    // A command taken from the queue but still being written counts as busy.
    return m_queue.empty() && !m_bSending;
}

void CSessionSender::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_bStop || !m_queue.empty(); });
        if (m_bStop) return;
        Command command = m_queue.front();
        m_queue.pop_front();
        // Copied under the lock, so a SetTarget during a write affects only later commands.
        const SendFn send = m_send;
        const std::function<void()> onSent = m_onSent;
        m_bSending = true;
        // Unlocked during the write, which may block for seconds, so Post, SetTarget and IsIdle do
        // not wait on it.
        lock.unlock();
        Command bytes = command;
        // Without a target the command counts as not written, which ends a busy session.
        const int result = send ? send(bytes.data(), static_cast<int>(bytes.size())) : 0;
        // Post takes the lock itself, so this runs before relocking; a pairing-off command it
        // queues is written next.
        Post(m_pairing.OnSendResult(command, result));
        // Runs after every command, whether or not it was written.
        if (onSent) onSent();
        lock.lock();
        m_bSending = false;
    }
}

}  // namespace qx::companion::wireless
