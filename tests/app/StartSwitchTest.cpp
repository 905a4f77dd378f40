// The Start-menu switches: what a command line asks for, and what the
// driver does with the command with and without a board; the tray icon
// coming back after Explorer restarts.
#include <gtest/gtest.h>

#include "app/DriverCore.h"
#include "app/DriverMessages.h"
#include "app/StartSwitch.h"
#include "support/FakeServices.h"

namespace qx::app {
namespace {

// The cases show that empty arguments are skipped, case is ignored, '-' works like '/', and only
// the whole word matches. A second switch or any extra argument yields command 0 with that
// argument as unknown, and the earlier valid switch is dropped too.
TEST(StartSwitchTest, CommandLines) {
    struct Case {
        std::vector<std::u16string> arguments;
        unsigned command;
        std::u16string unknown;
    };
    const Case cases[] = {
        {{}, 0, u""},
        {{u""}, 0, u""},
        {{u"/calibrate"}, kCommandCalibrate, u""},
        {{u"/PROFILES"}, kCommandProfiles, u""},
        {{u"-wireless"}, kCommandWireless, u""},
        {{u"", u"/Calibrate", u""}, kCommandCalibrate, u""},
        {{u"/calibrat"}, 0, u"/calibrat"},
        {{u"calibrate"}, 0, u"calibrate"},
        {{u"/"}, 0, u"/"},
        {{u"/calibrate", u"/profiles"}, 0, u"/profiles"},
        {{u"/wireless", u"extra"}, 0, u"extra"},
    };
    for (const Case& c : cases) {
        const StartRequest request = ParseStartSwitches(c.arguments);
        EXPECT_EQ(request.command, c.command) << c.arguments.size();
        EXPECT_EQ(request.unknown, c.unknown);
    }
    // The unknown-switch message quotes the argument and also mentions /calibrate.
    EXPECT_NE(UnknownSwitchText(u"/x").find(u"\"/x\""), std::u16string::npos);
    EXPECT_NE(UnknownSwitchText(u"/x").find(u"/calibrate"), std::u16string::npos);
}

class StartCommandTest : public ::testing::Test {
protected:
    // Distinct fake handles for the two icons let the tray records show which one was chosen.
    StartCommandTest() {
        core.m_hIconConnect = test::FakeHandle(1);
        core.m_hIconDisconnect = test::FakeHandle(2);
    }
    int NoBoardBalloons() const {
        return fakes.log.Count("Balloon No whiteboard is connected. Connect the board and try again.");
    }
    test::FakeDriverServices fakes;
    CDriverCore core{fakes.Services(), fakes.Hotkeys()};
};

TEST_F(StartCommandTest, WithoutABoardTheBalloonSaysSoAndNothingStarts) {
    // Clearing the log on each pass makes the balloon count per command; a return of 0 means the
    // command did not run.
    for (unsigned command : {kCommandCalibrate, kCommandProfiles, kCommandWireless}) {
        fakes.log.clear();
        EXPECT_EQ(core.OnStartCommand(command), 0);
        EXPECT_EQ(NoBoardBalloons(), 1) << command;
    }
    // Not one of the switches' commands: ignored without a word.
    fakes.log.clear();
    // 32782 only has to lie outside the three switch commands.
    EXPECT_EQ(core.OnStartCommand(32782), 0);
    EXPECT_TRUE(fakes.log.empty());
}

TEST_F(StartCommandTest, WithABoardTheCommandRuns) {
    fakes.window.m_bButtonsEnabled = true;
    fakes.hotkeyLibrary.user = [](hotkeys::CHotkeyLayout&) { return false; };
    for (unsigned command : {kCommandCalibrate, kCommandProfiles, kCommandWireless})
        EXPECT_EQ(core.OnStartCommand(command), 1) << command;
    EXPECT_EQ(NoBoardBalloons(), 0);
}

TEST_F(StartCommandTest, AtStartTheFirstPassWithoutABoardTellsAndDropsTheCommand) {
    // The stored command waits for the detection timer. The first tick without a board shows the
    // balloon once and clears the command to 0, so the second tick adds nothing.
    core.SetStartCommand(kCommandCalibrate);
    core.OnTimer(kDetectionTimerId);
    EXPECT_EQ(NoBoardBalloons(), 1);
    EXPECT_EQ(core.m_nStartCommand, 0u);
    core.OnTimer(kDetectionTimerId);
    EXPECT_EQ(NoBoardBalloons(), 1);
}

TEST_F(StartCommandTest, TaskbarCreatedAddsTheIconAgainAsItIsNow) {
    // No device is open yet, so the first record uses icon 2; after MarkOpen the re-add picks icon
    // 1 but keeps the same tip.
    core.AddTrayIcon();
    test::MarkOpen(core.Link().m_hidDevice);
    core.OnTaskbarCreated();
    const auto records = fakes.tray.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(fakes.log.Count("TrayAdd"), 2);
    EXPECT_EQ(records[0].icon, test::FakeHandle(2));
    EXPECT_EQ(records[1].icon, test::FakeHandle(1));  // connected meanwhile
    EXPECT_EQ(records[1].tip, records[0].tip);
}

}  // namespace
}  // namespace qx::app
