// Texts of the user interface from the chosen language file, with the
// English default carried in every call.
//
// A language file is an XML document whose root holds a `Tavlo` marker, a
// "Language" name and then sections of keyed texts:
//
//   <Lang>
//     <Tavlo>3</Tavlo>
//     <Language>English</Language>
//     <Common><OK>OK</OK><Cancel>Cancel</Cancel>...</Common>
//     ...
//   </Lang>
//
// An empty text counts as missing. Nothing is reported: a missing, unreadable
// or malformed file, section or key falls back to the default.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "xml/XmlDocument.h"

namespace qx::app {

// The process-wide path of the language file. Replaced on the UI thread
// (after the settings dialog's OK) while report readers may be looking a text
// up, so every access takes a copy under a lock.
class CLanguageFilePath {
public:
    std::u16string Get() const;
    void Set(std::u16string path);

private:
    mutable std::mutex m_mutex;
    std::u16string m_strPath;
};

extern CLanguageFilePath g_strLanguageFile;

// The text of `key` in `section` of the file named by g_strLanguageFile, or
// `defaultText` when the file, the section or the key is missing or the text
// is empty. Loads the file afresh on every call. Any thread.
std::u16string GetLanguageString(std::u16string_view key, std::u16string_view defaultText,
                                 std::u16string_view section);
// The same lookup in a given file.
std::u16string GetLanguageStringFrom(std::u16string_view file, std::u16string_view key,
                                     std::u16string_view defaultText, std::u16string_view section);

// Reads several sections of one language file in one pass, as the menu and
// the dialogs do: each later section is found only among the root's children
// after the section read before it, and each key only among the elements
// after the key found before it. One thread.
class CLanguageSectionReader {
public:
    // Loads the file once; a file that cannot be read yields no texts.
    explicit CLanguageSectionReader(std::u16string_view file);

    // Finds the next root child named `section` and enters it. False when
    // there is none; the position among the root's children then stays.
    bool EnterSection(std::u16string_view section);
    // Finds the next element named `key` in the entered section. Its text, or
    // nothing when the key is absent (the position then stays) or its text is
    // empty (the position moves past it): the control keeps its own text.
    std::optional<std::u16string> NextKey(std::u16string_view key);
    // Leaves the entered section; the next section is searched after it.
    void LeaveSection();

private:
    xml::CXmlDocument m_doc;
    bool m_bInSection = false;
};

// The language file's own description: its `Tavlo` marker text and, after
// it, the "Language" name shown in the settings dialog's list.
struct LanguageFileInfo {
    bool bLoaded = false;  // read and well formed
    std::optional<std::u16string> strMarker;
    std::optional<std::u16string> strName;
    // True when the settings dialog offers the file: well formed, with a
    // `Tavlo` text of exactly "3".
    bool IsOffered() const { return bLoaded && strMarker && *strMarker == u"3"; }
};
LanguageFileInfo ReadLanguageFileInfo(std::u16string_view file);

}  // namespace qx::app
