#include "app/win/CalibrationDlg.h"

#include <dbt.h>
#include <shellapi.h>
// mingw-w64's HID header declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include "app/DriverMessages.h"
#include "app/TrayIconModel.h"
#include "app/win/TrayMenuWin.h"
#include "framework/win/App.h"
#include "platform/win/WideText.h"
#include "platform/win/WindowRef.h"
#include "res/resource.h"

namespace qx::app::win {

namespace {
device::IHidBus* g_boardBus = nullptr;
unsigned g_startCommand = 0;
}  // namespace

void CCalibrationDlg::UseBoardBus(device::IHidBus* bus) { g_boardBus = bus; }

void CCalibrationDlg::UseStartCommand(unsigned command) { g_startCommand = command; }

CShellServices::CShellServices(const HWND* mainWindow)
    : m_uiThread(platform::win::WindowRef(mainWindow)),
      m_notices(platform::win::WindowRef(mainWindow)),
      m_trayIcon(platform::win::WindowRef(mainWindow), IDR_MAINFRAME, WM_TRAY_NOTIFY) {}

CCalibrationDlg::CCalibrationDlg()
    : CDialogImpl(IDD_QXHOTKEY_DIALOG, nullptr),
      CShellServices(&m_hWnd),
      CDriverCore(DriverServices{m_uiThread, m_notices, m_trayIcon, m_files, m_registry, m_clock, m_screen,
                                 m_osVersion, m_hotkeyLibrary, m_netShare, m_rawInput, *this, m_settingDlg,
                                 &m_calibrationWnd, &m_profileDialogs},
                  HotkeyServices{m_hotkeyCapture, m_inputActions, m_profileFiles, &m_hotkeyIniFiles}),
      m_settingDlg(this, m_files, m_uiThread) {
    m_hIcon = ::LoadIconW(fw::AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    AttachDeviceLink({g_boardBus ? *g_boardBus : m_hidBus, m_wirelessLibrary, m_programLauncher, m_calibrationView});
    SetStartCommand(g_startCommand);
}

CCalibrationDlg::~CCalibrationDlg() {
    // Before anything of the window goes: library callbacks find no record
    // from here on, and one already inside it is waited for. It may be
    // sending to this thread, so sent messages are taken meanwhile.
    WithdrawFromCallbacks([] {
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        ::Sleep(1);
    });
    // The readers use the window's services: they end before those go. A
    // reader may be sending to this thread (the ready steps, the buttons), so
    // sent messages are taken while they finish.
    Link().ReleaseReaders();
    const DWORD start = ::GetTickCount();
    while (Link().ActiveReaders() > 0 && ::GetTickCount() - start < 2000) {
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        ::Sleep(5);
    }
    Link().StopReaders();
    if (m_hTaskbarOwner) ::DestroyWindow(m_hTaskbarOwner);
}

std::span<const fw::MessageEntry<CCalibrationDlg>> CCalibrationDlg::MessageTable() {
    using D = CCalibrationDlg;
    static constexpr fw::MessageEntry<D> kTable[] = {
        fw::OnMessage(WM_PAINT, &D::OnPaint),
        fw::OnMessage(WM_QUERYDRAGICON, &D::OnQueryDragIcon),
        fw::OnMessage(WM_DESTROY, &D::OnDestroy),
        fw::OnMessage(WM_DEVICECHANGE, &D::OnDeviceChangeMessage),
        fw::OnMessage(WM_TIMER, &D::OnTimer),
        fw::OnMessage(WM_TRAY_NOTIFY, &D::OnTrayNotify),
        fw::OnMessage(WM_DISPLAYCHANGE, &D::OnDisplayChangeMessage),
        fw::OnMessage(WM_SET_AUTORUN, &D::OnSetAutoRunMessage),
        fw::OnMessage(WM_SET_WIRELESS_ID, &D::OnSetWirelessIdMessage),
        fw::OnMessage(WM_LOW_BATTERY, &D::OnLowBatteryMessage),
        fw::OnMessage(WM_END_CALIBRATION, &D::OnEndCalibrationMessage),
        fw::OnMessage(WM_CALIBRATION_DONE, &D::OnCalibrationDoneMessage),
        fw::OnMessage(WM_DEVICE_READY, &D::OnDeviceReady),
        fw::OnMessage(WM_GESTURE_ACTION, &D::OnGestureAction),
        fw::OnMessage(WM_POWERBROADCAST, &D::OnPowerBroadcastMessage),
        fw::OnMessage(WM_START_COMMAND, &D::OnStartCommandMessage),
        fw::OnCommand(ID_MENU_EXIT, &D::OnExitCommand),
        fw::OnCommandRange(IDC_NEW_CALIBRATION, IDC_OPEN_PROFILE, &D::OnBoardButton),
        fw::OnCommandRange(ID_MENU_HOTKEY_SETTINGS, ID_MENU_USER_PROFILE, &D::OnMenuCommand),
    };
    return kTable;
}

BOOL CCalibrationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return CDriverCore::OnInitDialog() ? TRUE : FALSE;
}

BOOL CCalibrationDlg::OnCmdMsg(UINT id, UINT code) {
    // Other programs start a calibration with commands 50001-50003; the
    // command then goes on through the ordinary routing.
    OnOutsideCommand(id, code);
    return CDialog::OnCmdMsg(id, code);
}

BOOL CCalibrationDlg::PreTranslateMessage(MSG* msg) {
    // Keys go to the control with the focus; the dialog's key handling would
    // turn Enter and Escape on any of them into the default button (Exit) or
    // IDCANCEL.
    const bool bToMainWindow = msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd);
    if (CDriverCore::SwallowsKey(msg->message, static_cast<unsigned>(msg->wParam), bToMainWindow)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- Standard messages ----

LRESULT CCalibrationDlg::OnPaint(WPARAM, LPARAM) {
    if (!::IsIconic(m_hWnd)) {
        LetDefaultHandle();
        return 0;
    }
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON);
    const int iconHeight = ::GetSystemMetrics(SM_CYICON);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    ::DrawIcon(dc, x, y, static_cast<HICON>(m_hIcon));
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CCalibrationDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

LRESULT CCalibrationDlg::OnDestroy(WPARAM, LPARAM) {
    ShutdownBeforeWindow();
    ReleaseAfterWindow();
    return 0;
}

LRESULT CCalibrationDlg::OnDeviceChangeMessage(WPARAM event, LPARAM) {
    return OnDeviceChange(static_cast<unsigned>(event)) ? TRUE : FALSE;
}

LRESULT CCalibrationDlg::OnTimer(WPARAM id, LPARAM) {
    // Every timer fires once per setting; timer 1000 runs the detection pass.
    CDriverCore::OnTimer(static_cast<unsigned>(id));
    LetDefaultHandle();
    return 0;
}

LRESULT CCalibrationDlg::OnDeviceReady(WPARAM wParam, LPARAM lParam) {
    return CDriverCore::OnDeviceReady(wParam, lParam);
}

LRESULT CCalibrationDlg::OnPowerBroadcastMessage(WPARAM event, LPARAM) {
    return OnPowerBroadcast(static_cast<unsigned>(event)) ? TRUE : FALSE;
}

bool CCalibrationDlg::DispatchMessageEntry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == m_taskbarCreatedMsg && m_taskbarCreatedMsg != 0) {
        OnTaskbarCreated();
        result = 0;
        return true;
    }
    return CDialogImpl::DispatchMessageEntry(message, wParam, lParam, result);
}

// ---- Private messages ----

LRESULT CCalibrationDlg::OnStartCommandMessage(WPARAM command, LPARAM) {
    return OnStartCommand(static_cast<unsigned>(command));
}

LRESULT CCalibrationDlg::OnTrayNotify(WPARAM, LPARAM mouseMessage) {
    // The shell reports a click on the balloon in the same message as the
    // mouse. (Its end is not acted on: the shell may report the end of a
    // balloon that a newer one replaced, and only a shown balloon is
    // clicked.)
    if (mouseMessage == NIN_BALLOONUSERCLICK) {
        OnTrayBalloonClicked();
        return 1;
    }
    if (OpensTrayMenu(static_cast<unsigned>(mouseMessage)))
        ShowTrayMenu(fw::AfxGetInstanceHandle(), m_hWnd, PrepareTrayMenu());
    return 1;
}

LRESULT CCalibrationDlg::OnDisplayChangeMessage(WPARAM, LPARAM size) {
    OnDisplayChange(LOWORD(size), HIWORD(size));
    return 0;
}

LRESULT CCalibrationDlg::OnSetAutoRunMessage(WPARAM on, LPARAM) { return OnSetAutoRun(on); }

LRESULT CCalibrationDlg::OnSetWirelessIdMessage(WPARAM id, LPARAM) { return OnSetWirelessId(id); }

LRESULT CCalibrationDlg::OnLowBatteryMessage(WPARAM, LPARAM) { return CDriverCore::OnLowBatteryMessage(); }

LRESULT CCalibrationDlg::OnEndCalibrationMessage(WPARAM, LPARAM) { return OnEndCalibration(); }

LRESULT CCalibrationDlg::OnCalibrationDoneMessage(WPARAM, LPARAM) { return OnCalibrationDone(); }

LRESULT CCalibrationDlg::OnGestureAction(WPARAM wParam, LPARAM) {
    return CDriverCore::OnGestureAction(wParam);
}

// ---- Commands ----

void CCalibrationDlg::OnExitCommand(UINT) { OnCancel(); }

void CCalibrationDlg::OnBoardButton(UINT id) {
    if (id == IDC_NEW_CALIBRATION)
        OnNewCalibration();
    else
        OnOpenProfile();
}

void CCalibrationDlg::OnMenuCommand(UINT id) {
    switch (id) {
        case ID_MENU_HOTKEY_SETTINGS: OnHotkeyCalibration(); break;
        case ID_MENU_WIRELESS_SETTINGS: OnWirelessSettings(); break;
        case ID_MENU_CALIBRATION: OnCalibration(); break;
        case ID_MENU_SETTINGS: OnSettings(); break;
        case ID_MENU_USER_PROFILE: OnUserProfile(); break;
        default: break;
    }
}

// ---- What the core asks of the window ----

platform::IconHandle CCalibrationDlg::LoadIconFile(std::u16string_view path) {
    return ::LoadImageW(nullptr, platform::win::Wide(path).c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
}

void CCalibrationDlg::DestroyIcon(platform::IconHandle icon) { ::DestroyIcon(static_cast<HICON>(icon)); }

void CCalibrationDlg::SetWindowIcons(platform::IconHandle icon) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void CCalibrationDlg::HideFromScreenAndTaskbar() {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    style = (style & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, style);
    // Wine's taskbar lists every visible window without an owner, tool
    // window or not; an owner that is never shown keeps this one off it
    // there as well (no taskbar lists owned windows).
    m_hTaskbarOwner = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        fw::AfxGetInstanceHandle(), nullptr);
    if (m_hTaskbarOwner)
        ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(m_hTaskbarOwner));
}

platform::NotifyHandle CCalibrationDlg::RegisterBoardNotification() {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    ::HidD_GetHidGuid(&filter.dbcc_classguid);
    return ::RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CCalibrationDlg::UnregisterBoardNotification(platform::NotifyHandle handle) {
    ::UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(handle));
}

void CCalibrationDlg::EnableBoardButtons(bool enable) {
    ::EnableWindow(GetDlgItem(IDC_NEW_CALIBRATION), enable);
    ::EnableWindow(GetDlgItem(IDC_OPEN_PROFILE), enable);
}

bool CCalibrationDlg::IsCalibrationButtonEnabled() { return ::IsWindowEnabled(GetDlgItem(IDC_NEW_CALIBRATION)); }

void CCalibrationDlg::CreateCalibrationWindow() { m_calibrationWnd.Create(this); }

}  // namespace qx::app::win
