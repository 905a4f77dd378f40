// The HID bus: the few operating-system operations that CHIDDevice and the
// board counting need. One backend per platform: win/HidBusSetupApi.cpp
// (SetupAPI and HID, overlapped I/O) in the product; sim/SimulatedBoard.h in the
// tests, the command-line tool and the simulation build.
//
// Errors are values. Nothing here throws or shows anything to the user.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx::device {

// An opened HID interface. The Windows backend stores the HANDLE's value;
// the simulated bus hands out numbers that are never reused.
using HidHandle = std::uintptr_t;
// The value of a handle that is not open (INVALID_HANDLE_VALUE). 0 is never a
// real handle either.
inline constexpr HidHandle kInvalidHidHandle = ~HidHandle{0};

constexpr bool IsRealHandle(HidHandle h) { return h != kInvalidHidHandle && h != 0; }

// Device paths are at most this many characters.
inline constexpr std::size_t kMaxDevicePath = 260;
// Only HID interfaces below this index are ever looked at.
inline constexpr unsigned kMaxInterfaceIndex = 64;

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
};

// Report lengths in bytes, report id included; 0 when the interface has no
// report of that kind.
struct HidCaps {
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
};

// A device interface class, laid out like a Windows GUID.
struct InterfaceClassGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const InterfaceClassGuid&, const InterfaceClassGuid&) = default;
};

// The other interface class the sibling family's boards present.
inline constexpr InterfaceClassGuid kSiblingInterfaceClass{
    0x77F49320, 0x16EF, 0x11D2, {0xAD, 0x51, 0x00, 0x60, 0x97, 0xB5, 0x14, 0xDD}};

// How one read or write ended.
enum class HidIo : std::uint8_t {
    Ok,        // finished within the time-out
    Timeout,   // not finished within the time-out; the transfer was cancelled
    Failed,    // the transfer failed (device gone, handle closed, cancelled, ...)
};

struct HidIoResult {
    HidIo status = HidIo::Failed;
    std::uint32_t systemError = 0;  // the system's error code when Failed (0 if none)
    std::size_t transferred = 0;    // bytes transferred when Ok
};

// What a read has seen of the cancels of its device: the device's count of
// cancels, and its value when the reader last looked at whether it should
// go on reading. A cancel that came after that look, but before the read's
// transfer was pending, ends the read at once (Failed, as if it had been
// pending when the cancel came), so that a reader stopped just then does
// not wait for a report that may never come. A default watch sees nothing.
struct CancelWatch {
    const std::atomic<std::uint32_t>* cancels = nullptr;
    std::uint32_t seen = 0;

    bool Missed() const { return cancels != nullptr && cancels->load() != seen; }
};

// Thread rules for every backend: all operations may be called from any
// thread. Read and Write on the same handle may run at the same time on
// different threads; each transfer has its own wait. Cancel and Close may be
// called while another thread is inside Read or Write on that handle: the
// pending transfer then ends promptly with Failed (at the latest when its
// time-out expires), and later transfers on the closed handle fail.
class IHidBus {
public:
    virtual ~IHidBus() = default;

    // The path of HID interface number `index` among the present HID
    // interfaces. Returns false when index >= kMaxInterfaceIndex, when there
    // is no interface with that index, or when it cannot be listed. The list
    // is taken afresh on every call.
    virtual bool InterfacePath(unsigned index, std::u16string& path) = 0;

    // Opens a path for reading and writing, shared with other openers, for
    // overlapped transfers. Returns false (and leaves `handle` alone) when it
    // cannot be opened for both; `systemError` (when given) gets the reason.
    virtual bool Open(const std::u16string& path, HidHandle& handle,
                      std::uint32_t* systemError = nullptr) = 0;

    // Vendor, product and version of an opened interface; false on failure.
    virtual bool Attributes(HidHandle handle, HidAttributes& attributes) = 0;

    // The report lengths of an opened interface; false when its capabilities
    // cannot be read.
    virtual bool Capabilities(HidHandle handle, HidCaps& caps) = 0;

    // The number of input buffers the HID driver keeps for this handle;
    // false on failure.
    virtual bool NumInputBuffers(HidHandle handle, std::uint32_t& count) = 0;

    // Receives one input report of exactly `length` bytes into `buffer`,
    // waiting at most `timeoutMs` (0xFFFFFFFF waits without end). On Timeout
    // the transfer has been cancelled and `buffer` holds no new data. Once
    // the transfer is pending, a cancel `watch` missed ends it (Failed).
    virtual HidIoResult Read(HidHandle handle, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs,
                             CancelWatch watch) = 0;

    // Sends one output report of exactly `length` bytes, waiting at most
    // `timeoutMs`. On Timeout the transfer has been cancelled.
    virtual HidIoResult Write(HidHandle handle, const std::uint8_t* data, std::size_t length,
                              std::uint32_t timeoutMs) = 0;

    // Cancels every pending transfer on the handle, from any thread; they end
    // with Failed. The handle stays open.
    virtual void Cancel(HidHandle handle) = 0;

    // Throws away the input reports the HID driver queued for this handle
    // and not yet read; false on failure.
    virtual bool FlushQueue(HidHandle handle) = 0;

    // Closes the handle. Pending transfers on it end with Failed.
    virtual void Close(HidHandle handle) = 0;

    // How many present interfaces of a device interface class can be opened
    // for reading and writing (each is opened and closed again).
    virtual int CountClassInterfaces(const InterfaceClassGuid& interfaceClass) = 0;
};

}  // namespace qx::device
