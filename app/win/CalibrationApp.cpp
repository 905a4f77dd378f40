#include "app/win/CalibrationApp.h"

#include <commctrl.h>
// GDI+ needs the COM declarations that WIN32_LEAN_AND_MEAN leaves out.
#include <objidl.h>
#include <gdiplus.h>

#include "app/win/CalibrationDlg.h"

namespace qx::app::win {
namespace {

constexpr const wchar_t* kSingleInstanceMutex = L"{2147F550-9639-4193-A479-D75EBB910C3D}";

}  // namespace

BOOL CCalibrationApp::InitInstance() {
    m_hMutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;  // silently: another copy runs

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = 0xFF;  // list view, tree view, bars, tabs, up-down, progress, hot key, animate
    ::InitCommonControlsEx(&controls);

    fw::CWinApp::InitInstance();

    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread, codecs
    ULONG_PTR gdiplusToken = 0;
    const bool bGdiplus = Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) == Gdiplus::Ok;
    {
        CCalibrationDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    if (bGdiplus) Gdiplus::GdiplusShutdown(gdiplusToken);
    return FALSE;
}

}  // namespace qx::app::win
