// Checks a language file the way the driver will read it, for translators:
// what the settings dialog will not list, and which texts the driver will not
// find (missing or empty keys and sections, or ones standing where a
// one-pass reader no longer looks).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lang/LanguageTable.h"

namespace qx::lang {

struct LanguageCheckResult {
    bool bOk = false;                     // nothing to report
    std::vector<std::u16string> problems;  // one sentence each, in file order where it has one
};

// Reads and checks `file`. Any thread.
LanguageCheckResult CheckLanguageFile(std::u16string_view file);
// Checks an outline already read.
LanguageCheckResult CheckLanguageOutline(const LanguageOutline& outline);

}  // namespace qx::lang
