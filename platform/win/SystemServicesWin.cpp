#include "platform/win/SystemServicesWin.h"

#include <windows.h>

namespace qx::platform::win {

std::uint32_t CClockWin::TickCount() { return ::GetTickCount(); }

void CClockWin::Sleep(std::uint32_t ms) { ::Sleep(ms); }

ScreenSize CScreenWin::PrimaryScreenSize() {
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

OsVersionInfo COsVersionWin::Query() {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    OsVersionInfo version;
    version.bStarter = ::GetSystemMetrics(SM_STARTER) != 0;
    // Without a manifest entry for Windows 8.1 or 10 the system answers 6.2,
    // which is what selects the raw-input route.
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return version;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.bWorkstation = info.wProductType == VER_NT_WORKSTATION;
    return version;
}

}  // namespace qx::platform::win
