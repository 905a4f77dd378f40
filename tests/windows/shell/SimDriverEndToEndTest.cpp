// QXHotkeySim.exe (the driver on a simulated board) under Wine, driven
// through its command file: the board is plugged, the driver connects (the
// board's usage record appears in the registry, the board buttons are
// enabled, the "connected" balloon shows), and it lets go when the board is
// unplugged (buttons disabled, "disconnected" balloon); a screen calibration
// started by another program runs through nine touches of the simulated pen
// and is kept. Screenshots of each step go to the screenshot folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <shlobj.h>
#include <commctrl.h>
// After shlobj.h, which brings the Windows headers shellapi.h needs.
#include <shellapi.h>

#include "DriverHarness.h"
#include "calibration/CalibrationCommands.h"
#include "calibration/ProfileFile.h"
#include "device/sim/SimulatedBoard.h"
#include "hotkeys/SampleCollector.h"
#include "support/Input.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

namespace qx::wintest {
namespace {

constexpr const wchar_t* kWhiteBoardKey = L"Software\\Korvel\\WhiteBoard";
constexpr const wchar_t* kBoardValue = L"102132435465768798A9BACB";
constexpr int kNewCalibrationButton = 1001;
// A calibration asked for by another program.
constexpr UINT kOutsideCalibrationCommand = 50001;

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
    // Waits for the driver's start-up, plugs a board of the model (zn-fw52
    // unless told) and waits until the driver connected to it. The "New
    // Calibration" button, enabled while the board is connected; null when
    // that did not happen.
    HWND ConnectBoard(const DriverProcess& driver, const std::string& model = "zn-fw52") const {
        if (!driver.WaitUntilReady()) return nullptr;
        const HWND button = ::GetDlgItem(driver.MainWindow(), kNewCalibrationButton);
        Command(("plug " + model + " 102132435465768798A9BACB").c_str());
        if (!WaitUntil([&] { return ::IsWindowEnabled(button) != FALSE; }, 15s)) return nullptr;
        return button;
    }
    // The reports the driver wrote to the board's command interface, in order.
    std::vector<std::vector<std::uint8_t>> Written() const {
        std::vector<std::vector<std::uint8_t>> reports;
        std::ifstream in(folder.Path() / "QXHotkeySim.written", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::uint8_t> bytes;
            for (std::size_t k = 0; k + 1 < line.size(); k += 2)
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(k, 2), nullptr, 16)));
            reports.push_back(std::move(bytes));
        }
        return reports;
    }
    // Indexes of the written reports with command code `code`.
    std::vector<std::size_t> WrittenWith(std::uint8_t code) const {
        std::vector<std::size_t> at;
        const auto reports = Written();
        for (std::size_t k = 0; k < reports.size(); ++k)
            if (reports[k].size() > 1 && reports[k][1] == code) at.push_back(k);
        return at;
    }
    void Command(const std::string& line) const { Command(line.c_str()); }
    // Another program asks for a calibration (50001, or 50002/50003); the
    // calibration screen once it shows, null when it does not.
    static HWND StartCalibration(const DriverProcess& driver, UINT command = kOutsideCalibrationCommand) {
        ::PostMessageW(driver.MainWindow(), WM_COMMAND, command, 0);
        HWND screen = nullptr;
        WaitUntil([&] { return (screen = driver.FindWindowOf(L"#32770", L"")) != nullptr; }, 5s);
        return screen;
    }
    // The pen rests on a raw board position long enough to count, and the
    // driver takes the touch (the command file is looked at as it changes).
    void Touch(int x, int y) const {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        Command("stroke " + at + " " + at + " 24");
        ::Sleep(600);
    }
    // Whether the last start (0xD2) or finish (0xD3) command written begins
    // with `expected`.
    ::testing::AssertionResult LastCommandIs(std::uint8_t code, const calibration::CalibCommand& expected) const {
        const auto at = WrittenWith(code);
        if (at.empty()) return ::testing::AssertionFailure() << "none written";
        const auto last = Written()[at.back()];
        if (last.size() < expected.size() || !std::equal(expected.begin(), expected.end(), last.begin()))
            return ::testing::AssertionFailure() << "other bytes";
        return ::testing::AssertionSuccess();
    }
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

// The user's profile folder, as the driver finds it.
std::filesystem::path ProfileFolder() {
    wchar_t documents[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
    return std::filesystem::path(documents) / L"QXHotkey";
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The raw point the driver's sample collector takes from a zn-fw52 touch.
calibration::CalibPoint Sampled(std::uint16_t x, std::uint16_t y) {
    const device::sim::BoardModel* model = device::sim::FindBoardModel("zn-fw52");
    const device::sim::SimContact contact{1, true, x, y};
    const auto report = device::sim::BuildPenReport(*model, std::span(&contact, 1), false);
    const device::PenFrame frame = hotkeys::DecodeForBoard(report, {0, model->productId, false, model->firmware});
    return {frame.sample.screenX, frame.sample.screenY};
}

constexpr UINT kTrayNotifyMessage = WM_USER + 3;

// Keys and clicks through the system's input queue, then a moment for the
// driver to take them.
void PressKey(WORD key) {
    SendKey(key);
    ::Sleep(150);
}

void TypeText(const std::wstring& text) {
    SendText(text);
    ::Sleep(200);
}

void ClickAt(POINT point) {
    SendClick(point);
    ::Sleep(static_cast<DWORD>(::GetDoubleClickTime()) + 150);
}

// The middle of row `row` of a report list in another process (only
// messages without pointers cross processes: the row height comes from the
// rows that fit on a page).
POINT ListRow(HWND list, int row) {
    RECT client{};
    ::GetClientRect(list, &client);
    const auto perPage = static_cast<int>(::SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    const double height = (client.bottom - client.top) / (perPage + 0.5);
    POINT point{40, static_cast<LONG>(height * (row + 0.5))};
    ::ClientToScreen(list, &point);
    return point;
}

POINT Centre(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A profile for the screen `cx` x `cy` with recognisable points.
std::string ProfileBytes(int cx, int cy, int seed) {
    calibration::CalibrationRunData run;
    run.screenCx = cx;
    run.screenCy = cy;
    run.pointCount = 9;
    run.targets = calibration::ComputeTargets(cx, cy, 50);
    for (std::size_t k = 0; k < 9; ++k)
        run.boardPoints[k] = {seed + static_cast<int>(k) * 700, seed + 100 + static_cast<int>(k) * 500};
    const auto bytes = calibration::SerializeProfile(run);
    return {bytes.begin(), bytes.end()};
}

constexpr UINT kUserProfileCommand = 32783;

TEST_F(SimDriverEndToEndTest, CalibrationFromAnotherProgramIsMeasuredAndKept) {
    const std::filesystem::path defaultPif = ProfileFolder() / L"Default.pif";
    std::filesystem::remove(defaultPif);
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";

    const HWND screen = StartCalibration(driver);
    ASSERT_NE(screen, nullptr);
    RECT area{};
    ::GetWindowRect(screen, &area);
    EXPECT_EQ(area.right - area.left, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(area.bottom - area.top, ::GetSystemMetrics(SM_CYSCREEN));
    // The screen is drawn: GDI+, which the driver starts with the first
    // screen it draws, shows the first target in red.
    const calibration::CalibPoint first =
        calibration::ComputeTargets(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), 50)[0];
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto image = CaptureScreen();
            const auto colour = image ? image->At(first.x, first.y) : std::nullopt;
            return colour && GetRValue(*colour) > 200 && GetGValue(*colour) < 60 && GetBValue(*colour) < 60;
        },
        5s))
        << "the first target is not drawn in red";
    EXPECT_TRUE(SaveScreenshot(ShotName("calibration-screen")));

    calibration::CalibPoints measured{};
    for (int k = 0; k < 9; ++k) {
        const auto x = static_cast<std::uint16_t>(4500 + 1500 * (k / 3));
        const auto y = static_cast<std::uint16_t>(4600 + 1400 * (k % 3));
        measured[static_cast<std::size_t>(k)] = Sampled(x, y);
        Touch(x, y);
    }
    // The board acknowledged the finish: "Default.pif" is written before the
    // question, and the whiteboard size is in the settings.
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = driver.FindWindowOf(L"#32770", L"Success")) != nullptr; }, 10s));
    EXPECT_FALSE(::IsWindowVisible(screen));
    EXPECT_TRUE(SaveScreenshot(ShotName("save-question")));
    const std::string saved = ReadAll(defaultPif);
    const auto reading = calibration::ReadProfile(
        std::span(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size()));
    ASSERT_TRUE(reading.valid) << reading.reason;
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(reading.run.screenCx, cx);
    EXPECT_EQ(reading.run.targets, calibration::ComputeTargets(cx, cy, 50));
    EXPECT_EQ(reading.run.boardPoints, measured);
    const auto size = calibration::ComputeWhiteboardSize(measured, cx, cy);
    ASSERT_TRUE(size);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"WhiteboardWidth"), std::to_wstring(size->width));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"WhiteboardHeight"), std::to_wstring(size->height));

    // The finish command carried the nine averaged points.
    EXPECT_TRUE(LastCommandIs(0xD3, calibration::FinishCommand(cx, cy, 9, measured)));

    ::PostMessageW(question, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(WaitUntil([&] { return driver.FindWindowOf(L"#32770", L"Success") == nullptr; }, 5s));
    EXPECT_TRUE(driver.Running());
}

// A stray tap (the centre target touched where the bottom right one lies)
// is caught before the board hears of it: the screen shows that target
// again with the message line, the retouch replaces it, and the "Save
// profile?" question states the accuracy.
TEST_F(SimDriverEndToEndTest, StrayTapIsShownAgainAndTheFinishCarriesTheRetouch) {
    std::filesystem::remove(ProfileFolder() / L"Default.pif");
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
    const HWND screen = StartCalibration(driver);
    ASSERT_NE(screen, nullptr);

    const auto stroke = [&](int at) {
        const auto x = static_cast<std::uint16_t>(4500 + 1500 * (at / 3));
        const auto y = static_cast<std::uint16_t>(4600 + 1400 * (at % 3));
        Touch(x, y);
        return Sampled(x, y);
    };
    calibration::CalibPoints measured{};
    for (int k = 0; k < 9; ++k) measured[static_cast<std::size_t>(k)] = stroke(k == 4 ? 8 : k);
    // Shown again, and nothing finished yet.
    ::Sleep(500);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(screen) != FALSE; }, 5s));
    EXPECT_TRUE(WrittenWith(0xD3).empty());
    EXPECT_TRUE(SaveScreenshot(ShotName("stray-shown-again")));

    measured[4] = stroke(4);
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = driver.FindWindowOf(L"#32770", L"Success")) != nullptr; }, 10s));
    wchar_t text[512] = {};
    ::GetDlgItemTextW(question, 0xFFFF, text, 512);  // the message box's text
    EXPECT_NE(std::wstring(text).find(L"Accuracy: about "), std::wstring::npos) << std::wstring(text).size();
    EXPECT_TRUE(SaveScreenshot(ShotName("save-question-accuracy")));
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(WrittenWith(0xD3).size(), 1u);
    EXPECT_TRUE(LastCommandIs(0xD3, calibration::FinishCommand(cx, cy, 9, measured)));
    ::PostMessageW(question, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(WaitUntil([&] { return driver.FindWindowOf(L"#32770", L"Success") == nullptr; }, 5s));
}

// The same run on boards of other kinds: a YL wireless board (its pen
// reports end a contact differently), a multi-contact board, and a board
// with a single interface, whose pen reports the system hands over through
// raw input. The sample collector takes each board's raw position, and the
// finish command carries it.
class SimCalibrationModelTest : public SimDriverEndToEndTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SimCalibrationModelTest, NineTouchesReachTheBoardAsMeasured) {
    std::filesystem::remove(ProfileFolder() / L"Default.pif");
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    ASSERT_NE(ConnectBoard(driver, GetParam()), nullptr) << "not connected";
    ::Sleep(500);  // the ready steps' last request
    const HWND screen = StartCalibration(driver);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(screen) != FALSE; }, 5s));

    calibration::CalibPoints measured{};
    for (int k = 0; k < 9; ++k) {
        const int x = 4500 + 1500 * (k / 3);
        const int y = 4600 + 1400 * (k % 3);
        measured[static_cast<std::size_t>(k)] = {x, y};
        Touch(x, y);
    }
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = driver.FindWindowOf(L"#32770", L"Success")) != nullptr; }, 10s));
    EXPECT_TRUE(SaveScreenshot(ShotName("save-question")));
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_TRUE(LastCommandIs(0xD3, calibration::FinishCommand(cx, cy, 9, measured)));
    const std::string saved = ReadAll(ProfileFolder() / L"Default.pif");
    const auto reading =
        calibration::ReadProfile(std::span(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size()));
    ASSERT_TRUE(reading.valid) << reading.reason;
    EXPECT_EQ(reading.run.boardPoints, measured);
    ::PostMessageW(question, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(WaitUntil([&] { return driver.FindWindowOf(L"#32770", L"Success") == nullptr; }, 5s));
    EXPECT_TRUE(driver.Running());
}

std::string ModelName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Models, SimCalibrationModelTest,
                         ::testing::Values("yl-d215", "zn-multi-d505", "zn-one-interface"), ModelName);

// A screen change is answered in a tray balloon (the system's
// WM_DISPLAYCHANGE and the shell's balloon click are posted as they would
// arrive): a saved profile made for the new size is applied by the click;
// for a size without one the click starts a calibration.
TEST_F(SimDriverEndToEndTest, ScreenChangeOffersAProfileOrACalibration) {
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    const int otherCx = cx == 800 ? 1024 : 800;
    const int otherCy = cx == 800 ? 768 : 600;
    calibration::CalibrationRunData stored{otherCx, otherCy, 9, calibration::ComputeTargets(otherCx, otherCy, 50), {}};
    for (std::size_t k = 0; k < 9; ++k)
        stored.boardPoints[k] = {static_cast<std::int32_t>(500 + 1500 * (k / 3)),
                                 static_cast<std::int32_t>(400 + 1300 * (k % 3))};
    std::filesystem::create_directories(ProfileFolder());
    // Profiles other tests left would fit the screen as it is.
    for (const auto& entry : std::filesystem::directory_iterator(ProfileFolder()))
        if (entry.path().extension() == L".pif") std::filesystem::remove(entry.path());
    const auto bytes = calibration::SerializeProfile(stored);
    std::ofstream(ProfileFolder() / L"Beamer.pif", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
    ::Sleep(500);

    ::PostMessageW(driver.MainWindow(), WM_DISPLAYCHANGE, 32, MAKELPARAM(otherCx, otherCy));
    ::Sleep(4000);  // the shell takes a while to show the balloon
    EXPECT_TRUE(SaveScreenshot(ShotName("screen-change-profile")));
    ::PostMessageW(driver.MainWindow(), kTrayNotifyMessage, 1, NIN_BALLOONUSERCLICK);
    ASSERT_TRUE(WaitUntil([&] { return !WrittenWith(0xD3).empty(); }, 10s));
    EXPECT_TRUE(LastCommandIs(0xD3, calibration::FinishCommand(otherCx, otherCy, 9, stored.boardPoints)));

    ::PostMessageW(driver.MainWindow(), WM_DISPLAYCHANGE, 32, MAKELPARAM(cx, cy));
    ::Sleep(4000);
    EXPECT_TRUE(SaveScreenshot(ShotName("screen-change-calibrate")));
    ::PostMessageW(driver.MainWindow(), kTrayNotifyMessage, 1, NIN_BALLOONUSERCLICK);
    HWND screen = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (screen = driver.FindWindowOf(L"#32770", L"")) != nullptr &&
                                       ::IsWindowVisible(screen); }, 5s))
        << "starts " << WrittenWith(0xD2).size() << ", finishes " << WrittenWith(0xD3).size();
    ::PostMessageW(driver.MainWindow(), WM_USER + 1, 0, 0);  // ended, as Escape would
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(screen) == FALSE; }, 5s));
    std::filesystem::remove(ProfileFolder() / L"Beamer.pif");
    EXPECT_TRUE(driver.Running());
}

// Escape on the calibration screen posts WM_END_CALIBRATION to the main
// window; here another program posts it, as the screen would.
TEST_F(SimDriverEndToEndTest, EndedCalibrationSendsCancelThenWorkingModeAndKeepsNothing) {
    const std::filesystem::path defaultPif = ProfileFolder() / L"Default.pif";
    std::filesystem::remove(defaultPif);
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
    const HWND screen = StartCalibration(driver, kOutsideCalibrationCommand + 1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(WrittenWith(0xD2).size(), 1u);
    Touch(5000, 5000);
    // Escape, typed as a person would, on the screen that has the focus.
    ::SetForegroundWindow(screen);
    ::Sleep(300);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !WrittenWith(0xD4).empty(); }, 5s));
    EXPECT_TRUE(WaitUntil([&] {
        const auto modes = WrittenWith(0xDA);
        return !modes.empty() && modes.back() > WrittenWith(0xD4).back();
    }, 5s));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(screen) == FALSE; }, 5s));
    EXPECT_TRUE(WrittenWith(0xD3).empty());
    EXPECT_FALSE(std::filesystem::exists(defaultPif));
    EXPECT_TRUE(driver.Running());
}

TEST_F(SimDriverEndToEndTest, BoardLeavingEndsTheCalibration) {
    const std::filesystem::path defaultPif = ProfileFolder() / L"Default.pif";
    std::filesystem::remove(defaultPif);
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
    const HWND screen = StartCalibration(driver, kOutsideCalibrationCommand + 2);
    ASSERT_NE(screen, nullptr);
    Touch(5000, 5000);
    Command("unplug");
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(screen) == FALSE; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(button) == FALSE; }, 5s));
    ::Sleep(2500);
    EXPECT_FALSE(std::filesystem::exists(defaultPif));
    EXPECT_FALSE(ReadString(HKEY_CURRENT_USER, kSettingsKey, L"WhiteboardWidth").has_value());
    EXPECT_TRUE(driver.Running());
}

// "Save profile?" answered Yes, a name typed in the name dialog, the
// overwrite question for a name that exists answered Yes: the named
// profile is then the run just kept in "Default.pif".
TEST_F(SimDriverEndToEndTest, CalibrationSavedUnderATypedNameReplacesTheOldProfileAfterTheQuestion) {
    namespace fs = std::filesystem;
    fs::create_directories(ProfileFolder());
    const fs::path room = ProfileFolder() / L"Room.pif";
    std::ofstream(room, std::ios::binary | std::ios::trunc) << "an older profile";
    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
    ASSERT_NE(StartCalibration(driver), nullptr);
    for (int k = 0; k < 9; ++k) Touch(4500 + 1500 * (k / 3), 4600 + 1400 * (k % 3));
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = driver.FindWindowOf(L"#32770", L"Success")) != nullptr; }, 10s));
    ::SetForegroundWindow(question);
    ::Sleep(300);
    PressKey(VK_RETURN);  // Yes is the default button
    HWND nameDialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (nameDialog = driver.FindWindowOf(L"#32770", L"User Profile Name")) != nullptr; },
                          5s));
    ::Sleep(300);
    TypeText(L"Room");
    EXPECT_TRUE(SaveScreenshot(ShotName("name-typed")));
    PressKey(VK_RETURN);
    HWND overwrite = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (overwrite = driver.FindWindowOf(L"#32770", L"Overwrite?")) != nullptr; }, 5s));
    EXPECT_TRUE(SaveScreenshot(ShotName("overwrite-question")));
    ::SetForegroundWindow(overwrite);
    ::Sleep(300);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(room) == ReadAll(ProfileFolder() / L"Default.pif"); }, 5s));
    EXPECT_EQ(ReadAll(room).size(), calibration::kProfileFileSize);
    EXPECT_TRUE(driver.Running());
}

// The profile list (the "User Profile" command): a profile of this screen
// and one of another size are listed, a damaged one is not; only the
// fitting one can be chosen, and choosing it sends its start and finish
// commands to the board, without a question.
TEST_F(SimDriverEndToEndTest, ProfileListAppliesTheChosenFittingProfile) {
    namespace fs = std::filesystem;
    const fs::path profiles = ProfileFolder();
    fs::create_directories(profiles);
    for (const auto& entry : fs::directory_iterator(profiles))
        if (entry.path().extension() == L".pif") fs::remove(entry.path());
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    std::ofstream(profiles / L"Lab.pif", std::ios::binary) << ProfileBytes(cx, cy, 5000);
    std::ofstream(profiles / L"Projector.pif", std::ios::binary) << ProfileBytes(800, 600, 7000);
    std::ofstream(profiles / L"Broken.pif", std::ios::binary) << "short";

    DriverProcess driver(folder.Path() / "QXHotkeySim.exe");
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
    ::PostMessageW(driver.MainWindow(), WM_COMMAND, kUserProfileCommand, 0);
    HWND list = nullptr;
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = driver.FindWindowOf(L"#32770", L"Select Profile")) != nullptr; }, 5s));
    list = ::GetDlgItem(dialog, 1003);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);  // the damaged file is left out
    const HWND ok = ::GetDlgItem(dialog, IDOK);
    EXPECT_FALSE(::IsWindowEnabled(ok));
    // The rows come in the folder's order: the one that enables OK is Lab.
    int row = 0;
    for (; row < 2; ++row) {
        ClickAt(ListRow(list, row));
        if (::IsWindowEnabled(ok)) break;
    }
    ASSERT_LT(row, 2) << "no row enabled OK";
    EXPECT_TRUE(SaveScreenshot(ShotName("profile-list")));
    const std::size_t before = Written().size();
    ClickAt(Centre(ok));
    EXPECT_TRUE(WaitUntil([&] { return driver.FindWindowOf(L"#32770", L"Select Profile") == nullptr; }, 5s));
    EXPECT_TRUE(WaitUntil([&] { return !WrittenWith(0xD3).empty() && WrittenWith(0xD3).back() >= before; }, 10s));
    const std::string lab = ProfileBytes(cx, cy, 5000);
    const auto run = calibration::ReadProfile(std::span(reinterpret_cast<const std::uint8_t*>(lab.data()), lab.size())).run;
    EXPECT_TRUE(LastCommandIs(0xD2, calibration::StartCommand(cx, cy, 9, run.targets)));
    EXPECT_TRUE(LastCommandIs(0xD3, calibration::FinishCommand(cx, cy, 9, run.boardPoints)));
    EXPECT_EQ(driver.FindWindowOf(L"#32770", L"Success"), nullptr);  // applying asks nothing
    EXPECT_FALSE(fs::exists(profiles / L"Default.pif"));              // and keeps nothing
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
    const HWND button = ConnectBoard(driver);
    ASSERT_NE(button, nullptr) << "not connected";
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
