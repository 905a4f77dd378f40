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
    void QueryReceiverID(device::WriteAndWaitFn writeAndWait) override;
    void QueryReceiverName(device::WriteAndWaitFn writeAndWait) override;
    void QueryReceiverLockInfo(device::WriteAndWaitFn writeAndWait) override;
    void QueryTransmitterName(device::WriteAndWaitFn writeAndWait, device::WirelessDeviceInfo* transmitter) override;
    int CompareID(const std::uint8_t* identifier, const device::WirelessDeviceInfo* transmitter) override;
    void LockTransmitter(device::WriteAndWaitFn writeAndWait, device::WirelessDeviceInfo* receiver,
                         const std::uint8_t* identifier) override;
    void SetDeviceInfo(device::WirelessDeviceInfo* receiver, device::WirelessDeviceInfo* transmitter) override;
    void WirelessSetup(std::u16string_view languageFile, device::WriteAndWaitFn writeAndWait,
                       platform::WindowHandle owner) override;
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
