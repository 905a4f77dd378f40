#include "device/win/HidBusSetupApi.h"

#include <windows.h>
#include <setupapi.h>
// mingw-w64's HID headers declare their functions without C linkage.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <cstring>
#include <vector>

#include "platform/win/WideText.h"

namespace qx::device {
namespace {

HANDLE ToHandle(HidHandle h) { return reinterpret_cast<HANDLE>(h); }
HidHandle FromHandle(HANDLE h) { return reinterpret_cast<HidHandle>(h); }

GUID ToGuid(const InterfaceClassGuid& g) {
    GUID out{};
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    std::memcpy(out.Data4, g.data4, sizeof out.Data4);
    return out;
}

// A device information set, destroyed on every path.
class DeviceInfoSet {
public:
    explicit DeviceInfoSet(const GUID& g)
        : m_guid(g), m_set(SetupDiGetClassDevsW(&m_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    ~DeviceInfoSet() {
        if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    bool Valid() const { return m_set != INVALID_HANDLE_VALUE; }

    // Interface `index`'s path. False with `noMore` set when the list ended.
    bool Path(DWORD index, std::u16string& path, bool& noMore) {
        noMore = false;
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(m_set, nullptr, &m_guid, index, &data)) {
            noMore = GetLastError() == ERROR_NO_MORE_ITEMS;
            return false;
        }
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(m_set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return false;
        // DWORD-aligned storage for the variable-length detail record.
        std::vector<DWORD> storage(size / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(m_set, &data, detail, size, nullptr, nullptr)) return false;
        const std::size_t length = wcsnlen(detail->DevicePath, kMaxDevicePath - 1);
        path = platform::win::FromWide(std::wstring_view(detail->DevicePath, length));
        return true;
    }

private:
    GUID m_guid;
    HDEVINFO m_set;
};

HANDLE OpenPath(const std::u16string& path) {
    return CreateFileW(platform::win::AsWide(path), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

// One overlapped transfer with its own event: wait up to the time-out,
// cancel when it does not finish, and wait for the cancelled transfer to
// end, so that the OVERLAPPED and the buffer are free again on return.
template <typename Start>
HidIoResult Transfer(HANDLE h, DWORD timeoutMs, Start start, CancelWatch watch = {}) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) return {HidIo::Failed, GetLastError(), 0};
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD n = 0;
    HidIoResult result{HidIo::Failed, 0, 0};
    if (start(&ov)) {
        if (GetOverlappedResult(h, &ov, &n, FALSE)) {
            result = {HidIo::Ok, 0, n};
        } else {
            result = {HidIo::Failed, GetLastError(), 0};
        }
    } else if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
        result = {HidIo::Failed, error, 0};
    } else {
        // A cancel that came before the transfer was pending did not reach
        // it: it is ended here, as that cancel would have ended it.
        if (watch.Missed()) CancelIoEx(h, &ov);
        const DWORD wait = WaitForSingleObject(event, timeoutMs);
        TransferWait how = TransferWait::Signalled;
        DWORD waitError = 0;
        if (wait != WAIT_OBJECT_0) {
            how = wait == WAIT_TIMEOUT ? TransferWait::TimedOut : TransferWait::Failed;
            if (wait == WAIT_FAILED) waitError = GetLastError();
            CancelIo(h);
        }
        // After a cancel this waits until the transfer has really ended,
        // whichever way it went.
        const bool completed = GetOverlappedResult(h, &ov, &n, how != TransferWait::Signalled) != FALSE;
        result = PendingTransferResult(how, waitError, completed, completed ? 0 : GetLastError(), n);
    }
    CloseHandle(event);
    return result;
}

}  // namespace

HidIoResult PendingTransferResult(TransferWait wait, std::uint32_t waitError, bool completed, std::uint32_t error,
                                  std::size_t transferred) {
    // A transfer that completed is a success even when the time-out had run
    // out: it completed between the end of the wait and the cancel, and its
    // report is in the buffer (or was sent). Dropping it would lose it.
    if (completed) return {HidIo::Ok, 0, transferred};
    // A transfer that ended in failure on its own (device removed, cancelled
    // from another thread) is a failure, not a time-out.
    if (wait == TransferWait::Signalled || error != ERROR_OPERATION_ABORTED) return {HidIo::Failed, error, 0};
    // Only our own cancel ended it.
    if (wait == TransferWait::TimedOut) return {HidIo::Timeout, 0, 0};
    return {HidIo::Failed, waitError, 0};
}

bool HidBusSetupApi::InterfacePath(unsigned index, std::u16string& path) {
    if (index >= kMaxInterfaceIndex) return false;
    GUID hid{};
    HidD_GetHidGuid(&hid);
    DeviceInfoSet set(hid);
    if (!set.Valid()) return false;
    bool noMore = false;
    return set.Path(index, path, noMore);
}

bool HidBusSetupApi::Open(const std::u16string& path, HidHandle& handle, std::uint32_t* systemError) {
    HANDLE h = OpenPath(path);
    if (h == INVALID_HANDLE_VALUE) {
        if (systemError) *systemError = GetLastError();
        return false;
    }
    handle = FromHandle(h);
    return true;
}

bool HidBusSetupApi::Attributes(HidHandle handle, HidAttributes& attributes) {
    HIDD_ATTRIBUTES a{};
    a.Size = sizeof a;
    if (!HidD_GetAttributes(ToHandle(handle), &a)) return false;
    attributes = {a.VendorID, a.ProductID, a.VersionNumber};
    return true;
}

bool HidBusSetupApi::Capabilities(HidHandle handle, HidCaps& caps) {
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!HidD_GetPreparsedData(ToHandle(handle), &data)) return false;
    HIDP_CAPS c{};
    const bool ok = HidP_GetCaps(data, &c) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(data);
    if (!ok) return false;
    caps = {c.InputReportByteLength, c.OutputReportByteLength, c.FeatureReportByteLength};
    return true;
}

bool HidBusSetupApi::NumInputBuffers(HidHandle handle, std::uint32_t& count) {
    ULONG n = 0;
    if (!HidD_GetNumInputBuffers(ToHandle(handle), &n)) return false;
    count = n;
    return true;
}

HidIoResult HidBusSetupApi::Read(HidHandle handle, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs,
                                 CancelWatch watch) {
    HANDLE h = ToHandle(handle);
    return Transfer(
        h, timeoutMs,
        [&](OVERLAPPED* ov) { return ReadFile(h, buffer, static_cast<DWORD>(length), nullptr, ov) != FALSE; },
        watch);
}

HidIoResult HidBusSetupApi::Write(HidHandle handle, const std::uint8_t* data, std::size_t length,
                                  std::uint32_t timeoutMs) {
    HANDLE h = ToHandle(handle);
    return Transfer(h, timeoutMs, [&](OVERLAPPED* ov) {
        return WriteFile(h, data, static_cast<DWORD>(length), nullptr, ov) != FALSE;
    });
}

bool HidBusSetupApi::FlushQueue(HidHandle handle) { return HidD_FlushQueue(ToHandle(handle)) != FALSE; }

void HidBusSetupApi::Cancel(HidHandle handle) {
    CancelIoEx(ToHandle(handle), nullptr);
}

void HidBusSetupApi::Close(HidHandle handle) {
    if (IsRealHandle(handle)) CloseHandle(ToHandle(handle));
}

int HidBusSetupApi::CountClassInterfaces(const InterfaceClassGuid& interfaceClass) {
    DeviceInfoSet set(ToGuid(interfaceClass));
    if (!set.Valid()) return 0;
    int count = 0;
    std::u16string path;
    for (DWORD i = 0; i < 4096; ++i) {  // bounded, should the list never report its end
        bool noMore = false;
        if (!set.Path(i, path, noMore)) {
            if (noMore) break;
            continue;  // an interface whose detail cannot be read is skipped
        }
        HANDLE h = OpenPath(path);
        if (h != INVALID_HANDLE_VALUE) {
            ++count;
            CloseHandle(h);
        }
    }
    return count;
}

}  // namespace qx::device
