// The tray icon's record (icon choice, texts cut to their fields, balloons)
// and the preparation of the tray menu.
#include <gtest/gtest.h>

#include "support/FakeServices.h"
#include "app/DriverCore.h"
#include "app/TrayIconModel.h"
#include "app/TrayMenuModel.h"
#include "lang/LanguageTable.h"
#include "res/resource.h"
#include "support/TempDir.h"

namespace qx::app {
namespace {

using test::FakeHandle;

// A missing handle for either state sends both states to the fallback, even when the handle for
// the current state exists.
TEST(TrayIconModelTest, IconChoiceFollowsTheBoardAndFallsBackWhenAFileIsMissing) {
    const auto connect = FakeHandle(1), disconnect = FakeHandle(2), fallback = FakeHandle(3);
    EXPECT_EQ(ChooseTrayIcon(connect, disconnect, fallback, true), connect);
    EXPECT_EQ(ChooseTrayIcon(connect, disconnect, fallback, false), disconnect);
    EXPECT_EQ(ChooseTrayIcon(nullptr, disconnect, fallback, false), fallback);
    EXPECT_EQ(ChooseTrayIcon(connect, nullptr, fallback, true), fallback);
}

TEST(TrayIconModelTest, LongTextsAreCutToTheirFields) {
    const std::u16string longTitle(300, u'T');
    const std::u16string longMessage(1000, u'M');
    // The balloon title also fills the tip. So the 300-unit title is cut to 127 units for the tip
    // and 63 for the balloon title, and the 1000-unit message is cut to 255.
    const platform::TrayIconRecord balloon = MakeBalloonRecord(nullptr, longTitle, longMessage);
    EXPECT_EQ(balloon.tip.size(), 127u);
    EXPECT_EQ(balloon.balloonTitle.size(), 63u);
    EXPECT_EQ(balloon.balloonText.size(), 255u);
    EXPECT_TRUE(balloon.bBalloon);

    const platform::TrayIconRecord plain = MakeTrayIconRecord(nullptr, u"Tavlo");
    EXPECT_EQ(plain.tip, u"Tavlo");
    EXPECT_FALSE(plain.bBalloon);

    // A cut never leaves half of a surrogate pair behind.
    std::u16string emoji(62, u'x');
    emoji += u"\U0001F600";  // units 62 and 63
    // With room 63 the kept text would end on the high surrogate at unit 62, so the cut falls back
    // to 62 units; room 64 fits the whole pair.
    EXPECT_EQ(CutToRoom(emoji, 63), std::u16string(62, u'x'));
    EXPECT_EQ(CutToRoom(emoji, 64), emoji);
    // An empty text with no room stays empty.
    EXPECT_EQ(CutToRoom(u"", 0), u"");
}

// Only the codes 0x201 and 0x204 open the menu; their neighbours from 0x200 to 0x207 do not.
TEST(TrayIconModelTest, OnlyButtonDownOpensTheMenu) {
    struct Case {
        unsigned message;
        bool bOpens;
    } cases[] = {{0x201, true}, {0x204, true}, {0x202, false}, {0x205, false},
                 {0x203, false}, {0x206, false}, {0x200, false}, {0x207, false}};
    for (const Case& c : cases) EXPECT_EQ(OpensTrayMenu(c.message), c.bOpens) << std::hex << c.message;
}

TEST(TrayIconModelTest, BalloonUsesTheLanguageTitleAndTheIconOfTheMoment) {
    test::TempDir dir;
    // The language file is a global setting. Its CalibrationTips/TrayIconTitle supplies both the
    // tip and the balloon title checked below.
    lang::g_strLanguageFile.Set(dir.Write("l.xml", "<L><CalibrationTips><TrayIconTitle>Tafel</TrayIconTitle>"
                                             "</CalibrationTips></L>"));
    test::FakeDriverServices fakes;
    CDriverCore core(fakes.Services(), fakes.Hotkeys());
    core.m_hIconConnect = FakeHandle(1);
    core.m_hIconDisconnect = FakeHandle(2);
    test::MarkOpen(core.Link().m_hidDevice);
    core.AddTrayIcon();
    // Closing the device between the add and the balloon shows that each record takes its icon
    // from the link state at that moment: 1 at the add, 2 at the balloon.
    core.Link().m_hidDevice.Close();  // unplugged meanwhile
    core.ShowTrayBalloon(u"Tavlo disconnected");
    // The reset comes before any ASSERT can return early, so later tests never see the temporary
    // language file.
    lang::g_strLanguageFile.Set(u"");

    const std::vector<platform::TrayIconRecord> records = fakes.tray.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].icon, FakeHandle(1));
    EXPECT_EQ(records[0].tip, u"Tafel");
    const platform::TrayIconRecord& balloon = records[1];
    EXPECT_EQ(fakes.log, (test::Log{"TrayAdd", "Balloon Tavlo disconnected"}));
    EXPECT_EQ(balloon.icon, FakeHandle(2));
    EXPECT_EQ(balloon.tip, u"Tafel");
    EXPECT_EQ(balloon.balloonTitle, u"Tafel");
    EXPECT_EQ(balloon.balloonText, u"Tavlo disconnected");
}

const platform::FileVersion kVersion{1, 2, 3, 4};

// Returns a marker when the menu holds no text change for the id, meaning the template text stays.
std::u16string TextOf(const TrayMenuModel& menu, unsigned id) {
    for (const auto& change : menu.texts)
        if (change.id == id) return change.text;
    return u"(template)";
}

// The cases show that the name is cut at its first "5.0", even inside "5.01", keeping the space
// before it. The version is then appended after one more space, and without a version the name is
// returned whole.
TEST(TrayMenuModelTest, TitleLineCarriesTheVersion) {
    struct Case {
        const char16_t* name;
        bool bVersion;
        const char16_t* title;
    } cases[] = {
        {u"QX Hotkey Driver", true, u"QX Hotkey Driver 1.2.3.4"},
        {u"QX Hotkey Driver", false, u"QX Hotkey Driver"},
        {u"Tavlo Driver 5.0", true, u"Tavlo Driver  1.2.3.4"},  // cut before "5.0", then one more space
        {u"Driver 5.0 (5.0)", true, u"Driver  1.2.3.4"},
        {u"Driver 5.0", false, u"Driver 5.0"},
        {u"Driver 5.01", true, u"Driver  1.2.3.4"},
        {u"", true, u" 1.2.3.4"},
    };
    for (const Case& c : cases) {
        const auto version = c.bVersion ? std::optional(kVersion) : std::nullopt;
        EXPECT_EQ(MakeMenuTitle(c.name, version), c.title) << test::Narrow(c.name);
    }
}

TEST(TrayMenuModelTest, WithoutLanguageFileTemplateTextsStayAndOnlyTheTitleChanges) {
    test::TempDir dir;
    // missing.xml is never written, so only the default title gets a text, and three items are
    // removed from the menu.
    const TrayMenuModel menu = PrepareTrayMenu(dir.PathOf("missing.xml"), kVersion, false);
    ASSERT_EQ(menu.texts.size(), 1u);
    EXPECT_EQ(menu.texts[0].id, unsigned{ID_MENU_DRIVER_NAME});
    EXPECT_EQ(menu.texts[0].text, u"QX Hotkey Driver 1.2.3.4");
    EXPECT_EQ(menu.removed, (std::vector<unsigned>{ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION,
                                                   ID_MENU_WIRELESS_SETTINGS}));
}

TEST(TrayMenuModelTest, DisabledItemsFollowTheConnection) {
    test::TempDir dir;
    // x.xml is never written either. When connected, only the title line is disabled; when
    // disconnected, four more items are disabled, listed in menu order.
    const auto connected = PrepareTrayMenu(dir.PathOf("x.xml"), kVersion, true);
    EXPECT_EQ(connected.disabled, std::vector<unsigned>{ID_MENU_DRIVER_NAME});
    const auto disconnected = PrepareTrayMenu(dir.PathOf("x.xml"), kVersion, false);
    EXPECT_EQ(disconnected.disabled,
              (std::vector<unsigned>{ID_MENU_DRIVER_NAME, ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION,
                                     ID_MENU_HOTKEY_SETTINGS, ID_MENU_WIRELESS_SETTINGS}));
}

TEST(TrayMenuModelTest, TextsComeFromTheMenuSectionInOrder) {
    test::TempDir dir;
    // The Exit text holds UTF-8 bytes for a non-ASCII letter. An element that is absent or empty
    // leaves the template text, and the driver name taken from the file still gets the version
    // appended.
    const std::u16string file = dir.Write(
        "de.xml",
        "<Lang><Tavlo>3</Tavlo><Language>Deutsch</Language><Menu>"
        "<Exit>Beenden (zu fr\xC3\xBCh)</Exit>"
        "<DriverName>QX Tastentreiber</DriverName><UserProfile>Profil</UserProfile>"
        "<Settings>Einstellungen</Settings><WirelessSettings></WirelessSettings>"
        "<HotkeySettings>Tasten kalibrieren</HotkeySettings></Menu></Lang>");
    const TrayMenuModel menu = PrepareTrayMenu(file, kVersion, true);
    EXPECT_EQ(TextOf(menu, ID_MENU_DRIVER_NAME), u"QX Tastentreiber 1.2.3.4");
    EXPECT_EQ(TextOf(menu, ID_MENU_USER_PROFILE), u"Profil");
    EXPECT_EQ(TextOf(menu, ID_MENU_CALIBRATION), u"(template)");  // absent
    EXPECT_EQ(TextOf(menu, ID_MENU_SETTINGS), u"Einstellungen");
    EXPECT_EQ(TextOf(menu, ID_MENU_WIRELESS_SETTINGS), u"(template)");  // empty
    EXPECT_EQ(TextOf(menu, ID_MENU_HOTKEY_SETTINGS), u"Tasten kalibrieren");
    EXPECT_EQ(TextOf(menu, ID_MENU_EXIT), u"(template)");  // stands before DriverName
}

TEST(TrayMenuModelTest, DriverCoreAsksForTheVersionOfQXHotkeyExeBesideIt) {
    test::FakeDriverServices fakes;
    // The fake answers with kVersion and records the path it was asked for.
    fakes.files.version = kVersion;
    CDriverCore core(fakes.Services(), fakes.Hotkeys());
    const TrayMenuModel menu = core.PrepareTrayMenu();
    EXPECT_EQ(fakes.files.versionAskedFor, platform::InFolder(u"", u"\\qx\\QXHotkey.exe"));
    // The title is the first text change, so texts[0] carries the version read from that file.
    EXPECT_EQ(menu.texts[0].text, u"QX Hotkey Driver 1.2.3.4");
}

}  // namespace
}  // namespace qx::app
