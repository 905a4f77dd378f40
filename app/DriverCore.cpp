#include "app/DriverCore.h"

#include <chrono>
#include <thread>
#include <utility>

#include "app/AutomationProgram.h"
#include "app/DriverMessages.h"
#include "app/SettingsStore.h"
#include "app/StartSwitch.h"
#include "app/TrayIconModel.h"
#include "device/UsageRecord.h"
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

// Without a calibration screen nothing is shown and no point is taken.
calibration::ICalibrationScreen& NoCalibrationScreen() {
    class CNoScreen final : public calibration::ICalibrationScreen {
        void ShowForRun(const calibration::CalibPoints&, int) override {}
        void ShowTargetAgain(int, std::u16string_view) override {}
        void RestoreCursor() override {}
        void Hide() override {}
        int CurrentTarget() const override { return 0; }
        int AdvanceTarget() override { return calibration::kMoreTargets; }
    };
    static CNoScreen screen;
    return screen;
}

// Without profile dialogs every dialog ends with Cancel.
calibration::IProfileDialogs& NoProfileDialogs() {
    class CNoDialogs final : public calibration::IProfileDialogs {
        std::optional<std::u16string> AskProfileName(std::u16string_view) override { return std::nullopt; }
        std::optional<std::u16string> SelectProfile(std::u16string_view, std::u16string_view, int, int) override {
            return std::nullopt;
        }
    };
    static CNoDialogs dialogs;
    return dialogs;
}

}  // namespace

CDriverCore::CDriverCore(const DriverServices& services, const HotkeyServices& hotkeyServices)
    : m_services(services),
      m_link({services.clock, services.os, services.files, *this, *this, *this, *this, &WriteAndWaitCallback}),
      m_hotkeys({hotkeyServices.library, hotkeyServices.input, hotkeyServices.files,
                 hotkeyServices.iniFiles ? *hotkeyServices.iniFiles : m_iniFromFiles, services.clock, services.screen,
                 services.ui, *this, m_bEnableHotkey}),
      m_calibration({m_calibrationGlue, services.clock, services.screen,
                     services.calibrationScreen ? *services.calibrationScreen : NoCalibrationScreen(),
                     services.profileDialogs ? *services.profileDialogs : NoProfileDialogs(), services.notices,
                     m_calibrationGlue, m_calibrationGlue, hotkeyServices.files, services.files,
                     hotkeyServices.iniFiles ? *hotkeyServices.iniFiles : m_iniFromFiles,
                     m_hotkeys.m_nWhiteboardWidth, m_hotkeys.m_nWhiteboardHeight}) {
    m_link.SetContactSink(&m_hotkeys);
    m_hotkeys.SetScreenPointSink(&m_calibrationGlue);
    g_pCalibrationDlg = this;
}

CDriverCore::~CDriverCore() {
    // A window has withdrawn already; a record without one withdraws here.
    WithdrawFromCallbacks([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    m_link.StopReaders();
}

CDriverRecordHold::CDriverRecordHold() noexcept {
    g_callbacksInside.fetch_add(1);
    m_driver = g_pCalibrationDlg.load();
}

CDriverRecordHold::~CDriverRecordHold() { g_callbacksInside.fetch_sub(1); }

void CDriverCore::WithdrawFromCallbacks(void (*whileWaiting)()) {
    CDriverCore* self = this;
    g_pCalibrationDlg.compare_exchange_strong(self, nullptr);
    m_link.Withdraw();
    while (g_callbacksInside.load() != 0) whileWaiting();
}

// ---- Start ----

bool CDriverCore::OnInitDialog() {
    g_pCalibrationDlg = this;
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
    m_link.ResetBoardState(size.cx, size.cy);
    m_calibration.SetCalibrationScreen(size.cx, size.cy);
}


// Without Easiteach the driver has nothing to drive: it says so and ends
// through the quit message, before any timer, reader or library starts.
bool CDriverCore::CheckAutomationProgram() {
    m_hotkeys.m_strAutomationExe = FindAutomationProgram(m_services.registry);
    if (m_services.files.Exists(m_hotkeys.m_strAutomationExe)) return true;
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
    m_link.StartUsageClock();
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
    m_link.UpdateUsageRecord(m_link.m_hidDevice.IsUsable());
    m_link.ReleaseReaders();
    m_link.m_hidDevice.Close();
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
        m_link.DevicesChanged();
        m_services.ui.SetTimer(kDetectionTimerId, kDetectionDelayMs);
    }
    return true;
}

std::intptr_t CDriverCore::OnSetWirelessId(std::uintptr_t wParam) {
    const auto id = static_cast<std::uint32_t>(wParam);
    m_link.m_wirelessShare.SetWirelessId(id);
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

std::intptr_t CDriverCore::OnStartCommand(unsigned command) {
    if (!IsStartCommand(command)) return 0;
    if (!m_services.window.IsCalibrationButtonEnabled()) {
        ShowText(texts::kNoBoardForCommand.section, texts::kNoBoardForCommand.key,
                 texts::kNoBoardForCommand.defaultText);
        return 0;
    }
    switch (command) {
        case kCommandCalibrate: OnCalibration(); break;
        case kCommandProfiles: OnUserProfile(); break;
        case kCommandWireless: OnWirelessSettings(); break;
        default: break;
    }
    return 1;
}

bool CDriverCore::OnPowerBroadcast(unsigned event) {
    if (event == kResumeSuspend || event == kResumeAutomatic) {
        m_link.SystemResumed();
        m_services.ui.SetTimer(kDetectionTimerId, kDetectionDelayMs);
    }
    return true;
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
    m_hotkeys.BeginCapture();
    LoadWhiteboardSize();
    hotkeys::CHotkeyLayout layout = m_hotkeys.Layout();
    library.SetHotkeSizeInfo(layout);
    if (!library.ShowSettingDlg(g_strLanguageFile.Get(), m_link.m_nDeviceFamily)) return;

    // OK: every value confirmed in the dialog is the driver's from now on.
    // (The library keeps a changed button size for the next start itself.)
    library.GetHotkeSizeInfo(layout);
    m_hotkeys.SetLayout(layout);
    // A hotkey profile of the board's family replaces the layout at every
    // start: it gets the confirmed layout too, with the positions it holds,
    // or the next start would bring the old values back.
    m_hotkeys.KeepLayoutInHotkeyProfile();
}

void CDriverCore::OnWirelessSettings() {
    // With or without a board: the library shows what it was last told.
    m_link.OpenWirelessSettings(g_strLanguageFile.Get(), m_services.window.Handle());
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
    model.m_bConnected = m_link.m_bConnected;
    if (m_link.m_bConnected) {
        model.m_nFirmwareVersion = m_link.m_nFirmwareVersion;
        model.m_bWireless = m_link.m_bWireless;
        model.m_boardId = m_link.BoardIdCopy();
    }
    model.m_bAutoRun = m_bAutoRun;
    model.m_bEnableHotkey = m_bEnableHotkey;
    if (!dialog.RunModal()) return;

    // Auto Run was already handed over: the dialog posted WM_SET_AUTORUN.
    SetEnableHotkey(model.m_bEnableHotkey);
    g_strLanguageFile.Set(model.m_strLanguageFile);
    m_services.hotkeyLibrary.WriteRegKey(kLanguageFilePathValue, model.m_strLanguageFile, kSettingsSection);
    m_services.hotkeyLibrary.WriteRegKey(kEnableHotkeyValue, model.m_bEnableHotkey ? u"1" : u"0",
                                         kSettingsSection);
}

// ---- Tray ----

platform::IconHandle CDriverCore::CurrentTrayIcon() {
    return ChooseTrayIcon(m_hIconConnect, m_hIconDisconnect, m_hIcon, m_link.m_hidDevice.IsUsable());
}

std::u16string CDriverCore::TrayTitle() { return Text(texts::kTrayIconTitle); }

void CDriverCore::AddTrayIcon() { m_services.tray.Add(MakeTrayIconRecord(CurrentTrayIcon(), TrayTitle())); }

void CDriverCore::ShowTrayBalloon(std::u16string_view message) {
    // A new balloon replaces the screen-change offer, and its click is not
    // that offer's.
    m_displayOffer = DisplayOffer::kNone;
    // Each call fills a record of its own, so balloons from different
    // threads never mix their texts.
    m_services.tray.Modify(MakeBalloonRecord(CurrentTrayIcon(), TrayTitle(), message));
}

void CDriverCore::DeleteTrayIcon() { m_services.tray.Delete(); }

TrayMenuModel CDriverCore::PrepareTrayMenu() {
    const std::u16string folder = GetModuleDirectory();
    return app::PrepareTrayMenu(g_strLanguageFile.Get(),
                                m_services.files.GetFileVersion(platform::InFolder(folder, kExecutableName)),
                                m_link.m_bConnected);
}

// ---- Helpers ----

std::u16string CDriverCore::GetModuleDirectory() { return platform::FolderOf(m_services.files.ModulePath()); }

int CDriverCore::GetOsGeneration() { return platform::OsGenerationOf(m_services.os.Query()); }

void RawReportCallback(unsigned char* data, int length) {
    if (!data || length <= 0) return;
    const CDriverRecordHold hold;
    if (CDriverCore* driver = hold.Driver()) driver->Link().OnRawReport(data, static_cast<std::size_t>(length));
}

}  // namespace qx::app

namespace qx::app {

// ---- The board link's events ----

void CDriverCore::OnTimer(unsigned id) {
    // The handler kills every timer first: each fires once per setting.
    m_services.ui.KillTimer(id);
    if (id != kDetectionTimerId) return;
    m_link.DetectionPass();
    // A Start-menu action waits for the board the first pass finds; without
    // one it is told at once instead of running some time later.
    if (m_nStartCommand != 0 && !m_services.window.IsCalibrationButtonEnabled())
        OnStartCommand(std::exchange(m_nStartCommand, 0u));
}

void CDriverCore::ShowText(std::u16string_view section, std::u16string_view key, std::u16string_view defaultText) {
    ShowTrayBalloon(GetLanguageString(key, defaultText, section));
}

void CDriverCore::RefreshBoardButtons() { m_services.window.EnableBoardButtons(m_link.m_hidDevice.IsUsable()); }

void CDriverCore::OnBoardConnected() {
    RefreshBoardButtons();
    ShowText(texts::kConnected.section, texts::kConnected.key, texts::kConnected.defaultText);
    m_services.ui.Send(WM_DEVICE_READY, 0, 0);  // on this thread: the working mode
}

void CDriverCore::OnBoardAnswered(unsigned generation) {
    m_services.ui.Send(WM_DEVICE_READY, kReadyAfterReply, static_cast<std::intptr_t>(generation));
}

std::intptr_t CDriverCore::OnDeviceReady(std::uintptr_t wParam, std::intptr_t lParam) {
    if (wParam == kReadyAfterReply) {
        if (!m_link.TakeAnswer(static_cast<unsigned>(lParam))) return 0;
        RefreshBoardButtons();
        ShowText(texts::kConnected.section, texts::kConnected.key, texts::kConnected.defaultText);
    }
    // From the connect steps the buttons and the balloon came just before.
    const int written = m_link.SendModeCommand();
    // The board is ready: a Start-menu action waiting for it runs next, as
    // a message of its own (the reader that sent this one waits for it, and
    // a calibration waits for the reader).
    if (wParam == kReadyAfterReply && m_nStartCommand != 0)
        m_services.ui.Post(WM_START_COMMAND, std::exchange(m_nStartCommand, 0u), 0);
    return written;
}

void CDriverCore::OnBoardLeaving() {
    ShowText(texts::kNotConnect.section, texts::kNotConnect.key, texts::kNotConnect.defaultText);
}

void CDriverCore::OnCalibrationEnded() { m_services.ui.Post(WM_END_CALIBRATION, 0, 0); }

void CDriverCore::OnBoardClosed(bool bWasOpen) {
    RefreshBoardButtons();
    // The balloon went out with the icon of a connected board; the tray now
    // shows the disconnected one.
    if (bWasOpen) m_services.tray.Modify(MakeTrayIconRecord(CurrentTrayIcon(), TrayTitle()));
}

void CDriverCore::OnSiblingStarted() { m_services.ui.PostQuit(0); }

void CDriverCore::OnDetectionPassWanted() { m_services.ui.SetTimer(kDetectionTimerId, kDetectionDelayMs); }

// A reader saw the reminder due: the UI thread shows the balloon.
void CDriverCore::OnLowBattery() { m_services.ui.Post(WM_LOW_BATTERY, 0, 0); }

std::intptr_t CDriverCore::OnLowBatteryMessage() {
    ShowText(texts::kLowPower.section, texts::kLowPower.key, texts::kLowPower.defaultText);
    return 0;
}

std::optional<std::u16string> CDriverCore::QueryUsage(std::u16string_view name) {
    return m_services.hotkeyLibrary.QueryRegKey(name, device::kUsageSection, 0, IHotkeyLibrary::kSettingRoom);
}

void CDriverCore::WriteUsage(std::u16string_view name, std::u16string_view text) {
    m_services.hotkeyLibrary.WriteRegKey(name, text, device::kUsageSection);
}

void CDriverCore::Refresh() {
    if (m_hRawInputWnd) m_services.rawInput.SendRefresh(m_hRawInputWnd, m_rawInputMsg);
}

void CDriverCore::Register(std::uint16_t vendorId, std::uint16_t productId) {
    m_services.rawInput.RegisterRawInput(vendorId, productId);
}

bool CDriverCore::IsReadingPaused() { return m_services.netShare.IsSoftwareCalibrationHotkey() || !m_bEnableHotkey; }

bool CDriverCore::CanPauseEndUntold() { return m_bEnableHotkey; }

void CDriverCore::SetEnableHotkey(bool bEnable) {
    m_bEnableHotkey = bEnable;
    m_link.ReadPauseChanged();  // a resting data reader reads again at once
}

int WriteAndWaitCallback(unsigned char* report, int length) {
    const CDriverRecordHold hold;
    CDriverCore* driver = hold.Driver();
    return driver ? driver->Link().WriteAndWait(report, length) : 0;
}

}  // namespace qx::app
