// The UI-thread hand-over on Win32: messages and timers of the main window.
#pragma once

#include "platform/UiThread.h"
#include "platform/win/WindowRef.h"

namespace qx::platform::win {

class CUiThreadWin : public IUiThread {
public:
    explicit CUiThreadWin(WindowRef window) : m_window(window) {}
    bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void SetTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;
    void PostQuit(int exitCode) override;

private:
    WindowRef m_window;
};

}  // namespace qx::platform::win
