// QXHotkeySim.exe (the driver on a simulated board) under Wine, driven
// through its command file: the board is plugged, the driver connects (the
// board's usage record appears in the registry, the board buttons are
// enabled, the "connected" balloon shows), and it lets go when the board is
// unplugged (buttons disabled, "disconnected" balloon). Screenshots of each
// step go to the screenshot folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "DriverHarness.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

namespace qx::wintest {
namespace {

constexpr const wchar_t* kWhiteBoardKey = L"Software\\Korvel\\WhiteBoard";
constexpr const wchar_t* kBoardValue = L"102132435465768798A9BACB";
constexpr int kNewCalibrationButton = 1001;

// A folder of the build machine as Wine's Z: drive shows it.
std::filesystem::path WinePath(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return std::filesystem::path("Z:" + text);
}

class SimDriverEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteTree(HKEY_CURRENT_USER, L"Software\\Korvel");
        DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValueName);
        folder.RegisterEasiteach();
        // The simulation build beside the product, and the shipped catalogue
        // (it names the simulated boards).
        namespace fs = std::filesystem;
        fs::copy_file(WinePath(QX_DRIVER_BUILD_DIR) / "QXHotkeySim.exe", folder.Path() / "QXHotkeySim.exe",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(WinePath(QX_PROJECT_DATA_DIR) / "HidDevice.xml", folder.Path() / "HidDevice.xml",
                      fs::copy_options::overwrite_existing);
        std::ofstream(Control(), std::ios::binary | std::ios::trunc);
    }
    void TearDown() override {
        DeleteTree(HKEY_CURRENT_USER, L"Software\\Korvel");
        DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValueName);
        DriverFolder::UnregisterEasiteach();
    }
    std::filesystem::path Control() const { return folder.Path() / "QXHotkeySim.control"; }
    void Command(const char* line) const { std::ofstream(Control(), std::ios::binary | std::ios::app) << line << "\n"; }

    test::TempDir dir;
    DriverFolder folder{dir.Path() / "QX Driver"};
};

TEST_F(SimDriverEndToEndTest, ConnectsToThePluggedBoardAndLetsGoWhenItLeaves) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    ASSERT_TRUE(driver.Started());
    ASSERT_TRUE(driver.WaitUntilReady()) << "no main window";
    const HWND button = ::GetDlgItem(driver.MainWindow(), kNewCalibrationButton);
    ASSERT_NE(button, nullptr);
    ::Sleep(1500 + 3500);  // the first pass finds no board; its balloon shows
    EXPECT_FALSE(::IsWindowEnabled(button));
    EXPECT_TRUE(SaveScreenshot(ShotName("no-board")));

    Command("plug zn-fw52 102132435465768798A9BACB");
    // Information reply, firmware 52: the usage request is answered and the
    // board's usage record is stored under its identifier.
    EXPECT_TRUE(WaitUntil([] { return ReadString(HKEY_CURRENT_USER, kWhiteBoardKey, kBoardValue).has_value(); },
                          15s));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(button) != FALSE; }, 5s));
    ::Sleep(4000);
    EXPECT_TRUE(SaveScreenshot(ShotName("connected")));

    Command("unplug");
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(button) == FALSE; }, 10s));
    ::Sleep(4000);
    EXPECT_TRUE(SaveScreenshot(ShotName("disconnected")));
    EXPECT_TRUE(driver.Running());
}

// Explorer started again (its tray is new and empty): the driver's icon
// comes back when the shell says "TaskbarCreated".
TEST_F(SimDriverEndToEndTest, TrayIconComesBackAfterTheTaskbarIsCreatedAgain) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    ASSERT_TRUE(driver.WaitUntilReady()) << "no main window";
    const HWND main = driver.MainWindow();
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = main;
    data.uID = 128;
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(TrayIconPresent(main));
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(main, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    ::Sleep(1000);
    EXPECT_TRUE(SaveScreenshot(ShotName("icon-back")));
    EXPECT_TRUE(TrayIconPresent(main));
}

// While the system slept the board was taken away and plugged again (it
// came back as a new device, with no device notice): after the resume the
// driver talks to it again.
TEST_F(SimDriverEndToEndTest, AfterSleepTheRepluggedBoardIsConnectedAgain) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    ASSERT_TRUE(driver.WaitUntilReady()) << "no main window";
    const HWND button = ::GetDlgItem(driver.MainWindow(), kNewCalibrationButton);
    Command("plug zn-fw52 102132435465768798A9BACB");
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(button) != FALSE; }, 15s));
    ASSERT_TRUE(WaitUntil([] { return ReadString(HKEY_CURRENT_USER, kWhiteBoardKey, kBoardValue).has_value(); },
                          15s));

    Command("sleep");
    Command("unplug");
    Command("plug zn-fw52 0102030405060708090A0B0C");
    ::Sleep(1000);
    EXPECT_FALSE(ReadString(HKEY_CURRENT_USER, kWhiteBoardKey, L"0102030405060708090A0B0C").has_value());
    Command("wake");
    // The board answers the information request of a fresh connection: its
    // usage record appears under its own identifier.
    EXPECT_TRUE(WaitUntil(
        [] { return ReadString(HKEY_CURRENT_USER, kWhiteBoardKey, L"0102030405060708090A0B0C").has_value(); }, 15s));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(button) != FALSE; }, 5s));
    EXPECT_TRUE(driver.Running());
}

// A second copy with a switch hands its command over and ends; one with a
// switch the driver does not know says so, and does not stay either.
TEST_F(SimDriverEndToEndTest, SecondCopyWithASwitchHandsItOverAndEnds) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    ASSERT_TRUE(driver.WaitUntilReady()) << "no main window";
    DriverProcess second(folder.Path() / "QXHotkeySim.exe", L"/calibrate");
    EXPECT_EQ(second.WaitForExit(10s), std::optional<DWORD>(0));
    DriverProcess unknown(folder.Path() / "QXHotkeySim.exe", L"/calibrat");
    HWND box = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (box = unknown.FindWindowOf(L"#32770")) != nullptr; }, 10s));
    if (box) {
        EXPECT_NE(TextOf(FindChild(box, L"Static", L"/calibrat")), L"");
        EXPECT_TRUE(SaveScreenshot(ShotName("unknown-switch")));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(unknown.WaitForExit(10s), std::optional<DWORD>(0));
    EXPECT_TRUE(driver.Running());
}

}  // namespace
}  // namespace qx::wintest
