/*
 * Loads the tray menu resource and rewrites its first submenu from the model: texts first, then
 * disabled items, then removed items. It then runs the menu modally at the cursor. Once the load
 * succeeds, the menu is destroyed whether or not the submenu is found.
 */
#include "app/win/TrayMenuWin.h"

#include <string>

#include "platform/win/WideText.h"
#include "res/resource.h"

namespace qx::app::win {

void ApplyTrayMenuModel(HMENU popup, const TrayMenuModel& model) {
    for (const TrayMenuModel::TextChange& change : model.texts) {
        std::wstring text = platform::win::Wide(change.text);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING;
        // dwTypeData points into `text`, which stays alive until SetMenuItemInfoW has copied it
        // later in this iteration.
        item.dwTypeData = text.data();
        ::SetMenuItemInfoW(popup, change.id, FALSE, &item);
    }
    for (unsigned id : model.disabled) ::EnableMenuItem(popup, id, MF_BYCOMMAND | MF_DISABLED);
    for (unsigned id : model.removed) ::RemoveMenu(popup, id, MF_BYCOMMAND);
}

void ShowTrayMenu(HINSTANCE instance, HWND owner, const TrayMenuModel& model) {
    const HMENU menu = ::LoadMenuW(instance, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    if (!menu) return;
    if (const HMENU popup = ::GetSubMenu(menu, 0)) {
        ApplyTrayMenuModel(popup, model);
        POINT cursor{};
        ::GetCursorPos(&cursor);
        // Without the foreground the menu would not close on a click elsewhere.
        ::SetForegroundWindow(owner);
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr);
        ::PostMessageW(owner, WM_NULL, 0, 0);
    }
    ::DestroyMenu(menu);
}

}  // namespace qx::app::win
