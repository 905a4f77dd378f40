/*
 * Reads integer settings from ini text and builds the hotkey layout from them. CIniText::GetInt
 * walks the text line by line, tracks whether the current section matches, and converts the first
 * matching key's value with LeadingInteger. LoadHotkeyLayout reads each field through any
 * IIniReader, applies the registry override with its saturating x10 scale, and caps the count.
 */
#include "hotkeys/HotkeyLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qx::hotkeys {

namespace {

bool IsBlank(char32_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Case folding covers ASCII only; every other character compares exactly.
char32_t Lower(char32_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

template <class A, class B>
bool SameName(A a, B b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(b[i])) return false;
    return true;
}

// Strips the four IsBlank characters from both ends; an all-blank string becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Optional blanks and sign, then leading decimal digits; saturates instead
// of overflowing.
template <class Text>
int LeadingInteger(Text text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(static_cast<char32_t>(text[i]))) ++i;
    bool negative = false;
    // A lone sign with no digits after it gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops at the int32 maximum, so "99999999999" gives 2147483647 and "-99999999999" gives
        // -2147483647.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            value = std::numeric_limits<std::int32_t>::max();
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

int SaturatingTimesTen(int n) {
    // The product is computed in 64 bits and then clamped; for example, an override of "5" gives
    // 50.
    const std::int64_t product = static_cast<std::int64_t>(n) * 10;
    return static_cast<int>(std::clamp<std::int64_t>(product, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

int CIniText::GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) {
    std::string_view rest = m_text;
    bool inSection = false;
    while (!rest.empty()) {
        // Lines are split on '\n'; a trailing '\r' is removed by Trim.
        const std::size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        // A last line without '\n' empties rest, so the loop ends after this pass.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' counts as a section that does not match.
            inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const std::size_t equals = line.find('=');
        // Lines without '=' and lines with other keys are skipped.
        if (equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key)) continue;
        // An empty value counts as missing, as with the Windows reader.
        const std::string_view value = Trim(line.substr(equals + 1));
        return value.empty() ? defaultValue : LeadingInteger(value);
    }
    return defaultValue;
}

CHotkeyLayout LoadHotkeyLayout(IIniReader& ini, const std::optional<std::u16string>& buttonSizeOverride) {
    CHotkeyLayout layout;
    // The defaults are 5 for each side gap, 10 between buttons and 50 for the size.
    layout.Left = ini.GetInt(u"Gap", u"Left", 5);
    layout.Top = ini.GetInt(u"Gap", u"Top", 5);
    layout.Right = ini.GetInt(u"Gap", u"Right", 5);
    layout.Bottom = ini.GetInt(u"Gap", u"Bottom", 5);
    layout.Button = ini.GetInt(u"Gap", u"Button", 10);
    layout.Size = ini.GetInt(u"Config", u"Size", 50);
    // An override such as "2" gives Size 20 and the narrow gaps; an override with no digits gives
    // Size 0.
    if (buttonSizeOverride) {
        layout.Size = SaturatingTimesTen(LeadingInteger(std::u16string_view(*buttonSizeOverride)));
        // The small button size comes with its own narrow side gaps.
        if (layout.Size == 20) {
            layout.Left = 2;
            layout.Right = 2;
            layout.Top = 5;
            layout.Bottom = 5;
        }
    }
    // Count is capped at 10 but never raised, so a negative count stays negative.
    layout.Count = std::min(ini.GetInt(u"Config", u"Count", 20), kMaxHotkeyCount);
    layout.Code = ini.GetInt(u"Config", u"Code", 0);
    return layout;
}

}  // namespace qx::hotkeys
