// "Resource\Profile.sys", the settings read at start and the lookup of the
// Easiteach automation program.
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

#include "support/FakeServices.h"
#include "app/AutomationProgram.h"
#include "platform/Paths.h"

namespace qx::app {
namespace {

const std::u16string kDriverDir = platform::InFolder(u"", u"\\qx\\");

// Defaults apply only when Profile.sys is absent. An existing file that is empty or has blank
// lines gives empty values. Lines split on CRLF or LF, and a trailing CR is stripped, so
// "Driver\r" gives Driver.
TEST(SettingsStoreTest, ProfileSysGivesMainKeyAndRunValueNameWithDefaults) {
    const std::u16string profile = platform::InFolder(kDriverDir, u"Resource\\Profile.sys");
    struct Case {
        std::optional<std::string> content;
        const char16_t* mainKey;
        const char16_t* runName;
    } cases[] = {
        {std::nullopt, u"Software\\Korvel\\", u"QXHotkeyDriver"},
        {"Software\\Maker\\\r\n2\r\nMine\r\n", u"Software\\Maker\\", u"Mine"},
        {"Software\\Maker\\\n2\nMine", u"Software\\Maker\\", u"Mine"},
        {"Software\\Maker\\", u"Software\\Maker\\", u""},
        {"", u"", u""},
        {"\r\n\r\n\r\n", u"", u""},
        {"Software\\Caf\xE9\\\r\n\r\nDriver\r", u"Software\\Caf\u00e9\\", u"Driver"},  // system code page
    };
    for (const Case& c : cases) {
        test::FakeFiles files;
        if (c.content) files.files[profile] = *c.content;
        const std::string what = c.content ? *c.content : "no file";
        EXPECT_EQ(ReadMainRegKey(files, kDriverDir), c.mainKey) << what;
        EXPECT_EQ(ReadRunValueName(files, kDriverDir), c.runName) << what;
    }
}

// Without a LanguageFilePath setting, the path is Lang\en_US.xml in the driver folder; the setting
// is read with a 2048-unit buffer and family 0.
TEST(SettingsStoreTest, LanguageFilePathFromSettingsOrTheEnglishFileBesideTheDriver) {
    test::Log log;
    test::FakeHotkeyLibrary library(log);
    EXPECT_EQ(LoadLanguageFilePath(library, kDriverDir), platform::InFolder(kDriverDir, u"Lang\\en_US.xml"));
    library.Set(u"Settings", u"LanguageFilePath", u"D:\\Lang\\fr.xml");
    EXPECT_EQ(LoadLanguageFilePath(library, kDriverDir), u"D:\\Lang\\fr.xml");
    ASSERT_EQ(library.Queries().size(), 2u);
    EXPECT_EQ(library.Queries()[0].room, 2048u);
    EXPECT_EQ(library.Queries()[0].family, 0);
}

// The run entry data is the module path wrapped in double quotes, so a path with spaces runs as
// one program.
TEST(SettingsStoreTest, RunEntryDataIsTheQuotedPath) {
    EXPECT_EQ(RunEntryData(u"C:\\Program Files\\QX\\QXHotkey.exe"), u"\"C:\\Program Files\\QX\\QXHotkey.exe\"");
}

// The program path is the App Paths folder plus the program name, with a backslash added only when
// missing. An empty or absent folder gives an empty result.
TEST(AutomationProgramTest, FolderFromAppPathsPlusProgramName) {
    struct Case {
        std::optional<std::u16string> folder;
        const char16_t* expected;
    } cases[] = {
        {u"C:\\Easiteach\\", u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe"},
        {u"C:\\Easiteach", u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe"},
        {u"", u""},
        {std::nullopt, u""},
    };
    for (const Case& c : cases) {
        test::Log log;
        test::FakeRegistry registry(log);
        if (c.folder) registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = *c.folder;
        EXPECT_EQ(FindAutomationProgram(registry), c.expected) << (c.folder ? test::Narrow(*c.folder) : "none");
    }
}

}  // namespace
}  // namespace qx::app
