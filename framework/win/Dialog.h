// Dialogs from templates, modal or modeless, with message tables. A modal
// dialog runs a message loop of its own in which every message first passes
// PreTranslateMessage of the windows it is for (innermost first); the quit
// message ends the loop, the dialog is destroyed and the quit message is
// posted again for the loops outside. Windows only; UI thread.
#pragma once

#include <windows.h>

#include <span>

#include "framework/win/MessageMap.h"
#include "framework/win/Wnd.h"

namespace qx::fw {

class CDialog : public CWnd {
public:
    CDialog(UINT templateId, CWnd* parent);
    ~CDialog() override;

    // Creates the dialog, runs it modally and destroys it. Returns the value
    // given to EndDialog (IDOK, IDCANCEL, ...), or -1 when the dialog could
    // not be created or the quit message ended the loop.
    INT_PTR DoModal();
    // Creates the dialog modeless. FALSE when it could not be created.
    BOOL Create(UINT templateId, CWnd* parent);
    // Ends a modal dialog with `result` once the current message is handled;
    // destroys a modeless one.
    void EndDialog(int result);

    // Centres the window against `owner` when that is visible and has a size,
    // otherwise against the work area of its monitor.
    void CenterWindow(HWND owner);

    BOOL PreTranslateMessage(MSG* msg) override;
    // Routes through the message table; IDOK and IDCANCEL not taken there
    // go to OnOK and OnCancel.
    BOOL OnCmdMsg(UINT id, UINT code) override;

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    // Called from a message handler: after it returns, the message also gets
    // the system's default dialog handling.
    void LetDefaultHandle() { m_bLetDefaultHandle = true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // The derived class's message table (CDialogImpl fills these in).
    virtual bool DispatchMessageEntry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    virtual bool DispatchCommandEntry(UINT id, UINT code);

    UINT m_nTemplateId;
    CWnd* m_pParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool m_bModal = false;
    bool m_bLetDefaultHandle = false;
    bool m_bEndModal = false;
    INT_PTR m_nModalResult = -1;
};

// Binds a dialog class to its message table: T provides
// `static std::span<const MessageEntry<T>> MessageTable()`.
template <class T>
class CDialogImpl : public CDialog {
public:
    using CDialog::CDialog;

protected:
    bool DispatchMessageEntry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        T* self = static_cast<T*>(this);
        for (const MessageEntry<T>& entry : T::MessageTable()) {
            const bool match =
                (entry.kind == EntryKind::kMessage && entry.message == message) ||
                (entry.kind == EntryKind::kNotify && message == WM_NOTIFY && lParam &&
                 reinterpret_cast<const NMHDR*>(lParam)->idFrom == entry.idFirst &&
                 reinterpret_cast<const NMHDR*>(lParam)->code == entry.code);
            if (match) {
                result = (self->*entry.onMessage)(wParam, lParam);
                return true;
            }
        }
        return false;
    }

    bool DispatchCommandEntry(UINT id, UINT code) override {
        T* self = static_cast<T*>(this);
        for (const MessageEntry<T>& entry : T::MessageTable()) {
            if (entry.kind == EntryKind::kCommand && id >= entry.idFirst && id <= entry.idLast && code == entry.code) {
                (self->*entry.onCommand)(id);
                return true;
            }
        }
        return false;
    }
};

}  // namespace qx::fw
