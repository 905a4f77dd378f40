// The real QXHotkey.exe under Wine, as a user and an administrator meet it:
// start-up with the tray icon, one copy at a time, the Run entry, the
// warning without Easiteach, the tray menu, the settings dialog and Exit.
// Screenshots of each step go to the screenshot folder.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <filesystem>

#include "DriverHarness.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

namespace qx::wintest {
namespace {

// Callback message of the driver's tray icon; posted here with the mouse message in lParam, as the
// shell would send it.
constexpr UINT kTrayNotify = WM_USER + 3;
// Command ids of the tray menu's items, sent as WM_COMMAND with code 0 as a menu does.
constexpr UINT kMenuHotkeySettings = 32779;
constexpr UINT kMenuSettings = 32782;
constexpr UINT kMenuExit = 32778;
// Control ids in the settings dialog; the last is in the hotkey dialog.
constexpr int kLanguageList = 1008;
constexpr int kEnableHotkey = 1027;
constexpr int kAutoRun = 1011;
constexpr int kHotkeyButtonSize = 1016;  // in KVHotkey.dll's dialog
// Registry key that the hotkey dialog's settings are read back from.
constexpr const wchar_t* kHotkeyKey = L"Software\\Korvel\\Hotkey";

class DriverEndToEndTest : public ::testing::Test {
protected:
    // Deletes the driver's settings and Run entry so each start sees defaults, and makes the
    // registration whose absence the warning test checks.
    void SetUp() override {
        DeleteTree(HKEY_CURRENT_USER, L"Software\\Korvel");
        DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValueName);
        folder.RegisterEasiteach();
    }
    void TearDown() override {
        DeleteTree(HKEY_CURRENT_USER, L"Software\\Korvel");
        DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValueName);
        // Static: undoing the registration does not need the folder.
        DriverFolder::UnregisterEasiteach();
    }

    // The Run entry must be quoted, because the folder path contains a blank.
    std::wstring QuotedExecutable() const { return L"\"" + folder.Executable().wstring() + L"\""; }

    // Opens the tray menu as a click on the icon does; returns the menu window.
    HWND OpenTrayMenu(const DriverProcess& driver) const {
        ::PostMessageW(driver.MainWindow(), kTrayNotify, 128, WM_RBUTTONDOWN);
        // "#32768" is the window class of popup menus; on timeout `menu` stays null and the caller
        // asserts on it.
        HWND menu = nullptr;
        WaitUntil([&] { return (menu = driver.FindWindowOf(L"#32768")) != nullptr; }, 5s);
        ::Sleep(300);  // let it paint
        return menu;
    }
    static void CloseMenu(HWND menu) {
        ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        // Waits until the menu is hidden; the result is not checked.
        WaitUntil([&] { return !::IsWindowVisible(menu); }, 3s);
    }

    // Finds the dialog by its English caption, so it matches only while the dialog is in English.
    HWND OpenSettings(const DriverProcess& driver) const {
        ::PostMessageW(driver.MainWindow(), WM_COMMAND, MAKEWPARAM(kMenuSettings, 0), 0);
        HWND dialog = nullptr;
        WaitUntil([&] { return (dialog = driver.FindWindowOf(L"#32770", L"Settings")) != nullptr; }, 5s);
        ::Sleep(300);
        return dialog;
    }

    // KVHotkey.dll's dialog, opened through the tray menu's command.
    HWND OpenHotkeySettings(const DriverProcess& driver) const {
        ::PostMessageW(driver.MainWindow(), WM_COMMAND, MAKEWPARAM(kMenuHotkeySettings, 0), 0);
        HWND dialog = nullptr;
        WaitUntil([&] { return (dialog = driver.FindWindowOf(L"#32770", L"Hotkey Settings")) != nullptr; }, 5s);
        ::Sleep(300);
        return dialog;
    }
    // Posts the button click and reports whether the window was destroyed within 5 s.
    static bool Close(HWND dialog, int button) {
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        return WaitUntil([&] { return !::IsWindow(dialog); }, 5s);
    }

    // Each entry must fit in 255 characters plus the terminator of the buffer below.
    std::vector<std::wstring> ListEntries(HWND dialog) const {
        const HWND list = ::GetDlgItem(dialog, kLanguageList);
        std::vector<std::wstring> entries;
        const LRESULT count = ::SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            entries.emplace_back(text);
        }
        return entries;
    }

    // Declared before `folder`, so the temporary folder exists when `folder` is built and outlives
    // it.
    test::TempDir dir;
    DriverFolder folder{dir.Path() / "QX Driver"};  // a blank in the path, as under Program Files
};

TEST_F(DriverEndToEndTest, StartsHiddenWithTrayIconAndRenewsTheQuotedRunEntry) {
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.Started());
    ASSERT_TRUE(driver.WaitUntilReady()) << "no main window";
    const HWND main = driver.MainWindow();
    RECT rect{};
    ::GetWindowRect(main, &rect);
    // A zero-sized window with WS_EX_TOOLWINDOW and without WS_EX_APPWINDOW shows neither on
    // screen nor on the taskbar.
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);
    EXPECT_TRUE(::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    // "AutoRun" absent counts as on: the Run entry is written at start.
    ASSERT_TRUE(WaitUntil([] { return ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName).has_value(); }, 5s));
    // Quoted, because the path contains a blank.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName), QuotedExecutable());
    // With AutoRun absent, the start also writes it as "1".
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"AutoRun"), L"1");

    // Nothing on screen or on the taskbar but the tray icon; resting the mouse
    // on it shows the tooltip.
    EXPECT_TRUE(SaveScreenshot(ShotName("desktop")));
    ::SetCursorPos(1012, 758);
    ::Sleep(2500);
    // The 2.5 s pause lets the tooltip appear before this shot.
    EXPECT_TRUE(SaveScreenshot(ShotName("tooltip")));
    EXPECT_TRUE(driver.Running());
    EXPECT_TRUE(TrayIconPresent(main));
}

TEST_F(DriverEndToEndTest, SecondCopyEndsAtOnceWithoutAWindow) {
    DriverProcess first(folder.Executable());
    ASSERT_TRUE(first.WaitUntilReady());
    DriverProcess second(folder.Executable());
    ASSERT_TRUE(second.Started());
    // The second copy must exit with code 0 within 5 s, without ever creating a window.
    EXPECT_EQ(second.WaitForExit(5s), std::optional<DWORD>(0));
    EXPECT_TRUE(second.Windows().empty());
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(TrayIconPresent(first.MainWindow()));
}

TEST_F(DriverEndToEndTest, WithoutEasiteachItWarnsAndEndsWithCodeZero) {
    // Undone before the start, so the driver finds the registration missing.
    DriverFolder::UnregisterEasiteach();
    DriverProcess driver(folder.Executable());
    HWND box = nullptr;
    // Uses WaitUntil's default timeout.
    ASSERT_TRUE(WaitUntil([&] { return (box = driver.FindWindowOf(L"#32770", L"Warning")) != nullptr; }))
        << "no warning shown";
    ::Sleep(300);
    // Matched exactly as the driver shows the text, its spacing included.
    EXPECT_NE(FindChild(box, L"Static", L"QX is not install.Driver will now exit."), nullptr);
    EXPECT_TRUE(SaveScreenshot(ShotName("warning")));
    // Taken before the exit, so the icon's removal can be checked after it.
    const HWND main = driver.MainWindow();

    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(driver.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_FALSE(TrayIconPresent(main));
    // Leaving at the warning writes no Run entry.
    EXPECT_FALSE(ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName).has_value());
}

TEST_F(DriverEndToEndTest, AutoRunZeroWritesNoRunEntry) {
    // Written before the start, so the driver reads it at start-up.
    WriteString(HKEY_CURRENT_USER, kSettingsKey, L"AutoRun", L"0");
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    ::Sleep(1000);
    EXPECT_FALSE(ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName).has_value());
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"AutoRun"), L"0");
}

TEST_F(DriverEndToEndTest, TrayMenuOpensOnAClickInEnglishAndGerman) {
    {
        DriverProcess driver(folder.Executable());
        ASSERT_TRUE(driver.WaitUntilReady());
        const HWND menu = OpenTrayMenu(driver);
        ASSERT_NE(menu, nullptr) << "no menu after a right click";
        EXPECT_TRUE(SaveScreenshot(ShotName("english")));
        CloseMenu(menu);
        // A button-up does not open it.
        ::PostMessageW(driver.MainWindow(), kTrayNotify, 128, WM_RBUTTONUP);
        ::Sleep(500);
        // Only the button-down opens the menu.
        EXPECT_EQ(driver.FindWindowOf(L"#32768"), nullptr);
    }
    // The next start reads the German language file, and the menu shot shows it.
    WriteString(HKEY_CURRENT_USER, kSettingsKey, L"LanguageFilePath", folder.Language(L"de_DE.xml").wstring());
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    const HWND menu = OpenTrayMenu(driver);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(SaveScreenshot(ShotName("german")));
    CloseMenu(menu);
}

TEST_F(DriverEndToEndTest, SettingsDialogListsLanguagesAndOkStoresTheChoice) {
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    const HWND dialog = OpenSettings(driver);
    ASSERT_NE(dialog, nullptr) << "no settings dialog";
    const std::vector<std::wstring> entries = ListEntries(dialog);
    // Exactly two language files are shipped in the folder.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(std::find(entries.begin(), entries.end(), L"English"), entries.end());
    const auto german = std::find(entries.begin(), entries.end(), L"Deutsch");
    ASSERT_NE(german, entries.end());
    const HWND list = ::GetDlgItem(dialog, kLanguageList);
    // With no LanguageFilePath stored, English is selected.
    EXPECT_EQ(entries[static_cast<std::size_t>(::SendMessageW(list, CB_GETCURSEL, 0, 0))], L"English");
    EXPECT_EQ(::SendMessageW(::GetDlgItem(dialog, kEnableHotkey), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(::GetDlgItem(dialog, kAutoRun), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(SaveScreenshot(ShotName("english")));

    // Choosing German switches the dialog itself at once.
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(german - entries.begin()), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLanguageList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // CB_SETCURSEL raises no notification, so the CBN_SELCHANGE above is sent by hand with the
    // list's handle, as the control would send it.
    EXPECT_TRUE(WaitUntil([&] { return TextOf(dialog) == L"Einstellungen"; }, 3s)) << "caption did not change";
    ::SendMessageW(::GetDlgItem(dialog, kEnableHotkey), BM_SETCHECK, BST_UNCHECKED, 0);
    ::Sleep(300);
    EXPECT_TRUE(SaveScreenshot(ShotName("german")));

    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    // OK is posted, so the call returns at once; this wait sees the dialog close.
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 5s));
    ::Sleep(500);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"LanguageFilePath"), folder.Language(L"de_DE.xml").wstring());
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"EnableHotkey"), L"0");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"AutoRun"), L"1");
    // AutoRun stayed checked, so the quoted Run entry is unchanged.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName), QuotedExecutable());

    // The driver now speaks German: its menu shows the German texts.
    const HWND menu = OpenTrayMenu(driver);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(SaveScreenshot(ShotName("menu")));
    CloseMenu(menu);
}

TEST_F(DriverEndToEndTest, SettingsCancelWritesNothing) {
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    ASSERT_TRUE(WaitUntil([] { return ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName).has_value(); }, 5s));
    const auto settingsBefore = Snapshot(HKEY_CURRENT_USER, kSettingsKey);
    const auto runBefore = ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName);

    const HWND dialog = OpenSettings(driver);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, kLanguageList);
    // Picks the other of the two entries: index 0 gives 1, anything else gives 0.
    const LRESULT other = ::SendMessageW(list, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLanguageList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ::SendMessageW(::GetDlgItem(dialog, kAutoRun), BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessageW(::GetDlgItem(dialog, kEnableHotkey), BM_SETCHECK, BST_UNCHECKED, 0);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 5s));
    ::Sleep(500);
    // The whole settings key must match, not just the values changed.
    EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, kSettingsKey), settingsBefore);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName), runBefore);
}

// The button size confirmed in the hotkey dialog is the driver's at once
// (the dialog opened again shows what the driver holds) and after a restart;
// Cancel changes neither. No hotkey profile here: its layout would replace
// the layout file's at start.
TEST_F(DriverEndToEndTest, HotkeyDialogOkKeepsTheButtonSizeNowAndAfterARestart) {
    wchar_t documents[MAX_PATH] = {};
    // The user's Documents folder, which holds the profiles deleted below.
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents), S_OK);
    for (const wchar_t* profile : {L"QXHotkey_ZN.hpf", L"QXHotkey_YL.hpf"})
        std::filesystem::remove(std::filesystem::path(documents) / L"QXHotkey" / profile);
    {
        DriverProcess driver(folder.Executable());
        ASSERT_TRUE(driver.WaitUntilReady());
        HWND dialog = OpenHotkeySettings(driver);
        ASSERT_NE(dialog, nullptr) << "no hotkey dialog";
        // 50 comes from the layout file.
        EXPECT_EQ(TextOf(::GetDlgItem(dialog, kHotkeyButtonSize)), L"50");  // the shipped layout file

        // Chosen again while it is open: the same dialog, in front.
        ::PostMessageW(driver.MainWindow(), WM_COMMAND, MAKEWPARAM(kMenuHotkeySettings, 0), 0);
        ::Sleep(500);
        // The command opens no second dialog; it brings the open one to the front.
        EXPECT_EQ(driver.FindWindowOf(L"#32770", L"Hotkey Settings"), dialog);
        EXPECT_EQ(::GetForegroundWindow(), dialog);

        ::SetDlgItemTextW(dialog, kHotkeyButtonSize, L"70");
        EXPECT_TRUE(SaveScreenshot(ShotName("edited")));
        ASSERT_TRUE(Close(dialog, IDOK));
        // The registry holds "7" for the 70 entered.
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kHotkeyKey, L"HotkeyButtonSize"), L"7");

        dialog = OpenHotkeySettings(driver);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(::GetDlgItem(dialog, kHotkeyButtonSize)), L"70") << "the driver did not take the OK";
        ::SetDlgItemTextW(dialog, kHotkeyButtonSize, L"90");
        ASSERT_TRUE(Close(dialog, IDCANCEL));
        // Cancel leaves the stored value as it was.
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kHotkeyKey, L"HotkeyButtonSize"), L"7");

        dialog = OpenHotkeySettings(driver);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(::GetDlgItem(dialog, kHotkeyButtonSize)), L"70") << "Cancel changed the driver's layout";
        ASSERT_TRUE(Close(dialog, IDCANCEL));
    }
    // The first driver's scope has ended before this second start.
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    const HWND dialog = OpenHotkeySettings(driver);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(::GetDlgItem(dialog, kHotkeyButtonSize)), L"70") << "lost with the restart";
    EXPECT_TRUE(SaveScreenshot(ShotName("restarted")));
    ASSERT_TRUE(Close(dialog, IDCANCEL));
}

TEST_F(DriverEndToEndTest, ExitRemovesTheIconAndEndsTheProcess) {
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    const HWND main = driver.MainWindow();
    ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(kMenuExit, 0), 0);
    // Exit ends the process with code 0.
    EXPECT_EQ(driver.WaitForExit(), std::optional<DWORD>(0));
    // The tray must no longer show the icon of the ended window.
    EXPECT_FALSE(TrayIconPresent(main));
}

TEST_F(DriverEndToEndTest, EnterAndEscapeNeverCloseTheMainWindow) {
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    const HWND main = driver.MainWindow();
    // Both down and up are posted straight to the hidden main window.
    for (WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
        ::PostMessageW(main, WM_KEYDOWN, key, 0);
        ::PostMessageW(main, WM_KEYUP, key, 0);
    }
    ::Sleep(1000);
    // The fixed second gives any close time to happen.
    EXPECT_TRUE(driver.Running());
    EXPECT_TRUE(TrayIconPresent(main));
}

// Enter and Escape typed on the keyboard go to whichever control of the
// hidden main window has the focus, and there the dialog's own key handling
// would press its default "Exit" button: after a click on the tray icon and
// after the settings dialog, the focus is there.
TEST_F(DriverEndToEndTest, EnterAndEscapeTypedAfterTheTrayMenuOrTheSettingsLeaveTheDriverRunning) {
    DriverProcess driver(folder.Executable());
    ASSERT_TRUE(driver.WaitUntilReady());
    const HWND main = driver.MainWindow();
    // A real click, unlike OpenTrayMenu's posted message, so the keyboard focus moves as it would
    // for a user.
    const auto clickTrayIcon = [&] {
        HWND menu = nullptr;
        EXPECT_TRUE(Xdotool("mousemove 1012 758 click 3"));
        EXPECT_TRUE(WaitUntil([&] { return (menu = driver.FindWindowOf(L"#32768")) != nullptr; }, 5s))
            << "no menu after a click on the tray icon";
        ::Sleep(300);
        return menu;
    };
    const auto typeEnterAndEscape = [&](const char* after) {
        // Typed keys go to whatever has the focus, not to a chosen window.
        EXPECT_TRUE(Xdotool("key Return"));
        EXPECT_TRUE(Xdotool("key Escape"));
        EXPECT_TRUE(Xdotool("key space"));  // would click the focused "Exit" button
        EXPECT_TRUE(Xdotool("key alt+F4"));
        ::Sleep(1000);
        // The fixed second gives the driver time to end if a key closed it.
        EXPECT_TRUE(driver.Running()) << "a key ended the driver after " << after;
    };

    const HWND menu = clickTrayIcon();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(SaveScreenshot(ShotName("menu")));
    // A typed Escape must close the menu itself.
    ASSERT_TRUE(Xdotool("key Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(menu); }, 3s)) << "Escape did not close the menu";
    typeEnterAndEscape("the tray menu");
    ASSERT_TRUE(driver.Running());

    // The settings dialog keeps its own keys: Escape cancels it, Enter is OK.
    for (const char* key : {"Escape", "Return"}) {
        const HWND dialog = OpenSettings(driver);
        ASSERT_NE(dialog, nullptr);
        // Escape cancels the dialog and Return confirms it; each pass opens the dialog anew.
        ASSERT_TRUE(Xdotool(std::string("key ") + key));
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 5s)) << key << " did not close the settings";
        typeEnterAndEscape("the settings dialog");
        ASSERT_TRUE(driver.Running());
    }
    EXPECT_TRUE(SaveScreenshot(ShotName("still-running")));
    EXPECT_TRUE(TrayIconPresent(main));

    // "Exit" chosen in the tray menu with the keyboard still ends it.
    ASSERT_NE(clickTrayIcon(), nullptr);
    // Up then Return picks Exit from the freshly opened menu.
    ASSERT_TRUE(Xdotool("key Up Return"));
    EXPECT_EQ(driver.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace qx::wintest
