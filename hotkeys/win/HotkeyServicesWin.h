// Windows backends of the hotkey services: KVHotkey.dll's capture calls,
// keybd_event / ShellExecuteW / the mouse, the profile folder in Documents,
// and GetPrivateProfileIntW for the layout file.
#pragma once

#include <memory>
#include <string>

#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyServices.h"

namespace qx::hotkeys::win {

// Each call goes straight to KVHotkey.dll's export of the same name, with its BOOL result turned
// into bool.
class CHotkeyCaptureLibraryWin final : public IHotkeyCaptureLibrary {
public:
    bool IsCalibrationingHotkey() override;
    void GetHotkeSizeInfo(CHotkeyLayout& layout) override;
    void CalibrationHotkeyIndex(int index) override;
};

// Thin calls into user32 and shell32; none reports a failure.
class CInputActionsWin final : public IInputActions {
public:
    void KeyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) override;
    void StartProgram(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                      int showCommand) override;
    void SetCursorPos(int x, int y) override;
    void RightButtonDown() override;
};

// Backs the profile folder with the shell's documents folder and Win32 file handles.
class CProfileFilesWin final : public IProfileFiles {
public:
    std::u16string DocumentsFolder() override;
    bool CreateFolder(std::u16string_view folder) override;
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override;
    bool WriteFileSafely(std::u16string_view path, std::string_view bytes) override;
};

// GetPrivateProfileIntW on one file (a full path).
class CIniFileWin final : public IIniReader {
public:
    explicit CIniFileWin(std::u16string path) : m_path(std::move(path)) {}
    int GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) override;

private:
    // Used as given, so it should be a full path.
    std::u16string m_path;
};

// Open never fails. A missing file shows only as each GetInt returning its default.
class CIniFilesWin final : public IIniFiles {
public:
    std::unique_ptr<IIniReader> Open(std::u16string_view path) override {
        return std::make_unique<CIniFileWin>(std::u16string(path));
    }
};

}  // namespace qx::hotkeys::win
