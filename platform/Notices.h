// Telling the user something in a message box owned by the main window.
// (Balloons go through the tray icon: TrayIcon.h.)
// Backends: win/NoticesWin.cpp; tests use a recording fake.
#pragma once

#include <string_view>

namespace qx::platform {

class INotices {
public:
    virtual ~INotices() = default;

    // Shows a warning message box with `text`, `caption` and an OK button,
    // owned by the main window, and returns when the user closed it. UI thread.
    virtual void ShowMessage(std::u16string_view text, std::u16string_view caption) = 0;
    // Asks a question in a message box with `text`, `caption`, the
    // information icon and Yes and No buttons, owned by the main window.
    // True when the user answered Yes. UI thread.
    virtual bool AskYesNo(std::u16string_view text, std::u16string_view caption) = 0;
};

}  // namespace qx::platform
