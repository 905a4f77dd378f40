/*
 * Checks a language outline against the rules the driver uses when it reads one, and collects one
 * sentence per problem. Run stops after a single problem when the file cannot be read. Otherwise
 * it checks the marker, then the single texts (only the first section of a name counts), then each
 * one-pass reader (sections and keys are searched forward only). Add keeps the problems in order
 * and drops repeats, and the result is ok only when none were added.
 */
#include "lang/LanguageCheck.h"

#include <algorithm>
#include <optional>

#include "lang/LanguageCatalogue.h"

namespace qx::lang {
namespace {

using Section = LanguageOutline::Section;
// A sentinel for "not found", the largest std::size_t value. It is compared against what FindFrom
// returns.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::u16string Quoted(std::u16string_view text) {
    std::u16string q = u"\"";
    q += text;
    q += u'"';
    return q;
}

// Yields a quoted path such as "Common/OK" for the messages.
std::u16string KeyName(std::u16string_view section, std::u16string_view key) {
    std::u16string name = u"\"";
    name += section;
    name += u'/';
    name += key;
    name += u'"';
    return name;
}

// A linear search from index `from` for the first item with this name, over sections or keys
// alike. When `from` is at or past the end, it returns kNone.
template <class Items>
std::size_t FindFrom(const Items& items, std::size_t from, std::u16string_view name) {
    for (std::size_t i = from; i < items.size(); ++i)
        if (items[i].name == name) return i;
    return kNone;
}

class Checker {
public:
    explicit Checker(const LanguageOutline& outline) : m_outline(outline) {}

    // A file that could not be read has no sections, so nothing else is checked. An ill-formed
    // file continues, because its outline still holds the elements the parse placed.
    LanguageCheckResult Run() {
        if (!m_outline.bRead) {
            Add(u"the file cannot be read (" + m_outline.strResult + u"): every text shows in English");
            return Finish();
        }
        if (!m_outline.bWellFormed) {
            std::u16string problem = u"the file is not well formed";
            if (!m_outline.strResult.empty()) problem += u" (" + m_outline.strResult + u")";
            Add(problem + u": the settings dialog does not list it");
        }
        CheckMarker();
        CheckSingleTexts();
        for (const OnePassReader& reader : OnePassReaders()) CheckReader(reader);
        return Finish();
    }

private:
    // Keeps the first occurrence only. For example, a missing "Common" section is reported once,
    // although three readers and several single texts need it.
    void Add(std::u16string problem) {
        if (std::find(m_problems.begin(), m_problems.end(), problem) == m_problems.end())
            m_problems.push_back(std::move(problem));
    }

    // The braced initializers are evaluated left to right, so empty() is read before the move. The
    // move leaves m_problems empty, so Run gives one result per Checker.
    LanguageCheckResult Finish() { return {m_problems.empty(), std::move(m_problems)}; }

    // The `Tavlo` marker and, after it, the "Language" name.
    void CheckMarker() {
        const auto& sections = m_outline.sections;
        const std::size_t marker = FindFrom(sections, 0, u"Tavlo");
        if (marker == kNone) {
            Add(u"\"Tavlo\" is missing: the settings dialog does not list this file");
            return;
        }
        // Exact comparison, as IsOffered makes it; any other text means the file is not listed.
        if (sections[marker].text != u"3")
            Add(u"\"Tavlo\" is " + Quoted(sections[marker].text) +
                u", not exactly \"3\": the settings dialog does not list this file");
        // Searches only after the marker, mirroring ReadLanguageFileInfo. A second search from the
        // start tells "stands before" apart from "missing".
        const std::size_t name = FindFrom(sections, marker + 1, u"Language");
        if (name == kNone) {
            if (FindFrom(sections, 0, u"Language") != kNone)
                Add(u"\"Language\" stands before \"Tavlo\": the settings dialog lists this file without a name");
            else
                Add(u"\"Language\" is missing: the settings dialog lists this file without a name");
        } else if (sections[name].text.empty()) {
            Add(u"\"Language\" is empty: the settings dialog lists this file without a name");
        }
    }

    // Texts fetched one at a time: the first section of the name counts.
    void CheckSingleTexts() {
        for (const LanguageText& text : SingleTexts()) {
            // Only the first section with this name is looked in, the one the checker treats as
            // what GetLanguageStringFrom reads.
            const std::size_t section = FindFrom(m_outline.sections, 0, text.section);
            if (section == kNone) {
                AddMissingSection(text.section);
                continue;
            }
            const auto& keys = m_outline.sections[section].keys;
            const std::size_t key = FindFrom(keys, 0, text.key);
            if (key == kNone) {
                if (FindInLaterSection(section, text.key))
                    Add(KeyName(text.section, text.key) + u" stands in a second " + Quoted(text.section) +
                        u" section: only the first one is read");
                else
                    AddMissingKey(text.section, text.key);
            } else if (keys[key].text.empty()) {
                AddEmptyKey(text.section, text.key);
            }
        }
    }

    // Walks every later section with the same name. For example, with sections Common, Menu,
    // Common, index 0 checks index 2 only.
    bool FindInLaterSection(std::size_t section, std::u16string_view key) const {
        const auto& sections = m_outline.sections;
        for (std::size_t i = FindFrom(sections, section + 1, sections[section].name); i != kNone;
             i = FindFrom(sections, i + 1, sections[section].name))
            if (FindFrom(sections[i].keys, 0, key) != kNone) return true;
        return false;
    }

    // A reader of several sections in one pass: each section and each key is
    // searched only after the one found before it.
    void CheckReader(const OnePassReader& reader) {
        // Mirrors m_nNextSection of CLanguageSectionReader. It stays put when a section is not
        // found, as a failed EnterSection leaves the position.
        std::size_t nextSection = 0;
        std::u16string_view previousSection;
        for (const OnePassSection& wanted : reader.sections) {
            const std::size_t found = FindFrom(m_outline.sections, nextSection, wanted.section);
            if (found == kNone) {
                // A search from the start tells a section placed too early apart from one that is
                // absent.
                if (FindFrom(m_outline.sections, 0, wanted.section) == kNone)
                    AddMissingSection(wanted.section);
                else
                    Add(u"section " + Quoted(wanted.section) + u" stands before " + Quoted(previousSection) +
                        u": the " + std::u16string(reader.name) + u" does not find it");
                continue;
            }
            CheckKeys(reader, m_outline.sections[found], wanted);
            nextSection = found + 1;
            previousSection = wanted.section;
        }
    }

    // `next` mirrors m_nNextKey. Every key of a group is searched from the same `start`, and
    // `next` then lies past the furthest one found. For example, with SettingDlg keys Title(0),
    // DevInfo(1), Status(2), Wireless(3), Wired(4), Firmware(5): Wired is found at 4, so next
    // becomes 5; Wireless, searched from 3, is found at 3; Firmware is then found at 5.
    void CheckKeys(const OnePassReader& reader, const Section& section, const OnePassSection& wanted) {
        std::size_t next = 0;
        std::u16string_view previousKey;
        for (const auto& group : wanted.keys) {
            const std::size_t start = next;
            std::u16string_view lastFound;
            for (const LanguageText& text : group) {
                const std::u16string_view key = text.key;
                const std::size_t found = FindFrom(section.keys, start, key);
                if (found == kNone) {
                    if (FindFrom(section.keys, 0, key) == kNone)
                        AddMissingKey(wanted.section, key);
                    else
                        Add(KeyName(wanted.section, key) + u" stands before " +
                            KeyName(wanted.section, previousKey) + u": the " + std::u16string(reader.name) +
                            u" does not find it");
                    continue;
                }
                // An empty key is still a found key, so the position moves past it, as NextKey
                // does.
                if (section.keys[found].text.empty()) AddEmptyKey(wanted.section, key);
                // Only a key further on advances `next` and names the key reported in a later
                // "stands before" message.
                if (found + 1 > next) {
                    next = found + 1;
                    lastFound = key;
                }
            }
            // A group with nothing found keeps the previous key's name for the messages.
            if (!lastFound.empty()) previousKey = lastFound;
        }
    }

    void AddMissingSection(std::u16string_view section) {
        Add(u"section " + Quoted(section) + u" is missing: its texts show in English");
    }
    void AddMissingKey(std::u16string_view section, std::u16string_view key) {
        Add(KeyName(section, key) + u" is missing");
    }
    void AddEmptyKey(std::u16string_view section, std::u16string_view key) {
        Add(KeyName(section, key) + u" is empty");
    }

    // A reference, so the outline must outlive the Checker.
    const LanguageOutline& m_outline;
    std::vector<std::u16string> m_problems;
};

}  // namespace

// The outline outlives the temporary Checker, which exists only for this one Run.
LanguageCheckResult CheckLanguageOutline(const LanguageOutline& outline) { return Checker(outline).Run(); }

// The outline read here is a temporary that lives until the end of this full-expression, which
// covers the whole check.
LanguageCheckResult CheckLanguageFile(std::u16string_view file) {
    return CheckLanguageOutline(ReadLanguageOutline(file));
}

}  // namespace qx::lang
