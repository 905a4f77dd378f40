// The product's HID bus: SetupAPI enumeration, CreateFileW with
// FILE_FLAG_OVERLAPPED, HidD_* / HidP_GetCaps, and overlapped ReadFile /
// WriteFile that wait on an event of their own and cancel on time-out.
// Windows only; this header itself includes no Windows header.
#pragma once

#include "device/HidBus.h"

namespace qx::device {

class HidBusSetupApi final : public IHidBus {
public:
    bool InterfacePath(unsigned index, std::u16string& path) override;
    bool Open(const std::u16string& path, HidHandle& handle, std::uint32_t* systemError) override;
    bool Attributes(HidHandle handle, HidAttributes& attributes) override;
    bool Capabilities(HidHandle handle, HidCaps& caps) override;
    bool NumInputBuffers(HidHandle handle, std::uint32_t& count) override;
    // A transfer that does not finish in time is cancelled (CancelIo) and
    // waited for, so the system never writes into a buffer after it returned.
    HidIoResult Read(HidHandle handle, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs,
                     CancelWatch watch) override;
    HidIoResult Write(HidHandle handle, const std::uint8_t* data, std::size_t length,
                      std::uint32_t timeoutMs) override;
    // CancelIoEx for every transfer on the handle, from any thread.
    void Cancel(HidHandle handle) override;
    bool FlushQueue(HidHandle handle) override;
    void Close(HidHandle handle) override;
    int CountClassInterfaces(const InterfaceClassGuid& interfaceClass) override;
};

// How waiting for a pending transfer's event ended.
enum class TransferWait : std::uint8_t {
    Signalled,  // the transfer ended within the time-out
    TimedOut,   // the time-out ran out; the transfer was then cancelled
    Failed,     // the wait itself failed; the transfer was then cancelled
};

// The result of a transfer that was pending when it was started: `wait` is
// how the wait for it ended (`waitError` the system's error when the wait
// failed); `completed`, `error` and `transferred` are what
// GetOverlappedResult said once the transfer had ended, after the cancel
// where there was one.
HidIoResult PendingTransferResult(TransferWait wait, std::uint32_t waitError, bool completed, std::uint32_t error,
                                  std::size_t transferred);

}  // namespace qx::device
