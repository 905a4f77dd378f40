// Message tables: each window class lists the messages, commands and control
// notifications it handles, and the handler member that takes each one.
//
//   class CMyDialog : public fw::CDialogImpl<CMyDialog> {
//   public:
//       static std::span<const fw::MessageEntry<CMyDialog>> MessageTable() {
//           static constexpr fw::MessageEntry<CMyDialog> kTable[] = {
//               fw::OnMessage(WM_TIMER, &CMyDialog::OnTimer),
//               fw::OnCommand(ID_MENU_EXIT, &CMyDialog::OnExit),
//               fw::OnControl(IDC_LIST, CBN_SELCHANGE, &CMyDialog::OnSelchange),
//           };
//           return kTable;
//       }
//   };
//
// The first matching entry wins. Windows only.
#pragma once

#include <windows.h>

namespace qx::fw {

enum class EntryKind {
    kMessage,  // any window message: handler(wParam, lParam) -> result
    kCommand,  // WM_COMMAND with an id in [idFirst, idLast] and a notification code
    kNotify,   // WM_NOTIFY from control idFirst with code `code`: handler(wParam, lParam) -> result
};

template <class T>
struct MessageEntry {
    EntryKind kind;
    UINT message;  // kMessage only
    UINT idFirst;
    UINT idLast;
    UINT code;
    LRESULT (T::*onMessage)(WPARAM, LPARAM);  // kMessage and kNotify
    void (T::*onCommand)(UINT id);            // kCommand
};

// A window message.
template <class T>
constexpr MessageEntry<T> OnMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
    return {EntryKind::kMessage, message, 0, 0, 0, handler, nullptr};
}
// A menu command or a button click (notification code 0).
template <class T>
constexpr MessageEntry<T> OnCommand(UINT id, void (T::*handler)(UINT)) {
    return {EntryKind::kCommand, WM_COMMAND, id, id, 0, nullptr, handler};
}
// A range of command ids (notification code 0); the handler gets the id.
template <class T>
constexpr MessageEntry<T> OnCommandRange(UINT first, UINT last, void (T::*handler)(UINT)) {
    return {EntryKind::kCommand, WM_COMMAND, first, last, 0, nullptr, handler};
}
// A control's notification through WM_COMMAND (CBN_SELCHANGE, EN_CHANGE, ...).
template <class T>
constexpr MessageEntry<T> OnControl(UINT id, UINT code, void (T::*handler)(UINT)) {
    return {EntryKind::kCommand, WM_COMMAND, id, id, code, nullptr, handler};
}
// A control's notification through WM_NOTIFY.
template <class T>
constexpr MessageEntry<T> OnNotify(UINT id, UINT code, LRESULT (T::*handler)(WPARAM, LPARAM)) {
    return {EntryKind::kNotify, WM_NOTIFY, id, id, code, handler, nullptr};
}

}  // namespace qx::fw
