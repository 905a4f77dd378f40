/*
 * Checks profile names for the name dialog. Lower folds only ASCII letters, and EqualNoCase uses
 * it for both the extension test and the device-name test. IsAcceptableProfileName applies its
 * tests in order: empty, a forbidden character, the length of the full file name, a part before
 * ".pif" that holds only dots, and a device name.
 */
#include "calibration/ProfileNameRules.h"

#include <array>

namespace qx::calibration {
namespace {

// The limit applies to the file name including ".pif".
constexpr std::size_t kMaxFileName = 255;

// Only A-Z are folded; every other code unit must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsForbiddenCharacter(char16_t c) {
    if (c < 0x20) return true;
    switch (c) {
        case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
            return true;
        default:
            return false;
    }
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension.
bool IsDeviceName(std::u16string_view stem) {
    // Cut at the first dot, then trailing spaces are dropped: "con.txt" and "nul " both match.
    if (const std::size_t dot = stem.find(u'.'); dot != std::u16string_view::npos) stem = stem.substr(0, dot);
    while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
    static constexpr std::array<std::u16string_view, 4> kDevices{u"con", u"prn", u"aux", u"nul"};
    for (std::u16string_view device : kDevices)
        if (EqualNoCase(stem, device)) return true;
    // "com1" matches; "com0" and "com10" do not.
    if (stem.size() == 4 && (EqualNoCase(stem.substr(0, 3), u"com") || EqualNoCase(stem.substr(0, 3), u"lpt")))
        return stem[3] >= u'1' && stem[3] <= u'9';
    return false;
}

}  // namespace

bool HasProfileExtension(std::u16string_view name) {
    // The size test comes first, so a name shorter than ".pif" never reaches the substr.
    return name.size() >= kProfileExtension.size() &&
           EqualNoCase(name.substr(name.size() - kProfileExtension.size()), kProfileExtension);
}

std::u16string ProfileFileName(std::u16string_view name) {
    std::u16string file(name);
    if (!HasProfileExtension(name)) file += kProfileExtension;
    return file;
}

bool IsAcceptableProfileName(std::u16string_view name) {
    if (name.empty()) return false;
    for (char16_t c : name)
        if (IsForbiddenCharacter(c)) return false;
    const std::u16string file = ProfileFileName(name);
    // Measured after ".pif" is added: a 252-character name without the extension becomes 256 and
    // is refused.
    if (file.size() > kMaxFileName) return false;
    const std::u16string_view stem = std::u16string_view(file).substr(0, file.size() - kProfileExtension.size());
    // An empty stem ("" from ".pif") and a dots-only stem ("." from "..pif") both have no non-dot
    // character.
    if (stem.find_first_not_of(u'.') == std::u16string_view::npos) return false;
    // The stem has no ".pif", so "aux.pif" is tested as "aux" and refused.
    return !IsDeviceName(stem);
}

}  // namespace qx::calibration
