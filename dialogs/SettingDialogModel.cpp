/*
 * Holds the settings dialog's logic apart from any window. FillLanguageList rebuilds
 * m_languagePaths in step with the names it returns, so a list index later passed to
 * OnSelchangeLanguage maps back to a file path. ApplyLanguage reads that path's texts in one pass
 * and adds the connection fields to the status text.
 */
#include "dialogs/SettingDialogModel.h"

#include <cstdio>

#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"
#include "lang/OnePassTexts.h"
#include "platform/Paths.h"

namespace qx::dialogs {
namespace {

// Folding subtracts 0x20; 0xF7 is the division sign and is kept out of the range. Example: u'é'
// (0xE9) folds to u'É' (0xC9).
char16_t FoldCase(char16_t c) {
    // Latin letters and the Latin-1 letters, which is what paths hold in
    // practice; other characters compare as they are.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
    return c;
}

// Strings of different lengths never match; otherwise each position is folded, so "C:\Lang\En.xml"
// equals "c:\lang\en.xml".
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

// The firmware number is in tenths: 12 gives "1.2", 5 gives "0.5".
std::u16string FirmwareText(int firmware) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(firmware) / 10.0);
    return Ascii(buffer);
}

// Each byte is upper-case hex without zero padding, so bytes 0x0A, 0x10 give "A10"; the 4-char
// buffer fits "FF" and its terminator.
std::u16string BoardIdText(const BoardId& id) {
    std::u16string text;
    for (std::uint8_t byte : id) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(byte));
        text += Ascii(buffer);
    }
    return text;
}

}  // namespace

CSettingDialogModel::LanguageList CSettingDialogModel::FillLanguageList(platform::IFiles& files,
                                                                        std::u16string_view driverDirectory) {
    LanguageList list;
    m_languagePaths.clear();
    const std::u16string folder = platform::InFolder(driverDirectory, u"Lang\\");
    for (const platform::FileEntry& entry : files.ListFiles(folder, u"*.xml")) {
        if (!entry.bArchive || entry.bDirectory) continue;
        std::u16string path = folder + entry.name;
        const lang::LanguageFileInfo info = lang::ReadLanguageFileInfo(path);
        if (!info.IsOffered()) continue;
        // Only the first match is selected, and the index is taken before push_back, so it is the
        // new entry's position.
        if (list.selected < 0 && EqualIgnoringCase(path, m_strLanguageFile))
            list.selected = static_cast<int>(list.names.size());
        list.names.push_back(info.strName.value_or(u""));
        m_languagePaths.push_back(std::move(path));
    }
    return list;
}

CSettingDialogModel::Texts CSettingDialogModel::ApplyLanguage() const {
    namespace keys = lang::texts;
    const lang::COnePassTexts found(lang::SettingDialogReader(), m_strLanguageFile);
    Texts texts;
    texts.ok = found.Find(keys::kOK);
    texts.cancel = found.Find(keys::kCancel);
    texts.title = found.Find(keys::kSettingTitle);
    texts.devInfo = found.Find(keys::kSettingDevInfo);
    texts.selectLanguage = found.Find(keys::kSettingSelectLanguage);
    texts.autoRun = found.Find(keys::kSettingAutoRun);
    // The parts of the status text that the file lacks are left out.
    if (const auto status = found.Find(keys::kSettingStatus)) texts.status = *status + u"\r\n\t";
    // When not connected only the not-connected text follows the status text.
    if (m_bConnected) {
        texts.status += found.Find(m_bWireless ? keys::kSettingWireless : keys::kSettingWired).value_or(u"");
        texts.status += u"\r\n\t";
        texts.status += found.Find(keys::kSettingFirmware).value_or(u"") + FirmwareText(m_nFirmwareVersion) + u"\r\n";
        texts.status += u"SID: " + BoardIdText(m_boardId);
    } else {
        texts.status += found.Find(keys::kNotConnect).value_or(u"");
    }
    return texts;
}

void CSettingDialogModel::OnSelchangeLanguage(int index) {
    // A -1 from a list with no selection and an index past the list both leave the language file
    // unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= m_languagePaths.size()) return;
    m_strLanguageFile = m_languagePaths[static_cast<std::size_t>(index)];
}

void CSettingDialogModel::OnOK(bool bAutoRunChecked, bool bEnableHotkeyChecked, platform::IUiThread& ui) {
    m_bAutoRun = bAutoRunChecked;
    m_bEnableHotkey = bEnableHotkeyChecked;
    // The hotkey choice is only stored for the caller to read back; only Auto Run is posted.
    ui.Post(WM_SET_AUTORUN, m_bAutoRun ? 1u : 0u, 0);
}

}  // namespace qx::dialogs
