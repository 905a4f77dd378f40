// What the driver's core asks of its own (hidden) main window: icons, the
// window's look, device notifications, the board buttons and the hidden
// calibration window. The Windows main window implements it; tests use a
// recording fake. Every call runs on the UI thread.
#pragma once

#include <string_view>

#include "platform/Handles.h"

namespace qx::app {

class IMainWindow {
public:
    virtual ~IMainWindow() = default;

    // The main window's handle (null before it exists).
    virtual platform::WindowHandle Handle() = 0;
    // Loads a 32 x 32 icon from an .ico file; null when it is missing or
    // unreadable. The caller destroys it with DestroyIcon.
    virtual platform::IconHandle LoadIconFile(std::u16string_view path) = 0;
    virtual void DestroyIcon(platform::IconHandle icon) = 0;
    // Makes `icon` the window's big and small icon.
    virtual void SetWindowIcons(platform::IconHandle icon) = 0;
    // Moves the window to (0, 0) with size 0 x 0 and turns it from an
    // app window into a tool window: nothing on screen or on the taskbar.
    virtual void HideFromScreenAndTaskbar() = 0;
    // Registers the window for arrivals and removals of HID interfaces;
    // null when that failed.
    virtual platform::NotifyHandle RegisterBoardNotification() = 0;
    virtual void UnregisterBoardNotification(platform::NotifyHandle handle) = 0;
    // Enables or disables the "New Calibration" and "Open Profile" buttons.
    virtual void EnableBoardButtons(bool enable) = 0;
    // Whether the "New Calibration" button is enabled (the menu commands
    // that reuse it test this).
    virtual bool IsCalibrationButtonEnabled() = 0;
    // Creates the full-screen calibration window, hidden.
    virtual void CreateCalibrationWindow() = 0;
};

}  // namespace qx::app
