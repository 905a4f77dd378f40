/*
 * Links each framework object to its window through a window property that holds the object's
 * pointer: Attach sets it and Detach removes it. FromHandle maps any handle back to its object, or
 * to null when the window has no such property. WalkPreTranslate and ReflectNotify use that lookup
 * to hand messages to the objects of the windows concerned.
 */
#include "framework/win/Wnd.h"

namespace qx::fw {
namespace {

// The window property that points at a window's framework object.
constexpr const wchar_t* kObjectProperty = L"qx.fw.CWnd";

}  // namespace

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnCmdMsg(UINT, UINT) { return FALSE; }

BOOL CWnd::OnReflectedNotify(NMHDR*, LRESULT*) { return FALSE; }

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

BOOL WalkPreTranslate(MSG* msg) {
    for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
        if (CWnd* object = CWnd::FromHandle(window); object && object->PreTranslateMessage(msg)) return TRUE;
        // Stops after the first window without WS_CHILD, so a dialog sees its controls' messages
        // but its owner does not.
        if (!(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

BOOL ReflectNotify(LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // A WM_NOTIFY with a null lParam has no sender to reflect to.
    if (!header) return FALSE;
    CWnd* control = CWnd::FromHandle(header->hwndFrom);
    return control && control->OnReflectedNotify(header, result);
}

}  // namespace qx::fw
