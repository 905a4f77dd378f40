// The hotkey services' Windows backends under a real Win32 (Wine): program
// start of the automation program, Windows+D as another program's keyboard
// hook sees it, the profile files, the layout file reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hotkeys/HotkeyActions.h"
#include "hotkeys/HotkeyProfile.h"
#include "hotkeys/win/HotkeyServicesWin.h"
#include "platform/win/WideText.h"
#include "support/SteadyClock.h"

namespace qx::hotkeys::win {
namespace {

namespace fs = std::filesystem;

// Build paths come from CMake as Linux paths; Wine shows them on drive Z:.
fs::path BuildPath(const char* path) {
    // An absolute Linux path such as /src/data becomes Z:\src\data. A relative or empty path is
    // left as it is.
    std::string text(path);
    if (!text.empty() && text[0] == '/') {
        std::replace(text.begin(), text.end(), '/', '\\');
        text = "Z:" + text;
    }
    return fs::path(text);
}

std::u16string U16(const fs::path& p) { return platform::win::FromWide(p.wstring()); }

// A file that does not exist yet reads as an empty string, so callers can poll for it.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
    return true;
}

class ScratchFolder {
public:
    // Leftovers from an earlier run are removed first, so each test starts with an empty folder.
    explicit ScratchFolder(const wchar_t* name) : m_path(fs::temp_directory_path() / name) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder() {
        // The error_code form of remove_all keeps the destructor from throwing when a file is
        // still in use.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(InputActionsWinTest, AutomationCommandStartsTheProgramHiddenWithItsText) {
    ScratchFolder folder(L"qx-hotkeys-automation");
    const fs::path exe = folder.Path() / L"LightboxEducation.Easiteach.Automation.exe";
    // The program is copied in under the name the actions start, next to where the test reads its
    // log.
    fs::copy_file(BuildPath(QX_STANDIN_AUTOMATION_EXE), exe);
    CInputActionsWin input;
    test::SteadyClock clock;
    CHotkeyActions actions(input, clock);
    actions.FireHotkey(1, true, U16(exe));
    // Hotkey 1 should give "Document AddPage" and hotkey 12 "Application SaveAs".
    actions.FireHotkey(12, true, U16(exe));  // hotkey 12 is hotkey 2: save
    const fs::path log = folder.Path() / L"automation.log";
    // Both lines are complete at 38 bytes: "Document AddPage\r\n" is 18 and "Application
    // SaveAs\r\n" is 20.
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(log).size() >= 38; }));
    const std::string lines = ReadAll(log);
    // Two programs start at once; their lines may come in either order.
    EXPECT_NE(lines.find("Document AddPage\r\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Application SaveAs\r\n"), std::string::npos) << lines;
}

// What a low-level keyboard hook of this thread saw.
std::vector<KBDLLHOOKSTRUCT> g_keys;

// Keeps every keyboard event the hook is told of and passes each on to the next hook.
LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) g_keys.push_back(*reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(InputActionsWinTest, HotkeyZeroSendsWindowsDAsAHookSeesIt) {
    g_keys.clear();
    // Passing 0 as the thread id makes this a global low-level hook; its events arrive through
    // this thread's messages.
    HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHook, ::GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    CInputActionsWin input;
    test::SteadyClock clock;
    CHotkeyActions(input, clock).FireHotkey(0, true, u"");
    // Four events are expected: Windows down, D down, D up, Windows up.
    const bool seen = WaitUntil([] { return g_keys.size() >= 4; }, std::chrono::seconds(5));
    ::UnhookWindowsHookEx(hook);
    ASSERT_TRUE(seen);
    const DWORD vks[] = {VK_LWIN, 'D', 'D', VK_LWIN};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_keys[i].vkCode, vks[i]) << i;
        // Keys sent by the actions carry the injected flag, as any synthesized input does.
        EXPECT_NE(g_keys[i].flags & LLKHF_INJECTED, 0u) << i;
        // The first two events are presses and the last two releases.
        EXPECT_EQ((g_keys[i].flags & LLKHF_UP) != 0, i >= 2) << i;
    }
}

TEST(ProfileFilesWinTest, ProfileRoundTripsThroughTheDocumentsFolder) {
    CProfileFilesWin files;
    const std::u16string documents = files.DocumentsFolder();
    ASSERT_FALSE(documents.empty());
    const std::u16string folder = GetProfileFolder(files);
    // The profile folder is the QXHotkey subfolder of Documents, with a trailing backslash, and
    // asking for it also creates it.
    EXPECT_EQ(folder, documents + u"\\QXHotkey\\");
    EXPECT_TRUE(fs::is_directory(fs::path(platform::win::Wide(folder))));

    HotkeyProfile profile;
    profile.layout = {1, 2, 3, 4, 5, 50, 10, 0};
    profile.points[7] = {-120, 900};
    ASSERT_TRUE(SaveHotkeyProfile(files, 1, profile));
    EXPECT_EQ(LoadHotkeyProfile(files, 1), profile);
    const fs::path written = fs::path(platform::win::Wide(folder)) / L"QXHotkey_YL.hpf";
    EXPECT_EQ(fs::file_size(written), kHotkeyProfileSize);
    // The temporary .new file has already taken the profile's place.
    EXPECT_FALSE(fs::exists(written.wstring() + L".new"));
    // The test writes into the real Documents folder, so the profile is removed afterwards.
    fs::remove(written);
}

TEST(ProfileFilesWinTest, AFailedReplaceKeepsThePreviousFile) {
    ScratchFolder folder(L"qx-hotkeys-profile");
    CProfileFilesWin files;
    const fs::path target = folder.Path() / L"QXHotkey_ZN.hpf";
    // WriteFileSafely writes target.new first, then puts it in place of the target.
    ASSERT_TRUE(files.WriteFileSafely(U16(target), "old"));
    // The new file cannot be made (a folder stands in its way): the old
    // bytes stay.
    fs::create_directory(target.wstring() + L".new");
    // A folder where target.new would go blocks the write before the old file is touched.
    EXPECT_FALSE(files.WriteFileSafely(U16(target), "new bytes"));
    EXPECT_EQ(ReadAll(target), "old");
    fs::remove(target.wstring() + L".new");
    // The new file cannot take the old one's place (a folder is there): the
    // temporary file goes again.
    const fs::path occupied = folder.Path() / L"occupied";
    fs::create_directories(occupied / L"inside");
    // A non-empty folder at the target blocks the replacement, and the temporary file is then
    // deleted.
    EXPECT_FALSE(files.WriteFileSafely(U16(occupied), "new bytes"));
    EXPECT_TRUE(fs::is_directory(occupied / L"inside"));
    EXPECT_FALSE(fs::exists(occupied.wstring() + L".new"));
    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(files.WriteFileSafely(U16(folder.Path() / L"missing" / L"x.hpf"), "new"));
    // 436 is the profile size. A file that is not there reads as nullopt rather than as empty
    // bytes.
    EXPECT_EQ(files.ReadFile(U16(folder.Path() / L"missing.hpf"), 436), std::nullopt);
}

TEST(IniFileWinTest, ShippedLayoutFileAndMissingFile) {
    CIniFilesWin ini;
    const auto shipped = ini.Open(U16(BuildPath(QX_PROJECT_DATA_DIR) / L"Resource" / L"Hotkey.ini"));
    // The shipped file gives the default layout in the order Top, Right, Button, Left, Bottom,
    // Size, Count, Code.
    EXPECT_EQ(LoadHotkeyLayout(*shipped, std::nullopt), (CHotkeyLayout{5, 5, 10, 5, 5, 50, 10, 0}));
    const auto missing = ini.Open(U16(BuildPath(QX_PROJECT_DATA_DIR) / L"Resource" / L"NoSuch.ini"));
    // A missing file still gives the defaults. Override 2 then sets size 20 with side gaps of 2.
    EXPECT_EQ(LoadHotkeyLayout(*missing, u"2"), (CHotkeyLayout{5, 2, 10, 2, 5, 20, 10, 0}));
}

}  // namespace
}  // namespace qx::hotkeys::win
