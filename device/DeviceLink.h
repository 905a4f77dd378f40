// What the device link (connection monitor and report readers) needs beyond
// the driver's general services: the HID bus, the wireless library, starting
// the sibling driver, the calibration window's visibility, and where decoded
// pen contacts go. Each comes with a do-nothing default, so a driver record
// without a device link behaves as one with no board attached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/HidBus.h"
#include "device/PenReport.h"
#include "device/WirelessDeviceInfo.h"
#include "platform/Handles.h"

namespace qx::device {

// The write-and-wait callback handed to the wireless library.
using WriteAndWaitFn = int (*)(unsigned char* report, int length);

// KVWireless.dll as the report readers use it. Any thread.
class IWirelessLibrary {
public:
    virtual ~IWirelessLibrary() = default;
    // A wireless board was connected, or its receiver asked for it. `znFamily`
    // is 1 for a board of catalogue type "1", else 0.
    virtual void QueryReceiverVersion(WriteAndWaitFn writeAndWait, int znFamily) = 0;
    // Non-zero while the library's pairing dialog wants every command report.
    virtual int IsWirelessSetting() = 0;
    // One command report as read (65 bytes) and the number of bytes read.
    virtual void RawData(unsigned char* report, int length) = 0;

    // The receiver's replies ask for the next step of its query chain.
    // Command reader thread. The blocks passed are the caller's copies,
    // valid only during the call.
    virtual void QueryReceiverID(WriteAndWaitFn) {}
    virtual void QueryReceiverName(WriteAndWaitFn) {}
    virtual void QueryReceiverLockInfo(WriteAndWaitFn) {}
    virtual void QueryTransmitterName(WriteAndWaitFn, WirelessDeviceInfo* /*transmitter*/) {}
    // Non-zero when the 12 identifier bytes name the transmitter paired
    // with this receiver.
    virtual int CompareID(const std::uint8_t* /*identifier*/, const WirelessDeviceInfo* /*transmitter*/) { return 0; }
    virtual void LockTransmitter(WriteAndWaitFn, WirelessDeviceInfo* /*receiver*/, const std::uint8_t* /*identifier*/) {}
    // Both blocks, as they stand now. Command reader or UI thread.
    virtual void SetDeviceInfo(WirelessDeviceInfo* /*receiver*/, WirelessDeviceInfo* /*transmitter*/) {}
    // Shows the library's pairing window, owned by `owner`, in the language
    // of `languageFile`. UI thread.
    virtual void WirelessSetup(std::u16string_view /*languageFile*/, WriteAndWaitFn, platform::WindowHandle /*owner*/) {}
};

// Starting another program ("open" verb, shown normally). UI thread.
class IProgramLauncher {
public:
    virtual ~IProgramLauncher() = default;
    // True when the system started it (ShellExecuteW answered above 32).
    virtual bool Open(std::u16string_view path) = 0;
};

// The full-screen calibration window, as the device link sees it.
class ICalibrationView {
public:
    virtual ~ICalibrationView() = default;
    // Whether it is shown. Any thread.
    virtual bool IsVisible() = 0;
    // Hides it. UI thread.
    virtual void Hide() = 0;
};

// Where a pen report goes once the readers have decided its route: the
// sample collector (calibrations) or hotkey tracking. The pending hotkey
// (a pressed hotkey waiting for its release) belongs to the tracking.
// Called on the reader thread or the raw-input library's thread.
class IPenContactSink {
public:
    virtual ~IPenContactSink() = default;
    // Whether pen reports are samples of a hotkey-position capture now
    // (they then go to CollectCalibrationSample).
    virtual bool IsCapturing() { return false; }
    // A pen report while a screen or hotkey-position calibration runs (its
    // sample is what counts).
    virtual void CollectCalibrationSample(const PenFrame& frame) = 0;
    // A report that decoded to exactly one contact, for hotkey tracking: the
    // contact's position is in the hotkey plane, and frame.bLifted tells
    // whether the report lifts the pen, as read for the report's route.
    virtual void TrackHotkeyContact(const PenFrame& frame) = 0;
    // Whether a pressed hotkey waits for the pen to lift: the data reader
    // then gives up waiting for reports after a while and releases it.
    // Reader thread.
    virtual bool IsWaitingForLift() { return true; }
    // Forget a pending hotkey without firing it.
    virtual void DropPendingHotkey() = 0;
    // The pen is taken as lifted where it was last seen: fire a pending
    // hotkey if the pen was still on it, then forget it.
    virtual void ReleasePendingHotkey() = 0;
};

struct DeviceLinkServices {
    IHidBus& bus;
    IWirelessLibrary& wireless;
    IProgramLauncher& launcher;
    ICalibrationView& calibrationView;
};

// The defaults: a bus without interfaces, a library that does nothing, a
// launcher that fails, a hidden calibration window, a sink that drops all.
DeviceLinkServices NoDeviceLink();
IPenContactSink& NoContactSink();

}  // namespace qx::device
