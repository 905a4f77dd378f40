/*
 * Forwards messages and timers to the window that m_window refers to, and does nothing when that
 * reference yields no window. In that case Post returns false, Send returns 0 and the timer calls
 * are skipped. PostQuit needs no window: it ends the message loop of the calling thread.
 */
#include "platform/win/UiThreadWin.h"

namespace qx::platform::win {

bool CUiThreadWin::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    const HWND window = m_window.Get();
    return window && ::PostMessageW(window, message, wParam, lParam);
}

std::intptr_t CUiThreadWin::Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    const HWND window = m_window.Get();
    return window ? ::SendMessageW(window, message, wParam, lParam) : 0;
}

void CUiThreadWin::SetTimer(unsigned id, unsigned periodMs) {
    // Setting a timer of an existing id replaces it and starts the period over.
    if (const HWND window = m_window.Get()) ::SetTimer(window, id, periodMs, nullptr);
}

void CUiThreadWin::KillTimer(unsigned id) {
    if (const HWND window = m_window.Get()) ::KillTimer(window, id);
}

void CUiThreadWin::PostQuit(int exitCode) { ::PostQuitMessage(exitCode); }

}  // namespace qx::platform::win
