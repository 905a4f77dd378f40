// A reference to a window handle that is set later: backends that talk to
// the main window are built before the window exists. Windows only.
#pragma once

#include <windows.h>

namespace qx::platform::win {

class WindowRef {
public:
    explicit WindowRef(const HWND* handle) : m_pHandle(handle) {}
    HWND Get() const { return m_pHandle ? *m_pHandle : nullptr; }

private:
    const HWND* m_pHandle;
};

}  // namespace qx::platform::win
