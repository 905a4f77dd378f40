/*
 * Creates the calibration pop-up from a window class that is registered once: a zero-sized,
 * top-most tool window with a white background and the default window procedure. The destructor
 * destroys it if it is still alive.
 */
#include "app/win/CalibrationWindow.h"

namespace qx::app::win {
namespace {

constexpr const wchar_t* kClassName = L"QXHotkeyCalibrationWindow";

ATOM RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc);
}

}  // namespace

CCalibrationWindow::~CCalibrationWindow() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

bool CCalibrationWindow::Create(HWND owner) {
    // The function-local static registers the class only on the first Create. A failed
    // registration is remembered, so every later Create fails too.
    static const ATOM atom = RegisterWindowClass();
    if (!atom) return false;
    m_hWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"Calibration", WS_POPUP, 0, 0, 0, 0,
                               owner, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    return m_hWnd != nullptr;
}

}  // namespace qx::app::win
