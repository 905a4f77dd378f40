// CHIDDevice: one opened HID interface of the board (the command interface,
// which has an output report, or the data interface, which has none), and
// the free functions that list HID interfaces and count boards.
//
// All operations are synchronous, report nothing to the user and return
// their failures as HIDStatus / false / 0. The operating system is reached
// only through IHidBus (HidBus.h) and the clock (platform/Clock.h), so the
// 20 ms pause per interface of Open costs nothing in tests with a fake clock.
//
// Threads. One thread reads an object while others (the UI thread, the
// command reader, a library callback) write on it: Read and Write may run at
// the same time on one object or on two objects over the same interface,
// each with its own transfer. Open, Close and Reset change the object; they
// are meant for one owning thread at a time (the UI thread for the command
// interface, the data reader for the data interface), but Close may be
// called from that thread while another thread is inside Read or Write: the
// pending transfer is cancelled and ends with HIDS_IO_ERROR at once (at the
// latest when its time-out expires), and the system handle is closed only
// when no transfer uses it any more, so a handle value is never used after
// it was closed. Every member is atomic, so readers of a member never race
// with Open/Close/Reset.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "device/HidBus.h"
#include "platform/Clock.h"
#include "platform/OsVersion.h"

namespace qx::device {

enum HIDStatus : std::uint8_t {
    HIDS_OK = 0,            // done
    HIDS_NOT_FOUND = 1,     // Open: fewer matching interfaces than the index asked for
    HIDS_NOT_OPEN = 2,      // the interface is not usable
    HIDS_ALREADY_OPEN = 3,  // Open on an object that is already open
    HIDS_TIMEOUT = 4,       // the transfer did not finish within the time-out and was cancelled
    HIDS_IO_ERROR = 5,      // the transfer failed
    HIDS_BAD_LENGTH = 8,    // the lengths do not allow the transfer
};

// A time-out that never expires.
inline constexpr std::uint32_t kHidInfinite = 0xFFFFFFFF;
// Read needs a caller buffer of at least this many bytes.
inline constexpr std::size_t kHidReadBufferSize = 64;
// Write's transfer buffer is at least this long (report id and 64 bytes).
inline constexpr std::size_t kHidMinWriteBuffer = 65;
// Open pauses this long after each interface it looks at.
inline constexpr std::uint32_t kHidOpenPauseMs = 20;

// The number of input buffers a freshly reset object assumes, from the
// system version: 512 for NT 5.1 and later, 200 for NT 5.0, 0 before.
constexpr std::uint32_t DefaultInputBuffers(const platform::OsVersionInfo& v) {
    if (v.major < 5) return 0;
    return v.minor >= 1 || v.major > 5 ? 512u : 200u;
}

class CHIDDevice {
public:
    // Both time-outs infinite, then Reset. `defaultInputBuffers` is what
    // Reset puts into m_nInputBuffers (see DefaultInputBuffers).
    explicit CHIDDevice(std::uint32_t defaultInputBuffers = 512);
    // Closes the interface.
    virtual ~CHIDDevice();

    CHIDDevice(const CHIDDevice&) = delete;
    CHIDDevice& operator=(const CHIDDevice&) = delete;

    // Forgets the interface: report lengths 0, no handle, not opened,
    // default input buffers. The time-outs stay. A handle the object still
    // held is not leaked: it is closed once no transfer uses it.
    void Reset();

    // When opened: closes the handle (once no transfer uses it; a pending
    // transfer is cancelled) and resets. Does nothing when not opened.
    void Close();

    // Takes over the `index`-th (from 0) openable HID interface whose
    // attributes match both identifiers. Walks every interface below index
    // 64, pausing 20 ms on `clock` after each one, and closes every handle
    // it opened except the one kept. Reads the report lengths and the number
    // of input buffers of the kept interface (a failure there does not undo
    // the opening). Returns HIDS_OK, HIDS_NOT_FOUND (object left closed) or
    // HIDS_ALREADY_OPEN (nothing enumerated).
    HIDStatus Open(IHidBus& bus, platform::IClock& clock, unsigned index,
                   std::uint16_t vendorId, std::uint16_t productId);

    // Sends one output report: `length` bytes of `data`, zero-padded to the
    // output report length, waiting up to m_dwWriteTimeout. Returns HIDS_OK,
    // HIDS_BAD_LENGTH (length above the output report length; nothing sent),
    // HIDS_NOT_OPEN, HIDS_TIMEOUT (cancelled) or HIDS_IO_ERROR.
    HIDStatus Write(std::size_t length, const std::uint8_t* data);

    // Receives one input report into `buffer` (at least 64 bytes), waiting up
    // to m_dwReadTimeout. Returns HIDS_BAD_LENGTH without touching the buffer
    // when the input report is longer than 64 bytes or there are no input
    // buffers; otherwise clears the first 64 bytes and returns HIDS_OK (and
    // stores the byte count in `bytesRead`), HIDS_NOT_OPEN, HIDS_TIMEOUT or
    // HIDS_IO_ERROR (bytesRead untouched).
    HIDStatus Read(std::uint8_t* buffer, std::size_t& bytesRead);
    // The same for a reader that looks at a run flag between its reads:
    // `seenCancels` is CancelCount() taken before that look. A cancel
    // (CancelTransfers, Close) since then ends the read at once with
    // HIDS_IO_ERROR, even when it came before the read's transfer was
    // pending, so that no read outlives the stop that cleared the flag.
    HIDStatus Read(std::uint8_t* buffer, std::size_t& bytesRead, std::uint32_t seenCancels);
    // How many times the transfers were cancelled. Any thread.
    std::uint32_t CancelCount() const { return m_cancels.load(); }

    // Whether the opened interface is still there: its handle still answers
    // with both identifiers. A board unplugged (and maybe plugged again)
    // leaves a handle that no longer answers.
    bool StillAttached(std::uint16_t vendorId, std::uint16_t productId);

    // Throws away the input reports queued for the interface and not yet
    // read. False when it is not usable or the system refuses.
    bool FlushQueue();
    // Ends the transfers in progress on the interface at once (they fail);
    // the interface stays open. Any thread.
    void CancelTransfers();

    // Opened, with a real handle. Any thread: it only looks. Opening,
    // closing and resetting are the owner thread's alone, and Reset clears
    // the opened flag before anything else, so another thread never sees an
    // object that claims to be opened with a forgotten handle.
    bool IsUsable() const;

    // Members as the rest of the driver knows them.
    std::atomic<HidHandle> m_hDevice{kInvalidHidHandle};
    std::atomic<bool> m_bOpened{false};
    std::atomic<std::uint32_t> m_dwReadTimeout{kHidInfinite};   // ms
    std::atomic<std::uint32_t> m_dwWriteTimeout{kHidInfinite};  // ms
    std::atomic<std::uint16_t> m_wInputReportLength{0};
    std::atomic<std::uint16_t> m_wOutputReportLength{0};
    std::atomic<std::uint16_t> m_wFeatureReportLength{0};
    std::atomic<std::uint32_t> m_nInputBuffers{0};

private:
    struct Lease;
    std::shared_ptr<Lease> AcquireLease();

    HIDStatus Read(std::uint8_t* buffer, std::size_t& bytesRead, CancelWatch watch);

    const std::uint32_t m_defaultInputBuffers;
    // Counted before each cancel reaches the bus (see CancelWatch).
    std::atomic<std::uint32_t> m_cancels{0};
    mutable std::mutex m_leaseMutex;   // guards m_lease only; never held during a transfer
    std::shared_ptr<Lease> m_lease;    // the open handle, shared with transfers in progress
};

// The path of HID interface number `index` among the present ones; false
// when index is 64 or more or there is no such interface.
bool GetInterfacePath(IHidBus& bus, unsigned index, std::u16string& path);

// How many present HID interfaces (below index 64) open for reading and
// writing and carry both identifiers.
int CountDevices(IHidBus& bus, std::uint16_t vendorId, std::uint16_t productId);

// How many present interfaces of the class open for reading and writing.
int CountInterfaces(IHidBus& bus, const InterfaceClassGuid& interfaceClass);

}  // namespace qx::device
