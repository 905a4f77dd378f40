// The device link's Windows services: the wireless library's exports,
// starting the sibling driver with ShellExecuteW, and the calibration
// window's visibility.
#pragma once

#include <windows.h>

#include "device/DeviceLink.h"

namespace qx::app::win {

class CWirelessLibraryWin : public device::IWirelessLibrary {
public:
    void QueryReceiverVersion(device::WriteAndWaitFn writeAndWait, int znFamily) override;
    int IsWirelessSetting() override;
    void RawData(unsigned char* report, int length) override;
};

class CProgramLauncherWin : public device::IProgramLauncher {
public:
    bool Open(std::u16string_view path) override;
};

// The calibration window, by the address of its handle (it is created
// after the services).
class CCalibrationViewWin : public device::ICalibrationView {
public:
    explicit CCalibrationViewWin(const HWND* window) : m_window(window) {}
    bool IsVisible() override;
    void Hide() override;

private:
    const HWND* m_window;
};

}  // namespace qx::app::win
