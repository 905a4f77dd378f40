/*
 * Reads texts from language files. A process-wide path, guarded by a mutex, names the current
 * file, and GetLanguageString loads that file afresh for each lookup. ReadLanguageOutline copies
 * the root's children and their children into plain vectors. CLanguageSectionReader walks those
 * vectors with forward-only indices: EnterSection, NextKey or NextKeysInAnyOrder, then
 * LeaveSection. ReadLanguageFileInfo reads just the marker and the name.
 */
#include "lang/LanguageTable.h"

#include <utility>

namespace qx::lang {

CLanguageFilePath g_strLanguageFile;

// Returns a copy made under the lock, so a later Set does not change what the caller holds.
std::u16string CLanguageFilePath::Get() const {
    std::lock_guard lock(m_mutex);
    return m_strPath;
}

void CLanguageFilePath::Set(std::u16string path) {
    std::lock_guard lock(m_mutex);
    m_strPath = std::move(path);
}

std::u16string GetLanguageString(std::u16string_view key, std::u16string_view defaultText,
                                 std::u16string_view section) {
    // The lock is held only while the path is copied, not while the file is read.
    return GetLanguageStringFrom(g_strLanguageFile.Get(), key, defaultText, section);
}

std::u16string GetLanguageStringFrom(std::u16string_view file, std::u16string_view key,
                                     std::u16string_view defaultText, std::u16string_view section) {
    xml::CXmlDocument doc;
    // A document that is not well formed is still navigated: its index holds
    // every element the parse could place.
    (void)doc.LoadFile(file);
    // Any failure along the chain of section, entry and key yields the default.
    if (!doc.FindChildElement(section) || !doc.EnterElement() || !doc.FindChildElement(key))
        return std::u16string(defaultText);
    std::u16string text = doc.GetChildData();
    // An empty text is treated like a missing key.
    if (text.empty()) return std::u16string(defaultText);
    return text;
}

LanguageOutline ReadLanguageOutline(std::u16string_view file) {
    LanguageOutline outline;
    xml::CXmlDocument doc;
    std::u16string result;
    outline.bWellFormed = doc.LoadFile(file, &result);
    // An ill-formed file still counts as read when GetDoc yields anything. For example, bRead is
    // true and bWellFormed is false.
    outline.bRead = !doc.GetDoc().empty() || outline.bWellFormed;
    outline.strResult = std::move(result);
    // The first element of the document is the root; FindChildElement walks
    // its children, EnterElement/LeaveElement step into one and back.
    while (doc.FindChildElement()) {
        // For the marker and "Language" elements, this text is their value. For a section with
        // keys, the header documents it as empty.
        LanguageOutline::Section section{doc.GetChildTagName(), doc.GetChildData(), {}};
        if (doc.EnterElement()) {
            while (doc.FindChildElement()) section.keys.push_back({doc.GetChildTagName(), doc.GetChildData()});
            // Returns to the root level, so the next FindChildElement continues among the
            // sections.
            doc.LeaveElement();
        }
        outline.sections.push_back(std::move(section));
    }
    return outline;
}

CLanguageSectionReader::CLanguageSectionReader(std::u16string_view file)
    : m_outline(ReadLanguageOutline(file)) {}

CLanguageSectionReader::CLanguageSectionReader(LanguageOutline outline) : m_outline(std::move(outline)) {}

bool CLanguageSectionReader::EnterSection(std::u16string_view section) {
    // Entering a section first leaves the current one, so the search starts after it even when
    // this call fails.
    if (m_nSection != kNone) LeaveSection();
    // Searches only from m_nNextSection. On failure, m_nNextSection and m_nNextKey keep their
    // values.
    for (std::size_t i = m_nNextSection; i < m_outline.sections.size(); ++i) {
        if (m_outline.sections[i].name == section) {
            m_nSection = i;
            m_nNextKey = 0;
            return true;
        }
    }
    return false;
}

std::size_t CLanguageSectionReader::FindKey(std::u16string_view key) const {
    if (m_nSection == kNone) return kNone;
    const auto& keys = m_outline.sections[m_nSection].keys;
    for (std::size_t i = m_nNextKey; i < keys.size(); ++i)
        if (keys[i].name == key) return i;
    return kNone;
}

std::optional<std::u16string> CLanguageSectionReader::NextKey(std::u16string_view key) {
    const std::size_t found = FindKey(key);
    if (found == kNone) return std::nullopt;
    // The position moves past the key even when its text turns out to be empty.
    m_nNextKey = found + 1;
    const std::u16string& text = m_outline.sections[m_nSection].keys[found].text;
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<std::optional<std::u16string>> CLanguageSectionReader::NextKeysInAnyOrder(
    std::span<const std::u16string_view> keys) {
    std::vector<std::optional<std::u16string>> texts;
    // Each key is searched from `start`, and the furthest position reached wins. For example, with
    // start 3, Wireless at 3 gives 4 and Wired at 4 gives 5, so the position ends at 5. A missing
    // key leaves `furthest` unchanged.
    const std::size_t start = m_nNextKey;
    std::size_t furthest = start;
    for (std::u16string_view key : keys) {
        m_nNextKey = start;
        texts.push_back(NextKey(key));
        if (m_nNextKey > furthest) furthest = m_nNextKey;
    }
    m_nNextKey = furthest;
    return texts;
}

void CLanguageSectionReader::LeaveSection() {
    if (m_nSection == kNone) return;
    // The next EnterSection searches only the root children after the section just left.
    m_nNextSection = m_nSection + 1;
    m_nSection = kNone;
    m_nNextKey = 0;
}

LanguageFileInfo ReadLanguageFileInfo(std::u16string_view file) {
    LanguageFileInfo info;
    xml::CXmlDocument doc;
    info.bLoaded = doc.LoadFile(file);
    // "Language" is looked for only when the marker was found. Both values are filled in even when
    // the file was not well formed.
    if (doc.FindChildElement(u"Tavlo")) {
        info.strMarker = doc.GetChildData();
        if (doc.FindChildElement(u"Language")) info.strName = doc.GetChildData();
    }
    return info;
}

}  // namespace qx::lang
