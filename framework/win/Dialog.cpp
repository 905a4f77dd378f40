/*
 * Builds template dialogs on CWnd. DialogProc links the handle to the object when WM_INITDIALOG
 * carries it in lParam. It then sends each later message through HandleMessage, which gives
 * WM_COMMAND to OnCmdMsg, WM_NOTIFY first to the sending control, and everything else to the
 * message table. DoModal and EndDialog share m_bModal, m_bEndModal and m_nModalResult: DoModal's
 * own loop runs until EndDialog or the window's destruction sets m_bEndModal.
 */
#include "framework/win/Dialog.h"

#include "framework/win/App.h"

namespace qx::fw {
namespace {

// Messages whose result a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
        case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
        case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON: case WM_INITDIALOG:
            return true;
        default:
            return false;
    }
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParent(parent) {}

// Destroying the window here runs WM_NCDESTROY, which detaches the property before the object is
// gone.
CDialog::~CDialog() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

INT_PTR CDialog::DoModal() {
    const HWND owner = m_pParent ? m_pParent->m_hWnd : nullptr;
    // Only an owner that was enabled is disabled, so the re-enable at the end cannot wake an owner
    // that someone else had disabled.
    const bool bDisableOwner = owner && ::IsWindowEnabled(owner);
    if (bDisableOwner) ::EnableWindow(owner, FALSE);

    m_bModal = true;
    m_bEndModal = false;
    m_nModalResult = -1;
    // CreateDialogParamW runs WM_INITDIALOG before it returns, so OnInitDialog may already have
    // called EndDialog; the check at 186 then skips showing and the loop never runs. A null window
    // leaves the result at -1.
    const HWND window = ::CreateDialogParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nTemplateId), owner,
                                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    bool bQuit = false;
    int nQuitCode = 0;
    if (window) {
        if (!m_bEndModal && !::IsWindowVisible(window)) ::ShowWindow(window, SW_SHOWNORMAL);
        while (!m_bEndModal) {
            MSG msg;
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            // The quit message is swallowed here to end this loop; its code is kept and posted
            // again at 209, after the dialog is gone, so the outer loop ends too.
            if (got == 0) {
                bQuit = true;
                nQuitCode = static_cast<int>(msg.wParam);
                m_nModalResult = -1;
                break;
            }
            if (got == -1) break;
            if (!WalkPreTranslate(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    m_bModal = false;
    // Give activation back before the dialog goes, so that the owner and not
    // some other program comes to the front.
    if (bDisableOwner) ::EnableWindow(owner, TRUE);
    if (owner && window && ::GetActiveWindow() == window) ::SetActiveWindow(owner);
    // m_hWnd is already null if the window was destroyed from outside, because WM_NCDESTROY
    // detached it.
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    if (bQuit) ::PostQuitMessage(nQuitCode);
    return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nTemplateId = templateId;
    m_pParent = parent;
    m_bModal = false;
    const HWND window = ::CreateDialogParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(templateId),
                                             parent ? parent->m_hWnd : nullptr, &CDialog::DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

void CDialog::EndDialog(int result) {
    // Without a modal loop to return from, ending a modeless dialog simply destroys it.
    if (!m_bModal) {
        if (m_hWnd) ::DestroyWindow(m_hWnd);
        return;
    }
    m_nModalResult = result;
    m_bEndModal = true;
    // Wakes the loop in case the call did not come from a message of it.
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

void CDialog::CenterWindow(HWND owner) {
    RECT dialog;
    if (!m_hWnd || !::GetWindowRect(m_hWnd, &dialog)) return;
    RECT area{};
    RECT ownerRect{};
    // A minimised owner or one with an empty rectangle gives no useful area, so the monitor's work
    // area is used instead.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner) && ::GetWindowRect(owner, &ownerRect) &&
        ownerRect.right > ownerRect.left && ownerRect.bottom > ownerRect.top) {
        area = ownerRect;
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
        area = monitor.rcWork;
    }
    const LONG width = dialog.right - dialog.left;
    const LONG height = dialog.bottom - dialog.top;
    // Area 0..1920 and width 400 give x = 760; a dialog wider than the area gets a negative offset
    // and overhangs both edges equally.
    const LONG x = area.left + (area.right - area.left - width) / 2;
    const LONG y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Tab, arrows, Enter and Escape move between controls and press the
    // default buttons, as in any dialog.
    return m_hWnd && ::IsDialogMessageW(m_hWnd, msg);
}

BOOL CDialog::OnCmdMsg(UINT id, UINT code) {
    // The table is asked first, so a table entry for IDOK or IDCANCEL replaces OnOK and OnCancel.
    if (DispatchCommandEntry(id, code)) return TRUE;
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

bool CDialog::DispatchMessageEntry(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool CDialog::DispatchCommandEntry(UINT, UINT) { return false; }

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CDialog*>(lParam);
        self->Attach(window);
        // Messages that come before WM_INITDIALOG find no object at 285 and get the default
        // handling.
        return self->OnInitDialog();
    }
    auto* self = static_cast<CDialog*>(CWnd::FromHandle(window));
    if (!self) return FALSE;
    const INT_PTR handled = self->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Detaching after the handler lets it still use m_hWnd, and stops the destructor from
        // destroying the window a second time.
        self->Detach();
        // A modal dialog destroyed from outside ends its loop.
        if (self->m_bModal) self->m_bEndModal = true;
    }
    return handled;
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    bool handled = false;
    // A handler may send a message that re-enters here; saving and restoring the flag keeps the
    // nested message's choice from leaking into the outer one, and the outer one's from being
    // lost.
    const bool bOuterLetDefault = m_bLetDefaultHandle;  // handlers can nest (sent messages)
    m_bLetDefaultHandle = false;
    if (message == WM_COMMAND) {
        handled = OnCmdMsg(LOWORD(wParam), HIWORD(wParam)) != FALSE;
    } else if (message == WM_NOTIFY && ReflectNotify(lParam, &result)) {
        handled = true;
    } else {
        handled = DispatchMessageEntry(message, wParam, lParam, result);
    }
    const bool bLetDefault = m_bLetDefaultHandle;
    m_bLetDefaultHandle = bOuterLetDefault;
    // FALSE tells the dialog manager to apply its default handling.
    if (!handled || bLetDefault) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace qx::fw
