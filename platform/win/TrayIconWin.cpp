/*
 * Builds NOTIFYICONDATAW records from a TrayIconRecord and passes them to Shell_NotifyIconW to
 * add, change or remove one notification-area icon. The icon is identified by the window and icon
 * id given to CTrayIconWin. Add and Modify send the full record from MakeData, while Delete sends
 * only the identifying fields. The static asserts tie the record's room constants to the shell's
 * field sizes, so texts are cut at the lengths both sides expect.
 */
#include "platform/win/TrayIconWin.h"

#include <shellapi.h>

#include <algorithm>

namespace qx::platform::win {
namespace {

// Copies `text` into a fixed field, cut to the field and always terminated.
template <std::size_t N>
void CopyField(WCHAR (&field)[N], std::u16string_view text) {
    // N includes the terminator: a field of N = 128 keeps at most 127 units.
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), length, field);
    field[length] = L'\0';
}

NOTIFYICONDATAW MakeData(HWND window, unsigned id, unsigned callback, const TrayIconRecord& record) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;  // the whole record of this build, not a fixed old size
    data.hWnd = window;
    data.uID = id;
    // These flags tell the shell which fields to read; a balloon adds NIF_INFO for its own fields.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callback;
    data.hIcon = static_cast<HICON>(record.icon);
    CopyField(data.szTip, record.tip);
    if (record.bBalloon) {
        data.uFlags |= NIF_INFO;
        CopyField(data.szInfo, record.balloonText);
        CopyField(data.szInfoTitle, record.balloonTitle);
        data.uTimeout = TrayIconRecord::kBalloonTimeoutMs;
        // Only NIIF_NOSOUND is set, so the balloon shows no standard icon and plays no sound.
        data.dwInfoFlags = NIIF_NOSOUND;
    }
    return data;
}

static_assert(sizeof(NOTIFYICONDATAW{}.szTip) / sizeof(WCHAR) == TrayIconRecord::kTipRoom + 1);
static_assert(sizeof(NOTIFYICONDATAW{}.szInfo) / sizeof(WCHAR) == TrayIconRecord::kBalloonTextRoom + 1);
static_assert(sizeof(NOTIFYICONDATAW{}.szInfoTitle) / sizeof(WCHAR) == TrayIconRecord::kBalloonTitleRoom + 1);

}  // namespace

bool CTrayIconWin::Add(const TrayIconRecord& record) {
    NOTIFYICONDATAW data = MakeData(m_window.Get(), m_nIconId, m_nCallbackMessage, record);
    return ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

bool CTrayIconWin::Modify(const TrayIconRecord& record) {
    NOTIFYICONDATAW data = MakeData(m_window.Get(), m_nIconId, m_nCallbackMessage, record);
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The shell's answer is ignored, so deleting an icon that was never added has no visible effect.
void CTrayIconWin::Delete() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = m_window.Get();
    data.uID = m_nIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
}

}  // namespace qx::platform::win
