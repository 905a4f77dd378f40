// Small helpers of the calibration windows' tests: a message pump that
// gives our dialogs their key handling, and colour tests on screen pixels.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

#include "framework/win/Wnd.h"
#include "support/Screenshot.h"

namespace qx::calibration::win {

// Dispatches this thread's messages, each first through PreTranslateMessage
// of our window it is for (Enter and Escape in a dialog), until `condition`
// holds or `timeout` passes. Returns whether it held.
template <class Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (fw::CWnd* window = fw::CWnd::FromHandle(msg.hwnd); window && window->PreTranslateMessage(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::Sleep(10);
    }
}

inline void Pump(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

inline bool IsRed(std::optional<COLORREF> c) {
    return c && GetRValue(*c) > 200 && GetGValue(*c) < 60 && GetBValue(*c) < 60;
}
inline bool IsLightGrey(std::optional<COLORREF> c) {
    return c && GetRValue(*c) >= 0xA8 && GetRValue(*c) <= 0xD8 && GetRValue(*c) == GetGValue(*c) &&
           GetGValue(*c) == GetBValue(*c);
}
inline bool IsWhite(std::optional<COLORREF> c) { return c && *c == RGB(255, 255, 255); }

}  // namespace qx::calibration::win
