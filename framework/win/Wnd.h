// The smallest window class of our dialog framework: a window handle, the
// hooks of message pre-translation and command routing, and the lookup from
// a handle to its object. Windows only.
#pragma once

#include <windows.h>

namespace qx::fw {

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // Looks at a message before it is translated and dispatched. TRUE when
    // it was handled here and must not be dispatched. UI thread.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Routes a command (WM_COMMAND: control or menu id and notification
    // code) to its handler. TRUE when a handler took it. UI thread.
    virtual BOOL OnCmdMsg(UINT id, UINT code);
    // A notification (WM_NOTIFY) that this window sent to its parent, handed
    // back to it before the parent's own handlers see it, so that a control
    // can answer for itself (custom draw, a header click). TRUE when handled
    // here; `result` is then the answer to the notification. UI thread.
    virtual BOOL OnReflectedNotify(NMHDR* header, LRESULT* result);

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    BOOL IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

    // The framework object of a window, or null for a window that is not one
    // of ours. UI thread.
    static CWnd* FromHandle(HWND window);

protected:
    // Links the handle and this object (on WM_INITDIALOG / WM_NCCREATE) and
    // unlinks them (on WM_NCDESTROY).
    void Attach(HWND window);
    void Detach();
};

// Gives a message to PreTranslateMessage of its window and of the windows
// above it, innermost first, up to the first top-level one. TRUE when one of
// them handled it and it must not be dispatched. Message loops call it for
// every message. UI thread.
BOOL WalkPreTranslate(MSG* msg);

// Hands a WM_NOTIFY (its lParam) back to the framework object of the control
// that sent it. TRUE when that control handled it; `result` is then the
// answer. Window procedures of parents call it before their own handling.
BOOL ReflectNotify(LPARAM lParam, LRESULT* result);

}  // namespace qx::fw
