// MinimalTray.exe: the smallest tray program, the reference the driver's
// idle cost, start-up time and working set are measured against. A hidden
// window, one tray icon, a message loop; it ends on WM_CLOSE or on the
// driver's Exit command (WM_COMMAND 32778), so that the probe ends both the
// same way.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr UINT kIconId = 128;
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr WORD kExitCommand = 32778;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kExitCommand) ::DestroyWindow(window);
        return 0;
    case WM_DESTROY: {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = kIconId;
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        ::PostQuitMessage(0);
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QXMinimalTray";
    if (!::RegisterClassW(&windowClass)) return 1;
    const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"QXMinimalTray", L"QXMinimalTray", WS_OVERLAPPED, 0, 0,
                                          0, 0, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(data.szTip, L"QXMinimalTray", ARRAYSIZE(data.szTip));
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) return 1;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
