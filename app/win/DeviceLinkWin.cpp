/*
 * Binds the device link's wireless, launcher and calibration-view interfaces to Windows. The
 * wireless calls pass straight to the library exports, and the launcher opens a path through the
 * shell's "open" verb. The view reads the calibration window handle through a pointer at each
 * call, so a window created after the services is still seen.
 */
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

void CWirelessLibraryWin::QueryReceiverID(device::WriteAndWaitFn writeAndWait) { ::QueryReceiverID(writeAndWait); }

void CWirelessLibraryWin::QueryReceiverName(device::WriteAndWaitFn writeAndWait) {
    ::QueryReceiverName(writeAndWait);
}

void CWirelessLibraryWin::QueryReceiverLockInfo(device::WriteAndWaitFn writeAndWait) {
    ::QueryReceiverLockInfo(writeAndWait);
}

void CWirelessLibraryWin::QueryTransmitterName(device::WriteAndWaitFn writeAndWait,
                                               device::WirelessDeviceInfo* transmitter) {
    ::QueryTransmitterName(writeAndWait, transmitter);
}

int CWirelessLibraryWin::CompareID(const std::uint8_t* identifier, const device::WirelessDeviceInfo* transmitter) {
    return ::CompareID(identifier, transmitter);
}

void CWirelessLibraryWin::LockTransmitter(device::WriteAndWaitFn writeAndWait, device::WirelessDeviceInfo* receiver,
                                          const std::uint8_t* identifier) {
    ::LockTransmitter(writeAndWait, receiver, identifier);
}

void CWirelessLibraryWin::SetDeviceInfo(device::WirelessDeviceInfo* receiver, device::WirelessDeviceInfo* transmitter) {
    ::SetDeviceInfo(receiver, transmitter);
}

void CWirelessLibraryWin::WirelessSetup(std::u16string_view languageFile, device::WriteAndWaitFn writeAndWait,
                                        platform::WindowHandle owner) {
    ::WirelessSetup(platform::win::Wide(languageFile).c_str(), writeAndWait, static_cast<HWND>(owner));
}

bool CProgramLauncherWin::Open(std::u16string_view path) {
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", platform::win::Wide(path).c_str(), nullptr, nullptr,
                                             SW_SHOW);
    // ShellExecuteW signals success with a value above 32 and failure with a code of 32 or less,
    // so a result of 2 (file not found) gives false.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool CCalibrationViewWin::IsVisible() {
    // The handle is read through the pointer now, not at construction. A handle that is still null
    // means the window does not exist yet, and that counts as not visible.
    const HWND window = *m_window;
    return window && ::IsWindowVisible(window);
}

void CCalibrationViewWin::Hide() {
    if (const HWND window = *m_window) ::ShowWindow(window, SW_HIDE);
}

}  // namespace qx::app::win
