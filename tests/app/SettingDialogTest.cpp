// The settings dialog's logic: the language list, the previewed texts with
// the device-status text, and OK.
#include "dialogs/SettingDialogModel.h"

#include <gtest/gtest.h>

#include "support/FakeServices.h"
#include "app/DriverMessages.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace qx::dialogs {
namespace {

// A complete language file marked 3 that supplies every text the dialog reads. DevInfo holds a
// UTF-8 umlaut, so decoding is checked as well.
const char kFull[] =
    "<Lang><Tavlo>3</Tavlo><Language>Deutsch</Language>"
    "<Common><OK>Gut</OK><Cancel>Abbrechen</Cancel><NotConnect>Keine Tafel</NotConnect></Common>"
    "<SettingDlg><Title>Einstellungen</Title><DevInfo>Ger\xC3\xA4t</DevInfo><Status>Status:</Status>"
    "<Wireless>Funk</Wireless><Wired>Kabel</Wired><Firmware>Firmware: </Firmware>"
    "<SelectLanguage>Sprache:</SelectLanguage><AutoRun>Mit Windows starten</AutoRun></SettingDlg></Lang>";

class SettingDialogTest : public ::testing::Test {
protected:
    SettingDialogTest() { files.modulePath = dir.PathOf("QXHotkey.exe"); }

    std::u16string DriverDir() const { return platform::FolderOf(files.modulePath); }
    // Writes a file into Lang\ and lists it (with the archive attribute
    // unless told otherwise).
    std::u16string AddLanguage(const std::string& name, const std::string& body, bool bArchive = true) {
        std::filesystem::create_directories(dir.Path() / "Lang");
        const std::u16string path = dir.Write("Lang/" + name, body);
        files.listing.push_back({std::u16string(name.begin(), name.end()), bArchive, false});
        return platform::InFolder(DriverDir(), u"Lang\\") + std::u16string(name.begin(), name.end());
    }

    test::TempDir dir;
    test::FakeFiles files;
    CSettingDialogModel model;
};

// A file is listed only if it parses, has the archive bit, is not a directory and has Tavlo
// exactly "3". " 3", "03", a missing Tavlo and broken XML are all rejected. A file without a
// Language name is still listed, with an empty name. The order follows the directory listing.
TEST_F(SettingDialogTest, ListHoldsOnlyWellFormedFilesMarkedThree) {
    const std::u16string german = AddLanguage("de_DE.xml", kFull);
    AddLanguage("spaced.xml", "<L><Tavlo> 3</Tavlo><Language>Spaced</Language></L>");
    AddLanguage("zero.xml", "<L><Tavlo>03</Tavlo><Language>Zero</Language></L>");
    AddLanguage("none.xml", "<L><Language>None</Language></L>");
    AddLanguage("broken.xml", "<L><Tavlo>3</Tavlo><Language>Broken</Language>");
    AddLanguage("noarchive.xml", "<L><Tavlo>3</Tavlo><Language>No archive bit</Language></L>", false);
    const std::u16string english = AddLanguage("en_US.xml", "<L><Tavlo>3</Tavlo><Language>English</Language></L>");
    AddLanguage("noname.xml", "<L><Tavlo>3</Tavlo></L>");
    files.listing.push_back({u"folder.xml", true, true});

    const auto list = model.FillLanguageList(files, DriverDir());
    EXPECT_EQ(list.names, (std::vector<std::u16string>{u"Deutsch", u"English", u""}));
    ASSERT_EQ(model.m_languagePaths.size(), 3u);
    EXPECT_EQ(model.m_languagePaths[0], german);
    EXPECT_EQ(model.m_languagePaths[1], english);
    // No language file is set, so nothing matches and the selection is -1.
    EXPECT_EQ(list.selected, -1);
    ASSERT_EQ(files.listed.size(), 1u);
    EXPECT_EQ(files.listed[0].first, platform::InFolder(DriverDir(), u"Lang\\"));
    EXPECT_EQ(files.listed[0].second, u"*.xml");
}

// The selection is the index of the listed path that equals m_strLanguageFile, ignoring case. Here
// the upper-cased English path matches index 1.
TEST_F(SettingDialogTest, SelectionMatchesThePathIgnoringCase) {
    AddLanguage("de_DE.xml", kFull);
    const std::u16string english = AddLanguage("en_US.xml", "<L><Tavlo>3</Tavlo><Language>English</Language></L>");
    std::u16string upper = english;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    model.m_strLanguageFile = upper;
    EXPECT_EQ(model.FillLanguageList(files, DriverDir()).selected, 1);

    // Not one of the listed files: nothing selected, and the path stays.
    model.m_strLanguageFile = u"elsewhere.xml";
    EXPECT_EQ(model.FillLanguageList(files, DriverDir()).selected, -1);
    EXPECT_EQ(model.m_strLanguageFile, u"elsewhere.xml");
}

// The path list is rebuilt from scratch on each fill, so index 0 now means b.xml.
// OnSelchangeLanguage ignores indexes outside 0 to size-1.
TEST_F(SettingDialogTest, ListIsRebuiltEntryForEntryOnEachRun) {
    AddLanguage("a.xml", "<L><Tavlo>3</Tavlo><Language>A</Language></L>");
    const std::u16string b = AddLanguage("b.xml", "<L><Tavlo>3</Tavlo><Language>B</Language></L>");
    EXPECT_EQ(model.FillLanguageList(files, DriverDir()).names.size(), 2u);
    files.listing.erase(files.listing.begin());  // a.xml was removed
    const auto list = model.FillLanguageList(files, DriverDir());
    EXPECT_EQ(list.names, std::vector<std::u16string>{u"B"});
    model.OnSelchangeLanguage(0);
    EXPECT_EQ(model.m_strLanguageFile, b);
    model.OnSelchangeLanguage(1);  // out of range: nothing changes
    model.OnSelchangeLanguage(-1);
    EXPECT_EQ(model.m_strLanguageFile, b);
}

// When connected, the status text is: Status, CRLF tab, Funk or Kabel, CRLF tab, the firmware
// prefix with tens.units, then CRLF "SID: " and the board id. Each byte of the id is in upper-case
// hex without leading zeros: 0x01 gives 1 and 0x0C gives C, so the id reads 1AB010FFC000007E.
// Firmware 23 gives 2.3.
TEST_F(SettingDialogTest, TextsAndStatusOfTheChosenLanguage) {
    model.m_strLanguageFile = AddLanguage("de_DE.xml", kFull);
    model.m_bConnected = true;
    model.m_bWireless = true;
    model.m_nFirmwareVersion = 23;
    model.m_boardId = {0x01, 0xAB, 0x00, 0x10, 0xFF, 0x0C, 0, 0, 0, 0, 0, 0x7E};
    CSettingDialogModel::Texts texts = model.ApplyLanguage();
    EXPECT_EQ(texts.ok, u"Gut");
    EXPECT_EQ(texts.cancel, u"Abbrechen");
    EXPECT_EQ(texts.title, u"Einstellungen");
    EXPECT_EQ(texts.devInfo, u"Ger\u00e4t");
    EXPECT_EQ(texts.selectLanguage, u"Sprache:");
    EXPECT_EQ(texts.autoRun, u"Mit Windows starten");
    EXPECT_EQ(texts.status, u"Status:\r\n\tFunk\r\n\tFirmware: 2.3\r\nSID: 1AB010FFC000007E");

    model.m_bWireless = false;
    // Firmware 105 splits as 10 and 5, giving 10.5.
    model.m_nFirmwareVersion = 105;
    EXPECT_EQ(model.ApplyLanguage().status, u"Status:\r\n\tKabel\r\n\tFirmware: 10.5\r\nSID: 1AB010FFC000007E");

    model.m_bConnected = false;
    // When disconnected, only the status label and the NotConnect text appear.
    EXPECT_EQ(model.ApplyLanguage().status, u"Status:\r\n\tKeine Tafel");
}

// Missing keys leave those texts empty (nullopt), so the dialog keeps its template strings. In the
// status, a missing piece is simply left out, together with the break after the absent label.
// Firmware 7 gives 0.7, and an all-zero id gives twelve zeros.
TEST_F(SettingDialogTest, MissingKeysLeaveTemplateTextsAndShortenTheStatus) {
    model.m_strLanguageFile = AddLanguage("thin.xml", "<L><Tavlo>3</Tavlo><SettingDlg><Wired>Kabel</Wired>"
                                                      "</SettingDlg></L>");
    model.m_bConnected = true;
    model.m_nFirmwareVersion = 7;
    const CSettingDialogModel::Texts texts = model.ApplyLanguage();
    EXPECT_FALSE(texts.ok.has_value());
    EXPECT_FALSE(texts.title.has_value());
    EXPECT_FALSE(texts.autoRun.has_value());
    EXPECT_EQ(texts.status, u"Kabel\r\n\t0.7\r\nSID: 000000000000");

    // With no language file at all and no connection, the status is the empty string.
    model.m_strLanguageFile = dir.PathOf("missing.xml");
    model.m_bConnected = false;
    EXPECT_EQ(model.ApplyLanguage().status, u"");
}

// OnOK takes the two check box states and posts WM_SET_AUTORUN with the auto-run state on each
// call, even when it has not changed.
TEST_F(SettingDialogTest, OkTakesTheCheckBoxesAndPostsAutoRunEveryTime) {
    test::Log log;
    test::FakeUiThread ui(log);
    model.m_bAutoRun = true;
    model.OnOK(true, false, ui);  // Auto Run unchanged: posted all the same
    model.OnOK(false, true, ui);
    EXPECT_FALSE(model.m_bAutoRun);
    EXPECT_TRUE(model.m_bEnableHotkey);
    ASSERT_EQ(ui.Posted().size(), 2u);
    EXPECT_EQ(ui.Posted()[0].message, app::WM_SET_AUTORUN);
    EXPECT_EQ(ui.Posted()[0].wParam, 1u);
    EXPECT_EQ(ui.Posted()[1].wParam, 0u);
}

}  // namespace
}  // namespace qx::dialogs
