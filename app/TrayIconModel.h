// The tray icon's record as the driver fills it: which icon shows, the tip
// and the balloon texts, each cut to the room of its field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/TrayIcon.h"

namespace qx::app {

// `text` cut to at most `room` UTF-16 units, never in the middle of a
// surrogate pair.
std::u16string CutToRoom(std::u16string_view text, std::size_t room);

// The icon to show: the connected icon while the board is open and the
// disconnected one otherwise, when both loaded; `fallback` (the window's
// icon) when either is missing.
platform::IconHandle ChooseTrayIcon(platform::IconHandle connect, platform::IconHandle disconnect,
                                    platform::IconHandle fallback, bool bBoardOpen);

// The record for adding the icon: icon and tip (`title`, cut to fit).
platform::TrayIconRecord MakeTrayIconRecord(platform::IconHandle icon, std::u16string_view title);
// The record for a balloon: icon and tip as above, the balloon text
// `message` and the balloon title `title`, each cut to fit its field.
platform::TrayIconRecord MakeBalloonRecord(platform::IconHandle icon, std::u16string_view title,
                                           std::u16string_view message);

// Whether a mouse message from the icon opens the menu: only a left or a
// right button going down does.
bool OpensTrayMenu(unsigned mouseMessage);

}  // namespace qx::app
