// What the hotkey code asks of the system and of the hotkey companion
// library, one small interface each. Windows backends live in win/; tests
// use recording fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/HotkeyLayout.h"

namespace qx::hotkeys {

// KVHotkey.dll's hotkey-position capture. Every call: any thread.
class IHotkeyCaptureLibrary {
public:
    virtual ~IHotkeyCaptureLibrary() = default;

    // True while the library's hotkey-position capture runs.
    virtual bool IsCalibrationingHotkey() = 0;
    // Writes the library's current layout into `layout`.
    virtual void GetHotkeSizeInfo(CHotkeyLayout& layout) = 0;
    // Tells the library that hotkey `index` was captured; 22 ends the capture.
    virtual void CalibrationHotkeyIndex(int index) = 0;
};

// Key strokes, the mouse and program starts. Every call: any thread; none
// waits for what it started.
class IInputActions {
public:
    // keybd_event's flags.
    static constexpr std::uint32_t kExtendedKey = 0x0001;
    static constexpr std::uint32_t kKeyUp = 0x0002;
    // ShowWindow commands.
    static constexpr int kShowHide = 0;
    static constexpr int kShowNormal = 1;

    virtual ~IInputActions() = default;

    // One synthetic key event (keybd_event).
    virtual void KeyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) = 0;
    // Starts `file` with `parameters` (ShellExecuteW without owner window or
    // working folder; empty parameters pass none). The result is not reported.
    virtual void StartProgram(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                              int showCommand) = 0;
    // Moves the cursor to (x, y) in screen pixels.
    virtual void SetCursorPos(int x, int y) = 0;
    // Presses the right mouse button where the cursor is (no release).
    virtual void RightButtonDown() = 0;
};

// The per-user profile folder and whole-file reads and writes in it.
class IProfileFiles {
public:
    virtual ~IProfileFiles() = default;

    // The user's documents folder without a trailing separator; empty when
    // the system cannot tell. Any thread.
    virtual std::u16string DocumentsFolder() = 0;
    // Creates `folder` when it is missing (its parent must exist). True when
    // it exists afterwards. Any thread.
    virtual bool CreateFolder(std::u16string_view folder) = 0;
    // The first `maxBytes` bytes of a file (all of a smaller one); nullopt
    // when it cannot be opened or read. Any thread.
    virtual std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) = 0;
    // Replaces the file at `path` with `bytes` as one step: the bytes go to a
    // new file beside it, which then takes the old one's place. On any
    // failure returns false and leaves the previous file as it was. Any thread.
    virtual bool WriteFileSafely(std::u16string_view path, std::string_view bytes) = 0;
};

}  // namespace qx::hotkeys
