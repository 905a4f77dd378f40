// The companion libraries' interfaces over their DLL exports (bound at load
// time: the DLLs sit beside the executable).
#pragma once

#include "app/CompanionLibraries.h"

namespace qx::app::win {

// Each method forwards to the hotkey DLL export of the same name. QueryRegKey trims its result to
// `room` characters, and ShowSettingDlg is true only when the export returns exactly 1.
class CHotkeyLibraryWin : public IHotkeyLibrary {
public:
    void SetMainRegKey(std::u16string_view key) override;
    std::optional<std::u16string> QueryRegKey(std::u16string_view name, std::u16string_view section, int family,
                                              std::size_t room) override;
    void WriteRegKey(std::u16string_view name, std::u16string_view text, std::u16string_view section) override;
    void SetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) override;
    void GetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) override;
    bool ShowSettingDlg(std::u16string_view languageFile, int deviceFamily) override;
    bool IsSettingDlgOpen() override;
    void BringSettingDlgToFront() override;
};

// Forwards to the net-share exports; IsSoftwareCalibrationHotkey is true for any non-zero result.
class CNetShareLibraryWin : public INetShareLibrary {
public:
    void SetDriverHwnd(platform::WindowHandle window, float value, int flag) override;
    bool IsSoftwareCalibrationHotkey() override;
};

// StartLibrary returns the library's window and its refresh message number. SendRefresh delivers
// that message synchronously, and only to a window that still exists.
class CRawInputLibraryWin : public IRawInputLibrary {
public:
    platform::WindowHandle StartLibrary(RawReportCallbackFn callback, unsigned* message) override;
    void ShutdownLibrary() override;
    void RegisterRawInput(std::uint16_t vendorId, std::uint16_t productId) override;
    void SendRefresh(platform::WindowHandle window, unsigned message) override;
};

}  // namespace qx::app::win
