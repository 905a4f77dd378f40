#include "app/TrayMenuModel.h"

#include <string>

#include "lang/LanguageTable.h"
#include "res/resource.h"

namespace qx::app {
namespace {

constexpr std::u16string_view kDefaultDriverName = u"QX Hotkey Driver";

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
    lang::CLanguageSectionReader reader(languageFile);
    const bool bSection = reader.EnterSection(u"Menu");
    auto next = [&](std::u16string_view key) -> std::optional<std::u16string> {
        return bSection ? reader.NextKey(key) : std::nullopt;
    };

    const std::optional<std::u16string> name = next(u"DriverName");
    menu.texts.push_back({ID_MENU_DRIVER_NAME, MakeMenuTitle(name ? *name : kDefaultDriverName, version)});

    struct Item {
        std::u16string_view key;
        unsigned id;
    };
    constexpr Item kItems[] = {
        {u"UserProfile", ID_MENU_USER_PROFILE},      {u"Calibration", ID_MENU_CALIBRATION},
        {u"Settings", ID_MENU_SETTINGS},             {u"WirelessSettings", ID_MENU_WIRELESS_SETTINGS},
        {u"HotkeySettings", ID_MENU_HOTKEY_SETTINGS}, {u"Exit", ID_MENU_EXIT},
    };
    for (const Item& item : kItems)
        if (auto text = next(item.key)) menu.texts.push_back({item.id, std::move(*text)});

    menu.disabled.push_back(ID_MENU_DRIVER_NAME);
    if (!bConnected)
        menu.disabled.insert(menu.disabled.end(), {ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION,
                                                   ID_MENU_HOTKEY_SETTINGS, ID_MENU_WIRELESS_SETTINGS});
    menu.removed = {ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION, ID_MENU_WIRELESS_SETTINGS};
    return menu;
}

}  // namespace qx::app
