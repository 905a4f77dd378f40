// The connection monitor of the driver record: the detection pass (timer
// 1000), connecting to the first catalogue board present, the hand-over to
// the sibling driver, disconnecting, the usage record, and the write-and-wait
// callback of the wireless library. Everything here but UpdateUsageRecord
// and WriteAndWait runs on the UI thread.
#include <algorithm>
#include <vector>

#include "app/DriverCore.h"
#include "app/DriverMessages.h"
#include "app/TrayIconModel.h"
#include "device/DeviceCatalogue.h"
#include "device/UsageRecord.h"
#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"
#include "platform/Paths.h"

namespace qx::app {

using lang::GetLanguageString;
namespace texts = lang::texts;

namespace {

constexpr std::u16string_view kCatalogueFile = u"HidDevice.xml";
constexpr std::u16string_view kSiblingDriver = u"ZNDriver\\ZNDriver.exe";
constexpr int kRawInputLevel = 3;
constexpr std::uint32_t kCommandTimeoutMs = 30;
constexpr std::uint32_t kAfterReaderStartMs = 100;
constexpr std::uint32_t kWriteAndWaitLimitMs = 5000;
constexpr std::uint32_t kWriteAndWaitRetryMs = 100;
constexpr std::size_t kCommandLength = 64;
constexpr int kConnectRetries = 3;

}  // namespace

void CDriverCore::AttachDeviceLink(const device::DeviceLinkServices& link) {
    m_bus = &link.bus;
    m_wireless = &link.wireless;
    m_launcher = &link.launcher;
    m_calibrationView = &link.calibrationView;
}

void CDriverCore::SetContactSink(device::IPenContactSink* sink) {
    m_contactSink = sink ? sink : &device::NoContactSink();
}

void CDriverCore::OnTimer(unsigned id) {
    // The handler kills every timer first: each fires once per setting.
    m_services.ui.KillTimer(id);
    if (id == kDetectionTimerId) DetectionPass();
}

void CDriverCore::ShowText(std::u16string_view section, std::u16string_view key, std::u16string_view defaultText) {
    ShowTrayBalloon(GetLanguageString(key, defaultText, section));
}

// ---- Detection pass ----

void CDriverCore::DetectionPass() {
    if (m_hRawInputWnd) m_services.rawInput.SendRefresh(m_hRawInputWnd, m_rawInputMsg);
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
void CDriverCore::ReadDeviceList() {
    const int divisor = GetOsGeneration() == kRawInputLevel ? 1 : 2;
    m_deviceList.clear();
    const auto items = device::ReadDeviceCatalogue(platform::InFolder(GetModuleDirectory(), kCatalogueFile));
    for (const device::CatalogueItem& item : items) {
        const int present = device::CountDevices(*m_bus, item.vendorId, item.productId);
        if (present <= 0) continue;
        const DeviceRecord record{item.wireless, static_cast<std::uint8_t>(item.deviceFamily == 0 ? 0 : 1),
                                  item.vendorId, item.productId};
        m_deviceList.insert(m_deviceList.end(), static_cast<std::size_t>(present / divisor), record);
    }
}

void CDriverCore::ConnectBoard(const DeviceRecord& board) {
    m_productId = board.productId;
    m_vendorId = board.vendorId;
    m_nDeviceFamily = board.family;
    m_bWireless = board.bWireless;

    // At the raw-input level the system may hold the data interface; with at
    // most one interface visible the pen reports come through raw input.
    int tries = 2;
    if (GetOsGeneration() == kRawInputLevel) {
        tries = device::CountDevices(*m_bus, board.vendorId, board.productId);
        if (tries <= 1) m_services.rawInput.RegisterRawInput(board.vendorId, board.productId);
    }
    // The command interface is the one with an output report.
    bool bStopped = false;
    for (int i = 0; i < tries && !bStopped; ++i) {
        const device::HIDStatus status = m_hidDevice.Open(*m_bus, m_services.clock, static_cast<unsigned>(i),
                                                          board.vendorId, board.productId);
        if (status != device::HIDS_OK || m_hidDevice.m_wOutputReportLength != 0)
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
            m_services.ui.SetTimer(kDetectionTimerId, kDetectionDelayMs);
        }
        return;
    }
    m_nConnectRetries = 0;

    m_hidDevice.m_dwReadTimeout = kCommandTimeoutMs;
    m_hidDevice.m_dwWriteTimeout = kCommandTimeoutMs;
    std::vector<std::uint8_t> request(std::max<std::size_t>(kCommandLength, m_hidDevice.m_wOutputReportLength), 0);
    const device::BoardCommand info = device::InformationRequest();
    std::copy(info.begin(), info.end(), request.begin());
    m_hidDevice.Write(m_hidDevice.m_wOutputReportLength, request.data());
    m_writeAndWaitDevice = &m_hidDevice;

    StartCommandReader();
    m_services.clock.Sleep(kAfterReaderStartMs);
    m_bConnected = true;
    RefreshBoardButtons();
    ShowText(texts::kConnected.section, texts::kConnected.key, texts::kConnected.defaultText);
    m_services.ui.Send(WM_DEVICE_READY, 0, 0);  // on this thread: the working mode
    if (m_bWireless) QueryReceiverVersion();
}

// Runs on every pass that finds no board, connected before or not, and when
// the connected board left while others stay (no hand-over to the sibling
// driver then: a board of ours is still there).
void CDriverCore::DisconnectBoard(bool bMayHandOver) {
    m_bConnected = false;
    if (bMayHandOver && HandOverToSibling()) return;
    ShowText(texts::kNotConnect.section, texts::kNotConnect.key, texts::kNotConnect.defaultText);
    if (m_calibrationView->IsVisible()) {
        m_calibrationView->Hide();
        m_services.ui.Post(WM_END_CALIBRATION, 0, 0);
    }
    const bool bWasOpen = m_hidDevice.IsUsable();
    if (bWasOpen) UpdateUsageRecord(false);
    // The readers see the flag within one read time-out; the data reader
    // closes its interface itself. Nobody waits for them here.
    m_bReading = false;
    m_hidDevice.Close();
    RefreshBoardButtons();
    // The balloon went out with the icon of a connected board; the tray now
    // shows the disconnected one.
    if (bWasOpen) m_services.tray.Modify(MakeTrayIconRecord(CurrentTrayIcon(), TrayTitle()));
}

// Boards of the sibling family belong to the sibling driver: start it and
// leave. True when it started (the quit message is then posted).
bool CDriverCore::HandOverToSibling() {
    static constexpr std::uint16_t kSiblingVendor = 0x03F0;
    static constexpr std::uint16_t kSiblingProducts[] = {0x8801, 0x8813, 0x8811, 0x8802};
    int present = 0;
    for (std::uint16_t product : kSiblingProducts) present += device::CountDevices(*m_bus, kSiblingVendor, product);
    present += device::CountInterfaces(*m_bus, device::kSiblingInterfaceClass);
    if (present < 1) return false;
    if (!m_launcher->Open(platform::InFolder(GetModuleDirectory(), kSiblingDriver))) return false;
    m_services.ui.PostQuit(0);
    return true;
}

void CDriverCore::RefreshBoardButtons() { m_services.window.EnableBoardButtons(m_hidDevice.IsUsable()); }

// ---- Usage record ----

void CDriverCore::UpdateUsageRecord(bool bSendToBoard) {
    std::lock_guard lock(m_boardMutex);
    const std::uint32_t now = m_services.clock.TickCount();
    const std::u16string name = device::UsageValueName(m_recordBoardId);
    const std::optional<std::u16string> stored =
        m_services.hotkeyLibrary.QueryRegKey(name, device::kUsageSection, 0, IHotkeyLibrary::kSettingRoom);
    device::UsageRecord record = stored ? device::ParseUsageRecord(*stored) : device::UsageRecord{};
    device::AddUsageMinutes(record, device::MinutesBetween(m_dwUsageTick, now));
    m_services.hotkeyLibrary.WriteRegKey(name, device::FormatUsageRecord(record), device::kUsageSection);
    if (bSendToBoard) {
        const device::BoardCommand command = device::UsageCommand(record);
        m_hidDevice.Write(command.size(), command.data());
    }
    m_recordBoardId = m_boardId;
    m_dwUsageTick = now;
}

dialogs::BoardId CDriverCore::BoardIdCopy() const {
    std::lock_guard lock(m_boardMutex);
    return m_boardId;
}

dialogs::BoardId CDriverCore::RecordBoardIdCopy() const {
    std::lock_guard lock(m_boardMutex);
    return m_recordBoardId;
}

// ---- Write and wait ----

int CDriverCore::WriteAndWait(const unsigned char* report, int length) {
    device::CHIDDevice* device = m_writeAndWaitDevice.load();
    if (!device || !report || length < 0) return 0;
    m_bReplyReceived = false;
    const std::uint32_t start = m_services.clock.TickCount();
    for (;;) {
        if (device->Write(static_cast<std::size_t>(length), report) == device::HIDS_OK) return 1;
        if (m_bReplyReceived) return 1;
        if (m_bWithdrawn) return 0;  // the window is going: no more retries
        if (static_cast<std::uint32_t>(m_services.clock.TickCount() - start) >= kWriteAndWaitLimitMs) return 0;
        m_services.clock.Sleep(kWriteAndWaitRetryMs);
    }
}

int WriteAndWaitCallback(unsigned char* report, int length) {
    const CDriverRecordHold hold;
    CDriverCore* driver = hold.Driver();
    return driver ? driver->WriteAndWait(report, length) : 0;
}

}  // namespace qx::app
