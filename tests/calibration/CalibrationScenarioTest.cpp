// The calibration run in the driver record against the simulated board:
// acknowledgements that come, come late or never, nine pen touches read by
// the data reader, Escape and the board leaving in the middle of a run, and
// a stored profile applied.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

#include "calibration/CalibrationCommands.h"
#include "device/sim/SimulatedBoard.h"
#include "hotkeys/SampleCollector.h"
#include "support/LinkFixture.h"

namespace qx::test {
namespace {

using calibration::CalibPoints;
using device::sim::DeviceId;
using device::sim::ReplyMode;

constexpr unsigned kPostEnd = app::WM_END_CALIBRATION;
constexpr unsigned kPostDone = app::WM_CALIBRATION_DONE;

// The first 64 bytes of a written report (the rest pads it to the output
// report length).
std::vector<std::uint8_t> Command(const std::vector<std::uint8_t>& written) {
    return {written.begin(), written.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(64, written.size()))};
}
std::vector<std::uint8_t> Bytes(const calibration::CalibCommand& c) { return {c.begin(), c.end()}; }

class CalibrationScenarioTest : public LinkFixture {
protected:
    CalibrationScenarioTest() {
        // Pen reports go to the record's own hotkey tracker and its sample
        // collector.
        core->SetContactSink(&core->Hotkeys());
        // The screen at start-up.
        core->Calibration().SetCalibrationScreen(1024, 768);
    }
    int Posted(unsigned message) const { return log.Count("Post " + std::to_string(message) + " 0"); }
    int Asked(const std::string& question) const {
        return log.Count("Ask " + question);
    }
    // The raw board position the collector takes from a touch at (x, y).
    calibration::CalibPoint Sampled(std::uint16_t x, std::uint16_t y) {
        const device::sim::SimContact c{1, true, x, y};
        const auto report = device::sim::BuildPenReport(Model("zn-fw52"), std::span(&c, 1), false);
        const device::PenFrame frame = hotkeys::DecodeForBoard(report, core->HotkeyBoard());
        return {frame.sample.screenX, frame.sample.screenY};
    }
    void NewCalibration() {
        auto lock = uiLock.Take();
        core->OnNewCalibration();
    }
    // Touches target after target, each long enough to count, and waits
    // until the screen took it. Returns the raw points measured.
    CalibPoints TouchTargets(DeviceId board, int count) {
        CalibPoints measured{};
        for (int k = 0; k < count; ++k) {
            const auto x = static_cast<std::uint16_t>(4500 + 400 * (k / 3));
            const auto y = static_cast<std::uint16_t>(4600 + 300 * (k % 3));
            measured[static_cast<std::size_t>(k)] = Sampled(x, y);
            bus.Stroke(board, x, y, x, y, 24);
            EXPECT_TRUE(WaitUntil([&] { return calibrationScreen.advances == k + 1; })) << "target " << k;
        }
        return measured;
    }
    std::intptr_t FinishAsPosted() {
        EXPECT_TRUE(WaitUntil([&] { return Posted(kPostDone) == 1; }));
        auto lock = uiLock.Take();
        return core->OnCalibrationDone();
    }
    // Indexes of the reports written to `board` whose code is `code`.
    std::vector<std::size_t> Writes(DeviceId board, std::uint8_t code) const {
        std::vector<std::size_t> at;
        const auto written = bus.Written(board);
        for (std::size_t k = 0; k < written.size(); ++k)
            if (written[k].bytes.size() > 1 && written[k].bytes[1] == code) at.push_back(k);
        return at;
    }
};

TEST_F(CalibrationScenarioTest, NineTouchesEndWithTheMeasuredPointsSavedAndAsked) {
    const DeviceId board = PlugConnected("zn-fw52");
    NewCalibration();
    ASSERT_TRUE(calibrationView.visible);
    const CalibPoints targets = calibration::ComputeTargets(1024, 768, 50);
    EXPECT_EQ(calibrationScreen.Targets(), targets);
    EXPECT_EQ(Command(bus.LastCalibrationCommand(board, 0xD2)), Bytes(calibration::StartCommand(1024, 768, 9, targets)));

    const CalibPoints measured = TouchTargets(board, 9);
    ASSERT_NE(measured[0], measured[8]);
    EXPECT_FALSE(calibrationView.visible);
    EXPECT_EQ(FinishAsPosted(), 1);
    EXPECT_EQ(Command(bus.LastCalibrationCommand(board, 0xD3)),
              Bytes(calibration::FinishCommand(1024, 768, 9, measured)));

    const auto saved = profiles.File(u"Default.pif");
    ASSERT_TRUE(saved);
    const auto reading = calibration::ReadProfile(std::span(reinterpret_cast<const std::uint8_t*>(saved->data()), saved->size()));
    EXPECT_TRUE(reading.valid);
    EXPECT_EQ(reading.run.boardPoints, measured);
    EXPECT_EQ(reading.run.targets, targets);
    const auto size = calibration::ComputeWhiteboardSize(measured, 1024, 768);
    ASSERT_TRUE(size);
    const std::string width = std::to_string(size->width);
    const std::string height = std::to_string(size->height);
    EXPECT_EQ(hotkeyLibrary.Get(u"Settings", u"WhiteboardWidth"), std::u16string(width.begin(), width.end()));
    EXPECT_EQ(hotkeyLibrary.Get(u"Settings", u"WhiteboardHeight"), std::u16string(height.begin(), height.end()));
    // The simulated board's touches fit within a pixel or two; none was
    // shown again.
    const auto accuracy = core->Calibration().Accuracy();
    ASSERT_TRUE(accuracy);
    EXPECT_LT(accuracy->maxPx, 3.0);
    EXPECT_EQ(calibrationScreen.repeats, 0);
    EXPECT_EQ(Asked("Success: Calibration success,Save profile?\r\nAccuracy: about " +
                    std::to_string(std::lround(accuracy->maxPx)) + " pixels"),
              1);
    EXPECT_EQ(calibrationScreen.cursorShows, 1);
    EXPECT_EQ(core->Calibration().State(), calibration::RunState::kIdle);
}

TEST_F(CalibrationScenarioTest, ShortTouchesDoNotAdvance) {
    const DeviceId board = PlugConnected("zn-fw52");
    NewCalibration();
    bus.Tap(board, 5000, 5000);        // two reports: an accidental touch
    bus.Stroke(board, 5000, 5000, 5000, 5000, 10);
    bus.Stroke(board, 5000, 5000, 5000, 5000, 24);
    ASSERT_TRUE(WaitUntil([&] { return calibrationScreen.advances == 1; }));
    EXPECT_EQ(calibrationScreen.current, 1);
}

TEST_F(CalibrationScenarioTest, LateAcknowledgementsAreWaitedFor) {
    const DeviceId board = PlugConnected("zn-fw52");
    bus.SetAckMode(board, ReplyMode::Late, 250);
    NewCalibration();
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_EQ(Writes(board, 0xD2).size(), 1u);  // written once; the wait caught the late answer
    TouchTargets(board, 9);
    EXPECT_EQ(FinishAsPosted(), 1);
    const std::size_t finishes = Writes(board, 0xD3).size();
    EXPECT_GE(finishes, 2u);  // repeated every 100 ms until the answer came
    EXPECT_LE(finishes, 5u);
    EXPECT_TRUE(profiles.File(u"Default.pif"));
}

TEST_F(CalibrationScenarioTest, LostFinishAcknowledgementSavesNothing) {
    const DeviceId board = PlugConnected("zn-fw52");
    hotkeyLibrary.WriteRegKey(u"WhiteboardWidth", u"1234", u"Settings");
    NewCalibration();
    TouchTargets(board, 9);
    bus.SetAckMode(board, ReplyMode::Lost);
    EXPECT_EQ(FinishAsPosted(), 0);
    EXPECT_EQ(Writes(board, 0xD3).size(), 20u);
    EXPECT_FALSE(profiles.File(u"Default.pif"));
    EXPECT_EQ(hotkeyLibrary.Get(u"Settings", u"WhiteboardWidth"), u"1234");
    EXPECT_EQ(Asked("Success: Calibration success,Save profile?"), 0);
    // The working mode went out after the last try.
    EXPECT_GT(Writes(board, 0xDA).back(), Writes(board, 0xD3).back());
}

// The start's answer comes after the start stopped waiting for it, while
// the finish waits for its own, which never comes: the board did not take
// the finish, and nothing may be saved as if it had.
TEST_F(CalibrationScenarioTest, LateStartAcknowledgementDoesNotPassForTheFinish) {
    const DeviceId board = PlugConnected("zn-fw52");
    bus.SetAckMode(board, ReplyMode::Late, 1500, 1);  // the start's answer only
    NewCalibration();
    ASSERT_TRUE(calibrationView.visible);
    TouchTargets(board, 9);
    bus.SetAckMode(board, ReplyMode::Lost);
    EXPECT_EQ(FinishAsPosted(), 0);
    EXPECT_EQ(Writes(board, 0xD3).size(), 20u);
    EXPECT_FALSE(profiles.File(u"Default.pif"));
    EXPECT_FALSE(hotkeyLibrary.Get(u"Settings", u"WhiteboardWidth"));
}

TEST_F(CalibrationScenarioTest, LostStartAcknowledgementStillShowsTheScreen) {
    const DeviceId board = PlugConnected("zn-fw52");
    bus.SetAckMode(board, ReplyMode::Lost, 0, 1);  // only the start's answer is lost
    NewCalibration();
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_EQ(Writes(board, 0xD2).size(), 1u);
}

// Escape in the middle of a run: the screen hides itself and posts
// WM_END_CALIBRATION, whose handler runs here.
TEST_F(CalibrationScenarioTest, EscapeSendsCancelThenWorkingModeAndSavesNothing) {
    const DeviceId board = PlugConnected("zn-fw52");
    NewCalibration();
    TouchTargets(board, 4);
    calibrationScreen.Hide();
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnEndCalibration(), 1);
    }
    const auto cancels = Writes(board, 0xD4);
    EXPECT_EQ(cancels.size(), 1u);
    EXPECT_GT(Writes(board, 0xDA).back(), cancels.back());
    EXPECT_FALSE(profiles.File(u"Default.pif"));
    EXPECT_EQ(core->Calibration().State(), calibration::RunState::kIdle);
}

TEST_F(CalibrationScenarioTest, UnansweredCancelIsTriedTwentyTimesThenTheWorkingMode) {
    const DeviceId board = PlugConnected("zn-fw52");
    NewCalibration();
    bus.SetAckMode(board, ReplyMode::Lost);
    calibrationScreen.Hide();
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnEndCalibration(), 1);
    }
    const auto cancels = Writes(board, 0xD4);
    EXPECT_EQ(cancels.size(), 20u);
    EXPECT_GT(Writes(board, 0xDA).back(), cancels.back());
}

TEST_F(CalibrationScenarioTest, BoardLeavingEndsTheRun) {
    const DeviceId board = PlugConnected("zn-fw52");
    NewCalibration();
    TouchTargets(board, 2);
    bus.Unplug(board);
    Pass();
    EXPECT_FALSE(calibrationView.visible);
    EXPECT_EQ(Posted(kPostEnd), 1);
    EXPECT_FALSE(window.m_bButtonsEnabled);
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnEndCalibration(), 1);
    }
    EXPECT_TRUE(Writes(board, 0xD4).empty());  // nothing to write to
    EXPECT_EQ(core->Calibration().State(), calibration::RunState::kIdle);
    EXPECT_EQ(calibrationScreen.cursorShows, 1);
    // A done message that still arrives finishes nothing.
    auto lock = uiLock.Take();
    EXPECT_EQ(core->OnCalibrationDone(), 0);
}

TEST_F(CalibrationScenarioTest, StoredProfileIsAppliedWithStartAndFinish) {
    const DeviceId board = PlugConnected("zn-fw52");
    calibration::CalibrationRunData stored{1024, 768, 9, calibration::ComputeTargets(1024, 768, 70), {}};
    for (std::size_t k = 0; k < 9; ++k) stored.boardPoints[k] = {static_cast<std::int32_t>(4200 + 10 * k), 4300};
    const auto bytes = calibration::SerializeProfile(stored);
    profiles.Put(u"Room.pif", std::string(bytes.begin(), bytes.end()));
    profileDialogs.selected = hotkeys::testing::ProfilePath(u"Room.pif");
    {
        auto lock = uiLock.Take();
        core->OnUserProfile();
    }
    EXPECT_EQ(Command(bus.LastCalibrationCommand(board, 0xD2)),
              Bytes(calibration::StartCommand(1024, 768, 9, stored.targets)));
    EXPECT_EQ(Command(bus.LastCalibrationCommand(board, 0xD3)),
              Bytes(calibration::FinishCommand(1024, 768, 9, stored.boardPoints)));
    EXPECT_FALSE(profiles.File(u"Default.pif"));
    EXPECT_EQ(Asked("Success: Calibration success,Save profile?"), 0);
    EXPECT_EQ(Posted(kPostEnd), 0);
}

TEST_F(CalibrationScenarioTest, StrayTouchIsShownAgainAndTheFinishCarriesTheRetouch) {
    const DeviceId board = PlugConnected("zn-fw52");
    NewCalibration();
    CalibPoints measured{};
    // Target 4 (the centre) is touched where target 8 lies.
    for (int k = 0; k < 9; ++k) {
        const int at = k == 4 ? 8 : k;
        const auto x = static_cast<std::uint16_t>(4500 + 400 * (at / 3));
        const auto y = static_cast<std::uint16_t>(4600 + 300 * (at % 3));
        measured[static_cast<std::size_t>(k)] = Sampled(x, y);
        bus.Stroke(board, x, y, x, y, 24);
        ASSERT_TRUE(WaitUntil([&] { return calibrationScreen.advances == k + 1; })) << "target " << k;
    }
    EXPECT_EQ(FinishAsPosted(), 0);
    EXPECT_EQ(calibrationScreen.repeats, 1);
    EXPECT_EQ(calibrationScreen.current, 4);
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_TRUE(bus.LastCalibrationCommand(board, 0xD3).empty());

    measured[4] = Sampled(4900, 4900);
    bus.Stroke(board, 4900, 4900, 4900, 4900, 24);
    ASSERT_TRUE(WaitUntil([&] { return Posted(kPostDone) == 2; }));
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnCalibrationDone(), 1);
    }
    EXPECT_EQ(Command(bus.LastCalibrationCommand(board, 0xD3)),
              Bytes(calibration::FinishCommand(1024, 768, 9, measured)));
}

TEST_F(CalibrationScenarioTest, ScreenChangeOffersAFittingProfileOrACalibration) {
    const DeviceId board = PlugConnected("zn-fw52");
    calibration::CalibrationRunData stored{1280, 1024, 9, calibration::ComputeTargets(1280, 1024, 50), {}};
    for (std::size_t k = 0; k < 9; ++k)
        stored.boardPoints[k] = {static_cast<std::int32_t>(500 + 1500 * (k / 3)), static_cast<std::int32_t>(400 + 1300 * (k % 3))};
    const auto bytes = calibration::SerializeProfile(stored);
    profiles.Put(u"Beamer.pif", std::string(bytes.begin(), bytes.end()));
    files.listing = {{u"Beamer.pif", true, false}};
    {
        auto lock = uiLock.Take();
        core->OnDisplayChange(1280, 1024);
    }
    EXPECT_EQ(log.Count("Balloon The screen is now 1280 x 1024. Click here to apply the profile \"Beamer\" made for it."), 1);
    {
        auto lock = uiLock.Take();
        core->OnTrayBalloonClicked();
    }
    EXPECT_EQ(Command(bus.LastCalibrationCommand(board, 0xD3)),
              Bytes(calibration::FinishCommand(1280, 1024, 9, stored.boardPoints)));
    EXPECT_EQ(core->Calibration().m_calibScreenCx, 1280);
    EXPECT_EQ(Asked("Success: Calibration success,Save profile?"), 0);

    // Another size without a profile: a calibration is suggested, and the
    // click starts one. A second click (the balloon is gone) does nothing.
    log.clear();
    {
        auto lock = uiLock.Take();
        core->OnDisplayChange(1920, 1080);
    }
    EXPECT_EQ(log.Count("Balloon The screen is now 1920 x 1080 and the calibration no longer fits. Click here to "
                        "calibrate again."),
              1);
    screen.size = {1920, 1080};
    {
        auto lock = uiLock.Take();
        core->OnTrayBalloonClicked();
    }
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_EQ(calibrationScreen.shows, 1);
    {
        auto lock = uiLock.Take();
        core->OnEndCalibration();
        core->OnTrayBalloonClicked();
    }
    EXPECT_EQ(calibrationScreen.shows, 1);

    // Back at the calibrated size: nothing is said; another balloon's click
    // is no offer.
    log.clear();
    {
        auto lock = uiLock.Take();
        core->OnDisplayChange(1920, 1080);
        core->ShowTrayBalloon(u"Tavlo Connected!");
        core->OnTrayBalloonClicked();
    }
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("The screen is now"), std::string::npos) << line;
    EXPECT_EQ(calibrationScreen.shows, 1);
}

TEST_F(CalibrationScenarioTest, MenuCommandsNeedTheBoardButtons) {
    profileDialogs.selected = hotkeys::testing::ProfilePath(u"Room.pif");
    {
        auto lock = uiLock.Take();
        core->OnCalibration();
        core->OnUserProfile();
        EXPECT_TRUE(core->OnOutsideCommand(50002, 0));
    }
    EXPECT_FALSE(calibrationView.visible);
    EXPECT_EQ(log.Count("Balloon Start Read data thread error,please retry."), 0);
    for (const std::string& line : log.Lines()) EXPECT_NE(line.rfind("Message", 0), 0u) << line;

    const DeviceId board = PlugConnected("zn-fw52");
    ASSERT_TRUE(window.m_bButtonsEnabled);
    {
        auto lock = uiLock.Take();
        EXPECT_TRUE(core->OnOutsideCommand(50003, 0));
    }
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_EQ(Writes(board, 0xD2).size(), 1u);
}

}  // namespace
}  // namespace qx::test
