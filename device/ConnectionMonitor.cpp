// The connection monitor of the board link: the detection pass, connecting
// to the first catalogue board present, the hand-over to the sibling driver,
// disconnecting, the usage record, and the write-and-wait of the wireless
// library. Everything here but UpdateUsageRecord and WriteAndWait runs on
// the UI thread.
#include <algorithm>
#include <vector>

#include "device/BoardLink.h"
#include "device/DeviceCatalogue.h"
#include "device/UsageRecord.h"
#include "platform/Paths.h"

namespace qx::device {

namespace {

constexpr std::u16string_view kCatalogueFile = u"HidDevice.xml";
constexpr std::u16string_view kSiblingDriver = u"ZNDriver\\ZNDriver.exe";
constexpr int kRawInputLevel = 3;
constexpr std::uint32_t kCommandWriteTimeoutMs = 30;
constexpr std::uint32_t kAfterReaderStartMs = 100;
constexpr std::uint32_t kWriteAndWaitLimitMs = 5000;
constexpr std::uint32_t kWriteAndWaitRetryMs = 100;
constexpr int kConnectRetries = 3;

}  // namespace

CBoardLink::CBoardLink(const BoardLinkServices& services)
    : m_hidDevice(DefaultInputBuffers(services.os.Query())),
      m_hidDevice2(DefaultInputBuffers(services.os.Query())),
      m_services(services),
      m_bus(&NoDeviceLink().bus),
      m_wireless(&NoDeviceLink().wireless),
      m_launcher(&NoDeviceLink().launcher),
      m_calibrationView(&NoDeviceLink().calibrationView),
      m_contactSink(&NoContactSink()) {}

CBoardLink::~CBoardLink() { StopReaders(); }

void CBoardLink::Attach(const DeviceLinkServices& link) {
    m_bus = &link.bus;
    m_wireless = &link.wireless;
    m_launcher = &link.launcher;
    m_calibrationView = &link.calibrationView;
}

void CBoardLink::SetContactSink(IPenContactSink* sink) { m_contactSink = sink ? sink : &NoContactSink(); }

std::u16string CBoardLink::ModuleFolder() { return platform::FolderOf(m_services.files.ModulePath()); }

int CBoardLink::GetOsGeneration() { return platform::OsGenerationOf(m_services.os.Query()); }

void CBoardLink::ResetBoardState(int screenCx, int screenCy) {
    m_calibScreenCx = screenCx;
    m_calibScreenCy = screenCy;
    m_bWireless = false;
    m_bConnected = false;
    m_bReading = false;
    {
        std::lock_guard lock(m_boardMutex);
        m_boardId = {};
        m_recordBoardId = {};
    }
}

void CBoardLink::StartUsageClock() {
    std::lock_guard lock(m_boardMutex);
    m_dwUsageTick = m_services.clock.TickCount();
}

// ---- Detection pass ----

void CBoardLink::DetectionPass() {
    m_services.rawInput.Refresh();
    const std::size_t before = m_deviceList.size();
    ReadDeviceList();
    // The connected board left while another known board stays, or another
    // board took its place within one pass: the number of boards says
    // nothing then. It is disconnected as any board that leaves, and what
    // remains connects as a fresh arrival.
    if (m_hidDevice.IsUsable() && !m_hidDevice.StillAttached(m_vendorId, m_productId)) {
        if (m_deviceList.empty()) {
            DisconnectBoard(true);
            return;
        }
        DisconnectBoard(false);
        ConnectBoard(m_deviceList.front());
        return;
    }
    if (m_deviceList.empty()) {
        DisconnectBoard(true);
        return;
    }
    // Only a change in the number of boards connects (again). While the
    // connected board stays, the steps run again on it, under its own
    // identity: another board's ids must not describe this board's handle.
    if (m_deviceList.size() == before) return;
    if (m_hidDevice.IsUsable()) {
        ConnectBoard({m_bWireless, static_cast<std::uint8_t>(m_nDeviceFamily == 0 ? 0 : 1), m_vendorId, m_productId});
        return;
    }
    ConnectBoard(m_deviceList.front());
}

// The catalogue is read afresh on every pass. Below the raw-input level a
// board shows two interfaces (command and data), so a model with a single
// openable interface there counts for nothing.
void CBoardLink::ReadDeviceList() {
    const int divisor = GetOsGeneration() == kRawInputLevel ? 1 : 2;
    m_deviceList.clear();
    const auto items = ReadDeviceCatalogue(platform::InFolder(ModuleFolder(), kCatalogueFile));
    for (const CatalogueItem& item : items) {
        const int present = CountDevices(*m_bus, item.vendorId, item.productId);
        if (present <= 0) continue;
        const DeviceRecord record{item.wireless, static_cast<std::uint8_t>(item.deviceFamily == 0 ? 0 : 1),
                                  item.vendorId, item.productId};
        m_deviceList.insert(m_deviceList.end(), static_cast<std::size_t>(present / divisor), record);
    }
}

void CBoardLink::ConnectBoard(const DeviceRecord& board) {
    m_productId = board.productId;
    m_vendorId = board.vendorId;
    m_nDeviceFamily = board.family;
    m_bWireless = board.bWireless;

    // At the raw-input level the system may hold the data interface; with at
    // most one interface visible the pen reports come through raw input.
    int tries = 2;
    if (GetOsGeneration() == kRawInputLevel) {
        tries = CountDevices(*m_bus, board.vendorId, board.productId);
        if (tries <= 1) m_services.rawInput.Register(board.vendorId, board.productId);
    }
    // The command interface is the one with an output report.
    bool bStopped = false;
    for (int i = 0; i < tries && !bStopped; ++i) {
        const HIDStatus status = m_hidDevice.Open(*m_bus, m_services.clock, static_cast<unsigned>(i),
                                                          board.vendorId, board.productId);
        if (status != HIDS_OK || m_hidDevice.m_wOutputReportLength != 0)
            bStopped = true;
        else
            m_hidDevice.Close();
    }
    if (!bStopped) {
        // No interface showed an output report: the HID stack failed to
        // give the command interface's capabilities, or the board is still
        // settling. Left at that, the board would stay unconnected until
        // some other device came or went; a few more passes try again.
        if (m_nConnectRetries < kConnectRetries) {
            ++m_nConnectRetries;
            m_deviceList.clear();
            m_services.events.OnDetectionPassWanted();
        }
        return;
    }
    m_nConnectRetries = 0;

    // Replies come when they come: the command reader waits for them, or
    // for the stop that ends its read.
    m_hidDevice.m_dwReadTimeout = kHidInfinite;
    m_hidDevice.m_dwWriteTimeout = kCommandWriteTimeoutMs;
    WriteCommand(InformationRequest());
    m_writeAndWaitDevice = &m_hidDevice;

    StartCommandReader();
    m_services.clock.Sleep(kAfterReaderStartMs);
    m_bConnected = true;
    m_services.events.OnBoardConnected();
    if (m_bWireless) QueryReceiverVersion();
}

// Runs on every pass that finds no board, connected before or not, and when
// the connected board left while others stay (no hand-over to the sibling
// driver then: a board of ours is still there).
void CBoardLink::DisconnectBoard(bool bMayHandOver) {
    m_bConnected = false;
    if (bMayHandOver && HandOverToSibling()) return;
    m_services.events.OnBoardLeaving();
    CloseBoard();
}

// After the system slept the handles are stale: the board is let go as if
// it left, and the next pass finds it afresh.
void CBoardLink::SystemResumed() {
    m_bConnected = false;
    m_deviceList.clear();
    m_nConnectRetries = 0;
    CloseBoard();
}

// A running calibration ends, the usage record is brought up to date while
// the interface is still open, and the readers leave at once (the data
// reader closes its interface itself; nobody waits for them here).
void CBoardLink::CloseBoard() {
    if (m_calibrationView->IsVisible()) {
        m_calibrationView->Hide();
        m_services.events.OnCalibrationEnded();
    }
    const bool bWasOpen = m_hidDevice.IsUsable();
    if (bWasOpen) UpdateUsageRecord(false);
    StopReading();
    m_hidDevice.Close();
    m_services.events.OnBoardClosed(bWasOpen);
}

// Boards of the sibling family belong to the sibling driver: start it and
// leave. True when it started (the quit message is then posted).
bool CBoardLink::HandOverToSibling() {
    static constexpr std::uint16_t kSiblingVendor = 0x03F0;
    static constexpr std::uint16_t kSiblingProducts[] = {0x8801, 0x8813, 0x8811, 0x8802};
    int present = 0;
    for (std::uint16_t product : kSiblingProducts) present += CountDevices(*m_bus, kSiblingVendor, product);
    present += CountInterfaces(*m_bus, kSiblingInterfaceClass);
    if (present < 1) return false;
    if (!m_launcher->Open(platform::InFolder(ModuleFolder(), kSiblingDriver))) return false;
    m_services.events.OnSiblingStarted();
    return true;
}


// ---- Usage record ----

void CBoardLink::UpdateUsageRecord(bool bSendToBoard) {
    std::lock_guard lock(m_boardMutex);
    const std::uint32_t now = m_services.clock.TickCount();
    const std::u16string name = UsageValueName(m_recordBoardId);
    const std::optional<std::u16string> stored = m_services.usage.QueryUsage(name);
    UsageRecord record = stored ? ParseUsageRecord(*stored) : UsageRecord{};
    AddUsageMinutes(record, MinutesBetween(m_dwUsageTick, now));
    m_services.usage.WriteUsage(name, FormatUsageRecord(record));
    if (bSendToBoard) {
        WriteCommand(UsageCommand(record));
    }
    m_recordBoardId = m_boardId;
    m_dwUsageTick = now;
}

BoardId CBoardLink::BoardIdCopy() const {
    std::lock_guard lock(m_boardMutex);
    return m_boardId;
}

BoardId CBoardLink::RecordBoardIdCopy() const {
    std::lock_guard lock(m_boardMutex);
    return m_recordBoardId;
}

// ---- Write and wait ----

int CBoardLink::WriteAndWait(const unsigned char* report, int length) {
    CHIDDevice* device = m_writeAndWaitDevice.load();
    if (!device || !report || length < 0 || m_bWithdrawn) return 0;
    m_bReplyReceived = false;
    const std::uint32_t start = m_services.clock.TickCount();
    for (;;) {
        if (device->Write(static_cast<std::size_t>(length), report) == HIDS_OK) return 1;
        if (m_bReplyReceived) return 1;
        if (m_bWithdrawn) return 0;  // the window is going: no more retries
        if (static_cast<std::uint32_t>(m_services.clock.TickCount() - start) >= kWriteAndWaitLimitMs) return 0;
        m_services.clock.Sleep(kWriteAndWaitRetryMs);
    }
}

}  // namespace qx::device
