// The tray popup menu on Win32: menu resource 134 with the prepared model
// applied to its first submenu.
#pragma once

#include <windows.h>

#include "app/TrayMenuModel.h"

namespace qx::app::win {

// Applies `model` to `popup`: replaced texts, items disabled (not greyed),
// items removed. UI thread.
void ApplyTrayMenuModel(HMENU popup, const TrayMenuModel& model);

// Loads menu 134 from `instance`, prepares its first submenu from `model`,
// pops it up at the cursor for `owner` (its commands arrive there as
// WM_COMMAND) and destroys it when it closes. UI thread.
void ShowTrayMenu(HINSTANCE instance, HWND owner, const TrayMenuModel& model);

}  // namespace qx::app::win
