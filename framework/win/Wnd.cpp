#include "framework/win/Wnd.h"

namespace qx::fw {
namespace {

// The window property that points at a window's framework object.
constexpr const wchar_t* kObjectProperty = L"qx.fw.CWnd";

}  // namespace

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnCmdMsg(UINT, UINT) { return FALSE; }

CWnd* CWnd::FromHandle(HWND window) {
    return window ? static_cast<CWnd*>(::GetPropW(window, kObjectProperty)) : nullptr;
}

void CWnd::Attach(HWND window) {
    m_hWnd = window;
    ::SetPropW(window, kObjectProperty, this);
}

void CWnd::Detach() {
    if (m_hWnd) ::RemovePropW(m_hWnd, kObjectProperty);
    m_hWnd = nullptr;
}

}  // namespace qx::fw
