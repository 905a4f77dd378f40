#include "device/HIDDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx::device {

// The open handle. Transfers hold a reference while they run; the handle is
// closed when the object and every transfer have let go of it.
struct CHIDDevice::Lease {
    Lease(IHidBus& b, HidHandle h) : bus(b), handle(h) {}
    ~Lease() { bus.Close(handle); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    IHidBus& bus;
    const HidHandle handle;
};

namespace {

HIDStatus StatusOf(const HidIoResult& r) {
    switch (r.status) {
    case HidIo::Ok: return HIDS_OK;
    case HidIo::Timeout: return HIDS_TIMEOUT;
    case HidIo::Failed: break;
    }
    return HIDS_IO_ERROR;
}

// Opens a path for reading and writing and checks both identifiers. On a
// match the handle stays open in `handle`; otherwise it is closed.
bool OpenMatching(IHidBus& bus, const std::u16string& path, std::uint16_t vendorId,
                  std::uint16_t productId, HidHandle& handle) {
    HidHandle h = kInvalidHidHandle;
    if (!bus.Open(path, h, nullptr) || !IsRealHandle(h)) return false;
    HidAttributes a;
    if (bus.Attributes(h, a) && a.vendorId == vendorId && a.productId == productId) {
        handle = h;
        return true;
    }
    bus.Close(h);
    return false;
}

}  // namespace

CHIDDevice::CHIDDevice(std::uint32_t defaultInputBuffers) : m_defaultInputBuffers(defaultInputBuffers) {
    Reset();
}

CHIDDevice::~CHIDDevice() {
    Close();
}

void CHIDDevice::Reset() {
    // Not opened first: a transfer starting on another thread meanwhile
    // finds the object closed rather than opened without a handle.
    m_bOpened = false;
    m_hDevice = kInvalidHidHandle;
    m_wInputReportLength = 0;
    m_wOutputReportLength = 0;
    m_wFeatureReportLength = 0;
    m_nInputBuffers = m_defaultInputBuffers;
    std::shared_ptr<Lease> forgotten;
    {
        std::lock_guard lock(m_leaseMutex);
        forgotten.swap(m_lease);
    }
    // A forgotten lease still closes its handle once nothing uses it: the
    // object no longer refers to it, and leaking it would keep the board's
    // interface open after it left.
}

void CHIDDevice::Close() {
    if (!m_bOpened) return;
    std::shared_ptr<Lease> lease;
    {
        std::lock_guard lock(m_leaseMutex);
        lease.swap(m_lease);
    }
    // Transfers in progress end now rather than at their time-out; the
    // system handle is closed when the last of them lets go of the lease.
    ++m_cancels;
    if (lease) lease->bus.Cancel(lease->handle);
    lease.reset();
    Reset();
}

std::shared_ptr<CHIDDevice::Lease> CHIDDevice::AcquireLease() {
    std::lock_guard lock(m_leaseMutex);
    return m_lease;
}

bool CHIDDevice::IsUsable() const { return m_bOpened && IsRealHandle(m_hDevice); }

void CHIDDevice::CancelTransfers() {
    ++m_cancels;
    if (std::shared_ptr<Lease> lease = AcquireLease()) lease->bus.Cancel(lease->handle);
}

bool CHIDDevice::FlushQueue() {
    if (!IsUsable()) return false;
    std::shared_ptr<Lease> lease = AcquireLease();
    return lease && lease->bus.FlushQueue(lease->handle);
}

bool CHIDDevice::StillAttached(std::uint16_t vendorId, std::uint16_t productId) {
    if (!IsUsable()) return false;
    std::shared_ptr<Lease> lease = AcquireLease();
    HidAttributes a;
    return lease && lease->bus.Attributes(lease->handle, a) && a.vendorId == vendorId && a.productId == productId;
}

HIDStatus CHIDDevice::Open(IHidBus& bus, platform::IClock& clock, unsigned index,
                           std::uint16_t vendorId, std::uint16_t productId) {
    if (m_bOpened) return HIDS_ALREADY_OPEN;

    bool kept = false;
    unsigned matching = 0;
    std::u16string path;
    for (unsigned i = 0; i < kMaxInterfaceIndex && GetInterfacePath(bus, i, path); ++i) {
        HidHandle h = kInvalidHidHandle;
        if (OpenMatching(bus, path, vendorId, productId, h)) {
            if (!kept && matching == index) {
                kept = true;
                {
                    std::lock_guard lock(m_leaseMutex);
                    m_lease = std::make_shared<Lease>(bus, h);
                }
                m_hDevice = h;
                m_bOpened = true;
                HidCaps caps;
                if (bus.Capabilities(h, caps)) {
                    if (caps.inputReportLength != 0) m_wInputReportLength = caps.inputReportLength;
                    if (caps.outputReportLength != 0) m_wOutputReportLength = caps.outputReportLength;
                    if (caps.featureReportLength != 0) m_wFeatureReportLength = caps.featureReportLength;
                    std::uint32_t buffers = 0;
                    if (bus.NumInputBuffers(h, buffers)) m_nInputBuffers = buffers;
                }
            } else {
                bus.Close(h);
            }
            ++matching;
        }
        // Enumeration paces itself: some HID stacks misbehave when their
        // interfaces are opened in quick succession.
        clock.Sleep(kHidOpenPauseMs);
    }
    return kept ? HIDS_OK : HIDS_NOT_FOUND;
}

HIDStatus CHIDDevice::Write(std::size_t length, const std::uint8_t* data) {
    const std::size_t outLength = m_wOutputReportLength;
    if (length > outLength) return HIDS_BAD_LENGTH;
    if (!IsUsable()) return HIDS_NOT_OPEN;
    if (length != 0 && data == nullptr) return HIDS_BAD_LENGTH;
    std::shared_ptr<Lease> lease = AcquireLease();
    if (!lease) return HIDS_NOT_OPEN;  // closed by another thread just now

    std::vector<std::uint8_t> transfer(std::max(kHidMinWriteBuffer, outLength), 0);
    if (length != 0) std::memcpy(transfer.data(), data, length);
    return StatusOf(lease->bus.Write(lease->handle, transfer.data(), outLength, m_dwWriteTimeout));
}

HIDStatus CHIDDevice::Read(std::uint8_t* buffer, std::size_t& bytesRead) {
    return Read(buffer, bytesRead, CancelWatch{});
}

HIDStatus CHIDDevice::Read(std::uint8_t* buffer, std::size_t& bytesRead, std::uint32_t seenCancels) {
    return Read(buffer, bytesRead, CancelWatch{&m_cancels, seenCancels});
}

HIDStatus CHIDDevice::Read(std::uint8_t* buffer, std::size_t& bytesRead, CancelWatch watch) {
    const std::size_t inLength = m_wInputReportLength;
    if (inLength > kHidReadBufferSize || m_nInputBuffers == 0 || buffer == nullptr) return HIDS_BAD_LENGTH;
    std::memset(buffer, 0, kHidReadBufferSize);
    if (!IsUsable()) return HIDS_NOT_OPEN;
    std::shared_ptr<Lease> lease = AcquireLease();
    if (!lease) return HIDS_NOT_OPEN;

    const HidIoResult r = lease->bus.Read(lease->handle, buffer, inLength, m_dwReadTimeout, watch);
    const HIDStatus status = StatusOf(r);
    if (status == HIDS_OK) bytesRead = std::min(r.transferred, inLength);
    return status;
}

bool GetInterfacePath(IHidBus& bus, unsigned index, std::u16string& path) {
    if (index >= kMaxInterfaceIndex) return false;
    std::u16string p;
    if (!bus.InterfacePath(index, p)) return false;
    if (p.size() >= kMaxDevicePath) p.resize(kMaxDevicePath - 1);
    path = std::move(p);
    return true;
}

int CountDevices(IHidBus& bus, std::uint16_t vendorId, std::uint16_t productId) {
    int count = 0;
    std::u16string path;
    for (unsigned i = 0; GetInterfacePath(bus, i, path); ++i) {
        HidHandle h = kInvalidHidHandle;
        if (OpenMatching(bus, path, vendorId, productId, h)) {
            ++count;
            bus.Close(h);
        }
    }
    return count;
}

int CountInterfaces(IHidBus& bus, const InterfaceClassGuid& interfaceClass) {
    return bus.CountClassInterfaces(interfaceClass);
}

}  // namespace qx::device
