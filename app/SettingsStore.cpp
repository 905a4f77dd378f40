/*
 * Reads the driver's settings from two places: the lines of Profile.sys, converted from the
 * system's ANSI code page to UTF-16, and text values held by the hotkey library. Each line
 * accessor reads the whole file again and picks its line by index. It falls back to its default
 * only when the file cannot be read; a readable file that is too short gives an empty text.
 * Parsing is kept apart from reading, so the on/off rules can be applied to a text on its own.
 */
#include "app/SettingsStore.h"

#include "platform/Paths.h"
#include "platform/SystemText.h"

namespace qx::app {
namespace {

// Profile.sys is a few short lines; anything beyond this is not read.
constexpr std::size_t kMaxProfileBytes = 64 * 1024;

std::u16string FromSystemCodePage(std::string_view bytes) {
    // Returns early because the conversion is not asked to handle zero bytes.
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    // This first call, with no buffer, only asks how many UTF-16 units are needed. The second call
    // fills a string of that size.
    const int needed = platform::MultiByteToUtf16(platform::kAnsiCodePage, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    const int written =
        platform::MultiByteToUtf16(platform::kAnsiCodePage, bytes.data(), length, text.data(), needed);
    // A failed second call gives an empty text rather than a string of zero characters.
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

std::optional<std::u16string> ProfileLine(platform::IFiles& files, std::u16string_view driverDirectory,
                                          std::size_t index) {
    const auto lines = ReadProfileLines(files, driverDirectory);
    if (!lines) return std::nullopt;
    // The file was read but has no such line, so the text is empty instead of nullopt: a one-line
    // file gives u"" for index 2, not the default.
    return index < lines->size() ? (*lines)[index] : std::u16string();
}

std::optional<std::u16string> QuerySetting(IHotkeyLibrary& library, std::u16string_view name) {
    // Every plain setting is read with selector 0 from the setting room.
    return library.QueryRegKey(name, kSettingsSection, 0, IHotkeyLibrary::kSettingRoom);
}

}  // namespace

std::optional<std::vector<std::u16string>> ReadProfileLines(platform::IFiles& files,
                                                            std::u16string_view driverDirectory) {
    const auto bytes = files.ReadFile(platform::InFolder(driverDirectory, kProfileSysFile), kMaxProfileBytes);
    if (!bytes) return std::nullopt;
    std::vector<std::u16string> lines;
    std::string_view rest(*bytes);
    // An empty file gives an empty list, not nullopt.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Strips one trailing '\r', so both LF and CRLF files work: "A\r\nB\r\n" gives "A" and
        // "B". There is no empty last line, because the loop ends when nothing is left.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(FromSystemCodePage(line));
        // A last line without a line end is kept.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

std::u16string ReadMainRegKey(platform::IFiles& files, std::u16string_view driverDirectory) {
    return ProfileLine(files, driverDirectory, 0).value_or(std::u16string(kDefaultMainRegKey));
}

std::u16string ReadRunValueName(platform::IFiles& files, std::u16string_view driverDirectory) {
    return ProfileLine(files, driverDirectory, 2).value_or(std::u16string(kDefaultRunValueName));
}

std::u16string LoadLanguageFilePath(IHotkeyLibrary& library, std::u16string_view driverDirectory) {
    // The language path comes from its own room, not the setting room. A stored empty text is
    // returned as it is.
    if (auto path = library.QueryRegKey(kLanguageFilePathValue, kSettingsSection, 0,
                                        IHotkeyLibrary::kLanguagePathRoom))
        return std::move(*path);
    return platform::InFolder(driverDirectory, kDefaultLanguageFile);
}

bool ParseEnableHotkey(std::u16string_view text) {
    // As a C library integer conversion reads it: leading blanks, a sign,
    // then digits; any nonzero digit makes the value nonzero.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    // A sign is skipped without counting, so "-5" is on.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // Only the leading digit run counts: "007" is on, while "0x1" and "abc" are off.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (text[i] != u'0') return true;
    return false;
}

std::optional<bool> ReadEnableHotkey(IHotkeyLibrary& library) {
    const auto text = QuerySetting(library, kEnableHotkeyValue);
    if (!text) return std::nullopt;
    return ParseEnableHotkey(*text);
}

// " 1", "01" and "true" all read as off.
bool ParseAutoRun(std::u16string_view text) { return text == u"1"; }

std::optional<bool> ReadAutoRun(IHotkeyLibrary& library) {
    const auto text = QuerySetting(library, kAutoRunValue);
    if (!text) return std::nullopt;
    return ParseAutoRun(*text);
}

std::u16string RunEntryData(std::u16string_view executablePath) {
    // An executable path of C:\Tools\Run Me.exe becomes "C:\Tools\Run Me.exe", with its quotes.
    std::u16string data = u"\"";
    data += executablePath;
    data += u'"';
    return data;
}

}  // namespace qx::app
