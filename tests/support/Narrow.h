// An ASCII view of UTF-16 texts for log lines and failure messages.
#pragma once

#include <string>
#include <string_view>

namespace qx::test {

// Each UTF-16 unit below 0x80 as it is, every other one as '?'.
inline std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace qx::test
