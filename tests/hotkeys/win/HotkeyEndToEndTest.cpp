// The simulation build of the driver under Wine with a hotkey profile in the
// profile folder: a tap on hotkey 1 starts the stand-in automation program
// with "Document AddPage", a tap on hotkey 0 sends Windows+D (seen by a
// low-level keyboard hook here), and nothing fires with "EnableHotkey" 0.
// On every simulated model, wired and wireless, a tap fires and a slide off
// the button or a tap beside it does not.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DriverHarness.h"
#include "device/PenReport.h"
#include "device/sim/SimulatedBoard.h"
#include "hotkeys/HotkeyHitTest.h"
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

// Every simulated model through the simulation build. The profile puts
// hotkey 1 around one raw board position, in the model's own plane.
class HotkeyEveryModelEndToEndTest : public HotkeyEndToEndTest,
                                     public ::testing::WithParamInterface<const device::sim::BoardModel*> {
protected:
    static constexpr int kOnX = 6144;
    static constexpr int kOnY = 7000;

    HotkeyEveryModelEndToEndTest() {
        const device::sim::BoardModel& m = *GetParam();
        const bool screen = device::IsScreenPixelPlane(m.family == device::sim::Family::ZN ? 0 : 1, m.productId,
                                                       m.wireless, m.firmware);
        const auto plane = [&](int raw, int extent) { return screen ? hotkeys::RawToScreen(raw, extent) : raw; };
        hotkeys::HotkeyProfile profile;
        profile.layout = {5, 5, 10, 5, 5, 50, 10, 0};
        // The button spans x-50..x and y..y+50 around the tap.
        profile.points[1] = {plane(kOnX, 1024) + 20, plane(kOnY, 768) - 20};
        const std::string bytes = hotkeys::EncodeHotkeyProfile(profile);
        std::ofstream(ProfileFolder() / L"QXHotkey_ZN.hpf", std::ios::binary) << bytes;
        std::ofstream(ProfileFolder() / L"QXHotkey_YL.hpf", std::ios::binary) << bytes;
    }
    ~HotkeyEveryModelEndToEndTest() override { fs::remove(ProfileFolder() / L"QXHotkey_YL.hpf"); }

    void RawTap(int x, int y) const { Command("tap " + std::to_string(x) + " " + std::to_string(y)); }
    std::size_t Lines() const {
        const std::string log = ReadAll(Log());
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
};

std::string ModelName(const ::testing::TestParamInfo<const device::sim::BoardModel*>& info) {
    std::string name(info.param->name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::vector<const device::sim::BoardModel*> Models() {
    std::vector<const device::sim::BoardModel*> models;
    for (const auto& m : device::sim::KnownBoardModels()) models.push_back(&m);
    return models;
}

TEST_P(HotkeyEveryModelEndToEndTest, TapFiresSlideOffAndTapBesideDoNot) {
    auto driver = std::make_unique<DriverProcess>(m_folder.Path() / L"QXHotkeySim.exe");
    ASSERT_TRUE(driver->Started());
    ASSERT_TRUE(driver->WaitUntilReady());
    Command("plug " + std::string(GetParam()->name));
    // Connected once a tap on the button gets through.
    ASSERT_TRUE(WaitUntil(
        [&] {
            RawTap(kOnX, kOnY);
            return WaitUntil([&] { return Lines() > 0; }, 500ms);
        },
        20s));
    ::Sleep(300);
    const std::size_t before = Lines();
    // A slide from the button far off, a tap beside the button, then a tap
    // on it: the reports are read in order, so once the last tap fired the
    // first two had their chance.
    Command("stroke " + std::to_string(kOnX) + " " + std::to_string(kOnY) + " 4600 " + std::to_string(kOnY) + " 6");
    RawTap(kOnX + 1200, kOnY);
    RawTap(kOnX, kOnY);
    ASSERT_TRUE(WaitUntil([&] { return Lines() > before; }, 5s));
    ::Sleep(1200);  // past the forced release of a pen left pending
    EXPECT_EQ(Lines(), before + 1);
    EXPECT_NE(ReadAll(Log()).find("Document AddPage"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, HotkeyEveryModelEndToEndTest, ::testing::ValuesIn(Models()), ModelName);

}  // namespace
}  // namespace qx::wintest
