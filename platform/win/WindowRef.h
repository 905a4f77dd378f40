// A reference to a window handle that is set later: backends that talk to
// the main window are built before the window exists. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qx::platform::win {

class WindowRef {
public:
    explicit WindowRef(const HWND* handle) : m_pHandle(handle) {}
    HWND Get() const { return m_pHandle ? *m_pHandle : nullptr; }

private:
    const HWND* m_pHandle;
};

// UTF-16 text of the core as a Windows wide string, and back.
inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string FromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace qx::platform::win
