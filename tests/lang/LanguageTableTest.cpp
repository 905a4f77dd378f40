/*
 * Checks how language texts are looked up in XML files. It covers the lookup by key and section
 * with a default, the global file path being swapped while another thread looks up, and the
 * forward-only section reader. It also covers the catalogue's one-pass readers built on that
 * reader, and whether a file is offered for selection. Each test writes its files into the
 * fixture's temporary folder and passes their paths in. The global-path test sets
 * g_strLanguageFile back to empty at its end, so later lookups start with no file.
 */
#include "lang/LanguageTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lang/LanguageCatalogue.h"
#include "lang/OnePassTexts.h"
#include "support/TempDir.h"

namespace qx::lang {
namespace {

// Starts with a UTF-8 byte order mark, uses CRLF line ends, the &amp; entity, an empty NotConnect
// and a second Common section, so the lookups below meet each of these: the parse must get past
// the mark, the entity must decode to '&', and the second Common is never consulted.
const char kLanguageFile[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Lang>\r\n"
    "  <Tavlo>3</Tavlo>\r\n"
    "  <Language>Fran\xC3\xA7" "ais</Language>\r\n"
    "  <Menu><DriverName>Pilote</DriverName><Exit>Quitter</Exit></Menu>\r\n"
    "  <Common><Connected>Tableau connect\xC3\xA9 &amp; pr\xC3\xAAt</Connected><NotConnect></NotConnect></Common>\r\n"
    "  <Common><LowPower>second section</LowPower><Connected>second</Connected></Common>\r\n"
    "</Lang>\r\n";

// dir gives each test its own temporary folder, so files written by one test do not reach another.
class LanguageTableTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

// The default comes back both for an absent key and for a key that is present but empty; LowPower
// exists only in the second Common, and since only the first section of a name is read, it falls
// back too.
TEST_F(LanguageTableTest, LookupFindsTextOrFallsBackToDefault) {
    const std::u16string file = dir.Write("fr_FR.xml", kLanguageFile);
    struct Case {
        const char16_t* key;
        const char16_t* section;
        const char16_t* expected;
    } cases[] = {
        {u"Connected", u"Common", u"Tableau connect\u00e9 & pr\u00eat"},
        {u"NotConnect", u"Common", u"default"},  // present but empty
        {u"LowPower", u"Common", u"default"},    // only in the second "Common": the first one is used
        {u"Missing", u"Common", u"default"},
        {u"Connected", u"NoSuchSection", u"default"},
        {u"DriverName", u"Menu", u"Pilote"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLanguageStringFrom(file, c.key, u"default", c.section), c.expected)
            << "key " << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
}

// An absent file and an empty file both give the caller's default instead of failing.
TEST_F(LanguageTableTest, MissingOrBrokenFilesGiveDefaultsAndUnendedElementsStillServe) {
    EXPECT_EQ(GetLanguageStringFrom(dir.PathOf("absent.xml"), u"Connected", u"Tavlo Connected!", u"Common"),
              u"Tavlo Connected!");
    EXPECT_EQ(GetLanguageStringFrom(dir.Write("empty.xml", ""), u"Connected", u"d", u"Common"), u"d");
    // An unended section: its keys move up beside it, so the lookup misses them,
    // but sections after it are still found.
    const std::u16string broken =
        dir.Write("broken.xml", "<Lang><Menu><Exit>Quit</Exit><Common><OK>Oui</OK></Common></Lang>");
    // Common stands inside the unended Menu, yet its OK is found as "Oui", because the parse moves
    // it up to sit beside Menu.
    EXPECT_EQ(GetLanguageStringFrom(broken, u"OK", u"OK", u"Common"), u"Oui");
}

// g_strLanguageFile is process-wide; GetLanguageString reads through it, and the test must leave
// it empty for the tests after it.
TEST_F(LanguageTableTest, GlobalPathIsUsedAndCanBeReplacedWhileReadersLookUp) {
    const std::u16string first = dir.Write("a.xml", "<L><Common><OK>A</OK></Common></L>");
    const std::u16string second = dir.Write("b.xml", "<L><Common><OK>B</OK></Common></L>");
    g_strLanguageFile.Set(first);
    EXPECT_EQ(GetLanguageString(u"OK", u"default", u"Common"), u"A");

    // The reader thread accepts only "A" or "B"; any other text, such as the default from a path
    // seen half-replaced, counts as bad.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const std::u16string text = GetLanguageString(u"OK", u"default", u"Common");
            if (text != u"A" && text != u"B") ++bad;
        }
    });
    // The 200 swaps alternate between the two files: i = 0 sets second, i = 1 sets first, and so
    // on, ending on first.
    for (int i = 0; i < 200; ++i) g_strLanguageFile.Set(i % 2 ? first : second);
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    // Clears the global path so no later lookup in this process reads a file of this test's
    // folder.
    g_strLanguageFile.Set(u"");
}

// The reader keeps one position that only moves forward, through sections and through the keys
// inside them.
TEST_F(LanguageTableTest, OnePassReaderOnlySearchesForward) {
    const std::u16string file = dir.Write(
        "order.xml",
        "<Lang><Tavlo>3</Tavlo><Language>Test</Language>"
        "<SettingDlg><Title>Too early</Title></SettingDlg>"
        "<Menu><Exit>Quitter</Exit><DriverName>Pilote</DriverName><Settings></Settings><Calibration>Cal</Calibration></Menu>"
        "<Common><OK>Oui</OK><Cancel>Non</Cancel></Common>"
        "</Lang>");
    CLanguageSectionReader reader(file);
    ASSERT_TRUE(reader.EnterSection(u"Menu"));
    EXPECT_EQ(reader.NextKey(u"DriverName"), u"Pilote");
    // A miss leaves the position after DriverName, so Calibration, further on, is still found;
    // Exit, written before DriverName, lies behind the position.
    EXPECT_EQ(reader.NextKey(u"UserProfile"), std::nullopt);  // absent: the position stays
    EXPECT_EQ(reader.NextKey(u"Settings"), std::nullopt);     // empty: keeps the control's text
    EXPECT_EQ(reader.NextKey(u"Calibration"), u"Cal");
    EXPECT_EQ(reader.NextKey(u"Exit"), std::nullopt);  // written before DriverName
    reader.LeaveSection();

    ASSERT_TRUE(reader.EnterSection(u"Common"));
    EXPECT_EQ(reader.NextKey(u"OK"), u"Oui");
    EXPECT_EQ(reader.NextKey(u"Cancel"), u"Non");
    reader.LeaveSection();
    // Entering a section also searches only forward: after Common, SettingDlg, which stands
    // earlier in the file, is not found.
    EXPECT_FALSE(reader.EnterSection(u"SettingDlg"));  // stands before "Common"
}

// A reader of the catalogue reads its sections and keys in its own order.
TEST_F(LanguageTableTest, OnePassTextsFollowTheReadersOrder) {
    const std::u16string file = dir.Write(
        "order.xml",
        "<Lang><Tavlo>3</Tavlo><Language>Test</Language>"
        "<InputProfileDlg><Title>Too early</Title></InputProfileDlg>"
        "<Common><Cancel>Non</Cancel><OK>Oui</OK><NotConnect>Aucun</NotConnect></Common>"
        "<SettingDlg><AutoRun>Trop t\xC3\xB4t</AutoRun><Title>Titre</Title><Status>Etat</Status>"
        "<Wireless>Radio</Wireless><Wired>Fil</Wired><Firmware>Micrologiciel</Firmware></SettingDlg>"
        "<UserProfileDlg><Delete>Effacer</Delete></UserProfileDlg>"
        "</Lang>");
    // The settings dialog's reader looks up Common, then SettingDlg, each in its own key order;
    // Find gives nullopt for what the pass skipped or never reads.
    const COnePassTexts settings(SettingDialogReader(), file);
    struct Case {
        LanguageText text;
        std::optional<std::u16string> expected;
    } cases[] = {
        {texts::kOK, u"Oui"},
        {texts::kCancel, std::nullopt},  // stands before "OK"
        {texts::kNotConnect, u"Aucun"},
        {texts::kSettingTitle, u"Titre"},
        {texts::kSettingDevInfo, std::nullopt},  // absent
        {texts::kSettingStatus, u"Etat"},
        {texts::kSettingWired, u"Fil"},  // "Wired" and "Wireless" in either order
        {texts::kSettingWireless, u"Radio"},
        {texts::kSettingFirmware, u"Micrologiciel"},
        {texts::kSettingAutoRun, std::nullopt},  // stands before "Title"
        {texts::kUserProfileDelete, std::nullopt},  // another reader's key
        {texts::kLowPower, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings.Find(c.text), c.expected) << std::string(c.text.key.begin(), c.text.key.end());

    // "InputProfileDlg" stands before "Common": the profile name dialog
    // does not find it; the profile list dialog finds its section after it.
    EXPECT_EQ(COnePassTexts(ProfileNameDialogReader(), file).Find(texts::kInputProfileTitle), std::nullopt);
    // The profile list dialog's reader reaches UserProfileDlg, which comes after Common, so its
    // Delete key is found.
    EXPECT_EQ(COnePassTexts(ProfileListDialogReader(), file).Find(texts::kUserProfileDelete), u"Effacer");
    // A file that does not exist yields nullopt for every key instead of an error.
    EXPECT_EQ(COnePassTexts(SettingDialogReader(), dir.PathOf("absent.xml")).Find(texts::kOK), std::nullopt);
}

// A file is offered only when its Tavlo text is exactly "3": a leading space, "03", a missing
// marker or a file that fails to parse all keep it off the list.
TEST_F(LanguageTableTest, FileIsOfferedOnlyWithMarkerExactlyThree) {
    struct Case {
        const char* body;
        bool offered;
    } cases[] = {
        {"<L><Tavlo>3</Tavlo><Language>English</Language></L>", true},
        {"<L><Tavlo> 3</Tavlo><Language>English</Language></L>", false},
        {"<L><Tavlo>03</Tavlo><Language>English</Language></L>", false},
        {"<L><Language>English</Language></L>", false},
        {"<L><Tavlo>3</Tavlo><Language>English</Language>", false},  // not well formed
    };
    for (const Case& c : cases) {
        const LanguageFileInfo info = ReadLanguageFileInfo(dir.Write("lang.xml", c.body));
        EXPECT_EQ(info.IsOffered(), c.offered) << c.body;
    }
    // strName is the Language element's text decoded from UTF-8 into UTF-16, checked here against
    // the BOM-prefixed file above.
    const LanguageFileInfo info = ReadLanguageFileInfo(dir.Write("name.xml", kLanguageFile));
    EXPECT_EQ(info.strName, u"Fran\u00e7ais");
}

}  // namespace
}  // namespace qx::lang
