// What `qxtool diag` and `qxtool run-entry` ask of the system they run on:
// files (as the driver sees them), the current user's registry and the HID
// devices present. Backends: win/DiagSystemWin.cpp (the real registry,
// SetupAPI) and posix/DiagSystemPosix.cpp (files only: no registry, no HID
// listing). Tests use a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace qx::tool {

// One HID interface present on the system.
struct HidInterfaceInfo {
    std::u16string path;
    bool bOpened = false;      // opened for reading and writing
    std::uint16_t vendorId = 0;  // from the device, or from its path when it did not open
    std::uint16_t productId = 0;
    bool bCaps = false;  // the report lengths below were read
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
};

class IDiagSystem : public platform::IFiles {
public:
    // Whether this system has a registry; without one every registry read
    // below answers nullopt.
    virtual bool HasRegistry() = 0;
    // HKCU\<key>\<name> as the hotkey companion library reads a setting:
    // REG_SZ or REG_EXPAND_SZ up to the first null, REG_DWORD as decimal
    // text; nullopt when missing, of another type, or longer than `room`
    // characters with its terminator.
    virtual std::optional<std::u16string> ReadUserValue(std::u16string_view key, std::u16string_view name,
                                                        std::size_t room) = 0;
    // The value `name` under HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
    virtual std::optional<std::u16string> ReadRunValue(std::u16string_view name) = 0;
    // Deletes it; true when it is gone afterwards (also when it was missing).
    virtual bool DeleteRunValue(std::u16string_view name) = 0;
    // A value of HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\<program>,
    // as the driver looks it up.
    virtual std::optional<std::u16string> ReadAppPath(std::u16string_view program, std::u16string_view name) = 0;
    // The user's documents folder, ending in a separator; empty when unknown.
    virtual std::u16string DocumentsFolder() = 0;
    // The path under which the core's file readers (XML, language files)
    // open `path`.
    virtual std::u16string OpenablePath(std::u16string_view path) = 0;
    // Whether Windows Installer has a product of the family `upgradeCode`
    // installed other than `product` (both "{GUID}").
    virtual bool OtherRelatedProductInstalled(std::u16string_view upgradeCode, std::u16string_view product) = 0;
    // Every HID interface present; nullopt when this system cannot list them.
    virtual std::optional<std::vector<HidInterfaceInfo>> HidInterfaces() = 0;
};

// Vendor and product id from a HID device path ("...vid_2ab&pid_0501..."),
// zero where the path does not name them.
void IdsFromDevicePath(std::u16string_view path, std::uint16_t& vendorId, std::uint16_t& productId);

}  // namespace qx::tool
