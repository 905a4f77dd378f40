/*
 * Builds the tray icon's records for the platform layer: ChooseTrayIcon picks the icon, and every
 * text field goes through CutToRoom with its own room.
 */
#include "app/TrayIconModel.h"

#include "app/DriverMessages.h"
#include "platform/Unicode.h"

namespace qx::app {

std::u16string CutToRoom(std::u16string_view text, std::size_t room) {
    if (text.size() <= room) return std::u16string(text);
    // With room 3 and a high surrogate at index 2, 2 units are kept; only the last kept unit is
    // checked.
    std::size_t length = room;
    // Keep a surrogate pair whole: drop a high surrogate whose partner is cut.
    if (length > 0 && unicode::IsHighSurrogate(text[length - 1])) --length;
    return std::u16string(text.substr(0, length));
}

platform::IconHandle ChooseTrayIcon(platform::IconHandle connect, platform::IconHandle disconnect,
                                    platform::IconHandle fallback, bool bBoardOpen) {
    // If either icon is missing, the fallback is used, whatever the board state.
    if (!connect || !disconnect) return fallback;
    return bBoardOpen ? connect : disconnect;
}

platform::TrayIconRecord MakeTrayIconRecord(platform::IconHandle icon, std::u16string_view title) {
    platform::TrayIconRecord record;
    record.icon = icon;
    record.tip = CutToRoom(title, platform::TrayIconRecord::kTipRoom);
    return record;
}

platform::TrayIconRecord MakeBalloonRecord(platform::IconHandle icon, std::u16string_view title,
                                           std::u16string_view message) {
    platform::TrayIconRecord record = MakeTrayIconRecord(icon, title);
    record.bBalloon = true;
    record.balloonText = CutToRoom(message, platform::TrayIconRecord::kBalloonTextRoom);
    // The title goes into both the tip and the balloon title, each cut to its own room, so the two
    // can end at different lengths.
    record.balloonTitle = CutToRoom(title, platform::TrayIconRecord::kBalloonTitleRoom);
    return record;
}

bool OpensTrayMenu(unsigned mouseMessage) {
    return mouseMessage == kLeftButtonDown || mouseMessage == kRightButtonDown;
}

}  // namespace qx::app
