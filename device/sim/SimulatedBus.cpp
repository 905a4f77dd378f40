/*
 * Simulates a bus of HID devices, mostly pen boards. Plug methods create a Device with one or two
 * Interfaces and put them in a list. The host side finds them through InterfacePath, opens
 * handles, reads input reports from each interface's bounded queue, and writes output reports,
 * which State::Respond answers by queuing replies on the command interface. Test-side methods push
 * pen reports, shape replies and acknowledgements, and arm failures that later calls use up one at
 * a time. One mutex in State guards all of it, the changed condition wakes blocked reads and
 * writes, and the write hook and raw-input sink run after the lock is released.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "companion/WirelessProtocol.h"
#include "device/sim/SimulatedBoard.h"

namespace qx::device::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Error codes this file reports through HidIoResult and through Open's systemError; the numbers
// are passed on unchanged.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorGenFailure = 31;

// Widens each byte to one UTF-16 code unit, which keeps the text intact only for ASCII input such
// as the generated interface paths.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Formats v as exactly four lowercase hex digits, filling from the right one nibble at a time:
// 0x00AB gives "00ab".
std::string Hex4(std::uint16_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = digits[v & 0xF];
        v = static_cast<std::uint16_t>(v >> 4);
    }
    return s;
}

}  // namespace

// One interface of a simulated device: its identity as the host sees it, its pending input reports
// and the failures still to be injected. The device and every open handle hold it by shared_ptr,
// so it outlives an unplug while a handle is open, and present turns false instead.
struct SimulatedBus::Interface {
    DeviceId device = 0;
    Route route = Route::Command;
    std::u16string path;
    HidAttributes attributes;
    HidCaps caps;
    // False only for interfaces plugged through PlugClassInterface, which sit in classList and
    // never in hidList.
    bool hid = true;
    InterfaceClassGuid interfaceClass;
    // Cleared for locked devices; Open then refuses with access denied.
    bool openable = true;
    // Set false by Remove; every handle operation checks it and then fails with
    // device-not-connected or returns false.
    bool present = true;
    // The system reads the interface itself (a pen digitizer at the newer
    // system levels): it cannot be opened, and its reports are delivered
    // through raw input.
    bool heldBySystem = false;
    // An input report waiting to be read. It becomes readable once the clock reaches at, so a late
    // report at the front holds back every report behind it.
    struct Queued {
        std::vector<std::uint8_t> bytes;
        std::size_t length = 0;  // bytes transferred
        SteadyClock::time_point at;
    };
    // Bounded by kSimInputBuffers in State::Queue; Read only ever takes from the front.
    std::deque<Queued> queue;
    // Counts reports lost to a full queue; DroppedReports returns it, and FlushQueue leaves it
    // unchanged.
    std::size_t dropped = 0;
    // Misbehaviour still to come.
    int failWrites = 0;
    // Holds only Failed or Timeout, because FailWrites maps every other HidIo value to Failed.
    HidIo writeFailure = HidIo::Failed;
    // Each failed read or open uses up one of these counts at the start of the call.
    int failReads = 0;
    int failOpens = 0;
    // The number of opens that still succeed before the failOpens refusals begin.
    int opensBeforeFailing = 0;
    // Counts writes that pass the handle, length and null checks, including those that then fail
    // by injection.
    int writeAttempts = 0;
    // Pending failures for each Query kind, indexed by the enum's value.
    int failQueries[3] = {};
    // Takes one pending failure of a query kind.
    bool Fails(Query query) {
        // A count of zero or below means no failure; each true result uses up one.
        int& n = failQueries[static_cast<int>(query)];
        if (n <= 0) return false;
        --n;
        return true;
    }
};

// The wireless receiver of a wireless board and the pens around it.
struct SimReceiver {
    // Whether a pen is locked to the receiver; pairedPen is reported only while this is true.
    bool bPaired = true;
    std::array<std::uint8_t, 12> pairedPen = kSimOwnPenId;
    // penId and penName describe the pen now in range, which may differ from pairedPen.
    bool bPenInRange = true;
    std::array<std::uint8_t, 12> penId = kSimOwnPenId;
    std::string_view penName = kSimOwnPenName;
    // A foreign pen is paired with another receiver: kLock refuses it, and the pair button
    // announces it as foreign.
    bool bPenForeign = false;
    // Set and cleared by the pairing-on and pairing-off commands; PressPairButton also clears it.
    bool bPairingMode = false;
};

// A plugged device and everything the board side remembers. Entries stay in State::devices after
// an unplug, so Written, UsageRecord and the other per-board queries keep answering.
struct SimulatedBus::Device {
    DeviceId id = 0;
    SimReceiver receiver;
    // Only boards answer commands and take pen input; plain HID devices and class devices leave
    // this false.
    bool board = false;
    BoardModel model;
    std::array<std::uint8_t, 12> boardId{};
    bool lowBattery = false;
    // Applies to every reply queued through State::Reply, including Normal acknowledgements and
    // wireless replies: Late delays them by lateMs, and Lost drops them.
    ReplyMode replyMode = ReplyMode::Normal;
    std::uint32_t lateMs = 0;
    // The calibration acknowledgements: their mode, its delay, and how many
    // more meet it (-1: all from now on).
    ReplyMode ackMode = ReplyMode::Normal;
    std::uint32_t ackLateMs = 0;
    int ackCount = -1;
    // The last start (0xD2) and finish (0xD3) commands taken.
    std::vector<std::uint8_t> lastStart;
    std::vector<std::uint8_t> lastFinish;
    // The 60 bytes of the last usage record written with 0xDC 0x3C, taken from byte 3 of that
    // report onward.
    std::array<std::uint8_t, 60> usage{};
    PenFault penFault = PenFault::None;
    // How many more pen reports the fault hits; State::Arrivals counts it down and stops at zero.
    int penFaultCount = 0;
    // Bytes transferred for Truncated, or milliseconds of delay for Delayed; unused by the other
    // faults.
    std::uint32_t penFaultValue = 0;
    // Every write that reached the device, on either route, in order.
    std::vector<WrittenReport> written;
    // The command interface comes first, then the data interface when the model has one; State::Of
    // returns the first match for a route.
    std::vector<std::shared_ptr<Interface>> interfaces;
};

// One open handle. It keeps the interface alive and lets pending reads and writes notice Close and
// Cancel even after the map entry is gone.
struct SimulatedBus::OpenHandle {
    std::shared_ptr<Interface> iface;
    bool closed = false;
    // Bumped by Cancel; an operation takes a copy on entry and aborts once the two differ.
    std::uint64_t cancelGeneration = 0;
};

// All bus state, behind the one mutex; every helper here expects the caller to hold it.
struct SimulatedBus::State {
    mutable std::mutex mutex;
    // Notified on any change a blocked Read or timed-out Write may be waiting for: a queued
    // report, an unplug, a cancel or a close.
    mutable std::condition_variable changed;
    // pendingReads changed: only WaitForPendingReads waits for it, so that a
    // read starting or ending does not wake the other waiting reads.
    mutable std::condition_variable readsChanged;
    std::vector<std::shared_ptr<Interface>> hidList;    // present HID interfaces, in plug order
    std::vector<std::shared_ptr<Interface>> classList;  // present interfaces of other classes
    // Holds every device ever plugged, keyed by an id that is never reused.
    std::map<DeviceId, std::shared_ptr<Device>> devices;
    std::map<HidHandle, std::shared_ptr<OpenHandle>> handles;
    DeviceId nextDevice = 1;
    // Handles start at 0x100 and step by 4, so the first three opens get 0x100, 0x104 and 0x108;
    // closed values are never handed out again.
    HidHandle nextHandle = 0x100;
    // Shared by all devices so that every generated path is distinct, even when vendor and product
    // ids are equal.
    int nextSerial = 1;
    // The number of reads now inside Read's wait loop.
    int pendingReads = 0;
    // Called with each successful write after the lock is released.
    std::function<void(const WrittenReport&)> hook;
    // Receives pen reports that the system would deliver through raw input; while it is unset, Pen
    // never takes that path.
    std::function<void(const std::uint8_t*, std::size_t)> rawSink;

    // Returns null only for an id that was never plugged; unplugged devices are still found.
    Device* Find(DeviceId id) {
        auto it = devices.find(id);
        return it == devices.end() ? nullptr : it->second.get();
    }
    // The device's first interface with the given route, or null.
    Interface* Of(Device& d, Route route) {
        for (auto& i : d.interfaces)
            if (i->route == route) return i.get();
        return nullptr;
    }
    // Creates an interface and attaches it to the device, but adds it to neither hidList nor
    // classList: the caller picks the list and the order.
    std::shared_ptr<Interface> NewInterface(Device& d, Route route, std::uint16_t vid, std::uint16_t pid,
                                            HidCaps caps) {
        auto i = std::make_shared<Interface>();
        i->device = d.id;
        i->route = route;
        i->attributes = {vid, pid, 0x0100};
        i->caps = caps;
        // The path embeds the hex ids, mi_00 for the command route or mi_01 otherwise, and the
        // serial. For vendor 0x1234, product 0x0001, the command route and serial 3, its middle
        // reads vid_1234&pid_0001&mi_00#sim&3.
        const int serial = nextSerial++;
        i->path = Ascii("\\\\?\\hid#vid_" + Hex4(vid) + "&pid_" + Hex4(pid) + "&mi_0" +
                        (route == Route::Command ? "0" : "1") + "#sim&" + std::to_string(serial) +
                        "#{4d1e55b2-f16f-11cf-88cb-001111000030}");
        d.interfaces.push_back(i);
        return i;
    }
    // Queues an input report; `transferred` 0 means the whole report.
    void Queue(Interface& i, std::vector<std::uint8_t> bytes, std::uint32_t delayMs = 0, std::size_t transferred = 0) {
        // Short reports are zero-padded to the interface's input length, and longer ones are kept
        // whole. With a 64-byte input length, a 10-byte report becomes 64 bytes; transferred 5
        // then zeroes bytes 5 to 63 and sets length 5, which Read reports as the count
        // transferred.
        bytes.resize(std::max<std::size_t>(i.caps.inputReportLength, bytes.size()), 0);
        const std::size_t length = transferred == 0 ? bytes.size() : std::min(transferred, bytes.size());
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(length), bytes.end(), 0);
        // The HID driver keeps a bounded ring of reports: a full one loses
        // its oldest report.
        if (i.queue.size() >= kSimInputBuffers) {
            i.queue.pop_front();
            ++i.dropped;
        }
        // The arrival time is fixed here, so a delay counts from when the report was queued, not
        // from when a read starts.
        i.queue.push_back({std::move(bytes), length, SteadyClock::now() + std::chrono::milliseconds(delayMs)});
        changed.notify_all();
    }
    // How one pen report arrives: `transferred` bytes of it (0: all of
    // them), `delayMs` late.
    struct Arrival {
        std::vector<std::uint8_t> bytes;
        std::size_t transferred = 0;
        std::uint32_t delayMs = 0;
    };
    // What becomes of a pen report the board sends: the board's pen fault,
    // when one is due, decides (none, one or two arrivals).
    static std::vector<Arrival> Arrivals(Device& d, std::vector<std::uint8_t> bytes) {
        PenFault fault = PenFault::None;
        // A fault applies only while its count is positive, and each pen report uses up one count,
        // whatever the fault does to that report.
        if (d.penFaultCount > 0) {
            fault = d.penFault;
            --d.penFaultCount;
        }
        switch (fault) {
            case PenFault::Lost: return {};
            case PenFault::Duplicated: return {{bytes}, {bytes}};
            // Truncated keeps the full padded report but transfers only penFaultValue bytes. A
            // value of 0 still transfers 1 byte, because a transferred count of 0 would mean the
            // whole report.
            case PenFault::Truncated: return {{std::move(bytes), std::max<std::size_t>(1, d.penFaultValue)}};
            // Delayed makes the report readable penFaultValue milliseconds later, and reports
            // queued behind it wait as well.
            case PenFault::Delayed: return {{std::move(bytes), 0, d.penFaultValue}};
            case PenFault::None: break;
        }
        return {{std::move(bytes)}};
    }
    Interface* Of(DeviceId id, Route route) {
        Device* d = Find(id);
        return d == nullptr ? nullptr : Of(*d, route);
    }
    // The interface behind an open handle, when it is still there and this
    // query of it does not fail.
    Interface* Queried(HidHandle handle, Query query) {
        // Fails uses up a pending failure only after the handle is found and its interface is
        // present.
        auto it = handles.find(handle);
        if (it == handles.end() || !it->second->iface->present) return nullptr;
        Interface* i = it->second->iface.get();
        return i->Fails(query) ? nullptr : i;
    }
    // Every ordinary reply goes to the command interface; with no command interface, or with reply
    // mode Lost, the reply vanishes.
    void Reply(Device& d, std::vector<std::uint8_t> bytes) {
        if (d.replyMode == ReplyMode::Lost) return;
        Interface* i = Of(d, Route::Command);
        if (i == nullptr) return;
        Queue(*i, std::move(bytes), d.replyMode == ReplyMode::Late ? d.lateMs : 0);
    }
    // A calibration command's acknowledgement, lost or late as told.
    void Acknowledge(Device& d, std::vector<std::uint8_t> bytes) {
        // An ackCount of 0 means the override is used up, and the acknowledgement is treated as
        // Normal. With a count of 2, the next two acknowledgements take ackMode and the third goes
        // back to Normal.
        ReplyMode mode = ReplyMode::Normal;
        if (d.ackCount != 0) {
            mode = d.ackMode;
            if (d.ackCount > 0 && --d.ackCount == 0) d.ackMode = ReplyMode::Normal;
        }
        if (mode == ReplyMode::Lost) return;
        // A Normal acknowledgement still passes through Reply, so the board's reply mode can delay
        // or drop it.
        if (mode == ReplyMode::Normal) return Reply(d, std::move(bytes));
        // A Late acknowledgement uses ackLateMs in place of lateMs, yet a board-wide Lost mode
        // still drops it.
        if (d.replyMode == ReplyMode::Lost) return;
        if (Interface* i = Of(d, Route::Command)) Queue(*i, std::move(bytes), d.ackLateMs);
    }
    // The board's side of the command protocol.
    void Respond(Device& d, const std::vector<std::uint8_t>& out) {
        // Only boards answer, and only to reports at least two bytes long whose first byte is
        // 0x08; Write still records everything else in written.
        if (!d.board || out.size() < 2 || out[0] != 0x08) return;
        // Reads past the end of the written report yield 0, so a short command is treated as
        // zero-filled.
        auto at = [&](std::size_t k) -> std::uint8_t { return k < out.size() ? out[k] : 0; };
        // Every answer is a 64-byte report that echoes 0x08 and the command code in bytes 0 and 1.
        std::vector<std::uint8_t> r(64, 0);
        r[0] = 0x08;
        r[1] = out[1];
        switch (out[1]) {
        // Answers with a fixed layout: byte 2 is 19, byte 5 holds the model's firmware, bytes 15
        // to 26 hold the 12-byte board id between two 0x1D bytes, and the last byte is 0x55.
        case 0xD0:
            r[2] = 19;
            r[5] = d.model.firmware;
            r[14] = 0x1D;
            std::copy(d.boardId.begin(), d.boardId.end(), r.begin() + 15);
            r[27] = 0x1D;
            r[63] = 0x55;
            Reply(d, std::move(r));
            break;
        // The three calibration codes share one acknowledgement, which follows the acknowledgement
        // mode rather than the reply mode alone; only 0xD2 and 0xD3 are remembered.
        case 0xD2:
        case 0xD3:
        case 0xD4:
            if (out[1] == 0xD2) d.lastStart = out;
            if (out[1] == 0xD3) d.lastFinish = out;
            r[63] = 0x55;
            Acknowledge(d, std::move(r));
            break;
        // Wireless commands sent to a board without a receiver get no reply.
        case companion::wireless::kCommandCode:
            if (d.model.wireless) RespondWireless(d, out);
            break;
        case 0xDC:
            // With byte 2 equal to 0x3C, bytes 3 to 62 are copied, with zeros past the end of a
            // short report. Any other 0xDC command is answered with byte 2 set to 0x28.
            if (at(2) == 0x3C) {
                // The usage record the driver hands over is kept, not answered.
                // (Neither is the working-mode command 0xDA.)
                for (std::size_t k = 0; k < d.usage.size(); ++k) d.usage[k] = at(3 + k);
            } else {
                r[2] = 0x28;
                r[63] = 0x55;
                Reply(d, std::move(r));
            }
            break;
        // Other codes, 0xDA among them, are recorded by Write but never answered.
        default:
            break;
        }
    }
    // A wireless reply 08 AA b2 b3 with byte 4 and the fields given.
    static std::vector<std::uint8_t> WirelessReply(std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
        std::vector<std::uint8_t> r(64, 0);
        r[0] = 0x08;
        r[1] = companion::wireless::kReplyCode;
        r[2] = b2;
        r[3] = b3;
        r[4] = b4;
        return r;
    }
    // Writes a 12-byte id at offset at; the offsets used here (5, 6 and 17) all fit inside the
    // 64-byte reply.
    static void PutField(std::vector<std::uint8_t>& r, std::size_t at, const std::array<std::uint8_t, 12>& field) {
        std::copy(field.begin(), field.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Copies at most 12 characters; a shorter name leaves the remaining bytes zero, and a
    // 12-character name gets no terminator.
    static void PutName(std::vector<std::uint8_t>& r, std::size_t at, std::string_view name) {
        for (std::size_t k = 0; k < name.size() && k < 12; ++k) r[at + k] = static_cast<std::uint8_t>(name[k]);
    }
    // The receiver's side of the wireless commands.
    void RespondWireless(Device& d, const std::vector<std::uint8_t>& out) {
        namespace w = companion::wireless;
        // Every wireless command needs at least 15 bytes, because bytes 3 to 14 are always read as
        // a 12-byte field, whatever the operation.
        if (out.size() < 15) return;
        SimReceiver& rx = d.receiver;
        std::array<std::uint8_t, 12> field{};
        std::copy(out.begin() + 3, out.begin() + 15, field.begin());
        std::vector<std::uint8_t> r;
        switch (static_cast<w::Op>(out[2])) {
        case w::Op::kVersion:
            r = WirelessReply(w::kReceiverGroup, w::kVersionReply, kSimReceiverVersion);
            r[8] = w::kEndMark;
            break;
        case w::Op::kReceiverId:
            r = WirelessReply(w::kReceiverGroup, w::kIdReply, w::kYes);
            PutField(r, 5, kSimReceiverId);
            break;
        case w::Op::kReceiverName:
            r = WirelessReply(w::kReceiverGroup, w::kNameReply, w::kYes);
            PutName(r, 5, kSimReceiverName);
            break;
        // Unpair clears the pairing and then answers as a lock-info query would, so its reply
        // shows status 0 and no pen field.
        case w::Op::kLockInfo:
        case w::Op::kUnpair:
            if (static_cast<w::Op>(out[2]) == w::Op::kUnpair) rx.bPaired = false;
            // When paired, the paired pen's id follows at byte 6, one byte later than the ids in
            // the other replies.
            r = WirelessReply(w::kLockInfoGroup, w::kFirst, rx.bPaired ? w::kPenPaired : 0);
            if (rx.bPaired) PutField(r, 6, rx.pairedPen);
            break;
        case w::Op::kTransmitter:
            // A pen out of range answers status 0, with no id or name.
            r = WirelessReply(w::kTransmitterGroup, w::kFirst, rx.bPenInRange ? w::kYes : 0);
            if (rx.bPenInRange) {
                PutField(r, 5, rx.penId);
                PutName(r, 17, rx.penName);
            }
            break;
        case w::Op::kLock: {
            // Only the pen in range can be locked to, and not one that is
            // paired with another receiver.
            const bool bLocks = rx.bPenInRange && field == rx.penId && !rx.bPenForeign;
            // Example: with the own pen in range and not foreign, sending its id in bytes 3 to 14
            // pairs it and echoes the id at byte 5. Any other id leaves the pairing unchanged and
            // answers status 0.
            r = WirelessReply(w::kLockGroup, w::kFirst, bLocks ? w::kYes : 0);
            if (bLocks) {
                rx.bPaired = true;
                rx.pairedPen = field;
                PutField(r, 5, field);
            }
            break;
        }
        case w::Op::kPairingOn:
            rx.bPairingMode = true;
            r = WirelessReply(w::kPairingGroup, w::kPairingOnReply, w::kYes);
            break;
        case w::Op::kPairingOff:
            rx.bPairingMode = false;
            r = WirelessReply(w::kPairingGroup, w::kPairingOffReply, w::kYes);
            break;
        case w::Op::kPairingStatus:
            r = WirelessReply(w::kPairingGroup, w::kPairingStatusReply, rx.bPairingMode ? w::kYes : 0);
            break;
        // Unknown operations get no reply at all.
        default:
            return;
        }
        Reply(d, std::move(r));
    }
    // Marks the device's interfaces absent, empties their queues and takes them out of both lists,
    // but keeps the device and its open handles. Reads then fail with device-not-connected, and
    // queries return false. A second call for the same id finds the interfaces already absent and
    // changes nothing.
    void Remove(DeviceId id) {
        auto it = devices.find(id);
        if (it == devices.end()) return;
        for (auto& i : it->second->interfaces) {
            i->present = false;
            i->queue.clear();
        }
        auto gone = [](const std::shared_ptr<Interface>& i) { return !i->present; };
        hidList.erase(std::remove_if(hidList.begin(), hidList.end(), gone), hidList.end());
        classList.erase(std::remove_if(classList.begin(), classList.end(), gone), classList.end());
        // Wakes blocked reads and timed-out writes so they notice the interface is gone.
        changed.notify_all();
    }
};

SimulatedBus::SimulatedBus() : m_state(std::make_unique<State>()) {}

SimulatedBus::~SimulatedBus() = default;

// Creates a board with a writable command interface and, when the model asks for one, a data
// interface with no output reports. Their order in hidList follows dataInterfaceFirst, which
// decides the indexes InterfacePath hands out.
DeviceId SimulatedBus::PlugBoard(const BoardModel& model, const std::array<std::uint8_t, 12>& boardId) {
    std::lock_guard lock(m_state->mutex);
    auto d = std::make_shared<Device>();
    d->id = m_state->nextDevice++;
    d->board = true;
    d->model = model;
    d->boardId = boardId;
    auto command = m_state->NewInterface(*d, Route::Command, model.vendorId, model.productId,
                                         {model.commandInputLength, model.commandOutputLength, 0});
    std::shared_ptr<Interface> data;
    if (model.dataInterface)
        data = m_state->NewInterface(*d, Route::Data, model.vendorId, model.productId, {model.dataInputLength, 0, 0});
    if (data && model.dataInterfaceFirst) m_state->hidList.push_back(data);
    m_state->hidList.push_back(command);
    if (data && !model.dataInterfaceFirst) m_state->hidList.push_back(data);
    m_state->devices[d->id] = d;
    m_state->changed.notify_all();
    return d->id;
}

// A plain HID device with one command-route interface. Because board stays false, it never answers
// writes, and Pen ignores it.
DeviceId SimulatedBus::PlugHidDevice(std::uint16_t vendorId, std::uint16_t productId, HidCaps caps) {
    std::lock_guard lock(m_state->mutex);
    auto d = std::make_shared<Device>();
    d->id = m_state->nextDevice++;
    m_state->hidList.push_back(m_state->NewInterface(*d, Route::Command, vendorId, productId, caps));
    m_state->devices[d->id] = d;
    return d->id;
}

// A device that enumerates, but whose only interface refuses every Open with access denied; its
// caps allow 8-byte input reports and no output.
DeviceId SimulatedBus::PlugLockedHidDevice(std::uint16_t vendorId, std::uint16_t productId) {
    std::lock_guard lock(m_state->mutex);
    auto d = std::make_shared<Device>();
    d->id = m_state->nextDevice++;
    auto i = m_state->NewInterface(*d, Route::Command, vendorId, productId, {8, 0, 0});
    i->openable = false;
    m_state->hidList.push_back(i);
    m_state->devices[d->id] = d;
    return d->id;
}

// An interface of another class: it gets a path but is kept only in classList. InterfacePath and
// Open never see it, and only CountClassInterfaces counts it.
DeviceId SimulatedBus::PlugClassInterface(const InterfaceClassGuid& interfaceClass) {
    std::lock_guard lock(m_state->mutex);
    auto d = std::make_shared<Device>();
    d->id = m_state->nextDevice++;
    auto i = m_state->NewInterface(*d, Route::Command, 0, 0, {});
    i->hid = false;
    i->interfaceClass = interfaceClass;
    m_state->classList.push_back(i);
    m_state->devices[d->id] = d;
    return d->id;
}

void SimulatedBus::Unplug(DeviceId device) {
    std::lock_guard lock(m_state->mutex);
    m_state->Remove(device);
}

// Remove never erases from devices, so the map can be iterated while each device is removed.
void SimulatedBus::UnplugAll() {
    std::lock_guard lock(m_state->mutex);
    for (auto& [id, d] : m_state->devices) m_state->Remove(id);
}

// Builds one pen report from the contacts and passes it through the device's pen fault. The result
// goes to the route's interface queue, or straight to the raw-input sink when the route is Data, a
// sink is set, and the data interface is missing or held by the system. The sink runs after the
// lock is released, so it may call back into the bus.
void SimulatedBus::Pen(DeviceId board, std::span<const SimContact> contacts, Route route) {
    std::function<void(const std::uint8_t*, std::size_t)> sink;
    std::vector<std::vector<std::uint8_t>> raw;
    {
        std::lock_guard lock(m_state->mutex);
        Device* d = m_state->Find(board);
        if (d == nullptr || !d->board) return;
        Interface* i = m_state->Of(*d, route);
        const bool bRawInput =
            (i == nullptr || i->heldBySystem) && route == Route::Data && m_state->rawSink;
        if (bRawInput) {
            // No data interface, or the system holds it: the system reads
            // the board and hands the reports over through raw input, at
            // once, pen faults and all.
            Interface* command = m_state->Of(*d, Route::Command);
            if (command == nullptr || !command->present) return;
        } else if (i == nullptr || !i->present) {
            return;
        }
        // The fault is drawn once per pen report: Lost yields no arrival, and Duplicated yields
        // two identical ones.
        for (State::Arrival& a : State::Arrivals(*d, BuildPenReport(d->model, contacts, d->lowBattery))) {
            if (!bRawInput) {
                m_state->Queue(*i, std::move(a.bytes), a.delayMs, a.transferred);
                continue;
            }
            // Raw input has no transfer count, so a truncated report is cut down to its
            // transferred bytes, and any delay is ignored.
            if (a.transferred != 0 && a.transferred < a.bytes.size()) a.bytes.resize(a.transferred);
            raw.push_back(std::move(a.bytes));
        }
        if (!bRawInput) return;
        sink = m_state->rawSink;
    }
    for (const auto& report : raw) sink(report.data(), report.size());
}

// A touch and a lift at the same point, sent as two pen reports.
void SimulatedBus::Tap(DeviceId board, std::uint16_t rawX, std::uint16_t rawY, Route route,
                       std::uint8_t contactId) {
    SimContact c{contactId, true, rawX, rawY};
    Pen(board, std::span(&c, 1), route);
    c.touching = false;
    Pen(board, std::span(&c, 1), route);
}

// Sends steps+1 touching reports along a straight line and one lift at the end; steps below 1
// count as 1. From (100, 0) to (200, 0) in 4 steps gives x = 100, 125, 150, 175, 200, then the
// lift at 200.
void SimulatedBus::Stroke(DeviceId board, std::uint16_t fromX, std::uint16_t fromY, std::uint16_t toX,
                          std::uint16_t toY, int steps, Route route, std::uint8_t contactId) {
    if (steps < 1) steps = 1;
    SimContact c{contactId, true, fromX, fromY};
    for (int s = 0; s <= steps; ++s) {
        // The difference is computed in int, so strokes toward smaller coordinates work; the
        // division truncates each intermediate offset toward zero.
        c.rawX = static_cast<std::uint16_t>(fromX + (toX - fromX) * s / steps);
        c.rawY = static_cast<std::uint16_t>(fromY + (toY - fromY) * s / steps);
        Pen(board, std::span(&c, 1), route);
    }
    c.touching = false;
    Pen(board, std::span(&c, 1), route);
}

// Queues the bytes unchanged apart from padding, bypassing pen faults and the reply mode; unknown
// or unplugged targets are ignored.
void SimulatedBus::InjectReport(DeviceId board, Route route, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_state->mutex);
    Device* d = m_state->Find(board);
    if (d == nullptr) return;
    Interface* i = m_state->Of(*d, route);
    if (i == nullptr || !i->present) return;
    m_state->Queue(*i, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Builds a 64-byte report 08 AA byte2 byte3, followed by up to 60 payload bytes, and queues it on
// the command interface through InjectReport.
void SimulatedBus::ReceiverReply(DeviceId board, std::uint8_t byte2, std::uint8_t byte3,
                                 std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> r(64, 0);
    r[0] = 0x08;
    r[1] = 0xAA;
    r[2] = byte2;
    r[3] = byte3;
    for (std::size_t k = 0; k < payload.size() && 4 + k < r.size(); ++k) r[4 + k] = payload[k];
    InjectReport(board, Route::Command, r);
}

// Takes effect from the next pen report, which BuildPenReport builds with this flag.
void SimulatedBus::SetLowBattery(DeviceId board, bool low) {
    std::lock_guard lock(m_state->mutex);
    if (Device* d = m_state->Find(board)) d->lowBattery = low;
}

// count is the number of acknowledgements affected, with -1 meaning all of them. Choosing Normal
// always stores -1, so count is ignored in that case.
void SimulatedBus::SetAckMode(DeviceId board, ReplyMode mode, std::uint32_t lateMs, int count) {
    std::lock_guard lock(m_state->mutex);
    if (Device* d = m_state->Find(board)) {
        d->ackMode = mode;
        d->ackLateMs = lateMs;
        d->ackCount = mode == ReplyMode::Normal ? -1 : count;
    }
}

// Returns the last 0xD2 or 0xD3 command at its full written length; any other code, or an unknown
// board, gives an empty vector.
std::vector<std::uint8_t> SimulatedBus::LastCalibrationCommand(DeviceId board, std::uint8_t code) const {
    std::lock_guard lock(m_state->mutex);
    const Device* d = m_state->Find(board);
    if (d == nullptr) return {};
    if (code == 0xD2) return d->lastStart;
    if (code == 0xD3) return d->lastFinish;
    return {};
}

// lateMs is used only while mode is Late; see Reply.
void SimulatedBus::SetReplyMode(DeviceId board, ReplyMode mode, std::uint32_t lateMs) {
    std::lock_guard lock(m_state->mutex);
    if (Device* d = m_state->Find(board)) {
        d->replyMode = mode;
        d->lateMs = lateMs;
    }
}

// Queues a 64-byte input report 08 DA on the command interface, as if the board had sent it
// unasked.
void SimulatedBus::ReceiverVersionTrigger(DeviceId board) {
    std::vector<std::uint8_t> r(64, 0);
    r[0] = 0x08;
    r[1] = 0xDA;
    InjectReport(board, Route::Command, r);
}

// The foreign and out-of-range flags are both reset first, so each case sets only what differs.
void SimulatedBus::SetWirelessPen(DeviceId board, WirelessPen pen) {
    std::lock_guard lock(m_state->mutex);
    Device* d = m_state->Find(board);
    if (d == nullptr) return;
    SimReceiver& rx = d->receiver;
    rx.bPenForeign = false;
    rx.bPenInRange = true;
    switch (pen) {
    case WirelessPen::Paired:
        rx.bPaired = true;
        rx.pairedPen = kSimOwnPenId;
        rx.penId = kSimOwnPenId;
        rx.penName = kSimOwnPenName;
        break;
    case WirelessPen::Unpaired:
        rx.bPaired = false;
        rx.pairedPen = {};
        rx.penId = kSimFreePenId;
        rx.penName = kSimFreePenName;
        break;
    case WirelessPen::Foreign:
        rx.bPaired = true;
        rx.pairedPen = kSimOwnPenId;
        rx.penId = kSimForeignPenId;
        rx.penName = kSimForeignPenName;
        rx.bPenForeign = true;
        break;
    // Away keeps the previous in-range pen's id and name, but they are no longer reported.
    case WirelessPen::Away:
        rx.bPaired = true;
        rx.pairedPen = kSimOwnPenId;
        rx.bPenInRange = false;
        break;
    }
}

// Returns false unless the board is wireless, in pairing mode and has a pen in range. It then
// leaves pairing mode and queues an announcement of the pen in range, marked foreign or free.
// Pairing itself still needs a later lock command.
bool SimulatedBus::PressPairButton(DeviceId board) {
    namespace w = companion::wireless;
    std::lock_guard lock(m_state->mutex);
    Device* d = m_state->Find(board);
    if (d == nullptr || !d->model.wireless) return false;
    SimReceiver& rx = d->receiver;
    if (!rx.bPairingMode || !rx.bPenInRange) return false;
    rx.bPairingMode = false;
    std::vector<std::uint8_t> r = State::WirelessReply(w::kPairingGroup, w::kPenAnnounced,
                                                       rx.bPenForeign ? w::kForeignPen : w::kFreePen);
    State::PutField(r, 5, rx.penId);
    State::PutName(r, 17, rx.penName);
    m_state->Reply(*d, std::move(r));
    return true;
}

bool SimulatedBus::InPairingMode(DeviceId board) const {
    std::lock_guard lock(m_state->mutex);
    const Device* d = m_state->Find(board);
    return d != nullptr && d->receiver.bPairingMode;
}

// An unknown or unpaired board gives a default array.
std::array<std::uint8_t, 12> SimulatedBus::PairedPen(DeviceId board) const {
    std::lock_guard lock(m_state->mutex);
    const Device* d = m_state->Find(board);
    if (d == nullptr || !d->receiver.bPaired) return {};
    return d->receiver.pairedPen;
}

// The next count writes fail in turn. With Timeout, each of them blocks as Write describes; with
// any other how, each fails at once.
void SimulatedBus::FailWrites(DeviceId board, Route route, int count, HidIo how) {
    std::lock_guard lock(m_state->mutex);
    if (Interface* i = m_state->Of(board, route)) {
        i->failWrites = count;
        i->writeFailure = how == HidIo::Timeout ? HidIo::Timeout : HidIo::Failed;
    }
}

// Used up by reads as they start; a read that is already waiting is not failed by it.
void SimulatedBus::FailReads(DeviceId board, Route route, int count) {
    std::lock_guard lock(m_state->mutex);
    if (Interface* i = m_state->Of(board, route)) i->failReads = count;
    m_state->changed.notify_all();
}

// From now on, Open refuses this data interface. Pen, while a raw-input sink is set, delivers
// data-route reports through the sink instead of the queue.
void SimulatedBus::HoldDataInterface(DeviceId board) {
    std::lock_guard lock(m_state->mutex);
    if (Interface* i = m_state->Of(board, Route::Data)) i->heldBySystem = true;
}

// The first afterOpens opens succeed, then count opens are refused. With count 2 and afterOpens 1,
// the first open succeeds, the next two fail with access denied, and the fourth succeeds.
void SimulatedBus::FailOpens(DeviceId board, Route route, int count, int afterOpens) {
    std::lock_guard lock(m_state->mutex);
    if (Interface* i = m_state->Of(board, route)) {
        i->failOpens = count;
        i->opensBeforeFailing = afterOpens;
    }
}

int SimulatedBus::WriteAttempts(DeviceId board, Route route) const {
    std::lock_guard lock(m_state->mutex);
    Interface* i = m_state->Of(board, route);
    return i == nullptr ? 0 : i->writeAttempts;
}

// The next count queries of this kind fail through State::Queried, each returning false.
void SimulatedBus::FailQueries(DeviceId board, Route route, Query query, int count) {
    std::lock_guard lock(m_state->mutex);
    if (Interface* i = m_state->Of(board, route)) i->failQueries[static_cast<int>(query)] = count;
}

// Choosing None clears the count, so no later report is affected.
void SimulatedBus::SetPenFault(DeviceId board, PenFault fault, int count, std::uint32_t value) {
    std::lock_guard lock(m_state->mutex);
    if (Device* d = m_state->Find(board)) {
        d->penFault = fault;
        d->penFaultCount = fault == PenFault::None ? 0 : count;
        d->penFaultValue = value;
    }
}

std::size_t SimulatedBus::DroppedReports(DeviceId board, Route route) const {
    std::lock_guard lock(m_state->mutex);
    Interface* i = m_state->Of(board, route);
    return i == nullptr ? 0 : i->dropped;
}

std::array<std::uint8_t, 60> SimulatedBus::UsageRecord(DeviceId board) const {
    std::lock_guard lock(m_state->mutex);
    if (Device* d = m_state->Find(board)) return d->usage;
    return {};
}

void SimulatedBus::SetWriteHook(std::function<void(const WrittenReport&)> hook) {
    std::lock_guard lock(m_state->mutex);
    m_state->hook = std::move(hook);
}

void SimulatedBus::SetRawInputSink(std::function<void(const std::uint8_t*, std::size_t)> sink) {
    std::lock_guard lock(m_state->mutex);
    m_state->rawSink = std::move(sink);
}

std::vector<WrittenReport> SimulatedBus::Written(DeviceId board) const {
    std::lock_guard lock(m_state->mutex);
    if (Device* d = m_state->Find(board)) return d->written;
    return {};
}

// Counts every queued report, including those not yet due.
std::size_t SimulatedBus::QueuedReports(DeviceId board, Route route) const {
    std::lock_guard lock(m_state->mutex);
    Device* d = m_state->Find(board);
    if (d == nullptr) return 0;
    Interface* i = m_state->Of(*d, route);
    return i == nullptr ? 0 : i->queue.size();
}

int SimulatedBus::OpenHandles() const {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->handles.size());
}

int SimulatedBus::PendingReads() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->pendingReads;
}

// Returns true as soon as at least count reads are blocked inside Read, or false if that does not
// happen within timeoutMs.
bool SimulatedBus::WaitForPendingReads(int count, std::uint32_t timeoutMs) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->readsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [&] { return m_state->pendingReads >= count; });
}

// Indexes follow hidList's plug order; an unplug removes entries and shifts later indexes down.
bool SimulatedBus::InterfacePath(unsigned index, std::u16string& path) {
    std::lock_guard lock(m_state->mutex);
    if (index >= kMaxInterfaceIndex || index >= m_state->hidList.size()) return false;
    path = m_state->hidList[index]->path;
    return true;
}

// Looks the path up among present HID interfaces only, so unplugged interfaces and class
// interfaces give file-not-found.
bool SimulatedBus::Open(const std::u16string& path, HidHandle& handle, std::uint32_t* systemError) {
    std::lock_guard lock(m_state->mutex);
    for (auto& i : m_state->hidList) {
        if (i->path != path) continue;
        // A refusal is due only once opensBeforeFailing reaches zero; until then, each matching
        // open, successful or not, takes one off it.
        const bool refused = i->failOpens > 0 && i->opensBeforeFailing == 0;
        if (i->failOpens > 0 && i->opensBeforeFailing > 0) --i->opensBeforeFailing;
        if (!i->openable || i->heldBySystem || refused) {
            if (refused) --i->failOpens;
            if (systemError) *systemError = kErrorAccessDenied;
            return false;
        }
        auto h = std::make_shared<OpenHandle>();
        h->iface = i;
        handle = m_state->nextHandle;
        m_state->nextHandle += 4;
        m_state->handles[handle] = h;
        return true;
    }
    if (systemError) *systemError = kErrorFileNotFound;
    return false;
}

// Attributes, Capabilities and NumInputBuffers all return false for unknown handles, absent
// interfaces and injected query failures, without a system error.
bool SimulatedBus::Attributes(HidHandle handle, HidAttributes& attributes) {
    std::lock_guard lock(m_state->mutex);
    const Interface* i = m_state->Queried(handle, Query::Attributes);
    if (i == nullptr) return false;
    attributes = i->attributes;
    return true;
}

bool SimulatedBus::Capabilities(HidHandle handle, HidCaps& caps) {
    std::lock_guard lock(m_state->mutex);
    const Interface* i = m_state->Queried(handle, Query::Capabilities);
    if (i == nullptr) return false;
    caps = i->caps;
    return true;
}

bool SimulatedBus::NumInputBuffers(HidHandle handle, std::uint32_t& count) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->Queried(handle, Query::InputBuffers) == nullptr) return false;
    // Reports the fixed ring size that Queue enforces, not how full the queue is now.
    count = kSimInputBuffers;
    return true;
}

// Blocks until the front report is due, the time-out passes, or the handle is closed, cancelled or
// unplugged. A timeoutMs of 0xFFFFFFFF waits without limit; 0 checks the queue once and returns
// Timeout when nothing is due.
HidIoResult SimulatedBus::Read(HidHandle handle, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs,
                               CancelWatch watch) {
    std::unique_lock lock(m_state->mutex);
    auto it = m_state->handles.find(handle);
    if (it == m_state->handles.end()) return {HidIo::Failed, kErrorInvalidHandle, 0};
    const std::shared_ptr<OpenHandle> h = it->second;
    Interface& i = *h->iface;
    if (!i.present) return {HidIo::Failed, kErrorDeviceNotConnected, 0};
    // The buffer length must match the interface's input report length exactly.
    if (length != i.caps.inputReportLength || length == 0) return {HidIo::Failed, kErrorInvalidParameter, 0};
    if (i.failReads > 0) {
        --i.failReads;
        return {HidIo::Failed, kErrorGenFailure, 0};
    }

    const bool forever = timeoutMs == 0xFFFFFFFF;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    // Only cancels made after this copy abort this read; a read that starts after a Cancel is not
    // affected by it.
    const std::uint64_t generation = h->cancelGeneration;
    // Counted before the first wait, so WaitForPendingReads can see this read as blocked.
    ++m_state->pendingReads;
    m_state->readsChanged.notify_all();
    HidIoResult result{HidIo::Timeout, 0, 0};
    for (;;) {
        // The watch is looked at under the bus lock that Cancel takes, and
        // the device counts a cancel before it calls Cancel: a cancel either
        // finds this read pending or is seen here.
        if (h->closed || h->cancelGeneration != generation || watch.Missed()) {
            result = {HidIo::Failed, kErrorOperationAborted, 0};
            break;
        }
        if (!i.present) {
            result = {HidIo::Failed, kErrorDeviceNotConnected, 0};
            break;
        }
        const auto now = SteadyClock::now();
        if (!i.queue.empty() && i.queue.front().at <= now) {
            const auto& queued = i.queue.front();
            // The whole buffer is cleared before the transferred bytes are copied, so a truncated
            // report reads as its first bytes followed by zeros.
            std::memset(buffer, 0, length);
            const std::size_t transferred = std::min(length, queued.length);
            std::memcpy(buffer, queued.bytes.data(), transferred);
            i.queue.pop_front();
            result = {HidIo::Ok, 0, transferred};
            break;
        }
        if (!forever && now >= deadline) break;
        // Sleeps until the deadline or the front report's due time, whichever comes first, or
        // until notified.
        auto wakeAt = forever ? SteadyClock::time_point::max() : deadline;
        if (!i.queue.empty()) wakeAt = std::min(wakeAt, i.queue.front().at);
        if (wakeAt == SteadyClock::time_point::max()) {
            m_state->changed.wait(lock);
        } else {
            m_state->changed.wait_until(lock, wakeAt);
        }
    }
    --m_state->pendingReads;
    m_state->readsChanged.notify_all();
    return result;
}

// Checks the handle and the length, applies injected failures, then records the report, lets the
// board respond on the command route, and runs the write hook outside the lock.
HidIoResult SimulatedBus::Write(HidHandle handle, const std::uint8_t* data, std::size_t length,
                                std::uint32_t timeoutMs) {
    WrittenReport report;
    std::function<void(const WrittenReport&)> hook;
    {
        std::unique_lock lock(m_state->mutex);
        auto it = m_state->handles.find(handle);
        if (it == m_state->handles.end()) return {HidIo::Failed, kErrorInvalidHandle, 0};
        const std::shared_ptr<OpenHandle> h = it->second;
        Interface& i = *h->iface;
        if (!i.present) return {HidIo::Failed, kErrorDeviceNotConnected, 0};
        // An interface without output reports, such as a board's data interface, rejects every
        // write before the length check.
        if (i.caps.outputReportLength == 0) return {HidIo::Failed, kErrorInvalidFunction, 0};
        if (length != i.caps.outputReportLength || data == nullptr) {
            return {HidIo::Failed, kErrorInvalidParameter, 0};
        }
        ++i.writeAttempts;
        if (i.failWrites > 0) {
            --i.failWrites;
            if (i.writeFailure != HidIo::Timeout) return {HidIo::Failed, kErrorGenFailure, 0};
            // The board never takes the report: the write waits out its
            // time-out, unless the handle is closed or cancelled or the
            // board leaves first.
            const std::uint64_t generation = h->cancelGeneration;
            auto gone = [&] { return h->closed || h->cancelGeneration != generation || !i.present; };
            if (timeoutMs == 0xFFFFFFFF) {
                m_state->changed.wait(lock, gone);
            } else {
                m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), gone);
            }
            // After the wait, a close or cancel gives operation-aborted and an unplug gives
            // device-not-connected; if none of these happened, the time-out is reported.
            if (gone()) return {HidIo::Failed, i.present ? kErrorOperationAborted : kErrorDeviceNotConnected, 0};
            return {HidIo::Timeout, 0, 0};
        }
        // Respond may queue replies on the command interface, so a read waiting there wakes once
        // the lock is released.
        Device* d = m_state->Find(i.device);
        report = {i.device, i.route, std::vector<std::uint8_t>(data, data + length)};
        if (d != nullptr) {
            d->written.push_back(report);
            if (i.route == Route::Command) m_state->Respond(*d, report.bytes);
        }
        hook = m_state->hook;
    }
    if (hook) hook(report);
    return {HidIo::Ok, 0, length};
}

// Drops every queued report, due or not; dropped is not changed.
bool SimulatedBus::FlushQueue(HidHandle handle) {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->handles.find(handle);
    if (it == m_state->handles.end() || !it->second->iface->present) return false;
    it->second->iface->queue.clear();
    return true;
}

// Aborts reads and timed-out writes now in progress on this handle; the handle itself stays open.
void SimulatedBus::Cancel(HidHandle handle) {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->handles.find(handle);
    if (it == m_state->handles.end()) return;
    ++it->second->cancelGeneration;
    m_state->changed.notify_all();
}

// Pending operations keep the OpenHandle alive, see closed and abort; after this, every call
// treats the handle value as unknown.
void SimulatedBus::Close(HidHandle handle) {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->handles.find(handle);
    if (it == m_state->handles.end()) return;
    it->second->closed = true;
    m_state->handles.erase(it);
    m_state->changed.notify_all();
}

// Counts present class interfaces only, because Remove takes unplugged ones out of classList.
int SimulatedBus::CountClassInterfaces(const InterfaceClassGuid& interfaceClass) {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(std::count_if(m_state->classList.begin(), m_state->classList.end(),
                                          [&](const auto& i) { return i->interfaceClass == interfaceClass; }));
}

}  // namespace qx::device::sim
