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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlDocument.h"

namespace qx::lang {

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

// A language file's root and the two levels below it, as read once: the
// root's children (sections, and the `Tavlo` and "Language" elements) with
// their text and their own children (keys) with theirs. Element texts are
// as GetChildData gives them (empty for an element with child elements).
struct LanguageOutline {
    struct Element {
        std::u16string name;
        std::u16string text;
    };
    struct Section {
        std::u16string name;
        std::u16string text;
        std::vector<Element> keys;
    };
    bool bRead = false;       // the file was read (it may still be ill-formed)
    bool bWellFormed = false;
    std::u16string strResult;  // the reader's diagnostic text
    std::vector<Section> sections;
};
// Reads the outline of `file`; a file that cannot be read has no sections.
// Any thread.
LanguageOutline ReadLanguageOutline(std::u16string_view file);

// Reads several sections of one language file in one pass, as the menu and
// the dialogs do: each later section is found only among the root's children
// after the section read before it, and each key only among the elements
// after the key found before it. One thread.
class CLanguageSectionReader {
public:
    // Loads the file once; a file that cannot be read yields no texts.
    explicit CLanguageSectionReader(std::u16string_view file);
    explicit CLanguageSectionReader(LanguageOutline outline);

    // Finds the next root child named `section` and enters it. False when
    // there is none; the position among the root's children then stays.
    bool EnterSection(std::u16string_view section);
    // Finds the next element named `key` in the entered section. Its text, or
    // nothing when the key is absent (the position then stays) or its text is
    // empty (the position moves past it): the control keeps its own text.
    std::optional<std::u16string> NextKey(std::u16string_view key);
    // Finds a group of keys that may stand in either order among themselves,
    // each searched from the same position; afterwards the position is past
    // the last of them that was found. One result per key, as NextKey.
    std::vector<std::optional<std::u16string>> NextKeysInAnyOrder(std::span<const std::u16string_view> keys);
    // Leaves the entered section; the next section is searched after it.
    void LeaveSection();

private:
    // Index of the next element named `key` at or after m_nNextKey, or npos.
    std::size_t FindKey(std::u16string_view key) const;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    LanguageOutline m_outline;
    std::size_t m_nNextSection = 0;  // root children before it have been passed
    std::size_t m_nSection = kNone;  // the entered section
    std::size_t m_nNextKey = 0;      // keys of the entered section before it have been passed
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

}  // namespace qx::lang
