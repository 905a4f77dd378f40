// The driver's hidden main window (template 102): the hub that owns the tray
// icon, the settings dialog and the calibration window and takes every
// private message. Its handlers decode a message and call the core
// (CDriverCore); what it does itself is only what needs the window.
// Windows only.
#pragma once

#include <span>

#include "app/DriverCore.h"
#include "app/DriverMessages.h"
#include "app/MainWindow.h"
#include "app/win/CompanionLibrariesWin.h"
#include "app/win/DeviceLinkWin.h"
#include "calibration/win/CalibrationDialog.h"
#include "calibration/win/ProfileDialogs.h"
#include "device/win/HidBusSetupApi.h"
#include "dialogs/win/SettingDialog.h"
#include "framework/win/Dialog.h"
#include "hotkeys/win/HotkeyServicesWin.h"
#include "platform/win/FilesWin.h"
#include "platform/win/NoticesWin.h"
#include "platform/win/RegistryWin.h"
#include "platform/win/SystemServicesWin.h"
#include "platform/win/TrayIconWin.h"
#include "platform/win/UiThreadWin.h"

namespace qx::app::win {

// The Windows backends of the core's services. A base class of the main
// window, so that they exist before the core that uses them.
class CShellServices {
protected:
    explicit CShellServices(const HWND* mainWindow);

    platform::win::CUiThreadWin m_uiThread;
    platform::win::CNoticesWin m_notices;
    platform::win::CTrayIconWin m_trayIcon;
    platform::win::CFilesWin m_files;
    platform::win::CRegistryWin m_registry;
    platform::win::CClockWin m_clock;
    platform::win::CScreenWin m_screen;
    platform::win::COsVersionWin m_osVersion;
    CHotkeyLibraryWin m_hotkeyLibrary;
    CNetShareLibraryWin m_netShare;
    CRawInputLibraryWin m_rawInput;
    device::HidBusSetupApi m_hidBus;
    CWirelessLibraryWin m_wirelessLibrary;
    CProgramLauncherWin m_programLauncher;
    hotkeys::win::CHotkeyCaptureLibraryWin m_hotkeyCapture;
    hotkeys::win::CInputActionsWin m_inputActions;
    hotkeys::win::CProfileFilesWin m_profileFiles;
    hotkeys::win::CIniFilesWin m_hotkeyIniFiles;
};

class CCalibrationDlg : public fw::CDialogImpl<CCalibrationDlg>,
                        private CShellServices,
                        private IMainWindow,
                        public CDriverCore {
public:
    CCalibrationDlg();
    ~CCalibrationDlg() override;

    static std::span<const fw::MessageEntry<CCalibrationDlg>> MessageTable();

    // The HID bus every later main window uses instead of SetupAPI (the
    // simulation build's simulated bus). Before the window is constructed.
    static void UseBoardBus(device::IHidBus* bus);
    // The command of the Start-menu switch the driver was started with (0:
    // none); the window runs it once the board is ready. Before the window
    // is constructed.
    static void UseStartCommand(unsigned command);

    // The calibration screen and the profile dialogs, as the calibration run
    // uses them.
    calibration::ICalibrationScreen& CalibrationScreen() { return m_calibrationWnd; }
    calibration::IProfileDialogs& ProfileDialogs() { return m_profileDialogs; }

    BOOL OnCmdMsg(UINT id, UINT code) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}  // Enter never closes the window

private:
    // Standard messages.
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnQueryDragIcon(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnDeviceChangeMessage(WPARAM event, LPARAM);
    LRESULT OnTimer(WPARAM id, LPARAM);
    LRESULT OnDeviceReady(WPARAM, LPARAM);
    LRESULT OnPowerBroadcastMessage(WPARAM event, LPARAM);
    LRESULT OnStartCommandMessage(WPARAM command, LPARAM);
    // The shell's registered "TaskbarCreated" is no fixed message: it is
    // looked for before the table.
    bool DispatchMessageEntry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Private messages.
    LRESULT OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
    // WM_DISPLAYCHANGE: the new screen size in the low and high words.
    LRESULT OnDisplayChangeMessage(WPARAM, LPARAM size);
    LRESULT OnSetAutoRunMessage(WPARAM on, LPARAM);
    LRESULT OnSetWirelessIdMessage(WPARAM id, LPARAM);
    LRESULT OnLowBatteryMessage(WPARAM, LPARAM);
    LRESULT OnEndCalibrationMessage(WPARAM, LPARAM);
    LRESULT OnCalibrationDoneMessage(WPARAM, LPARAM);
    LRESULT OnGestureAction(WPARAM, LPARAM);
    // Commands.
    void OnExitCommand(UINT);
    void OnBoardButton(UINT id);
    void OnMenuCommand(UINT id);

    // IMainWindow
    platform::WindowHandle Handle() override { return m_hWnd; }
    platform::IconHandle LoadIconFile(std::u16string_view path) override;
    void DestroyIcon(platform::IconHandle icon) override;
    void SetWindowIcons(platform::IconHandle icon) override;
    void HideFromScreenAndTaskbar() override;
    platform::NotifyHandle RegisterBoardNotification() override;
    void UnregisterBoardNotification(platform::NotifyHandle handle) override;
    void EnableBoardButtons(bool enable) override;
    bool IsCalibrationButtonEnabled() override;
    void CreateCalibrationWindow() override;

    calibration::win::CCalibrationDialog m_calibrationWnd{WM_END_CALIBRATION};
    CCalibrationViewWin m_calibrationView{&m_calibrationWnd.m_hWnd};
    calibration::win::CProfileDialogsWin m_profileDialogs{this};
    dialogs::win::CSettingDialog m_settingDlg;
    HWND m_hTaskbarOwner = nullptr;  // hidden owner of the main window
    const UINT m_taskbarCreatedMsg = ::RegisterWindowMessageW(L"TaskbarCreated");
};

}  // namespace qx::app::win
