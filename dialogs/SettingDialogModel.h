// The settings dialog's own logic, without a window: the language list from
// the "Lang" folder, the texts of the chosen language (previewed in the
// dialog at once) with the device-status text, and what OK hands back.
// The Windows dialog (win/SettingDialog.*) puts these on its controls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/UiThread.h"

namespace qx::dialogs {

// Posted by OK to the main window (WM_USER + 10); wParam 1 turns Auto Run
// on, anything else off; lParam 0.
inline constexpr unsigned WM_SET_AUTORUN = 0x0400 + 10;

using BoardId = std::array<std::uint8_t, 12>;

class CSettingDialogModel {
public:
    // Set by the Settings command before each run unless said otherwise.
    bool m_bEnableHotkey = false;   // "Enable Hotkey"; read back after OK
    int m_nFirmwareVersion = 0;     // shown divided by ten; set only while connected
    bool m_bConnected = false;
    bool m_bWireless = false;       // set only while connected
    bool m_bAutoRun = false;        // "Auto Run"
    BoardId m_boardId{};            // the board's identity; set only while connected
    std::u16string m_strLanguageFile;  // shown and selected; read back after OK
    // Full paths of the listed language files, one per list entry.
    std::vector<std::u16string> m_languagePaths;

    struct LanguageList {
        std::vector<std::u16string> names;  // display names, in list order
        int selected = -1;                  // -1: nothing selected
    };
    // Rebuilds the list from "Lang\*.xml" in `driverDirectory`: files with
    // the archive attribute that are well formed and whose `Tavlo` text is
    // exactly "3", in the order the file system gives them. The entry whose
    // path equals m_strLanguageFile ignoring case is selected. UI thread.
    LanguageList FillLanguageList(platform::IFiles& files, std::u16string_view driverDirectory);

    // The texts of m_strLanguageFile for the dialog's controls. A text that
    // is absent (nullopt) leaves the control's own text; the status text is
    // always put on its control.
    struct Texts {
        std::optional<std::u16string> ok, cancel, title, devInfo, selectLanguage, autoRun;
        std::u16string status;
    };
    Texts ApplyLanguage() const;

    // A new entry was chosen in the list: it becomes m_strLanguageFile.
    // An index outside the list changes nothing.
    void OnSelchangeLanguage(int index);

    // OK: takes the two check boxes and posts WM_SET_AUTORUN with the Auto
    // Run state to the main window (also when it did not change). UI thread.
    void OnOK(bool bAutoRunChecked, bool bEnableHotkeyChecked, platform::IUiThread& ui);
};

// The modal settings dialog as the Settings command drives it. The Windows
// dialog implements it; tests script the user's answer.
class ISettingDialog {
public:
    virtual ~ISettingDialog() = default;
    virtual CSettingDialogModel& Model() = 0;
    // Whether the dialog window exists (a modal run is going on).
    virtual bool IsOpen() = 0;
    // Brings the open dialog to the front.
    virtual void Show() = 0;
    // Runs the dialog modally; true when it ended with OK.
    virtual bool RunModal() = 0;
};

}  // namespace qx::dialogs
