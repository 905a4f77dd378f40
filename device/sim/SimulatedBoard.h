// The simulated HID bus and the boards on it. SimulatedBus implements
// IHidBus for tests, the command-line tool and the simulation build of the
// driver: boards (and other HID devices) can be plugged and unplugged at any
// moment from any thread, and each board plays its side of the protocol:
//
//   command interface (input and output report):
//     08 D0 ..          information request -> 08 D0 13 00 00 <firmware> .. 1D <12-byte board id> 1D .. 55
//     08 D2/D3/D4 ..    calibration commands -> acknowledgement 08 Dx 00 .. 55
//                       (the last start and finish commands are kept)
//     08 DC 00 .. 55    usage request -> usage reply 08 DC 28 .. 55
//     08 DC 3C <60> 55  usage record -> no answer (the record is kept)
//     08 DA 01 01 .. 55 working mode -> no answer
//   A wireless receiver also sends 08 DA on its own when it wants its
//   version asked for (ReceiverVersionTrigger), and answers the wireless
//   commands 08 AB <op> .. (companion/WirelessProtocol.h) with 08 AA
//   replies for its identifier, name, version, the paired pen and the pen
//   in range; pairing mode takes the pen whose pair button is pressed
//   (PressPairButton).
//   data interface (input report only): pen reports in the model's layout.
//
// Boards are data: one BoardModel record per model (KnownBoardModels lists
// the ones data/HidDevice.xml names). Reads block on a condition variable
// up to their time-out; unplugging ends pending reads and makes later
// transfers fail with ERROR_DEVICE_NOT_CONNECTED, as Windows does; closing a
// handle ends its pending reads with ERROR_OPERATION_ABORTED. All of it is
// thread-safe.
//
// It is a test instrument, not a friendly partner. On command it fails or
// times out writes, fails reads, opens, attribute and capability queries,
// loses or delays replies, loses, duplicates, truncates or delays pen
// reports, and sends multi-contact reports with a contact's position block
// missing. Each interface queues at most as many input reports as the HID
// driver has buffers for it; the oldest is dropped when a new one arrives
// on a full queue, as the system does.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/HidBus.h"

namespace qx::device::sim {

enum class Family : std::uint8_t { ZN = 0, YL = 1 };

// One board model.
struct BoardModel {
    std::string_view name;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    Family family = Family::ZN;
    bool wireless = false;
    std::uint8_t firmware = 0;                // number in the information reply
    std::uint16_t commandInputLength = 64;    // report lengths, report id included
    std::uint16_t commandOutputLength = 65;
    std::uint16_t dataInputLength = 64;
    bool dataInterface = true;                // false: the board exposes only its command interface
    bool dataInterfaceFirst = false;          // the system lists the data interface before the command one
};

// The models the shipped catalogue lists, in its order.
std::span<const BoardModel> KnownBoardModels();
// A known model by name; nullptr when there is none.
const BoardModel* FindBoardModel(std::string_view name);

// Error codes the simulated transfers fail with (the Windows values).
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorFileNotFound = 2;

// Vendor and products of the sibling family.
inline constexpr std::uint16_t kSiblingVendorId = 0x03F0;
inline constexpr std::uint16_t kSiblingProductIds[4] = {0x8801, 0x8813, 0x8811, 0x8802};

using DeviceId = int;  // a plugged board or device; never reused

// Which interface of a board a report goes to.
enum class Route : std::uint8_t { Data, Command };

// How the board answers commands.
enum class ReplyMode : std::uint8_t {
    Normal,  // at once
    Lost,    // never
    Late,    // after the delay given to SetReplyMode
};

// One pen contact at a raw position (4096..8192 spans the calibrated screen
// on the scaled fields).
struct SimContact {
    std::uint8_t id = 1;
    bool touching = true;
    std::uint16_t rawX = 0;
    std::uint16_t rawY = 0;
    // Multi-contact layouts: the report carries the contact's own position
    // block (its id and unscaled position) as real boards send it.
    bool positionBlock = true;
};

// What happens to the next pen reports a board sends.
enum class PenFault : std::uint8_t {
    None,        // sent as they are
    Lost,        // never arrive
    Duplicated,  // arrive twice
    Truncated,   // arrive with only the first `value` bytes transferred
    Delayed,     // arrive `value` ms late (and hold up what follows)
};

// The pen a wireless receiver hears and the pen it is paired with.
enum class WirelessPen : std::uint8_t {
    Paired,    // its own pen is in range (the default)
    Unpaired,  // no pen paired; a free pen is in range
    Foreign,   // its own pen is away; a pen paired with another receiver is in range
    Away,      // its own pen is paired but out of range
};

// The identifiers and names of the simulated receiver and pens.
inline constexpr std::array<std::uint8_t, 12> kSimReceiverId{0x52, 0x43, 0x56, 0x00, 0x11, 0x22,
                                                             0x33, 0x44, 0x55, 0x66, 0x77, 0x01};
inline constexpr std::string_view kSimReceiverName = "QX Receiver";
inline constexpr std::uint8_t kSimReceiverVersion = 0x23;
inline constexpr std::array<std::uint8_t, 12> kSimOwnPenId{0x50, 0x45, 0x4E, 0x00, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
inline constexpr std::string_view kSimOwnPenName = "QX Pen 1";
inline constexpr std::array<std::uint8_t, 12> kSimFreePenId{0x50, 0x45, 0x4E, 0x00, 0x00, 0x00,
                                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
inline constexpr std::string_view kSimFreePenName = "QX Pen 2";
inline constexpr std::array<std::uint8_t, 12> kSimForeignPenId{0x50, 0x45, 0x4E, 0x00, 0x00, 0x00,
                                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
inline constexpr std::string_view kSimForeignPenName = "Other Pen";

// Queries of an opened interface that can be made to fail.
enum class Query : std::uint8_t { Attributes, Capabilities, InputBuffers };

// Number of input reports the HID driver queues per handle.
inline constexpr std::uint32_t kSimInputBuffers = 32;

// A report the driver wrote to a board's interface.
struct WrittenReport {
    DeviceId device = 0;
    Route route = Route::Command;
    std::vector<std::uint8_t> bytes;  // exactly the output report length
};

// Builds one pen report of the model's layout (64 bytes) for the contacts
// (the first one only, except on multi-contact models), with the
// low-battery flag where the layout has one. Pure.
std::vector<std::uint8_t> BuildPenReport(const BoardModel& model, std::span<const SimContact> contacts,
                                         bool lowBattery);

class SimulatedBus final : public IHidBus {
public:
    SimulatedBus();
    ~SimulatedBus() override;
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // --- Devices. Any thread, at any moment.

    // Plugs a board: its command interface, then (when the model has one) its
    // data interface, appended to the HID interface list.
    DeviceId PlugBoard(const BoardModel& model, const std::array<std::uint8_t, 12>& boardId = {});
    // Plugs an HID device that never answers (a sibling-family board, a
    // mouse...): one interface with the given report lengths.
    DeviceId PlugHidDevice(std::uint16_t vendorId, std::uint16_t productId,
                           HidCaps caps = {64, 0, 0});
    // Plugs an interface of another device interface class (not HID).
    DeviceId PlugClassInterface(const InterfaceClassGuid& interfaceClass);
    // Adds an HID interface that cannot be opened (held exclusively by the system).
    DeviceId PlugLockedHidDevice(std::uint16_t vendorId, std::uint16_t productId);
    // Removes a device: its interfaces leave the list; pending and later
    // transfers on their handles fail with ERROR_DEVICE_NOT_CONNECTED.
    void Unplug(DeviceId device);
    // Removes every device.
    void UnplugAll();

    // --- Pen input and board state.

    // Queues a pen report for the contacts.
    void Pen(DeviceId board, std::span<const SimContact> contacts, Route route = Route::Data);
    // A tap: touching, then up, at one raw position.
    void Tap(DeviceId board, std::uint16_t rawX, std::uint16_t rawY, Route route = Route::Data,
             std::uint8_t contactId = 1);
    // A stroke: `steps` + 1 touching reports from one raw position to
    // another (straight line), then up at the end.
    void Stroke(DeviceId board, std::uint16_t fromX, std::uint16_t fromY, std::uint16_t toX,
                std::uint16_t toY, int steps, Route route = Route::Data, std::uint8_t contactId = 1);
    // Queues any input report (padded with zeros to the interface's length).
    void InjectReport(DeviceId board, Route route, std::span<const std::uint8_t> bytes);
    // A wireless receiver reply: byte 0 = 0x08, byte 1 = 0xAA, bytes 2 and 3
    // as given, then `payload` from byte 4 on, on the command interface.
    void ReceiverReply(DeviceId board, std::uint8_t byte2, std::uint8_t byte3,
                       std::span<const std::uint8_t> payload);
    // Pen reports carry the low-battery flag from now on (YL layouts).
    void SetLowBattery(DeviceId board, bool low);
    // How the board answers commands from now on.
    void SetReplyMode(DeviceId board, ReplyMode mode, std::uint32_t lateMs = 0);
    // How the board acknowledges the calibration commands (D2, D3, D4) from
    // now on: the next `count` acknowledgements (-1: all) are lost or come
    // `lateMs` late; then they come at once again. Other replies keep the
    // reply mode; a lost reply mode loses these as well.
    void SetAckMode(DeviceId board, ReplyMode mode, std::uint32_t lateMs = 0, int count = -1);
    // The last start (0xD2) or finish (0xD3) command the board took, as
    // written (the output report length); empty before the first one.
    std::vector<std::uint8_t> LastCalibrationCommand(DeviceId board, std::uint8_t code) const;
    // A wireless receiver's 08 DA: it wants its version asked for.
    void ReceiverVersionTrigger(DeviceId board);
    // Which pens a wireless receiver hears and is paired with from now on.
    void SetWirelessPen(DeviceId board, WirelessPen pen);
    // The pair button of the pen in range is pressed: while the receiver is
    // in pairing mode it announces the pen (a reply, so lost or late with
    // the board's reply mode) and leaves pairing mode. False when the
    // receiver was not in pairing mode or hears no pen.
    bool PressPairButton(DeviceId board);
    // Whether the receiver is in pairing mode, and the identifier of the
    // pen it is paired with (all zero: none).
    bool InPairingMode(DeviceId board) const;
    std::array<std::uint8_t, 12> PairedPen(DeviceId board) const;

    // --- Misbehaviour on command. Counts apply to the next operations.

    // The next `count` writes on the interface fail (`how` Failed, at once)
    // or time out (`how` Timeout, after the write's time-out).
    void FailWrites(DeviceId board, Route route, int count, HidIo how = HidIo::Failed);
    // The next `count` reads on the interface fail at once, the device
    // staying plugged (a transient error of the HID stack).
    void FailReads(DeviceId board, Route route, int count);
    // After `afterOpens` more opens that succeed, the next `count` opens of
    // the interface's path are refused.
    void FailOpens(DeviceId board, Route route, int count, int afterOpens = 0);
    // The system takes the board's data interface for itself, as it does
    // with a pen digitizer at the newer system levels: opening it is refused
    // from now on, and its pen reports (faults and all) reach the raw-input
    // sink instead.
    void HoldDataInterface(DeviceId board);
    // The next `count` queries of that kind on the interface fail.
    void FailQueries(DeviceId board, Route route, Query query, int count);
    // The next `count` pen reports of the board meet `fault`.
    void SetPenFault(DeviceId board, PenFault fault, int count = 1, std::uint32_t value = 0);
    // Writes tried on the interface, taken or not.
    int WriteAttempts(DeviceId board, Route route) const;
    // Input reports the interface dropped because its queue was full.
    std::size_t DroppedReports(DeviceId board, Route route) const;
    // The usage record the board last received (60 bytes; zeros before).
    std::array<std::uint8_t, 60> UsageRecord(DeviceId board) const;

    // --- What the driver did.

    // Called (on the writing thread, outside the bus's lock) for every
    // report written to any board.
    void SetWriteHook(std::function<void(const WrittenReport&)> hook);
    // Where pen reports of a board without a data interface go: the
    // system's raw-input delivery, as the simulation build of the driver
    // plays it. Called on the thread that sends the pen report, outside the
    // bus's lock. Without one such reports are lost.
    void SetRawInputSink(std::function<void(const std::uint8_t* report, std::size_t length)> sink);
    // Every report written to the board so far, in order.
    std::vector<WrittenReport> Written(DeviceId board) const;
    // Input reports still queued on a board's interface.
    std::size_t QueuedReports(DeviceId board, Route route) const;
    // Handles open right now.
    int OpenHandles() const;
    // Reads that are waiting right now.
    int PendingReads() const;
    // Waits up to `timeoutMs` until at least `count` reads are pending.
    bool WaitForPendingReads(int count, std::uint32_t timeoutMs) const;

    // --- IHidBus.
    bool InterfacePath(unsigned index, std::u16string& path) override;
    bool Open(const std::u16string& path, HidHandle& handle, std::uint32_t* systemError) override;
    bool Attributes(HidHandle handle, HidAttributes& attributes) override;
    bool Capabilities(HidHandle handle, HidCaps& caps) override;
    bool NumInputBuffers(HidHandle handle, std::uint32_t& count) override;
    HidIoResult Read(HidHandle handle, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs,
                     CancelWatch watch) override;
    HidIoResult Write(HidHandle handle, const std::uint8_t* data, std::size_t length,
                      std::uint32_t timeoutMs) override;
    void Cancel(HidHandle handle) override;
    bool FlushQueue(HidHandle handle) override;
    void Close(HidHandle handle) override;
    int CountClassInterfaces(const InterfaceClassGuid& interfaceClass) override;

private:
    struct Interface;
    struct Device;
    struct OpenHandle;
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace qx::device::sim
