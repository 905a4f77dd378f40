// The main window's private messages and its timer. Every handler runs on
// the UI thread; senders post unless the table says "sent".
#pragma once

#include "dialogs/SettingDialogModel.h"

namespace qx::app {

inline constexpr unsigned kWmUser = 0x0400;

// wParam / lParam noted per message.
inline constexpr unsigned WM_END_CALIBRATION = kWmUser + 1;   // 0 / 0: a calibration was cancelled
inline constexpr unsigned WM_CALIBRATION_DONE = kWmUser + 2;  // 0 / 0: the last calibration point was taken
inline constexpr unsigned WM_TRAY_NOTIFY = kWmUser + 3;       // icon id / mouse message: from the shell
inline constexpr unsigned WM_GESTURE_ACTION = kWmUser + 5;    // 331 or 336 / 0: from other programs
using dialogs::WM_SET_AUTORUN;                                // 1 = on, else off / 0: from the settings dialog
static_assert(WM_SET_AUTORUN == kWmUser + 10);
inline constexpr unsigned WM_DEVICE_READY = kWmUser + 11;     // 0 / 0, sent: the board was connected
inline constexpr unsigned WM_LOW_BATTERY = kWmUser + 12;      // 0 / 0: a reader saw the pen's battery low
inline constexpr unsigned WM_START_COMMAND = kWmUser + 13;    // command / 0: a second copy's Start-menu switch
inline constexpr unsigned WM_SET_WIRELESS_ID = kWmUser + 500; // new id / ignored: from other programs

// System power events (WM_POWERBROADCAST) after which the board is looked
// for afresh: resumed by the user, or on its own.
inline constexpr unsigned kResumeSuspend = 0x0007;
inline constexpr unsigned kResumeAutomatic = 0x0012;

// Timer of the main window: one detection pass 1500 ms after it was set.
inline constexpr unsigned kDetectionTimerId = 1000;
inline constexpr unsigned kDetectionDelayMs = 1500;

// Device-change events that restart the detection timer.
inline constexpr unsigned kDeviceArrival = 0x8000;
inline constexpr unsigned kDeviceRemoveComplete = 0x8004;

// Mouse messages from the tray icon that open the menu.
inline constexpr unsigned kLeftButtonDown = 0x0201;
inline constexpr unsigned kRightButtonDown = 0x0204;

// Keyboard messages (WM_KEYFIRST..WM_KEYLAST): none reaches the hidden main
// window or its controls.
inline constexpr unsigned kFirstKeyMessage = 0x0100;
inline constexpr unsigned kLastKeyMessage = 0x0109;
inline constexpr unsigned kKeyDownMessage = 0x0100;
inline constexpr unsigned kVirtualKeyReturn = 0x0D;
inline constexpr unsigned kVirtualKeyEscape = 0x1B;

}  // namespace qx::app
