/*
 * Supplies the do-nothing services behind NoDeviceLink and NoContactSink. The HID bus lists no
 * interface and fails every operation. The wireless library and contact sink ignore every call,
 * the launcher fails, and the calibration view is never visible. Each object is a function-local
 * static, so every call returns references to the same objects for the program's lifetime.
 */
#include "device/DeviceLink.h"

namespace qx::device {

namespace {

class CNoHidBus final : public IHidBus {
public:
    // With no path at index 0, the enumeration loops in CHIDDevice::Open and CountDevices stop at
    // once, so no board is ever found.
    bool InterfacePath(unsigned, std::u16string&) override { return false; }
    bool Open(const std::u16string&, HidHandle&, std::uint32_t*) override { return false; }
    bool Attributes(HidHandle, HidAttributes&) override { return false; }
    bool Capabilities(HidHandle, HidCaps&) override { return false; }
    bool NumInputBuffers(HidHandle, std::uint32_t&) override { return false; }
    // A default HidIoResult has status Failed, so transfers fail at once instead of timing out.
    HidIoResult Read(HidHandle, std::uint8_t*, std::size_t, std::uint32_t, CancelWatch) override { return {}; }
    HidIoResult Write(HidHandle, const std::uint8_t*, std::size_t, std::uint32_t) override { return {}; }
    void Cancel(HidHandle) override {}
    bool FlushQueue(HidHandle) override { return false; }
    void Close(HidHandle) override {}
    int CountClassInterfaces(const InterfaceClassGuid&) override { return 0; }
};

class CNoWireless final : public IWirelessLibrary {
public:
    void QueryReceiverVersion(WriteAndWaitFn, int) override {}
    // Zero means the pairing dialog never asks for command reports.
    int IsWirelessSetting() override { return 0; }
    void RawData(unsigned char*, int) override {}
};

class CNoLauncher final : public IProgramLauncher {
public:
    bool Open(std::u16string_view) override { return false; }
};

class CNoCalibrationView final : public ICalibrationView {
public:
    bool IsVisible() override { return false; }
    void Hide() override {}
};

class CNoContactSink final : public IPenContactSink {
public:
    void CollectCalibrationSample(const PenFrame&) override {}
    void TrackHotkeyContact(const PenFrame&) override {}
    void DropPendingHotkey() override {}
    void ReleasePendingHotkey() override {}
};

}  // namespace

DeviceLinkServices NoDeviceLink() {
    static CNoHidBus bus;
    static CNoWireless wireless;
    static CNoLauncher launcher;
    static CNoCalibrationView view;
    return {bus, wireless, launcher, view};
}

IPenContactSink& NoContactSink() {
    static CNoContactSink sink;
    return sink;
}

}  // namespace qx::device
