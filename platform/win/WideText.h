// The core's UTF-16 text (char16_t) at the Win32 boundary (wchar_t), and
// back. On Windows both hold the same UTF-16 units, so these change the
// type, never the text. Windows only.
#pragma once

#include <string>
#include <string_view>

#include "platform/Unicode.h"

namespace qx::platform::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds one UTF-16 unit");

// A copy as a wide string, for Win32 calls that want a terminated text.
inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
// A copy of a wide text as the core's text.
inline std::u16string FromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The same units seen as the other type, without a copy: a terminated text
// (valid while `text` lives and is not changed), an output buffer for a Win32
// call, and a wide text for the core to read.
inline const wchar_t* AsWide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline wchar_t* AsWide(char16_t* units) { return reinterpret_cast<wchar_t*>(units); }
inline std::u16string_view AsU16(std::wstring_view text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// UTF-8 of a wide text (an unpaired surrogate becomes U+FFFD), for logs and
// test messages.
inline std::string Utf8(std::wstring_view text) { return unicode::Utf16ToUtf8(AsU16(text)); }

}  // namespace qx::platform::win
