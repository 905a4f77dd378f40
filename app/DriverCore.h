// The driver's main window record and the logic of its handlers that needs no
// window. The Windows main window (win/CalibrationDlg.*) derives from it: its
// handlers decode a message and call the matching operation here. Tests build
// it with fake services.
//
// Members keep the names of the record; later work (HID device access, the
// connection monitor, the report readers, calibration, hotkeys) adds its
// members and handlers here, in the group of its concern.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/CompanionLibraries.h"
#include "app/MainWindow.h"
#include "app/TrayMenuModel.h"
#include "device/WirelessDeviceInfo.h"
#include "dialogs/SettingDialogModel.h"
#include "hotkeys/HotkeyLayout.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Notices.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/TrayIcon.h"
#include "platform/UiThread.h"

namespace qx::app {

// The services the core reaches the system through. All must outlive the core.
struct DriverServices {
    platform::IUiThread& ui;
    platform::INotices& notices;
    platform::ITrayIcon& tray;
    platform::IFiles& files;
    platform::IRegistry& registry;
    platform::IClock& clock;
    platform::IScreen& screen;
    platform::IOsVersion& os;
    IHotkeyLibrary& hotkeyLibrary;
    INetShareLibrary& netShare;
    IRawInputLibrary& rawInput;
    IMainWindow& window;
    dialogs::ISettingDialog& settingDialog;
};

// Stand-in for an HID interface of the board until the device link joins the
// record: it only tells whether the interface is open, which is all the shell
// asks of it (tray icon, buttons, shutdown).
class CBoardInterfaceSlot {
public:
    bool IsOpen() const { return m_bOpen.load(); }
    void MarkOpen() { m_bOpen = true; }
    void Close() { m_bOpen = false; }

private:
    std::atomic<bool> m_bOpen{false};
};

class CDriverCore;
// The one driver record of the process; worker threads and library callbacks
// reach it through this pointer. Written on the UI thread only.
extern std::atomic<CDriverCore*> g_pCalibrationDlg;

class CDriverCore {
public:
    explicit CDriverCore(const DriverServices& services);
    virtual ~CDriverCore();
    CDriverCore(const CDriverCore&) = delete;
    CDriverCore& operator=(const CDriverCore&) = delete;

    // ---- Start and stop (UI thread) ----

    // The driver's part of the main window's initialisation, after the base
    // dialog's. Ends with the quit message when Easiteach's automation
    // program is missing. Returns TRUE as a dialog's initialisation does.
    bool OnInitDialog();
    // Shutdown before the window goes: raw-input library, usage record,
    // readers and board interface, tray icon.
    void ShutdownBeforeWindow();
    // Shutdown after the base window's own: device notification and icons.
    void ReleaseAfterWindow();

    // ---- Private messages and commands (UI thread) ----

    // WM_SET_AUTORUN: 1 writes the Run entry (the quoted executable path),
    // anything else deletes it; then stores "AutoRun". Returns 1.
    std::intptr_t OnSetAutoRun(std::uintptr_t wParam);
    // WM_DEVICECHANGE: an arrival or a completed removal (re)starts the
    // detection timer, so a burst of events gives one pass. Returns TRUE.
    bool OnDeviceChange(unsigned event);
    // WM_SET_WIRELESS_ID: the new id goes into both wireless blocks. Returns 0.
    std::intptr_t OnSetWirelessId(std::uintptr_t wParam);
    // Commands from outside (50001-50003 with notification code 0) start a
    // calibration like the menu's "Calibration". True when it was one.
    bool OnOutsideCommand(unsigned id, unsigned code);
    // Whether the main window swallows a message before dialog handling:
    // Enter and Escape going to the window itself never close it.
    static bool SwallowsKey(unsigned message, unsigned key, bool bToMainWindow);

    // Buttons 1001 and 1002. (The calibration run fills these in: a new
    // screen calibration, and loading a saved profile.)
    void OnNewCalibration() {}
    void OnOpenProfile() {}

    // Tray menu commands.
    void OnCalibration();        // 32781 and the outside commands
    void OnUserProfile();        // 32783
    void OnHotkeyCalibration();  // 32779
    void OnWirelessSettings();   // 32780
    void OnSettings();           // 32782

    // ---- Tray ----

    void AddTrayIcon();  // UI thread
    // Shows `message` in a balloon and refreshes icon and tip. Any thread.
    void ShowTrayBalloon(std::u16string_view message);
    void DeleteTrayIcon();  // UI thread
    // The menu to show for a click on the icon. UI thread.
    TrayMenuModel PrepareTrayMenu();

    // ---- Helpers for every part ----

    // The folder of the running executable, ending in a separator.
    std::u16string GetModuleDirectory();
    // The operating-system level 0 to 3 (3: the raw-input route).
    int GetOsGeneration();

    // ---- The record ----

    // Board found by the connection monitor.
    std::uint16_t m_vendorId = 0;
    std::uint16_t m_productId = 0;

    // Settings.
    bool m_bAutoRun = true;
    std::atomic<bool> m_bEnableHotkey{true};

    // Flags shared with the reader threads.
    std::atomic<bool> m_bReplyReceived{false};
    std::atomic<bool> m_bReading{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bWireless{false};

    // Icons: the window's own (the resource icon, or the driver icon file) and
    // the three icon files, owned here and destroyed at shutdown.
    platform::IconHandle m_hIcon = nullptr;
    platform::IconHandle m_hIconDriver = nullptr;
    platform::IconHandle m_hIconConnect = nullptr;
    platform::IconHandle m_hIconDisconnect = nullptr;

    // Board interfaces. (The device link replaces these slots with its HID
    // device objects and adds the device list of the last detection pass.)
    CBoardInterfaceSlot m_hidDevice;
    CBoardInterfaceSlot m_hidDevice2;
    platform::NotifyHandle m_hDevNotify = nullptr;

    // Calibration. (The calibration run adds its bookkeeping here.)
    int m_calibScreenCx = 0;
    int m_calibScreenCy = 0;
    int m_nCalibPointCount = 0;

    // Raw-input library.
    unsigned m_rawInputMsg = 0;
    platform::WindowHandle m_hRawInputWnd = nullptr;

    // Board state read from the board.
    std::atomic<int> m_nFirmwareVersion{0};
    int m_nDeviceFamily = 0;  // 0: ZN family, otherwise YL
    device::WirelessDeviceInfo m_receiverInfo{};
    device::WirelessDeviceInfo m_transmitterInfo{};
    int m_nBatteryWarnCount = 0;
    std::uint32_t m_dwBatteryWarnTick = 0;
    dialogs::BoardId m_boardId{};
    dialogs::BoardId m_recordBoardId{};
    std::uint32_t m_dwUsageTick = 0;

    // Screen at start.
    int m_screenCx = 0;
    int m_screenCy = 0;

    // Hotkeys. (The hotkey layout work adds the 50-entry position table.)
    int m_nWhiteboardWidth = 0;
    int m_nWhiteboardHeight = 0;
    int m_nHotkeyCalibIndex = 0;
    hotkeys::CHotkeyLayout m_hotkeyLayout{};

    // Easiteach's automation program; empty when not found.
    std::u16string m_strAutomationExe;

protected:
    DriverServices m_services;

private:
    // Steps of OnInitDialog, in their order.
    void LoadDriverIcon();
    void HandMainKeyToLibrary();
    void LoadStatusIcons();
    void ReadScreenSize();
    void LoadLanguageFile();
    void ResetBoardState();
    void RefreshBoardButtons();
    bool CheckAutomationProgram();
    void ReadStartSettings();
    void StartDetectionTimer();
    void StartRawInput();

    // Hooks that later work fills in; for now they do nothing.
    void ResetCalibrationState() {}       // gesture state and whiteboard size
    void LoadWhiteboardSize() {}          // whiteboard size from the settings
    void LoadHotkeyLayout() {}            // "Resource\Hotkey.ini"
    void LoadHotkeyProfile() {}           // the per-user hotkey positions
    void UpdateUsageRecord(bool /*bOpen*/) {}  // the board's usage record

    platform::IconHandle CurrentTrayIcon();
    std::u16string TrayTitle();
};

// Given to the raw-input library; hands each report to the driver record
// once it exists. Runs on the library's thread.
void RawReportCallback(unsigned char* data, int length);

}  // namespace qx::app
