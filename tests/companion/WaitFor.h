// Small helpers of the companion tests.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/win/WideText.h"
#include "support/Screenshot.h"

namespace qx::test {

// Polls `condition` every 10 ms until it holds or `timeout` passes.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A window's text (works across threads: WM_GETTEXT is sent).
inline std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Makes `window` and its children paint now, gives the display a moment,
// and saves a screenshot named `name` (see support/Screenshot.h).
inline bool PaintAndSaveScreenshot(HWND window, const std::wstring& name) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return qx::wintest::SaveScreenshot(name);
}

// Whether a child of `window` shows a text containing `part`.
inline bool HasChildText(HWND window, const std::wstring& part) {
    struct Search {
        const std::wstring* part;
        bool found;
    } search{&part, false};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            s->found = WindowText(child).find(*s->part) != std::wstring::npos;
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// UTF-8 for readable failure messages.
using platform::win::Utf8;

}  // namespace qx::test
