// `qxtool diag`: one JSON object with what a support engineer asks first
// about an installed driver, and `qxtool run-entry --remove`, which the
// installer runs when the driver is uninstalled. Neither fails when a part
// is missing: the report says what is missing.
#pragma once

#include <string>
#include <string_view>

#include "DiagSystem.h"

namespace qx::tool {

// The driver folder: `folder` when given (a separator added when it lacks
// one), else the folder of the running tool.
std::u16string DriverFolder(IDiagSystem& system, std::u16string_view folder);

// The report, as JSON text ending in a line end. Each member of the object
// stands on its own line. `profileFolder` replaces the user's
// Documents\QXHotkey folder when not empty.
std::string DiagnosticsReport(IDiagSystem& system, std::u16string_view folder, std::u16string_view profileFolder);

// Deletes the current user's Run entry of the driver in `folder` (its name
// from line 3 of Resource\Profile.sys) when it starts this folder's
// QXHotkey.exe; an entry that starts another copy stays. When `upgradeCode`
// is given, the entry also stays while another product of that family than
// `product` is installed: the uninstall is then an upgrade's removal of the
// older version (Wine's Windows Installer does not tell it by
// UPGRADINGPRODUCTCODE). The outcome as JSON text; `removed` is false only
// when an entry of this driver could not be deleted.
std::string RemoveRunEntry(IDiagSystem& system, std::u16string_view folder, std::u16string_view upgradeCode,
                           std::u16string_view product, bool& removed);

}  // namespace qx::tool
