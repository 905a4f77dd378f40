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


// A wireless board: the receiver's chain fills the driver's blocks on its
// own; command 32780 opens the library's pairing window, which shows the
// receiver and its paired pen (in the language chosen), pairs a new pen
// through the simulated pen's pair button, and ends pairing with a message
// when the receiver is unplugged while it waits.
class SimWirelessEndToEndTest : public SimDriverEndToEndTest {
protected:
    static constexpr WPARAM kWirelessSettings = 32780;
    static constexpr WPARAM kPairButton = 1014;

    // Starts the driver, plugs a wireless board and opens the pairing
    // window once the chain has run.
    HWND OpenPairingWindow(DriverProcess& driver, const wchar_t* title) {
        if (!driver.WaitUntilReady()) return nullptr;
        Command("plug zn-wireless 5A4E0000000000000000AB01");
        if (!WaitUntil([&] { return ::IsWindowEnabled(::GetDlgItem(driver.MainWindow(), 1001)) != FALSE; }, 15s))
            return nullptr;
        ::Sleep(1500);  // the chain: version, identifier, name, lock, pen, lock
        ::PostMessageW(driver.MainWindow(), WM_COMMAND, kWirelessSettings, 0);
        HWND window = nullptr;
        WaitUntil([&] { return (window = driver.FindWindowOf(L"#32770", title)) != nullptr; }, 10s);
        return window;
    }
    static bool Shows(HWND window, const std::wstring& part) {
        return WaitUntil([&] { return FindChild(window, L"Static", part) != nullptr; }, 10s);
    }
};

TEST_F(SimWirelessEndToEndTest, PairingWindowShowsTheReceiverAndItsPen) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND window = OpenPairingWindow(driver, L"Wireless Settings");
    ASSERT_NE(window, nullptr) << "no pairing window";
    EXPECT_TRUE(Shows(window, L"QX Receiver"));
    EXPECT_TRUE(Shows(window, L"QX Pen 1 is paired."));
    EXPECT_TRUE(Shows(window, L"35"));  // version 0x23
    ::Sleep(500);
    EXPECT_TRUE(SaveScreenshot(ShotName("pairing-window")));
}

TEST_F(SimWirelessEndToEndTest, PairingWindowInGerman) {
    WriteString(HKEY_CURRENT_USER, kSettingsKey, L"LanguageFilePath", folder.Language(L"de_DE.xml").wstring());
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND window = OpenPairingWindow(driver, L"Funkeinstellungen");
    ASSERT_NE(window, nullptr) << "no pairing window";
    EXPECT_TRUE(Shows(window, L"QX Pen 1 ist gekoppelt."));
    ::Sleep(500);
    EXPECT_TRUE(SaveScreenshot(ShotName("pairing-window-de")));
}

TEST_F(SimWirelessEndToEndTest, PairsANewPenWithThePenPairButton) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND window = OpenPairingWindow(driver, L"Wireless Settings");
    ASSERT_NE(window, nullptr) << "no pairing window";
    Command("wirelesspen unpaired");
    ::PostMessageW(window, WM_COMMAND, kPairButton, 0);
    ASSERT_TRUE(Shows(window, L"Press the pair button on the pen now."));
    EXPECT_TRUE(SaveScreenshot(ShotName("waiting-for-pen")));
    Command("pairbutton");
    EXPECT_TRUE(Shows(window, L"QX Pen 2 is now paired with this receiver."));
    EXPECT_TRUE(Shows(window, L"QX Pen 2 is paired."));
    ::Sleep(500);
    EXPECT_TRUE(SaveScreenshot(ShotName("paired")));
}

TEST_F(SimWirelessEndToEndTest, ReceiverUnpluggedWhileTheWindowWaits) {
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND window = OpenPairingWindow(driver, L"Wireless Settings");
    ASSERT_NE(window, nullptr) << "no pairing window";
    ::PostMessageW(window, WM_COMMAND, kPairButton, 0);
    ASSERT_TRUE(Shows(window, L"Press the pair button on the pen now."));
    Command("unplug");
    EXPECT_TRUE(WaitUntil([&] { return FindChild(window, L"Static", L"The receiver was removed.") != nullptr; }, 20s));
    ::Sleep(500);
    EXPECT_TRUE(SaveScreenshot(ShotName("receiver-removed")));
    EXPECT_TRUE(driver.Running());
    // The window still answers and closes.
    EXPECT_NE(::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr), 0);
}

}  // namespace
}  // namespace qx::wintest
