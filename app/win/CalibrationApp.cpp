#include "app/win/CalibrationApp.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/DriverMessages.h"
#include "app/StartSwitch.h"
#include "app/win/CalibrationDlg.h"
#include "calibration/win/GdiplusOnDemand.h"
#include "platform/win/WideText.h"

namespace qx::app::win {
namespace {

constexpr const wchar_t* kSingleInstanceMutex = L"{2147F550-9639-4193-A479-D75EBB910C3D}";
// How long a second copy looks for the main window of a copy that is still
// starting.
constexpr DWORD kFindDriverWindowMs = 10000;

// The command line's switches (the arguments after the program's name).
StartRequest ReadStartSwitches() {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::u16string> arguments;
    for (int i = 1; argv && i < count; ++i) arguments.push_back(platform::win::FromWide(argv[i]));
    if (argv) ::LocalFree(argv);
    return ParseStartSwitches(arguments);
}

// Hands `command` to the driver that runs already; its main window may not
// exist yet when that copy is starting too.
void HandToRunningDriver(unsigned command) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (const HWND window = ::FindWindowW(L"#32770", L"Calibration")) {
            ::PostMessageW(window, WM_START_COMMAND, command, 0);
            return;
        }
        if (::GetTickCount() - start > kFindDriverWindowMs) return;
        ::Sleep(100);
    }
}

}  // namespace

BOOL CCalibrationApp::InitInstance() {
    const StartRequest request = ReadStartSwitches();
    if (!request.unknown.empty()) {
        // Said, and then started as without a switch: never a second copy.
        ::MessageBoxW(nullptr, platform::win::Wide(UnknownSwitchText(request.unknown)).c_str(), L"QX Hotkey Driver",
                      MB_OK | MB_ICONWARNING);
    }
    m_hMutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another copy runs: it gets the switch's command; without one this
        // copy leaves silently.
        if (request.command != 0) HandToRunningDriver(request.command);
        return FALSE;
    }
    CCalibrationDlg::UseStartCommand(request.command);

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = 0xFF;  // list view, tree view, bars, tabs, up-down, progress, hot key, animate
    ::InitCommonControlsEx(&controls);

    fw::CWinApp::InitInstance();

    // GDI+ starts with the first calibration screen drawn
    // (calibration::win::StartGdiplusOnDemand), not here: most days it is
    // never needed.
    {
        CCalibrationDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    calibration::win::ShutdownGdiplusOnDemand();
    return FALSE;
}

}  // namespace qx::app::win
