// The tray menu as the driver prepares it before each showing: texts from
// the language file's "Menu" section, the title line with the driver's
// version, and which items are disabled or removed. The Windows side loads
// menu 134 and applies the model to its first submenu.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace qx::app {

struct TrayMenuModel {
    struct TextChange {
        unsigned id = 0;
        std::u16string text;
    };
    std::vector<TextChange> texts;  // items whose text is replaced; the title line first
    std::vector<unsigned> disabled;  // disabled but not greyed
    std::vector<unsigned> removed;   // taken out of the menu (still reachable as commands)
};

// The title line: `name` followed by a space and the version
// ("major.minor.build.revision"); a name that contains "5.0" is first cut
// before it. Without a version the name stays whole.
std::u16string MakeMenuTitle(std::u16string_view name, const std::optional<platform::FileVersion>& version);

// Prepares the menu from `languageFile` (read once, in one pass), the
// version of the driver's executable and whether a board is connected.
// UI thread.
TrayMenuModel PrepareTrayMenu(std::u16string_view languageFile,
                              const std::optional<platform::FileVersion>& version, bool bConnected);

}  // namespace qx::app
