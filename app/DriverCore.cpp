#include "app/DriverCore.h"

#include <chrono>
#include <thread>

#include "app/AutomationProgram.h"
#include "app/DriverMessages.h"
#include "app/SettingsStore.h"
#include "app/TrayIconModel.h"
#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"
#include "platform/Paths.h"
#include "res/resource.h"

namespace qx::app {

using lang::g_strLanguageFile;
using lang::GetLanguageString;
using lang::LanguageText;
namespace texts = lang::texts;

std::atomic<CDriverCore*> g_pCalibrationDlg{nullptr};

namespace {

// Library callbacks between taking a hold and letting it go. A hold counts
// itself before it reads the pointer, and the record clears the pointer
// before it reads the count (both sequentially consistent): so either the
// callback sees no record, or the record sees the callback and waits.
std::atomic<int> g_callbacksInside{0};

constexpr std::u16string_view kDriverIconFile = u"Resource\\Driver.ico";
constexpr std::u16string_view kConnectIconFile = u"Resource\\Connect.ico";
constexpr std::u16string_view kDisconnectIconFile = u"Resource\\DisConnect.ico";
constexpr std::u16string_view kExecutableName = u"QXHotkey.exe";
constexpr float kNetShareValue = 15.239f;
constexpr int kNetShareFlag = 1;
constexpr int kRawInputGeneration = 3;
constexpr std::uint32_t kReaderStopWaitMs = 100;

std::u16string Text(const LanguageText& text) {
    return GetLanguageString(text.key, text.defaultText, text.section);
}

}  // namespace

CDriverCore::CDriverCore(const DriverServices& services)
    : m_hidDevice(device::DefaultInputBuffers(services.os.Query())),
      m_hidDevice2(device::DefaultInputBuffers(services.os.Query())),
      m_services(services),
      m_bus(&device::NoDeviceLink().bus),
      m_wireless(&device::NoDeviceLink().wireless),
      m_launcher(&device::NoDeviceLink().launcher),
      m_calibrationView(&device::NoDeviceLink().calibrationView),
      m_contactSink(&device::NoContactSink()) {
    g_pCalibrationDlg = this;
}

CDriverCore::~CDriverCore() {
    // A window has withdrawn already; a record without one withdraws here.
    WithdrawFromCallbacks([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    StopReaders();
}

CDriverRecordHold::CDriverRecordHold() noexcept {
    g_callbacksInside.fetch_add(1);
    m_driver = g_pCalibrationDlg.load();
}

CDriverRecordHold::~CDriverRecordHold() { g_callbacksInside.fetch_sub(1); }

void CDriverCore::WithdrawFromCallbacks(void (*whileWaiting)()) {
    CDriverCore* self = this;
    g_pCalibrationDlg.compare_exchange_strong(self, nullptr);
    m_bWithdrawn = true;
    while (g_callbacksInside.load() != 0) whileWaiting();
}

// ---- Start ----

bool CDriverCore::OnInitDialog() {
    g_pCalibrationDlg = this;
    m_boardId = {};
    m_recordBoardId = {};
    LoadDriverIcon();
    HandMainKeyToLibrary();
    m_services.window.SetWindowIcons(m_hIcon);
    LoadStatusIcons();
    m_services.netShare.SetDriverHwnd(m_services.window.Handle(), kNetShareValue, kNetShareFlag);
    ReadScreenSize();
    LoadLanguageFile();
    m_services.window.HideFromScreenAndTaskbar();
    AddTrayIcon();
    m_hDevNotify = m_services.window.RegisterBoardNotification();
    ResetBoardState();
    RefreshBoardButtons();
    m_services.window.CreateCalibrationWindow();
    ResetCalibrationState();
    if (!CheckAutomationProgram()) return true;
    ReadStartSettings();
    LoadHotkeyLayout();
    LoadHotkeyProfile();
    StartRawInput();
    return true;
}

void CDriverCore::LoadDriverIcon() {
    m_hIconDriver = m_services.window.LoadIconFile(platform::InFolder(GetModuleDirectory(), kDriverIconFile));
    if (m_hIconDriver) m_hIcon = m_hIconDriver;
}

void CDriverCore::HandMainKeyToLibrary() {
    m_services.hotkeyLibrary.SetMainRegKey(ReadMainRegKey(m_services.files, GetModuleDirectory()));
}

void CDriverCore::LoadStatusIcons() {
    const std::u16string folder = GetModuleDirectory();
    m_hIconConnect = m_services.window.LoadIconFile(platform::InFolder(folder, kConnectIconFile));
    m_hIconDisconnect = m_services.window.LoadIconFile(platform::InFolder(folder, kDisconnectIconFile));
}

void CDriverCore::ReadScreenSize() {
    const platform::ScreenSize size = m_services.screen.PrimaryScreenSize();
    m_screenCx = size.cx;
    m_screenCy = size.cy;
}

void CDriverCore::LoadLanguageFile() {
    g_strLanguageFile.Set(LoadLanguageFilePath(m_services.hotkeyLibrary, GetModuleDirectory()));
}

void CDriverCore::ResetBoardState() {
    const platform::ScreenSize size = m_services.screen.PrimaryScreenSize();
    m_calibScreenCx = size.cx;
    m_calibScreenCy = size.cy;
    m_bWireless = false;
    m_bConnected = false;
    m_bReading = false;
    m_nCalibPointCount = 9;
}


// Without Easiteach the driver has nothing to drive: it says so and ends
// through the quit message, before any timer, reader or library starts.
bool CDriverCore::CheckAutomationProgram() {
    m_strAutomationExe = FindAutomationProgram(m_services.registry);
    if (m_services.files.Exists(m_strAutomationExe)) return true;
    m_services.notices.ShowMessage(Text(texts::kNoQxError), u"Warning");
    m_services.ui.PostQuit(0);
    return false;
}

void CDriverCore::ReadStartSettings() {
    if (const auto enable = ReadEnableHotkey(m_services.hotkeyLibrary)) m_bEnableHotkey = *enable;
    StartDetectionTimer();
    m_bAutoRun = ReadAutoRun(m_services.hotkeyLibrary).value_or(true);
    // Renewing the Run entry on every start keeps it pointing at this copy.
    if (m_bAutoRun) m_services.ui.Post(WM_SET_AUTORUN, 1, 0);
}

void CDriverCore::StartDetectionTimer() {
    m_dwUsageTick = m_services.clock.TickCount();
    m_services.ui.SetTimer(kDetectionTimerId, kDetectionDelayMs);
}

void CDriverCore::StartRawInput() {
    m_hRawInputWnd = nullptr;
    if (GetOsGeneration() == kRawInputGeneration)
        m_hRawInputWnd = m_services.rawInput.StartLibrary(&RawReportCallback, &m_rawInputMsg);
}

// ---- Stop ----

void CDriverCore::ShutdownBeforeWindow() {
    if (GetOsGeneration() == kRawInputGeneration) m_services.rawInput.ShutdownLibrary();
    UpdateUsageRecord(m_hidDevice.IsUsable());
    m_bReading = false;
    m_hidDevice.Close();
    m_services.clock.Sleep(kReaderStopWaitMs);
    DeleteTrayIcon();
}

void CDriverCore::ReleaseAfterWindow() {
    if (m_hDevNotify) {
        m_services.window.UnregisterBoardNotification(m_hDevNotify);
        m_hDevNotify = nullptr;
    }
    for (platform::IconHandle* icon : {&m_hIconDriver, &m_hIconConnect, &m_hIconDisconnect}) {
        if (!*icon) continue;
        if (m_hIcon == *icon) m_hIcon = nullptr;
        m_services.window.DestroyIcon(*icon);
        *icon = nullptr;
    }
}

// ---- Messages and commands ----

std::intptr_t CDriverCore::OnSetAutoRun(std::uintptr_t wParam) {
    const std::u16string name = ReadRunValueName(m_services.files, GetModuleDirectory());
    const bool bOn = wParam == 1;
    const platform::RunKeyResult result =
        bOn ? m_services.registry.SetRunValue(name, RunEntryData(m_services.files.ModulePath()))
            : m_services.registry.DeleteRunValue(name);
    if (result == platform::RunKeyResult::kKeyUnavailable) return 1;
    m_bAutoRun = bOn;
    m_services.hotkeyLibrary.WriteRegKey(kAutoRunValue, bOn ? u"1" : u"0", kSettingsSection);
    return 1;
}

bool CDriverCore::OnDeviceChange(unsigned event) {
    if (event == kDeviceArrival || event == kDeviceRemoveComplete) {
        m_nConnectRetries = 0;
        m_services.ui.SetTimer(kDetectionTimerId, kDetectionDelayMs);
    }
    return true;
}

std::intptr_t CDriverCore::OnSetWirelessId(std::uintptr_t wParam) {
    const auto id = static_cast<std::uint32_t>(wParam);
    m_receiverInfo.WirelessId = id;
    m_transmitterInfo.WirelessId = id;
    return 0;
}

bool CDriverCore::OnOutsideCommand(unsigned id, unsigned code) {
    if (code != 0 || id < ID_OUTSIDE_CALIBRATION_FIRST || id > ID_OUTSIDE_CALIBRATION_LAST) return false;
    OnCalibration();
    return true;
}

bool CDriverCore::SwallowsKey(unsigned message, unsigned /*key*/, bool bToMainWindow) {
    // The main window is never shown: nothing in it is there to be typed
    // at, and its dialog's own key handling would turn Enter, Escape, Space
    // on the focused "Exit" button or Alt+F4 into the end of the driver.
    return bToMainWindow && message >= kFirstKeyMessage && message <= kLastKeyMessage;
}

void CDriverCore::OnCalibration() {
    if (m_services.window.IsCalibrationButtonEnabled()) OnNewCalibration();
}

void CDriverCore::OnUserProfile() {
    if (m_services.window.IsCalibrationButtonEnabled()) OnOpenProfile();
}

void CDriverCore::OnHotkeyCalibration() {
    IHotkeyLibrary& library = m_services.hotkeyLibrary;
    // The library's dialog is modal, yet the tray menu still works under it.
    // Chosen again while it is open, the command must not start over: the
    // capture running in the dialog would store its next point in slot 0,
    // and the layout handed again would drop what the capture took.
    if (library.IsSettingDlgOpen()) {
        library.BringSettingDlgToFront();
        return;
    }
    m_nHotkeyCalibIndex = 0;
    LoadWhiteboardSize();
    hotkeys::CHotkeyLayout layout;
    {
        std::lock_guard guard(m_hotkeyLock);
        layout = m_hotkeyLayout;
    }
    library.SetHotkeSizeInfo(layout);
    if (!library.ShowSettingDlg(g_strLanguageFile.Get(), m_nDeviceFamily)) return;

    // OK: every value confirmed in the dialog is the driver's from now on.
    // (The library keeps a changed button size for the next start itself.)
    library.GetHotkeSizeInfo(layout);
    {
        std::lock_guard guard(m_hotkeyLock);
        m_hotkeyLayout = layout;
    }
    // A hotkey profile of the board's family replaces the layout at every
    // start: it gets the confirmed layout too, with the positions it holds,
    // or the next start would bring the old values back.
    KeepLayoutInHotkeyProfile();
}

void CDriverCore::OnWirelessSettings() {
    // Pairing through the wireless library joins with the wireless work.
}

void CDriverCore::OnSettings() {
    dialogs::ISettingDialog& dialog = m_services.settingDialog;
    // A second Settings command while the dialog is open only brings it to
    // the front; refilling it would throw away what the user chose there.
    if (dialog.IsOpen()) {
        dialog.Show();
        return;
    }
    dialogs::CSettingDialogModel& model = dialog.Model();
    model.m_strLanguageFile = g_strLanguageFile.Get();
    model.m_bConnected = m_bConnected;
    if (m_bConnected) {
        model.m_nFirmwareVersion = m_nFirmwareVersion;
        model.m_bWireless = m_bWireless;
        model.m_boardId = BoardIdCopy();
    }
    model.m_bAutoRun = m_bAutoRun;
    model.m_bEnableHotkey = m_bEnableHotkey;
    if (!dialog.RunModal()) return;

    // Auto Run was already handed over: the dialog posted WM_SET_AUTORUN.
    m_bEnableHotkey = model.m_bEnableHotkey;
    g_strLanguageFile.Set(model.m_strLanguageFile);
    m_services.hotkeyLibrary.WriteRegKey(kLanguageFilePathValue, model.m_strLanguageFile, kSettingsSection);
    m_services.hotkeyLibrary.WriteRegKey(kEnableHotkeyValue, model.m_bEnableHotkey ? u"1" : u"0",
                                         kSettingsSection);
}

// ---- Tray ----

platform::IconHandle CDriverCore::CurrentTrayIcon() {
    return ChooseTrayIcon(m_hIconConnect, m_hIconDisconnect, m_hIcon, m_hidDevice.IsUsable());
}

std::u16string CDriverCore::TrayTitle() { return Text(texts::kTrayIconTitle); }

void CDriverCore::AddTrayIcon() { m_services.tray.Add(MakeTrayIconRecord(CurrentTrayIcon(), TrayTitle())); }

void CDriverCore::ShowTrayBalloon(std::u16string_view message) {
    // Each call fills a record of its own, so balloons from different
    // threads never mix their texts.
    m_services.tray.Modify(MakeBalloonRecord(CurrentTrayIcon(), TrayTitle(), message));
}

void CDriverCore::DeleteTrayIcon() { m_services.tray.Delete(); }

TrayMenuModel CDriverCore::PrepareTrayMenu() {
    const std::u16string folder = GetModuleDirectory();
    return app::PrepareTrayMenu(g_strLanguageFile.Get(),
                                m_services.files.GetFileVersion(platform::InFolder(folder, kExecutableName)),
                                m_bConnected);
}

// ---- Helpers ----

std::u16string CDriverCore::GetModuleDirectory() { return platform::FolderOf(m_services.files.ModulePath()); }

int CDriverCore::GetOsGeneration() { return platform::OsGenerationOf(m_services.os.Query()); }

void RawReportCallback(unsigned char* data, int length) {
    if (!data || length <= 0) return;
    const CDriverRecordHold hold;
    if (CDriverCore* driver = hold.Driver()) driver->OnRawReport(data, static_cast<std::size_t>(length));
}

}  // namespace qx::app
