// The driver's icon in the notification area. The core fills a record with
// texts that already fit their fields; the backend adds the fixed parts (the
// main window, icon id 128, the callback message WM_TRAY_NOTIFY).
// Backends: win/TrayIconWin.cpp; tests use a recording fake.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Handles.h"

namespace qx::platform {

struct TrayIconRecord {
    // Room of the record's text fields in characters, without the
    // terminating null. Texts longer than that are cut before they get here.
    static constexpr std::size_t kTipRoom = 127;
    static constexpr std::size_t kBalloonTextRoom = 255;
    static constexpr std::size_t kBalloonTitleRoom = 63;
    static constexpr unsigned kBalloonTimeoutMs = 10000;

    IconHandle icon = nullptr;
    std::u16string tip;
    bool bBalloon = false;  // show a balloon (without sound or standard icon)
    std::u16string balloonText;
    std::u16string balloonTitle;
};

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;

    // Adds the icon with icon, tip and callback message. False when the shell
    // refused it; nothing is retried. UI thread.
    virtual bool Add(const TrayIconRecord& record) = 0;
    // Changes icon and tip and, when asked, shows a balloon. False when the
    // shell refused it. Any thread.
    virtual bool Modify(const TrayIconRecord& record) = 0;
    // Removes the icon; nothing happens when it is not there. UI thread.
    virtual void Delete() = 0;
};

}  // namespace qx::platform
