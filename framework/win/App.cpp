/*
 * Keeps the one application object in a file-level pointer that its constructor sets, so that
 * AfxGetApp and AfxGetInstanceHandle can reach it. RunApplication fills in the instance handle and
 * executable name before InitInstance, then runs the top-level message loop. That loop offers each
 * message only to PreTranslateMessage of the object of the window it is addressed to.
 */
#include "framework/win/App.h"

#include <vector>

namespace qx::fw {
namespace {

CWinApp* g_pApp = nullptr;

std::wstring ExecutableName(HINSTANCE instance) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // GetModuleFileNameW returns the buffer size when the path was cut short, so only a length
        // below the size means the whole path fit; otherwise the buffer doubles and the call is
        // retried.
        const DWORD length = ::GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::wstring name(path.data(), length);
            // With no separator, npos + 1 wraps to 0 and nothing is erased; "C:\app\tool.exe"
            // becomes "tool.exe", then "tool".
            name.erase(0, name.find_last_of(L"\\/") + 1);
            if (const std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.resize(dot);
            return name;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    // Only clears the pointer if it still names this object, so destroying a second, older
    // instance leaves the current one reachable.
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

HINSTANCE AfxGetInstanceHandle() {
    if (g_pApp && g_pApp->m_hInstance) return g_pApp->m_hInstance;
    return ::GetModuleHandleW(nullptr);
}

int RunApplication(CWinApp& app, HINSTANCE instance) {
    app.m_hInstance = instance;
    app.m_strExeName = ExecutableName(instance);
    if (!app.InitInstance()) return 0;
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return -1;
        CWnd* target = CWnd::FromHandle(msg.hwnd);
        if (target && target->PreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace qx::fw
