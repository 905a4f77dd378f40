// What the driver asks of its companion libraries, one interface per
// library. The Windows backends (win/CompanionLibrariesWin.cpp) call the
// libraries' exported functions; tests use recording fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/HotkeyLayout.h"
#include "platform/Handles.h"

namespace qx::app {

// KVHotkey.dll: the driver's settings (text values in sections below one
// main registry key) and the hotkey-size dialog with its hotkey capture.
class IHotkeyLibrary {
public:
    // The caller's room for a setting's text, in characters including the
    // terminating null: 1024, or 2048 for "LanguageFilePath".
    static constexpr std::size_t kSettingRoom = 1024;
    static constexpr std::size_t kLanguagePathRoom = 2048;

    virtual ~IHotkeyLibrary() = default;

    // Sets the registry key below which every later value lives. Called once,
    // before any other call. UI thread.
    virtual void SetMainRegKey(std::u16string_view key) = 0;
    // The text of value `name` in `section`, nullopt when it is absent.
    // `family` is 0 except for the whiteboard size; `room` the buffer room
    // the library is given. Any thread.
    virtual std::optional<std::u16string> QueryRegKey(std::u16string_view name, std::u16string_view section,
                                                      int family, std::size_t room) = 0;
    // Stores `text` as value `name` in `section`. Any thread.
    virtual void WriteRegKey(std::u16string_view name, std::u16string_view text, std::u16string_view section) = 0;
    // Hands the current hotkey layout to the library. UI thread.
    virtual void SetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) = 0;
    // Writes the library's current layout (the one handed to it, with the
    // values confirmed in its dialog) into `layout`. UI thread.
    virtual void GetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) = 0;
    // Shows the hotkey-size dialog in the language of `languageFile` and
    // returns when it closes: true after OK, false after Cancel or when it
    // could not be shown (or was open already). The dialog is modal, but the
    // caller's windows keep receiving their messages meanwhile, so the
    // driver's own commands can arrive while it is open. UI thread.
    virtual bool ShowSettingDlg(std::u16string_view languageFile, int deviceFamily) = 0;
    // Whether the hotkey-size dialog is open. UI thread.
    virtual bool IsSettingDlgOpen() = 0;
    // Brings the open hotkey-size dialog to the front; nothing when none is
    // open. UI thread.
    virtual void BringSettingDlgToFront() = 0;
    // (Whether the dialog's position capture runs is asked through the
    // hotkeys' own hotkeys::IHotkeyCaptureLibrary.)
};

// KVNetShare.dll: the area shared with the sibling driver.
class INetShareLibrary {
public:
    virtual ~INetShareLibrary() = default;

    // Publishes the main window; the two values are passed on unchanged.
    // UI thread.
    virtual void SetDriverHwnd(platform::WindowHandle window, float value, int flag) = 0;
    // True while the sibling driver asks the data reader to pause. Any thread.
    virtual bool IsSoftwareCalibrationHotkey() { return false; }
};

// Called by the raw-input library for each report of the registered device,
// on the library's own thread.
using RawReportCallbackFn = void (*)(unsigned char* data, int length);

// KVRawInput.dll: pen reports through raw input (operating-system level 3).
class IRawInputLibrary {
public:
    virtual ~IRawInputLibrary() = default;

    // Starts the library's own thread and window. Returns that window (null
    // on failure) and writes the message number of its refresh message to
    // `message`. UI thread.
    virtual platform::WindowHandle StartLibrary(RawReportCallbackFn callback, unsigned* message) = 0;
    // Stops the library. UI thread.
    virtual void ShutdownLibrary() = 0;
    // Reports of the board with these ids arrive through the callback from
    // now on. UI thread.
    virtual void RegisterRawInput(std::uint16_t /*vendorId*/, std::uint16_t /*productId*/) {}
    // When `window` (the library's) still exists, sends it `message` with
    // both parameters 0 and waits until it was handled. UI thread.
    virtual void SendRefresh(platform::WindowHandle /*window*/, unsigned /*message*/) {}
};

}  // namespace qx::app
