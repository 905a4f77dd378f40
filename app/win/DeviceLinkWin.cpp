#include "app/win/DeviceLinkWin.h"

#include <shellapi.h>

#include "companion/KVWireless.h"
#include "platform/win/WideText.h"

namespace qx::app::win {

void CWirelessLibraryWin::QueryReceiverVersion(device::WriteAndWaitFn writeAndWait, int znFamily) {
    ::QueryReceiverVersion(writeAndWait, znFamily);
}

int CWirelessLibraryWin::IsWirelessSetting() { return ::IsWirelessSetting(); }

void CWirelessLibraryWin::RawData(unsigned char* report, int length) { ::RawData(report, length); }

bool CProgramLauncherWin::Open(std::u16string_view path) {
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", platform::win::Wide(path).c_str(), nullptr, nullptr,
                                             SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool CCalibrationViewWin::IsVisible() {
    const HWND window = *m_window;
    return window && ::IsWindowVisible(window);
}

void CCalibrationViewWin::Hide() {
    if (const HWND window = *m_window) ::ShowWindow(window, SW_HIDE);
}

}  // namespace qx::app::win
