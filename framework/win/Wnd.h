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

}  // namespace qx::fw
