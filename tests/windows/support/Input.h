// Keys and clicks as a person gives them: through the system's input queue,
// so they reach whatever window has the focus or lies under the pointer,
// in this process or another. They only queue the input; the caller waits
// or pumps its messages as its window needs. Windows only.
#pragma once

#include <windows.h>

#include <string_view>

namespace qx::wintest {

// Presses and releases a virtual key.
inline void SendKey(WORD key) {
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
}

// Types `text` character by character.
inline void SendText(std::wstring_view text) {
    for (const wchar_t c : text) {
        INPUT input[2] = {};
        input[0].type = INPUT_KEYBOARD;
        input[0].ki.wScan = c;
        input[0].ki.dwFlags = KEYEVENTF_UNICODE;
        input[1] = input[0];
        input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        ::SendInput(2, input, sizeof(INPUT));
    }
}

// A left click at a screen point. The move, press and release travel
// together, so that the press lands where the pointer was put even when
// the queue lags behind.
inline void SendClick(POINT point) {
    ::SetCursorPos(point.x, point.y);
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    const DWORD flags[3] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
        input[i].type = INPUT_MOUSE;
        input[i].mi.dx = static_cast<LONG>((point.x * 65535LL + (width - 1) / 2) / (width - 1));
        input[i].mi.dy = static_cast<LONG>((point.y * 65535LL + (height - 1) / 2) / (height - 1));
        input[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    ::SendInput(3, input, sizeof(INPUT));
}

}  // namespace qx::wintest
