// The Windows backends of the driver's services and the tray menu built from
// resource 134, in this process (the resources are linked into this test).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/TrayMenuModel.h"
#include "app/win/TrayMenuWin.h"
#include "platform/win/FilesWin.h"
#include "platform/win/RegistryWin.h"
#include "res/resource.h"
#include "support/TempDir.h"

namespace qx {
namespace {

// Checks the Windows registry, file and tray-menu backends against the real system inside this
// test process. The registry backend is run against the Run key and both views of an App Paths
// entry, with setup and checks done through direct registry calls. The file backend lists, reads
// and versions files in a temporary directory, and the tray-menu model is applied to the menu
// resource linked into the executable. A program name unique to these tests keeps real Run and App
// Paths entries untouched.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kProgram = L"QxShellBackendsTest.Program.exe";
constexpr std::u16string_view kProgram16 = u"QxShellBackendsTest.Program.exe";
const std::wstring kAppPathKey =
    std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + kProgram;

std::wstring ReadRun(const wchar_t* name) {
    wchar_t data[1024] = {};
    // RRF_RT_REG_SZ refuses other value types. Like a missing value, they read as "(absent)".
    DWORD bytes = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS)
        return L"(absent)";
    return data;
}

// A `view` of 0 writes the default registry view; KEY_WOW64_32KEY writes the 32-bit view. The
// write's result is not checked.
void SetAppPath(REGSAM view, DWORD type, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppPathKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Path", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void RemoveAppPath() {
    // Each view is deleted separately, and failures for absent keys are ignored.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kAppPathKey.c_str(), 0, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kAppPathKey.c_str(), KEY_WOW64_32KEY, 0);
}

TEST(RegistryWinTest, RunEntryIsWrittenAsGivenAndDeletedEvenWhenAbsent) {
    platform::win::CRegistryWin registry;
    const std::u16string quoted = u"\"C:\\Program Files\\QX\\QXHotkey.exe\"";
    EXPECT_EQ(registry.SetRunValue(u"QxShellBackendsTest", quoted), platform::RunKeyResult::kDone);
    EXPECT_EQ(ReadRun(L"QxShellBackendsTest"), L"\"C:\\Program Files\\QX\\QXHotkey.exe\"");
    EXPECT_EQ(registry.DeleteRunValue(u"QxShellBackendsTest"), platform::RunKeyResult::kDone);
    EXPECT_EQ(ReadRun(L"QxShellBackendsTest"), L"(absent)");
    // Deleting a value that is already gone still reports kDone.
    EXPECT_EQ(registry.DeleteRunValue(u"QxShellBackendsTest"), platform::RunKeyResult::kDone);
}

TEST(RegistryWinTest, AppPathIsReadFromEitherViewAndOnlyAsWholeText) {
    platform::win::CRegistryWin registry;
    RemoveAppPath();
    EXPECT_EQ(registry.ReadAppPath(kProgram16, u"Path"), std::nullopt);

    SetAppPath(0, REG_SZ, L"C:\\Easiteach\\");
    EXPECT_EQ(registry.ReadAppPath(kProgram16, u"Path"), u"C:\\Easiteach\\");
    EXPECT_EQ(registry.ReadAppPath(kProgram16, u"Other"), std::nullopt);

    // 1100 characters plus the terminator are 2202 bytes, over the 2048-byte room, so the value
    // yields nullopt rather than a truncated path.
    SetAppPath(0, REG_SZ, std::wstring(1100, L'x'));  // longer than the 2048-byte room
    EXPECT_EQ(registry.ReadAppPath(kProgram16, u"Path"), std::nullopt);
    SetAppPath(0, REG_MULTI_SZ, L"C:\\Easiteach\\");
    EXPECT_EQ(registry.ReadAppPath(kProgram16, u"Path"), std::nullopt);

    RemoveAppPath();
    // With only the 32-bit view holding the key, a found value shows that the backend falls back
    // to that view.
    SetAppPath(KEY_WOW64_32KEY, REG_SZ, L"C:\\Program Files (x86)\\Easiteach\\");
    EXPECT_EQ(registry.ReadAppPath(kProgram16, u"Path"), u"C:\\Program Files (x86)\\Easiteach\\");
    RemoveAppPath();
}

TEST(FilesWinTest, ListsLanguageFilesWithTheirArchiveBit) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Lang");
    dir.Write("Lang/a.xml", "<L/>");
    dir.Write("Lang/b.xml", "<L/>");
    dir.Write("Lang/c.txt", "x");
    // A directory named d.xml matches the pattern and must be listed with bDirectory set, while
    // c.txt is filtered out.
    std::filesystem::create_directories(dir.Path() / "Lang" / "d.xml");
    const std::wstring plain = (dir.Path() / "Lang" / "b.xml").wstring();
    ASSERT_TRUE(SetFileAttributesW(plain.c_str(), FILE_ATTRIBUTE_NORMAL));
    // Some file systems keep the archive bit set; the check on b.xml runs only when the clear
    // actually took hold.
    const bool bArchiveStored = !(GetFileAttributesW(plain.c_str()) & FILE_ATTRIBUTE_ARCHIVE);

    platform::win::CFilesWin files;
    const std::u16string folder = (dir.Path() / "Lang").u16string() + u"\\";
    auto entries = files.ListFiles(folder, u"*.xml");
    // After sorting by name, indices 0, 1 and 2 are a.xml, b.xml and d.xml.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, u"a.xml");
    EXPECT_TRUE(entries[0].bArchive);
    EXPECT_FALSE(entries[0].bDirectory);
    if (bArchiveStored) {
        EXPECT_FALSE(entries[1].bArchive);
    }
    EXPECT_TRUE(entries[2].bDirectory);
    EXPECT_TRUE(files.ListFiles((dir.Path() / "None").u16string() + u"\\", u"*.xml").empty());
}

TEST(FilesWinTest, ModulePathVersionAndSmallFiles) {
    platform::win::CFilesWin files;
    const std::u16string self = files.ModulePath();
    EXPECT_TRUE(self.ends_with(u"shell_win_tests.exe"));
    // This test carries the driver's resources, and so its version.
    const auto version = files.GetFileVersion(self);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->major, QX_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(version->minor, QX_PROJECT_VERSION_MINOR);

    test::TempDir dir;
    const std::u16string file = dir.Write("Profile.sys", "line one\r\nline two\r\n");
    EXPECT_EQ(files.ReadFile(file, 1024), "line one\r\nline two\r\n");
    // A limit of 4 returns just the first 4 bytes.
    EXPECT_EQ(files.ReadFile(file, 4), "line");
    EXPECT_EQ(files.ReadFile(dir.PathOf("missing"), 1024), std::nullopt);
    EXPECT_EQ(files.GetFileVersion(dir.PathOf("missing.exe")), std::nullopt);
    // A plain text file has no version resource, so it gives nullopt.
    EXPECT_EQ(files.GetFileVersion(file), std::nullopt);
    EXPECT_TRUE(files.Exists(file));
    EXPECT_TRUE(files.Exists(dir.Path().u16string()));
    EXPECT_FALSE(files.Exists(u""));
}

std::wstring ItemText(HMENU menu, UINT id) {
    wchar_t text[256] = {};
    // An unknown id leaves the zeroed buffer, giving an empty string.
    GetMenuStringW(menu, id, text, 256, MF_BYCOMMAND);
    return text;
}

TEST(TrayMenuWinTest, ModelIsAppliedToMenu134) {
    const HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    ASSERT_NE(menu, nullptr);
    const HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    app::TrayMenuModel model;
    model.texts = {{ID_MENU_DRIVER_NAME, u"QX Tastentreiber 1.0.0.0"}, {ID_MENU_SETTINGS, u"Einstellungen"},
                   {ID_MENU_EXIT, u"Beenden"}};
    model.disabled = {ID_MENU_DRIVER_NAME, ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION, ID_MENU_HOTKEY_SETTINGS,
                      ID_MENU_WIRELESS_SETTINGS};
    model.removed = {ID_MENU_USER_PROFILE, ID_MENU_CALIBRATION, ID_MENU_WIRELESS_SETTINGS};
    app::win::ApplyTrayMenuModel(popup, model);

    // With three items removed, five are left: driver name, separator, settings, hotkey settings
    // and exit.
    ASSERT_EQ(GetMenuItemCount(popup), 5);
    EXPECT_EQ(GetMenuItemID(popup, 0), UINT{ID_MENU_DRIVER_NAME});
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(popup, 2), UINT{ID_MENU_SETTINGS});
    EXPECT_EQ(GetMenuItemID(popup, 3), UINT{ID_MENU_HOTKEY_SETTINGS});
    EXPECT_EQ(GetMenuItemID(popup, 4), UINT{ID_MENU_EXIT});
    EXPECT_EQ(ItemText(popup, ID_MENU_DRIVER_NAME), L"QX Tastentreiber 1.0.0.0");
    EXPECT_EQ(ItemText(popup, ID_MENU_SETTINGS), L"Einstellungen");
    EXPECT_EQ(ItemText(popup, ID_MENU_HOTKEY_SETTINGS), L"Hotkey Calibration");  // template text kept
    EXPECT_EQ(ItemText(popup, ID_MENU_EXIT), L"Beenden");

    const UINT title = GetMenuState(popup, ID_MENU_DRIVER_NAME, MF_BYCOMMAND);
    EXPECT_TRUE(title & MF_DISABLED);
    EXPECT_FALSE(title & MF_GRAYED);  // disabled, not greyed
    EXPECT_TRUE(GetMenuState(popup, ID_MENU_HOTKEY_SETTINGS, MF_BYCOMMAND) & MF_DISABLED);
    EXPECT_FALSE(GetMenuState(popup, ID_MENU_SETTINGS, MF_BYCOMMAND) & (MF_DISABLED | MF_GRAYED));
    EXPECT_FALSE(GetMenuState(popup, ID_MENU_EXIT, MF_BYCOMMAND) & (MF_DISABLED | MF_GRAYED));
    // Destroying the loaded menu also destroys its popup.
    DestroyMenu(menu);
}

}  // namespace
}  // namespace qx
