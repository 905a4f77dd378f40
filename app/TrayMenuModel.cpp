/*
 * Builds the tray menu model from one read of the language file. The title line comes first in
 * texts, and the other items follow only when the file names them. The disabled and removed lists
 * are filled last. MakeMenuTitle and VersionText give the title line.
 */
#include "app/TrayMenuModel.h"

#include <string>

#include "lang/LanguageCatalogue.h"
#include "lang/OnePassTexts.h"
#include "res/resource.h"

namespace qx::app {
namespace {

namespace texts = lang::texts;

std::u16string VersionText(const platform::FileVersion& v) {
    const std::string text = std::to_string(v.major) + '.' + std::to_string(v.minor) + '.' +
                             std::to_string(v.build) + '.' + std::to_string(v.revision);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string MakeMenuTitle(std::u16string_view name, const std::optional<platform::FileVersion>& version) {
    std::u16string title(name);
    if (!version) return title;
    // Older names carried a version of their own; it gives way to the real one.
    if (const std::size_t old = title.find(u"5.0"); old != std::u16string::npos) title.resize(old);
    title += u' ';
    title += VersionText(*version);
    return title;
}

TrayMenuModel PrepareTrayMenu(std::u16string_view languageFile,
                              const std::optional<platform::FileVersion>& version, bool bConnected) {
    TrayMenuModel menu;
    const lang::COnePassTexts found(lang::TrayMenuReader(), languageFile);

    // The title line is always rewritten; without a name in the file it
    // starts from the English one, which is also the menu template's text.
    const std::optional<std::u16string> name = found.Find(texts::kMenuDriverName);
    menu.texts.push_back(
        {ID_MENU_DRIVER_NAME, MakeMenuTitle(name ? *name : texts::kMenuDriverName.defaultText, version)});

    struct Item {
        const lang::LanguageText& text;
        unsigned id;
    };
    const Item items[] = {
        {texts::kMenuUserProfile, ID_MENU_USER_PROFILE},
        {texts::kMenuCalibration, ID_MENU_CALIBRATION},
        {texts::kMenuSettings, ID_MENU_SETTINGS},
        {texts::kMenuWirelessSettings, ID_MENU_WIRELESS_SETTINGS},
        {texts::kMenuHotkeySettings, ID_MENU_HOTKEY_SETTINGS},
        {texts::kMenuExit, ID_MENU_EXIT},
    };
    // An item the file lacks gets no entry, so the menu keeps its template text.
    for (const Item& item : items)
        if (auto text = found.Find(item.text)) menu.texts.push_back({item.id, std::move(*text)});

    menu.disabled.push_back(ID_MENU_DRIVER_NAME);
    // When disconnected, four board items are disabled as well; Settings and Exit are never in
    // this list.
    if (!bConnected)
        menu.disabled.insert(menu.disabled.end(), {ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION,
                                                   ID_MENU_HOTKEY_SETTINGS, ID_MENU_WIRELESS_SETTINGS});
    // These three are removed whether or not a board is connected.
    menu.removed = {ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION, ID_MENU_WIRELESS_SETTINGS};
    return menu;
}

}  // namespace qx::app
