// The hotkey layout record, the table of captured hotkey positions, and the
// reading of the layout file "Resource\Hotkey.ini" with its registry
// override.
//
// The layout record is eight signed 32-bit integers in a fixed order. The
// order is a file format (written as-is into the hotkey profile file) and a
// binary interface (handed by address to KVHotkey.dll's SetHotkeSizeInfo /
// GetHotkeSizeInfo), so fields are never reordered.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qx::hotkeys {

struct CHotkeyLayout {
    std::int32_t Top = 0;     // gap above the buttons
    std::int32_t Right = 0;   // gap right of the buttons
    std::int32_t Button = 0;  // gap between buttons
    std::int32_t Left = 0;    // gap left of the buttons
    std::int32_t Bottom = 0;  // gap below the buttons
    std::int32_t Size = 0;    // side of one hotkey button, in raw board units
    std::int32_t Count = 0;   // button count, never above 10
    std::int32_t Code = 0;    // layout code

    friend bool operator==(const CHotkeyLayout&, const CHotkeyLayout&) = default;
};

static_assert(sizeof(CHotkeyLayout) == 32, "the layout record is 8 x 32-bit, no padding");
static_assert(std::is_standard_layout_v<CHotkeyLayout> && std::is_trivially_copyable_v<CHotkeyLayout>);

// One captured hotkey position: the corner of the button from which its hit
// rectangle extends leftwards by the button width and downwards by its height.
struct CHotkeyPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const CHotkeyPoint&, const CHotkeyPoint&) = default;
};

// Entry k is hotkey k. A ZN board uses entries 0..19, a YL board 0..9; the
// rest of the table is carried in the profile file unchanged.
inline constexpr int kHotkeyPointCount = 50;
using HotkeyPoints = std::array<CHotkeyPoint, kHotkeyPointCount>;

// Hotkeys of a board family: 20 for ZN (family 0), 10 for YL (any other).
constexpr int HotkeyCountOf(int deviceFamily) { return deviceFamily == 0 ? 20 : 10; }

// The layout file's integer reader: the value of `key` in `section` as a
// decimal integer, `defaultValue` when the file, the section or the key is
// missing. On Windows GetPrivateProfileIntW (win/HotkeyIniWin.*); natively
// CIniText. UI thread.
class IIniReader {
public:
    virtual ~IIniReader() = default;
    virtual int GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) = 0;
};

// Opens the layout file's reader for a file at `path` (which need not
// exist). UI thread.
class IIniFiles {
public:
    virtual ~IIniFiles() = default;
    virtual std::unique_ptr<IIniReader> Open(std::u16string_view path) = 0;
};

// A small reader of an ini file's text, read as bytes (ASCII or UTF-8):
// "[Section]" lines and "Key=Value" lines, names compared without regard
// to ASCII case, the first match wins, ';' starts a comment line. Values
// convert like GetPrivateProfileIntW: optional blanks and sign, then the
// leading decimal digits (none gives 0); an empty value gives the default.
class CIniText final : public IIniReader {
public:
    CIniText() = default;
    explicit CIniText(std::string_view bytes) : m_text(bytes) {}
    int GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) override;

private:
    std::string m_text;
};

// The layout file beside the executable.
inline constexpr std::u16string_view kHotkeyIniFile = u"Resource\\Hotkey.ini";
// The registry value (section "Hotkey") whose decimal text n overrides the
// button size with n x 10.
inline constexpr std::u16string_view kHotkeyButtonSizeValue = u"HotkeyButtonSize";
inline constexpr std::u16string_view kHotkeySection = u"Hotkey";
inline constexpr int kMaxHotkeyCount = 10;

// The layout from the layout file and the registry override (the text of
// "HotkeyButtonSize" when that value exists). An override n gives Size
// n x 10; when that is 20 the gaps become Left/Right 2 and Top/Bottom 5.
// Count is limited to 10. Never fails: missing values take their defaults.
CHotkeyLayout LoadHotkeyLayout(IIniReader& ini, const std::optional<std::u16string>& buttonSizeOverride);

}  // namespace qx::hotkeys
