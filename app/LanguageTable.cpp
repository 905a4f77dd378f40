/*
 * Looks up interface texts in an XML language file whose path is kept in a lock-guarded global.
 * GetLanguageString copies that path and defers to GetLanguageStringFrom, which parses the whole
 * file on every call. CLanguageSectionReader parses its file once and moves one document cursor
 * forward through sections and keys, so callers must ask for them in file order.
 * ReadLanguageFileInfo reads only the marker and name near the root.
 */
#include "app/LanguageTable.h"

#include <utility>

namespace qx::app {

CLanguageFilePath g_strLanguageFile;

std::u16string CLanguageFilePath::Get() const {
    // The copy is returned under the lock, so a later Set cannot change a string a reader already
    // holds.
    std::lock_guard lock(m_mutex);
    return m_strPath;
}

void CLanguageFilePath::Set(std::u16string path) {
    std::lock_guard lock(m_mutex);
    m_strPath = std::move(path);
}

std::u16string GetLanguageString(std::u16string_view key, std::u16string_view defaultText,
                                 std::u16string_view section) {
    return GetLanguageStringFrom(g_strLanguageFile.Get(), key, defaultText, section);
}

std::u16string GetLanguageStringFrom(std::u16string_view file, std::u16string_view key,
                                     std::u16string_view defaultText, std::u16string_view section) {
    xml::CXmlDocument doc;
    // A document that is not well formed is still navigated: its index holds
    // every element the parse could place.
    (void)doc.LoadFile(file);
    // The lookup stops at the first miss, whether that is the section, entering it, or the key.
    if (!doc.FindChildElement(section) || !doc.EnterElement() || !doc.FindChildElement(key))
        return std::u16string(defaultText);
    std::u16string text = doc.GetChildData();
    if (text.empty()) return std::u16string(defaultText);
    return text;
}

// A failed load leaves nothing to find, so every EnterSection then returns false.
CLanguageSectionReader::CLanguageSectionReader(std::u16string_view file) { (void)m_doc.LoadFile(file); }

bool CLanguageSectionReader::EnterSection(std::u16string_view section) {
    // A section still open is left first, so the search continues among the root's children rather
    // than inside the old section.
    if (m_bInSection) LeaveSection();
    if (!m_doc.FindChildElement(section) || !m_doc.EnterElement()) return false;
    m_bInSection = true;
    return true;
}

std::optional<std::u16string> CLanguageSectionReader::NextKey(std::u16string_view key) {
    if (!m_bInSection || !m_doc.FindChildElement(key)) return std::nullopt;
    std::u16string text = m_doc.GetChildData();
    if (text.empty()) return std::nullopt;
    return text;
}

void CLanguageSectionReader::LeaveSection() {
    // Leaves only an element that was entered, so the cursor never moves above the root's level.
    if (m_bInSection) m_doc.LeaveElement();
    m_bInSection = false;
}

LanguageFileInfo ReadLanguageFileInfo(std::u16string_view file) {
    LanguageFileInfo info;
    xml::CXmlDocument doc;
    info.bLoaded = doc.LoadFile(file);
    // "Language" is searched only after the marker is found, so a file without a marker reports no
    // name.
    if (doc.FindChildElement(u"Tavlo")) {
        info.strMarker = doc.GetChildData();
        if (doc.FindChildElement(u"Language")) info.strName = doc.GetChildData();
    }
    return info;
}

}  // namespace qx::app
