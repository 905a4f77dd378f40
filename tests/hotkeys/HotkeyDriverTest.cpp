// Hotkeys in the driver record on a simulated board: taps through the data
// reader fire actions from a hotkey profile in the profile folder, a capture
// through the readers writes that profile, and nothing fires while hotkeys
// are disabled.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "support/LinkFixture.h"
#include "hotkeys/HotkeyProfile.h"

namespace qx::hotkeys {
namespace {

using device::sim::DeviceId;

// Raw board units of a screen pixel on the 1024 x 768 screen.
std::uint16_t RawX(int px) { return static_cast<std::uint16_t>(4096 + px * 4); }
std::uint16_t RawY(int py) { return static_cast<std::uint16_t>(4096 + py * 4096 / 768); }

class HotkeyDriverTest : public test::LinkFixture {
protected:
    HotkeyDriverTest() {
        core->SetContactSink(&core->Hotkeys());
        core->Hotkeys().m_strAutomationExe = u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe";
        core->Link().m_calibScreenCx = 1024;  // the pen decoder's screen
        core->Link().m_calibScreenCy = 768;
    }

    DeviceId Connect(std::string_view modelName) { return PlugConnected(modelName); }

};

TEST_F(HotkeyDriverTest, TapsOnProfileHotkeysFireTheirActions) {
    HotkeyProfile profile;
    profile.layout = {5, 5, 10, 5, 5, 50, 10, 0};
    profile.points[0] = {200, 700};  // x 150..200, y 700..750
    profile.points[1] = {530, 700};  // x 480..530
    profiles.Put(u"QXHotkey_ZN.hpf", EncodeHotkeyProfile(profile));
    core->LoadHotkeyLayout();
    ASSERT_TRUE(core->LoadHotkeyProfile());
    EXPECT_EQ(core->Hotkeys().m_hotkeyLayout, profile.layout);

    const DeviceId board = Connect("zn-fw20");
    bus.Tap(board, RawX(500), RawY(720));
    ASSERT_TRUE(test::WaitUntil([&] { return input.Commands().size() == 1; }));
    EXPECT_EQ(input.Commands()[0], u"Document AddPage");

    bus.Tap(board, RawX(180), RawY(720));
    ASSERT_TRUE(test::WaitUntil([&] { return input.Keys().size() == 4; }));  // Windows+D

    // A tap beside the buttons, and a stroke from hotkey 1 onto hotkey 0.
    bus.Tap(board, RawX(300), RawY(720));
    bus.Stroke(board, RawX(500), RawY(720), RawX(180), RawY(720), 5);
    core->SetEnableHotkey(false);
    bus.Tap(board, RawX(500), RawY(720));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(input.Commands().size(), 1u);
    EXPECT_EQ(input.Keys().size(), 4u);
}

TEST_F(HotkeyDriverTest, LayoutFileBesideTheDriverWithTheRegistryOverride) {
    files.files[platform::InFolder(Folder(), u"Resource\\Hotkey.ini")] = "[Gap]\r\nLeft=9\r\n[Config]\r\nCount=25\r\n";
    core->LoadHotkeyLayout();
    EXPECT_EQ(core->Hotkeys().m_hotkeyLayout, (CHotkeyLayout{5, 5, 10, 9, 5, 50, 10, 0}));
    hotkeyLibrary.WriteRegKey(kHotkeyButtonSizeValue, u"2", kHotkeySection);
    core->LoadHotkeyLayout();
    EXPECT_EQ(core->Hotkeys().m_hotkeyLayout, (CHotkeyLayout{5, 2, 10, 2, 5, 20, 10, 0}));
}

TEST_F(HotkeyDriverTest, YlBoardUsesItsOwnProfileLoadedBeforeAnyBoardWasKnown) {
    HotkeyProfile zn;
    zn.points[1] = {530, 700};  // where a YL board has nothing
    HotkeyProfile yl;
    yl.layout = {5, 5, 10, 5, 5, 50, 10, 0};
    yl.points[3] = {200, 700};
    profiles.Put(u"QXHotkey_ZN.hpf", EncodeHotkeyProfile(zn));
    profiles.Put(u"QXHotkey_YL.hpf", EncodeHotkeyProfile(yl));
    ASSERT_TRUE(core->LoadHotkeyProfile());  // at start-up: the family is not known yet

    const DeviceId board = Connect("yl-0100");
    bus.Tap(board, RawX(510), RawY(720));  // a ZN position only
    bus.Tap(board, RawX(180), RawY(720));
    ASSERT_TRUE(test::WaitUntil([&] { return !input.Commands().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(input.Commands(), std::vector<std::u16string>{u"Document Undo"});
}

// A layout confirmed with OK in the hotkey dialog survives a restart also
// where a hotkey profile (which replaces the layout at start) exists; its
// positions stay as they were. Cancel writes nothing.
TEST_F(HotkeyDriverTest, LayoutConfirmedInTheDialogReachesTheProfileOfTheFamily) {
    HotkeyProfile yl;
    yl.layout = {5, 5, 10, 5, 5, 50, 10, 0};
    yl.points[3] = {200, 700};
    profiles.Put(u"QXHotkey_YL.hpf", EncodeHotkeyProfile(yl));
    const auto before = profiles.File(u"QXHotkey_YL.hpf");
    Connect("yl-0100");
    core->OnHotkeyCalibration();  // Cancel
    EXPECT_EQ(profiles.File(u"QXHotkey_YL.hpf"), before);

    const CHotkeyLayout confirmed{9, 8, 12, 7, 6, 70, 8, 3};
    hotkeyLibrary.user = [&](CHotkeyLayout& layout) {
        layout = confirmed;
        return true;
    };
    core->OnHotkeyCalibration();  // OK
    const auto written = profiles.File(u"QXHotkey_YL.hpf");
    ASSERT_TRUE(written);
    const auto profile = DecodeHotkeyProfile(*written);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->layout, confirmed);
    EXPECT_EQ(profile->points, yl.points);
    EXPECT_FALSE(profiles.File(u"QXHotkey_ZN.hpf"));  // no profile of the other family is made

    // The next start reads it back.
    core->LoadHotkeyLayout();
    ASSERT_TRUE(core->LoadHotkeyProfile());
    EXPECT_EQ(core->Hotkeys().m_hotkeyLayout, confirmed);
}

TEST_F(HotkeyDriverTest, CaptureThroughTheReadersWritesTheProfile) {
    const DeviceId board = Connect("zn-fw20");
    core->OnHotkeyCalibration();
    capture.capturing = true;
    // A short touch first: dropped.
    bus.Stroke(board, RawX(10), RawY(10), RawX(10), RawY(10), 10);
    for (int k = 0; k < 20; ++k) {
        bus.Stroke(board, RawX(40 * k), RawY(600), RawX(40 * k), RawY(600), 25);
        ASSERT_TRUE(test::WaitUntil([&] { return capture.Indexes().size() == static_cast<std::size_t>(k + 1); }))
            << k;
    }
    EXPECT_EQ(capture.Indexes().back(), kCaptureDoneIndex);
    const auto written = profiles.File(u"QXHotkey_ZN.hpf");
    ASSERT_TRUE(written);
    const auto profile = DecodeHotkeyProfile(*written);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->points[0], (CHotkeyPoint{0, 600}));
    EXPECT_EQ(profile->points[19], (CHotkeyPoint{760, 600}));
    EXPECT_EQ(profile->points[20], (CHotkeyPoint{0, 0}));
}

// For the thread sanitizer: the UI thread reopens the capture, hit-tests
// and saves while a reader captures hotkeys.
TEST_F(HotkeyDriverTest, UiThreadAndReaderShareLayoutAndTable) {
    const DeviceId board = Connect("zn-fw20");
    capture.capturing = true;
    std::atomic<bool> stop{false};
    std::thread uiThread([&] {
        while (!stop) {
            core->OnHotkeyCalibration();
            core->Hotkeys().HitTestHotkey(100, 600);
            core->Hotkeys().SaveHotkeyProfile();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int k = 0; k < 5; ++k) {
        bus.Stroke(board, RawX(40 * k), RawY(600), RawX(40 * k), RawY(600), 25);
        EXPECT_TRUE(test::WaitUntil([&] { return capture.Indexes().size() == static_cast<std::size_t>(k + 1); }));
    }
    stop = true;
    uiThread.join();
}

}  // namespace
}  // namespace qx::hotkeys
