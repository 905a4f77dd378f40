/*
 * Reads all keys of one one-pass reader from a language file, section by section and group by
 * group, and stores each key's text. Find then answers from that stored list without reading the
 * file again.
 */
#include "lang/OnePassTexts.h"

#include "lang/LanguageTable.h"

namespace qx::lang {

COnePassTexts::COnePassTexts(const OnePassReader& reader, std::u16string_view file) {
    CLanguageSectionReader sections(file);
    for (const OnePassSection& section : reader.sections) {
        const bool bEntered = sections.EnterSection(section.section);
        for (const std::span<const LanguageText> group : section.keys) {
            std::vector<std::u16string_view> keys;
            for (const LanguageText& text : group) keys.push_back(text.key);
            std::vector<std::optional<std::u16string>> found =
                bEntered ? sections.NextKeysInAnyOrder(keys) : std::vector<std::optional<std::u16string>>(keys.size());
            for (std::size_t i = 0; i < group.size(); ++i)
                m_found.push_back({group[i].section, group[i].key, std::move(found[i])});
        }
        // LeaveSection is called only after a successful EnterSection.
        if (bEntered) sections.LeaveSection();
    }
}

std::optional<std::u16string> COnePassTexts::Find(const LanguageText& text) const {
    // Linear search; the first entry with the same section and key wins.
    for (const Found& found : m_found)
        if (found.section == text.section && found.key == text.key) return found.text;
    return std::nullopt;
}

}  // namespace qx::lang
