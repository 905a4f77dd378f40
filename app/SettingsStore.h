// Where the driver's settings come from: "Resource\Profile.sys" beside the
// executable names the main registry key and the Run value name; the setting
// values themselves are texts in sections below the main key, kept by the
// hotkey companion library. A missing file or value falls back to its
// default; nothing is reported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CompanionLibraries.h"
#include "platform/Files.h"

namespace qx::app {

inline constexpr std::u16string_view kProfileSysFile = u"Resource\\Profile.sys";
inline constexpr std::u16string_view kDefaultMainRegKey = u"Software\\Korvel\\";
inline constexpr std::u16string_view kDefaultRunValueName = u"QXHotkeyDriver";
inline constexpr std::u16string_view kDefaultLanguageFile = u"Lang\\en_US.xml";

inline constexpr std::u16string_view kSettingsSection = u"Settings";
inline constexpr std::u16string_view kLanguageFilePathValue = u"LanguageFilePath";
inline constexpr std::u16string_view kEnableHotkeyValue = u"EnableHotkey";
inline constexpr std::u16string_view kAutoRunValue = u"AutoRun";

// The lines of "Resource\Profile.sys" in `driverDirectory`, without their
// line ends, single-byte text in the system's code page; nullopt when the
// file cannot be read. Any thread.
std::optional<std::vector<std::u16string>> ReadProfileLines(platform::IFiles& files,
                                                            std::u16string_view driverDirectory);
// Line 1: the main registry key; "Software\Korvel\" without the file, empty
// when the file has no first line. Any thread.
std::u16string ReadMainRegKey(platform::IFiles& files, std::u16string_view driverDirectory);
// Line 3: the name of the driver's value under the Run key; "QXHotkeyDriver"
// without the file, empty when the file has fewer lines. Any thread.
std::u16string ReadRunValueName(platform::IFiles& files, std::u16string_view driverDirectory);

// "LanguageFilePath" in "Settings", or the driver directory followed by
// "Lang\en_US.xml" when absent. The path is not checked. Any thread.
std::u16string LoadLanguageFilePath(IHotkeyLibrary& library, std::u16string_view driverDirectory);

// "EnableHotkey" as stored: on when its leading integer is nonzero (a text
// without leading digits is off); nullopt when absent. Any thread.
std::optional<bool> ReadEnableHotkey(IHotkeyLibrary& library);
bool ParseEnableHotkey(std::u16string_view text);
// "AutoRun" as stored: on only for the exact text "1"; nullopt when absent.
// Any thread.
std::optional<bool> ReadAutoRun(IHotkeyLibrary& library);
bool ParseAutoRun(std::u16string_view text);

// The data of the driver's Run entry: the executable's full path in double
// quotes, so that a path with spaces cannot start a different program.
std::u16string RunEntryData(std::u16string_view executablePath);

}  // namespace qx::app
