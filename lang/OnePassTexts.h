// The texts that one of the catalogue's one-pass readers (the tray menu, a
// dialog) finds in a language file, read the way that reader reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/LanguageCatalogue.h"

namespace qx::lang {

class COnePassTexts {
public:
    // Reads the sections of `reader` from `file` in one pass: each section
    // only after the one read before it, each key only after the one found
    // before it. A file that cannot be read gives no texts. One thread.
    COnePassTexts(const OnePassReader& reader, std::u16string_view file);

    // The text found for `text`'s key; nothing when the key was absent, not
    // where the reader looked, empty, or none of the reader's keys. The
    // control then keeps its own text.
    std::optional<std::u16string> Find(const LanguageText& text) const;

private:
    struct Found {
        std::u16string_view section;
        std::u16string_view key;
        std::optional<std::u16string> text;
    };
    std::vector<Found> m_found;
};

}  // namespace qx::lang
