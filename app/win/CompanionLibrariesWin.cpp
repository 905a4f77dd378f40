/*
 * Forwards the hotkey, net-share and raw-input library interfaces to the DLL exports of the same
 * names, turning UTF-16 views into null-terminated wide strings for each call. QueryRegKey,
 * StartLibrary and SendRefresh add buffer, output and window handling. The rest pass straight
 * through or turn integer results into booleans.
 */
#include "app/win/CompanionLibrariesWin.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "companion/KVHotkey.h"
#include "companion/KVNetShare.h"
#include "companion/KVRawInput.h"
#include "platform/win/WideText.h"

namespace qx::app::win {

using platform::win::FromWide;
using platform::win::Wide;

void CHotkeyLibraryWin::SetMainRegKey(std::u16string_view key) { ::SetMainRegKey(Wide(key).c_str()); }

std::optional<std::u16string> CHotkeyLibraryWin::QueryRegKey(std::u16string_view name, std::u16string_view section,
                                                             int family, std::size_t room) {
    // The library gets no length: the room it may fill is fixed by the name
    // (2048 characters for "LanguageFilePath", else 1024), and the buffer is
    // never smaller than the largest of them.
    std::vector<wchar_t> buffer(std::max(room, kLanguagePathRoom), L'\0');
    // A false return from the export gives no value at all, which callers can tell apart from an
    // empty value.
    if (!::QueryRegKey(Wide(name).c_str(), buffer.data(), Wide(section).c_str(), family)) return std::nullopt;
    std::size_t length = 0;
    while (length < room && buffer[length] != L'\0') ++length;
    return FromWide(std::wstring_view(buffer.data(), length));
}

void CHotkeyLibraryWin::WriteRegKey(std::u16string_view name, std::u16string_view text, std::u16string_view section) {
    ::WriteRegKey(Wide(name).c_str(), Wide(text).c_str(), Wide(section).c_str());
}

void CHotkeyLibraryWin::SetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) { ::SetHotkeSizeInfo(&layout); }

void CHotkeyLibraryWin::GetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) { ::GetHotkeSizeInfo(&layout); }

bool CHotkeyLibraryWin::ShowSettingDlg(std::u16string_view languageFile, int deviceFamily) {
    return ::ShowSettingDlg(Wide(languageFile).c_str(), deviceFamily) == 1;
}

bool CHotkeyLibraryWin::IsSettingDlgOpen() { return ::IsSettingDlgOpen() != FALSE; }

void CHotkeyLibraryWin::BringSettingDlgToFront() { ::BringSettingDlgToFront(); }


bool CNetShareLibraryWin::IsSoftwareCalibrationHotkey() { return ::IsSoftwareCalibrationHotkey() != 0; }

void CNetShareLibraryWin::SetDriverHwnd(platform::WindowHandle window, float value, int flag) {
    ::SetDriverHwnd(static_cast<HWND>(window), value, flag);
}

platform::WindowHandle CRawInputLibraryWin::StartLibrary(RawReportCallbackFn callback, unsigned* message) {
    UINT refresh = 0;
    const HWND window = ::StartLibrary(callback, &refresh);
    // The refresh message number goes back through `message` only when the caller supplies a place
    // for it.
    if (message) *message = refresh;
    return window;
}

void CRawInputLibraryWin::ShutdownLibrary() { ::ShutdownLibrary(); }

void CRawInputLibraryWin::RegisterRawInput(std::uint16_t vendorId, std::uint16_t productId) {
    ::RegisterRawInput(vendorId, productId);
}

void CRawInputLibraryWin::SendRefresh(platform::WindowHandle window, unsigned message) {
    const HWND hwnd = static_cast<HWND>(window);
    // The handle is checked first, so a destroyed window is skipped. SendMessageW returns only
    // after the window has handled the message.
    if (::IsWindow(hwnd)) ::SendMessageW(hwnd, message, 0, 0);
}

}  // namespace qx::app::win
