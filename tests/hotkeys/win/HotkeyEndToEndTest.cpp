// The simulation build of the driver under Wine with a hotkey profile in the
// profile folder: a tap on hotkey 1 starts the stand-in automation program
// with "Document AddPage", a tap on hotkey 0 sends Windows+D (seen by a
// low-level keyboard hook here), and nothing fires with "EnableHotkey" 0.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DriverHarness.h"
#include "hotkeys/HotkeyProfile.h"

namespace qx::wintest {
namespace {

namespace fs = std::filesystem;

fs::path BuildFile(const char* path) {
    std::string text(path);
    if (!text.empty() && text[0] == '/') {
        std::replace(text.begin(), text.end(), '/', '\\');
        text = "Z:" + text;
    }
    return fs::path(text);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path ProfileFolder() {
    wchar_t documents[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    return fs::path(documents) / L"QXHotkey";
}

// Raw board units of a screen pixel on the 1024 x 768 virtual desktop.
int RawX(int px) { return 4096 + px * 4; }
int RawY(int py) { return 4096 + py * 4096 / 768; }

std::vector<KBDLLHOOKSTRUCT> g_keys;

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) g_keys.push_back(*reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Waits while pumping this thread's messages (the keyboard hook needs them).
template <class Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(20);
    }
    return true;
}

class HotkeyEndToEndTest : public ::testing::Test {
protected:
    HotkeyEndToEndTest() : m_folder(fs::temp_directory_path() / L"qx-hotkeys-e2e") {
        fs::copy_file(BuildFile(QX_SIM_EXE), m_folder.Path() / L"QXHotkeySim.exe",
                      fs::copy_options::overwrite_existing);
        // The shipped catalogue names the simulated boards.
        fs::copy_file(BuildFile(QX_PROJECT_DATA_DIR) / L"HidDevice.xml", m_folder.Path() / L"HidDevice.xml",
                      fs::copy_options::overwrite_existing);
        m_folder.RegisterEasiteach();
        fs::remove(Log());
        fs::remove(Control());
        ::SetEnvironmentVariableW(L"QX_SIM_CONTROL", Control().c_str());

        // Hotkey 0 at x 150..200 and hotkey 1 at x 480..530, y 700..750.
        hotkeys::HotkeyProfile profile;
        profile.layout = {5, 5, 10, 5, 5, 50, 10, 0};
        profile.points[0] = {200, 700};
        profile.points[1] = {530, 700};
        fs::create_directories(ProfileFolder());
        std::ofstream(ProfileFolder() / L"QXHotkey_ZN.hpf", std::ios::binary) << hotkeys::EncodeHotkeyProfile(profile);
    }
    ~HotkeyEndToEndTest() override {
        DeleteValue(HKEY_CURRENT_USER, kSettingsKey, L"EnableHotkey");
        DriverFolder::UnregisterEasiteach();
        fs::remove(ProfileFolder() / L"QXHotkey_ZN.hpf");
    }

    fs::path Log() const { return m_folder.EasiteachFolder() / L"automation.log"; }
    fs::path Control() const { return m_folder.Path() / L"sim.control"; }
    void Command(const std::string& line) const { std::ofstream(Control(), std::ios::app) << line << "\n"; }
    void Tap(int px, int py) const { Command("tap " + std::to_string(RawX(px)) + " " + std::to_string(RawY(py))); }

    // Starts the driver, plugs a ZN board and waits until a tap on hotkey 1
    // gets through (the board is connected and its readers run).
    std::unique_ptr<DriverProcess> StartConnected() {
        auto driver = std::make_unique<DriverProcess>(m_folder.Path() / L"QXHotkeySim.exe");
        EXPECT_TRUE(driver->Started());
        EXPECT_TRUE(driver->WaitUntilReady());
        Command("plug zn-fw20");
        return driver;
    }

    DriverFolder m_folder;
};

TEST_F(HotkeyEndToEndTest, TapsOnHotkeysStartEasiteachCommandsAndShowTheDesktop) {
    const auto driver = StartConnected();
    // The connection takes a detection pass (1.5 s) and the board's reply.
    const bool started = WaitUntil(
        [&] {
            Tap(500, 720);
            return PumpUntil([&] { return !ReadAll(Log()).empty(); }, std::chrono::milliseconds(500));
        },
        20s);
    ASSERT_TRUE(started);
    EXPECT_EQ(ReadAll(Log()).substr(0, 18), "Document AddPage\r\n");

    g_keys.clear();
    HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHook, ::GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    Tap(180, 720);
    const bool keys = PumpUntil([] { return g_keys.size() >= 4; }, std::chrono::milliseconds(5000));
    ::UnhookWindowsHookEx(hook);
    ASSERT_TRUE(keys);
    EXPECT_EQ(g_keys[0].vkCode, static_cast<DWORD>(VK_LWIN));
    EXPECT_EQ(g_keys[1].vkCode, static_cast<DWORD>('D'));
    EXPECT_NE(g_keys[3].flags & LLKHF_UP, 0u);
}

TEST_F(HotkeyEndToEndTest, NothingFiresWhenHotkeysAreDisabled) {
    WriteString(HKEY_CURRENT_USER, kSettingsKey, L"EnableHotkey", L"0");
    const auto driver = StartConnected();
    for (int i = 0; i < 20; ++i) {
        Tap(500, 720);
        ::Sleep(300);
    }
    EXPECT_EQ(ReadAll(Log()), "");
}

}  // namespace
}  // namespace qx::wintest
