// The notification-area icon on Win32 (Shell_NotifyIconW), icon id 128,
// callback message WM_TRAY_NOTIFY to the main window.
#pragma once

#include "platform/TrayIcon.h"
#include "platform/win/WindowRef.h"

namespace qx::platform::win {

class CTrayIconWin : public ITrayIcon {
public:
    CTrayIconWin(WindowRef window, unsigned iconId, unsigned callbackMessage)
        : m_window(window), m_nIconId(iconId), m_nCallbackMessage(callbackMessage) {}
    bool Add(const TrayIconRecord& record) override;
    bool Modify(const TrayIconRecord& record) override;
    void Delete() override;

private:
    WindowRef m_window;
    unsigned m_nIconId;
    unsigned m_nCallbackMessage;
};

}  // namespace qx::platform::win
