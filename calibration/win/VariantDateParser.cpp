#include "calibration/win/VariantDateParser.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace qx::calibration::win {

std::optional<double> CVariantDateParser::ParseDate(std::u16string_view text) const {
    if (text.empty()) return std::nullopt;
    // The conversion wants a terminated string; char16_t and wchar_t share
    // their representation on Windows.
    std::wstring terminated(text.begin(), text.end());
    DATE date = 0;
    if (FAILED(::VarDateFromStr(terminated.data(), LOCALE_USER_DEFAULT, 0, &date))) return std::nullopt;
    return date;
}

}  // namespace qx::calibration::win
