// The calibration run over recording fakes: starting, collecting, finishing,
// cancelling, the save step with every answer, and applying a profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "calibration/CalibrationRun.h"
#include "lang/LanguageTable.h"
#include "platform/Paths.h"
#include "support/FakeServices.h"
#include "support/HotkeyFakes.h"
#include "support/Narrow.h"

namespace qx::calibration {
namespace {

using test::Log;
using test::Narrow;

// Turns a byte into two uppercase hex digits, high nibble first: 0xD2 gives 13 → 'D' and 2 → '2',
// so "D2". The log lines the tests count, such as "Write D2", are built from this.
std::string Hex(std::uint8_t b) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

// Board fake that logs every write attempt and keeps only the writes that succeed. It answers
// chosen command codes by calling back into the run from inside WriteCommand, so an
// acknowledgement arrives before the run can start waiting.
class FakeBoard final : public IBoardCommands {
public:
    explicit FakeBoard(Log& log) : m_log(log) {}
    bool IsCommandInterfaceOpen() override { return open; }
    bool WriteCommand(const CalibCommand& command) override {
        // This is logged before the failure check, so a failed attempt still shows as "Write D2".
        // Logged counts attempts, while Count counts only the commands kept in written: with
        // failWrites 2 and three start attempts, the log holds three lines and written holds one.
        m_log.Add("Write " + Hex(command[1]));
        // Each failed write uses up one of failWrites; once it reaches zero, every later write
        // succeeds.
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        written.push_back(command);
        // The acknowledgement is delivered before WriteCommand returns, which needs run to be set
        // (the fixture does this). Index 1 of a command holds its code.
        if (acks.count(command[1]) && run) run->OnAcknowledged(command[1]);
        // Late answers to other commands, arriving while this one waits.
        for (std::uint8_t code : strayAcks)
            if (run) run->OnAcknowledged(code);
        return true;
    }
    // Logs "Mode" on every call and returns open, so with a closed interface the working-mode
    // command counts as not sent.
    bool SendModeCommand() override {
        m_log.Add("Mode");
        return open;
    }
    // Keeps the size handed to the decoder, so a test can check that it follows the screen the run
    // started on.
    void SetCalibrationScreen(int cx, int cy) override { screen = {cx, cy}; }
    // Counts only successful writes, matching on the code byte at index 1.
    int Count(std::uint8_t code) const {
        return static_cast<int>(std::count_if(written.begin(), written.end(), [&](auto& c) { return c[1] == code; }));
    }

    CCalibrationRun* run = nullptr;
    bool open = true;
    // By default the start (D2), finish (D3) and cancel (D4) are answered; tests empty or narrow
    // this set to make the run wait and retry.
    std::set<std::uint8_t> acks{0xD2, 0xD3, 0xD4};  // codes the board acknowledges at once
    // Delivered after each successful write, whatever its code, to model answers to earlier
    // commands that arrive while another command waits.
    std::set<std::uint8_t> strayAcks;                // answers that come with every write
    int failWrites = 0;
    std::vector<CalibCommand> written;
    std::pair<int, int> screen;

private:
    Log& m_log;
};

// Screen fake that tracks the target index the run moves through and the target it is asked to
// show again.
class FakeCalibrationScreen final : public ICalibrationScreen {
public:
    explicit FakeCalibrationScreen(Log& log) : m_log(log) {}
    // A new run puts the index back to 0 and shows the screen; repeating keeps its value.
    void ShowForRun(const CalibPoints& t, int n) override {
        m_log.Add("Show");
        targets = t;
        count = n;
        current = 0;
        visible = true;
    }
    // Marks the screen as repeating, so the next AdvanceTarget ends the run after that one touch
    // instead of moving on.
    void ShowTargetAgain(int slot, std::u16string_view text) override {
        m_log.Add("Again " + std::to_string(slot));
        message = std::u16string(text);
        current = slot;
        repeating = true;
        visible = true;
    }
    void RestoreCursor() override { m_log.Add("Cursor"); }
    void Hide() override { visible = false; }
    int CurrentTarget() const override { return current; }
    // Outside a repeat, the index is incremented and kMoreTargets is returned while it stays below
    // count. With count 9, the ninth call makes it 9, so kLastTargetDone is returned, the index
    // goes back to 0 and the screen hides. During a repeat, the && short-circuits, so the index is
    // not incremented and one touch finishes.
    int AdvanceTarget() override {
        if (!repeating && ++current < count) return kMoreTargets;
        repeating = false;
        current = 0;
        visible = false;
        return kLastTargetDone;
    }
    // targets and count come from the last ShowForRun; message holds the text of the last
    // ShowTargetAgain.
    CalibPoints targets{};
    int count = 0;
    int current = 0;
    bool visible = false;
    bool repeating = false;
    std::u16string message;

private:
    Log& m_log;
};

// Dialog fake with preset answers, where nullopt stands for a cancelled dialog.
class FakeDialogs final : public IProfileDialogs {
public:
    explicit FakeDialogs(Log& log) : m_log(log) {}
    std::optional<std::u16string> AskProfileName(std::u16string_view) override {
        m_log.Add("AskName");
        // Runs the hook while the dialog counts as open, so a test can issue commands the way a
        // modal message loop would let them in.
        if (during) during();
        return name;
    }
    std::optional<std::u16string> SelectProfile(std::u16string_view, std::u16string_view folder, int cx,
                                                int cy) override {
        // The log line carries the folder and the screen size, so tests can check that the list
        // was opened for the right size.
        m_log.Add("Select " + Narrow(folder) + " " + std::to_string(cx) + "x" + std::to_string(cy));
        if (during) during();
        return selected;
    }
    std::function<void()> during;  // what happens while a dialog is open
    std::optional<std::u16string> name;
    std::optional<std::u16string> selected;

private:
    Log& m_log;
};

class FakeEvents final : public ICalibrationEvents {
public:
    explicit FakeEvents(Log& log) : m_log(log) {}
    void PostEndCalibration() override { m_log.Add("PostEnd"); }
    // Returning false makes the done message count as not queued.
    bool PostCalibrationDone() override {
        m_log.Add("PostDone");
        return postSucceeds;
    }
    bool postSucceeds = true;
    void ShowBalloon(std::u16string_view text) override { m_log.Add("Balloon " + Narrow(text)); }

private:
    Log& m_log;
};

class FakeSettings final : public ICalibrationSettings {
public:
    // Records every selector in call order and returns nullopt for a name that was never written.
    std::optional<std::u16string> Query(std::u16string_view name, std::u16string_view, int selector) override {
        selectors.push_back(selector);
        const auto it = values.find(std::u16string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Write(std::u16string_view name, std::u16string_view text, std::u16string_view section) override {
        // Every write must target the "Settings" section; any other section fails the current
        // test.
        EXPECT_EQ(section, u"Settings");
        values[std::u16string(name)] = text;
    }
    std::map<std::u16string, std::u16string> values;
    std::vector<int> selectors;
};

// Existence as the in-memory profile folder holds it.
class ProfileExistence final : public test::FakeFiles {
public:
    explicit ProfileExistence(hotkeys::testing::MemoryProfileFiles& profiles) : m_profiles(profiles) {}
    // A path exists if the in-memory profile store holds it or if it was added to the base fake's
    // existing set. Profiles placed with PutAt are therefore seen by existence checks.
    bool Exists(std::u16string_view path) override {
        return m_profiles.Files().count(std::u16string(path)) || FakeFiles::Exists(path);
    }

private:
    hotkeys::testing::MemoryProfileFiles& m_profiles;
};

class IniTexts final : public hotkeys::IIniFiles {
public:
    std::unique_ptr<hotkeys::IIniReader> Open(std::u16string_view path) override {
        const auto it = texts.find(std::u16string(path));
        // An unknown path opens as an empty text rather than failing, so a test decides whether
        // the ini is read only through files.existing.
        return std::make_unique<hotkeys::CIniText>(it == texts.end() ? std::string() : it->second);
    }
    std::map<std::u16string, std::string> texts;
};

// Module folder passed to OnNewCalibration; Calibration.ini is looked up under it.
const std::u16string kModuleFolder = platform::InFolder(u"", u"\\qx\\");
const std::u16string kDefaultPif = hotkeys::testing::ProfilePath(u"Default.pif");
const std::u16string kRoomPif = hotkeys::testing::ProfilePath(u"Room.pif");

// Nine measured points, raw board units, in target order.
CalibPoints Measured() {
    CalibPoints p{};
    // Column k / 3 gives x of 1000, 2500 or 4000, and row k % 3 gives y of 1000, 2000 or 3000. For
    // example, k = 7 lands at {4000, 2000}, while {2500, 1000} is the point of k = 3.
    for (std::size_t k = 0; k < 9; ++k)
        p[k] = {1000 + static_cast<std::int32_t>(k / 3) * 1500, 1000 + static_cast<std::int32_t>(k % 3) * 1000};
    return p;
}

// The question after a run whose points fit exactly.
const std::string kSaveQuestion = "Ask Success: Calibration success,Save profile?\r\nAccuracy: about 0 pixels";

// Serializes a run into a byte string, so it compares directly with a file held in the in-memory
// profile store.
std::string AsBytes(const CalibrationRunData& run) {
    const auto bytes = SerializeProfile(run);
    return {bytes.begin(), bytes.end()};
}

class CalibrationRunTest : public ::testing::Test {
protected:
    // Pointing the board fake at the run lets it deliver acknowledgements. The run's calibration
    // screen starts at 1024x768, the size the finish and profile commands in these tests are built
    // for.
    CalibrationRunTest() {
        board.run = &run;
        run.SetCalibrationScreen(1024, 768);
    }
    // New Calibration with the board acknowledging, then nine points.
    void CollectNine() {
        run.OnNewCalibration(kModuleFolder);
        // A fatal assertion inside a helper only returns from the helper; the calling test carries
        // on.
        ASSERT_EQ(run.State(), RunState::kCollecting);
        const CalibPoints measured = Measured();
        for (std::size_t k = 0; k < 9; ++k) run.StoreScreenPoint(measured[k]);
        log.clear();
    }
    // Counts log lines equal to the whole string, not lines that merely contain it.
    int Logged(const std::string& line) const { return log.Count(line); }

    // Members are initialized in declaration order: the log comes before the fakes that take it,
    // and run comes last, after everything its constructor references.
    Log log;
    FakeBoard board{log};
    // Waits appear in the shared log as lines such as "Sleep 10" and "Sleep 100", which the tests
    // count.
    test::ManualClock clock{5000, &log};
    test::FakeScreen screen;
    FakeCalibrationScreen calibScreen{log};
    FakeDialogs dialogs{log};
    test::FakeNotices notices{log};
    FakeEvents events{log};
    FakeSettings settings;
    hotkeys::testing::MemoryProfileFiles profiles;
    ProfileExistence files{profiles};
    IniTexts ini;
    // Atomics the run fills when it loads a whiteboard size; both start at 0.
    std::atomic<int> whiteboardWidth{0};
    std::atomic<int> whiteboardHeight{0};
    CCalibrationRun run{{board, clock, screen, calibScreen, dialogs, notices, events, settings, profiles, files, ini,
                         whiteboardWidth, whiteboardHeight}};
};

// ---- Starting ----

TEST_F(CalibrationRunTest, AcknowledgedStartShowsTheNineTargetsOfTheIniMargin) {
    // The ini is read only because its path is listed as existing. With margin 100, the targets
    // and the start command are computed from 1280x1024 and 100.
    files.existing.insert(kModuleFolder + u"Calibration.ini");
    ini.texts[kModuleFolder + u"Calibration.ini"] = "[Settings]\nMargin=100\n";
    screen.size = {1280, 1024};
    run.OnNewCalibration(kModuleFolder);

    EXPECT_EQ(run.State(), RunState::kCollecting);
    ASSERT_EQ(board.written.size(), 1u);
    EXPECT_EQ(board.written[0], StartCommand(1280, 1024, 9, ComputeTargets(1280, 1024, 100)));
    EXPECT_EQ(calibScreen.targets, ComputeTargets(1280, 1024, 100));
    EXPECT_EQ(calibScreen.count, 9);
    EXPECT_EQ(board.screen, std::make_pair(1280, 1024));  // the decoder's screen follows
    // There are no 10 ms waits because the fake acknowledges inside the write.
    EXPECT_EQ(Logged("Sleep 10"), 0);                      // acknowledged before the first wait
    EXPECT_EQ(log.back(), "Show");
}

TEST_F(CalibrationRunTest, StartWithoutIniUsesMarginFifty) {
    // The text is present but the file is not listed as existing, so the run falls back to margin
    // 50.
    ini.texts[kModuleFolder + u"Calibration.ini"] = "[Settings]\nMargin=100\n";  // not there: not read
    run.OnNewCalibration(kModuleFolder);
    EXPECT_EQ(calibScreen.targets, ComputeTargets(1024, 768, 50));
}

TEST_F(CalibrationRunTest, StartOutcomes) {
    struct Case {
        const char* name;
        bool open;
        int failWrites;
        bool acked;
        int attempts;  // writes tried
        bool shown;
        int waits;     // 10 ms steps
    };
    // How to read a row: with no acknowledgement there is one write, then 100 waits of 10 ms, and
    // the screen is shown anyway. Two failures followed by an acknowledged third write cost no
    // wait. When all five writes fail, or the interface is closed and nothing is tried, the run
    // waits the full 100 steps and stays idle.
    const Case cases[] = {
        {"acknowledged", true, 0, true, 1, true, 0},
        {"acknowledgement lost", true, 0, false, 1, true, 100},
        {"two failed writes", true, 2, true, 3, true, 0},
        {"every write fails", true, 5, true, 5, false, 100},
        {"interface closed", false, 0, true, 0, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        board.written.clear();
        board.open = c.open;
        board.failWrites = c.failWrites;
        // acks is restored for each case because an earlier case may have emptied it.
        board.acks = c.acked ? std::set<std::uint8_t>{0xD2, 0xD3, 0xD4} : std::set<std::uint8_t>{};
        // visible is reset so that the check tells whether this case showed the screen.
        calibScreen.visible = false;
        run.OnNewCalibration(kModuleFolder);
        EXPECT_EQ(Logged("Write D2"), c.attempts);
        EXPECT_EQ(Logged("Sleep 10"), c.waits);
        EXPECT_EQ(calibScreen.visible, c.shown);
        EXPECT_EQ(run.State(), c.shown ? RunState::kCollecting : RunState::kIdle);
        if (!c.shown) {
            EXPECT_EQ(Logged("PostEnd"), 1);
            EXPECT_EQ(Logged("Balloon Start Read data thread error,please retry."), 1);
        }
        // Cancels between cases, so each case begins from a fresh start.
        run.OnCalibrationCancel();
    }
}

TEST_F(CalibrationRunTest, NewCalibrationWhileCollectingStartsOver) {
    run.OnNewCalibration(kModuleFolder);
    run.StoreScreenPoint({1, 2});
    // A second start writes D2 again, clears the first stored point and puts the screen back at
    // target 0.
    run.OnNewCalibration(kModuleFolder);
    EXPECT_EQ(board.Count(0xD2), 2);
    EXPECT_EQ(run.RunData().boardPoints[0], (CalibPoint{}));
    EXPECT_EQ(calibScreen.current, 0);
    EXPECT_EQ(run.State(), RunState::kCollecting);
}

// The save question and the dialogs run message loops: commands that come
// in meanwhile neither restart the run nor open a profile.
TEST_F(CalibrationRunTest, CommandsDuringTheSaveStepOrAProfileChangeNothing) {
    notices.answers = {true};
    dialogs.name = u"Room.pif";
    // Both commands run while the name dialog is open; the checks below show that neither writes a
    // start nor opens the profile list.
    dialogs.during = [&] {
        run.OnNewCalibration(kModuleFolder);
        run.OnOpenProfile();
    };
    CollectNine();
    board.written.clear();
    EXPECT_EQ(run.OnCalibrationDone(), 1);
    EXPECT_EQ(board.Count(0xD2), 0);
    EXPECT_EQ(Logged("Select " + Narrow(hotkeys::testing::ProfilePath(u"")) + " 1024x768"), 0);

    // A valid 1024x768, nine-point profile, so the second half reaches the board.
    profiles.PutAt(kRoomPif, AsBytes({1024, 768, 9, ComputeTargets(1024, 768, 50), Measured()}));
    dialogs.selected = kRoomPif;
    dialogs.during = [&] { run.OnNewCalibration(kModuleFolder); };
    board.written.clear();
    run.OnOpenProfile();
    // The New Calibration issued while the list is open adds no D2 and leaves the calibration
    // screen hidden.
    EXPECT_EQ(board.Count(0xD2), 1);  // the profile's own start only
    EXPECT_FALSE(calibScreen.visible);
}

// ---- Collecting ----

TEST_F(CalibrationRunTest, PointsFillTheirSlotsAndTheLastPostsDone) {
    run.OnNewCalibration(kModuleFolder);
    const CalibPoints measured = Measured();
    for (std::size_t k = 0; k < 9; ++k) {
        // No done message may be posted before the ninth point.
        EXPECT_EQ(Logged("PostDone"), 0) << k;
        run.StoreScreenPoint(measured[k]);
    }
    EXPECT_EQ(Logged("PostDone"), 1);
    EXPECT_EQ(run.RunData().boardPoints, measured);
    EXPECT_FALSE(calibScreen.visible);
}

TEST_F(CalibrationRunTest, TouchesAfterTheLastTargetChangeNothing) {
    CollectNine();
    // This touch must neither move the index nor overwrite a stored point.
    run.StoreScreenPoint({99, 99});  // before the main window took the message
    EXPECT_EQ(calibScreen.current, 0);
    EXPECT_EQ(run.RunData().boardPoints, Measured());
    EXPECT_EQ(Logged("PostDone"), 0);
    EXPECT_EQ(run.OnCalibrationDone(), 1);
}

TEST_F(CalibrationRunTest, UnqueuedDoneMessageEndsTheRun) {
    // With the done message not queued, the run drops back to idle at once, and a new start still
    // works.
    events.postSucceeds = false;
    CollectNine();
    EXPECT_EQ(run.State(), RunState::kIdle);
    run.OnNewCalibration(kModuleFolder);
    EXPECT_EQ(run.State(), RunState::kCollecting);
}

TEST_F(CalibrationRunTest, PointsOutsideACollectingRunAreIgnored) {
    run.StoreScreenPoint({5, 5});
    EXPECT_EQ(calibScreen.current, 0);
    EXPECT_EQ(run.RunData().boardPoints[0], (CalibPoint{}));
    // A done message left over when no run collects does nothing.
    EXPECT_EQ(run.OnCalibrationDone(), 0);
    // Neither the ignored point nor the stale done message writes anything to the board.
    EXPECT_TRUE(board.written.empty());
}

// ---- The fit check ----

TEST_F(CalibrationRunTest, StrayTouchIsTakenAgainAndTheFinishCarriesTheNewPoint) {
    CalibPoints measured = Measured();
    measured[7] = {2500, 1000};  // the right middle cross's touch landed on the top middle
    run.OnNewCalibration(kModuleFolder);
    for (std::size_t k = 0; k < 9; ++k) run.StoreScreenPoint(measured[k]);
    log.clear();

    // Returning 0 means no finish: target 7 is shown again and nothing goes to the board.
    EXPECT_EQ(run.OnCalibrationDone(), 0);
    EXPECT_EQ(log, (Log{"Again 7"}));  // nothing written to the board yet
    EXPECT_EQ(run.State(), RunState::kCollecting);
    EXPECT_TRUE(calibScreen.visible);
    EXPECT_EQ(calibScreen.message, u"That touch was off. Please touch the red cross again.");

    // A few units off target 7's grid point {4000, 2000}, so the fit is no longer exact. The
    // accuracy comes out above half a pixel but under three.
    const CalibPoint retouched{4003, 1998};
    run.StoreScreenPoint(retouched);
    EXPECT_EQ(Logged("PostDone"), 1);
    EXPECT_FALSE(calibScreen.visible);
    EXPECT_EQ(run.OnCalibrationDone(), 1);
    measured[7] = retouched;
    EXPECT_EQ(board.written.back(), FinishCommand(1024, 768, 9, measured));
    EXPECT_EQ(run.RunData().boardPoints, measured);
    // TargetRepeats counts how often each target was shown again.
    EXPECT_EQ(run.TargetRepeats()[7], 1);
    const auto accuracy = run.Accuracy();
    ASSERT_TRUE(accuracy);
    EXPECT_GT(accuracy->maxPx, 0.5);
    EXPECT_LT(accuracy->maxPx, 3.0);
    // The question rounds the worst error with lround, so the expected line is built with the same
    // rounding.
    EXPECT_EQ(Logged("Ask Success: Calibration success,Save profile?\r\nAccuracy: about " +
                     std::to_string(std::lround(accuracy->maxPx)) + " pixels"),
              1);
}

TEST_F(CalibrationRunTest, AStrayTargetIsShownTwiceThenTheRunFinishesWithTheAcceptedPoints) {
    CalibPoints measured = Measured();
    // This same touch is given for target 2 on every showing, so the run uses up its repeats.
    const CalibPoint palm{1200, 2900};
    measured[2] = palm;
    run.OnNewCalibration(kModuleFolder);
    for (std::size_t k = 0; k < 9; ++k) run.StoreScreenPoint(measured[k]);
    // Each pass shows target 2 again and gets the same touch back. After kMaxTargetRepeats passes,
    // the next done message finishes instead of asking again.
    for (int repeat = 0; repeat < kMaxTargetRepeats; ++repeat) {
        EXPECT_EQ(run.OnCalibrationDone(), 0);
        EXPECT_EQ(calibScreen.current, 2);
        run.StoreScreenPoint(palm);  // the same slip every time
    }
    log.clear();
    EXPECT_EQ(run.OnCalibrationDone(), 1);
    EXPECT_EQ(Logged("Again 2"), 0);
    EXPECT_EQ(run.TargetRepeats()[2], kMaxTargetRepeats);
    // The board gets where the eight accepted touches put target 2, not the
    // palm; the whiteboard size and Default.pif follow.
    EXPECT_EQ(board.written.back(), FinishCommand(1024, 768, 9, Measured()));
    // The same width the exact grid yields in the other tests, since the finish used the grid
    // point for target 2.
    EXPECT_EQ(settings.values[u"WhiteboardWidth"], u"3324");
    EXPECT_EQ(profiles.Files()[kDefaultPif], AsBytes(run.RunData()));
    EXPECT_EQ(run.RunData().boardPoints, Measured());
    EXPECT_EQ(Logged(kSaveQuestion), 1);
}

TEST_F(CalibrationRunTest, PointsWithoutAFitAreEachTakenAgain) {
    run.OnNewCalibration(kModuleFolder);
    for (std::size_t k = 0; k < 9; ++k) run.StoreScreenPoint({2000, 2000});  // the pen stuck on one spot
    const CalibPoints measured = Measured();
    // Each target is shown again, once, until the points fit; the pen now
    // touches the cross it is shown.
    std::set<int> shown;
    // Each pass returns 0 while a target is shown again. The size bound stops the loop if the run
    // asked more than nine times, and insert returning false flags a target shown twice.
    while (run.OnCalibrationDone() == 0 && shown.size() < 9) {
        ASSERT_EQ(run.State(), RunState::kCollecting);
        EXPECT_TRUE(shown.insert(calibScreen.current).second) << calibScreen.current;
        run.StoreScreenPoint(measured[static_cast<std::size_t>(calibScreen.current)]);
    }
    // After the last retouch, the done message finished the run with the exact grid.
    EXPECT_EQ(run.State(), RunState::kIdle);
    EXPECT_EQ(board.written.back(), FinishCommand(1024, 768, 9, measured));
}

TEST_F(CalibrationRunTest, EscapeWhileATargetIsShownAgainCancels) {
    CalibPoints measured = Measured();
    // Target 0's touch copies target 8's, which forces a retake.
    measured[0] = measured[8];
    run.OnNewCalibration(kModuleFolder);
    for (std::size_t k = 0; k < 9; ++k) run.StoreScreenPoint(measured[k]);
    EXPECT_EQ(run.OnCalibrationDone(), 0);
    EXPECT_EQ(run.OnCalibrationCancel(), 1);
    EXPECT_EQ(run.State(), RunState::kIdle);
    // Cancelling while a target is shown again sends D4 once, no finish, and writes no profile
    // file.
    EXPECT_EQ(board.Count(0xD3), 0);
    EXPECT_EQ(board.Count(0xD4), 1);
    EXPECT_TRUE(profiles.Files().empty());
}

// ---- Finishing and saving ----

TEST_F(CalibrationRunTest, AcknowledgedFinishStoresSizeWritesDefaultBeforeAsking) {
    CollectNine();
    EXPECT_EQ(run.OnCalibrationDone(), 1);
    EXPECT_EQ(run.State(), RunState::kIdle);
    ASSERT_EQ(board.Count(0xD3), 1);
    EXPECT_EQ(board.written.back(), FinishCommand(1024, 768, 9, Measured()));
    // Columns 3000 apart, middle column 2000 high.
    EXPECT_EQ(settings.values[u"WhiteboardWidth"], u"3324");
    EXPECT_EQ(settings.values[u"WhiteboardHeight"], u"2299");
    EXPECT_EQ(profiles.Files()[kDefaultPif], AsBytes(run.RunData()));
    // Fixed order: the cursor is restored, the finish is written, one 100 ms wait, the working
    // mode, then the save question and another working-mode command.
    EXPECT_EQ(log, (Log{"Cursor", "Write D3", "Sleep 100", "Mode",
                        kSaveQuestion, "Mode"}));
}

TEST_F(CalibrationRunTest, SaveStepForEveryAnswer) {
    struct Case {
        const char* name;
        // Feeds the yes/no notices in order.
        std::vector<bool> answers;         // save?, then overwrite?
        std::optional<std::u16string> name_;
        bool roomExists;
        bool roomIsRun;                    // Room.pif holds this run afterwards
        // Working-mode commands logged over the whole finish: 1 for an empty name, a name leaving
        // the folder, or keeping the existing file; 2 otherwise.
        int modes;                         // working-mode commands after the finish
    };
    const Case cases[] = {
        {"no named copy", {false}, u"Room.pif", false, false, 2},
        {"name dialog cancelled", {true}, std::nullopt, false, false, 2},
        {"empty name", {true}, u"", false, false, 1},
        {"name leaving the folder", {true}, u"..\\Room.pif", false, false, 1},
        {"new name", {true}, u"Room.pif", false, true, 2},
        {"existing name, overwrite", {true, true}, u"Room.pif", true, true, 2},
        {"existing name, keep it", {true, false}, u"Room.pif", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so files from an earlier case do not count.
        profiles.ClearFiles();
        if (c.roomExists) profiles.PutAt(kRoomPif, "old profile");
        notices.answers = c.answers;
        dialogs.name = c.name_;
        CollectNine();
        EXPECT_EQ(run.OnCalibrationDone(), 1);
        const std::string runBytes = AsBytes(run.RunData());
        // Default.pif holds this run in every case, whatever the answer.
        EXPECT_EQ(profiles.Files()[kDefaultPif], runBytes);
        EXPECT_EQ(Logged("AskName"), c.answers.front() ? 1 : 0);
        EXPECT_EQ(Logged("Ask Overwrite?: File already exist,overwrite it?"), c.roomExists ? 1 : 0);
        if (c.roomIsRun)
            EXPECT_EQ(profiles.Files()[kRoomPif], runBytes);
        else if (c.roomExists)
            EXPECT_EQ(profiles.Files()[kRoomPif], "old profile");
        else
            EXPECT_EQ(profiles.Files().count(kRoomPif), 0u);
        // Besides Default.pif, only Room.pif may exist; a name with ".." writes nowhere else.
        EXPECT_EQ(profiles.Files().size(), c.roomIsRun || c.roomExists ? 2u : 1u);  // nothing elsewhere
        EXPECT_EQ(Logged("Mode"), c.modes);
        // Every preset answer was used, so no question was skipped.
        EXPECT_TRUE(notices.answers.empty());
    }
}

TEST_F(CalibrationRunTest, FailedDefaultWriteLeavesThePreviousFileAndStillAsks) {
    profiles.PutAt(kDefaultPif, "previous run");
    // Every profile write fails: Default.pif keeps its old bytes, yet the question still comes.
    profiles.failWrites = true;
    CollectNine();
    EXPECT_EQ(run.OnCalibrationDone(), 1);
    EXPECT_EQ(profiles.Files()[kDefaultPif], "previous run");
    EXPECT_EQ(Logged(kSaveQuestion), 1);
}

TEST_F(CalibrationRunTest, UnacknowledgedFinishSavesNothing) {
    settings.values[u"WhiteboardWidth"] = u"111";
    board.acks = {};
    CollectNine();
    EXPECT_EQ(run.OnCalibrationDone(), 0);
    // With no acknowledgement, the finish is written 20 times, each followed by a 100 ms wait,
    // then one working-mode command. The stored width "111" stays.
    EXPECT_EQ(board.Count(0xD3), 20);
    EXPECT_EQ(Logged("Sleep 100"), 20);
    EXPECT_EQ(Logged("Mode"), 1);
    EXPECT_EQ(settings.values[u"WhiteboardWidth"], u"111");
    EXPECT_TRUE(profiles.Files().empty());
    EXPECT_EQ(run.State(), RunState::kIdle);
}

// Answers to other commands that come in while the finish waits (the start
// acknowledged after its wait, the usage reply of a board that just
// connected, a cancel's answer) are no acknowledgement of the finish.
TEST_F(CalibrationRunTest, AnswersToOtherCommandsDoNotAcknowledgeTheFinish) {
    // Only the start is acknowledged so the run can collect. Afterwards acks is emptied, and D2,
    // DC and D4 answers follow each write.
    board.acks = {0xD2};
    CollectNine();
    board.acks = {};
    board.strayAcks = {0xD2, 0xDC, 0xD4};
    EXPECT_EQ(run.OnCalibrationDone(), 0);
    // Still 20 finish writes: none of the stray answers counts as the finish's acknowledgement, so
    // nothing is saved.
    EXPECT_EQ(board.Count(0xD3), 20);
    EXPECT_TRUE(profiles.Files().empty());
    EXPECT_EQ(settings.values.count(u"WhiteboardWidth"), 0u);
}

TEST_F(CalibrationRunTest, FinishStopsWritingWhenTheInterfaceCloses) {
    board.acks = {};
    CollectNine();
    // The fake's WriteCommand ignores open, so zero D3 writes shows that the run checks the
    // interface and writes nothing once it is closed.
    board.open = false;
    EXPECT_EQ(run.OnCalibrationDone(), 0);
    EXPECT_EQ(board.Count(0xD3), 0);
    EXPECT_TRUE(profiles.Files().empty());
}

// ---- Cancelling ----

TEST_F(CalibrationRunTest, CancelSendsD4UntilAcknowledgedThenTheWorkingMode) {
    run.OnNewCalibration(kModuleFolder);
    run.StoreScreenPoint({1, 1});
    log.clear();
    EXPECT_EQ(run.OnCalibrationCancel(), 1);
    // Cancel order: the cursor, one D4, one 100 ms wait, then the working mode.
    EXPECT_EQ(log, (Log{"Cursor", "Write D4", "Sleep 100", "Mode"}));
    EXPECT_EQ(run.State(), RunState::kIdle);
    EXPECT_TRUE(profiles.Files().empty());
    EXPECT_TRUE(settings.values.empty());

    // Without an acknowledgement: 20 tries, and the working mode all the same.
    board.acks = {};
    log.clear();
    EXPECT_EQ(run.OnCalibrationCancel(), 1);
    // Without an acknowledgement there are 20 D4 attempts, and the log still ends with "Mode".
    EXPECT_EQ(Logged("Write D4"), 20);
    EXPECT_EQ(log.back(), "Mode");
    // The cursor was shown again once: a second show would outlast the run.
    EXPECT_EQ(Logged("Cursor"), 0);
}

// ---- Profiles ----

TEST_F(CalibrationRunTest, AppliedProfileIsSentWithoutQuestionAndDefaultStaysUntouched) {
    // Targets from margin 80, so the start command must carry the stored targets rather than
    // freshly computed ones.
    CalibrationRunData stored{1024, 768, 9, ComputeTargets(1024, 768, 80), Measured()};
    profiles.PutAt(kRoomPif, AsBytes(stored));
    profiles.PutAt(kDefaultPif, "last interactive run");
    dialogs.selected = kRoomPif;
    run.OnOpenProfile();

    EXPECT_EQ(Logged("Select " + Narrow(hotkeys::testing::ProfilePath(u"")) + " 1024x768"), 1);
    // Exactly two writes: the start with the stored targets, then the finish with the stored
    // points.
    ASSERT_EQ(board.written.size(), 2u);
    EXPECT_EQ(board.written[0], StartCommand(1024, 768, 9, stored.targets));
    EXPECT_EQ(board.written[1], FinishCommand(1024, 768, 9, stored.boardPoints));
    EXPECT_EQ(profiles.Files()[kDefaultPif], "last interactive run");
    // Zero profile writes: applying a profile never touches a file.
    EXPECT_EQ(profiles.writes, 0);
    const std::vector<std::string> lines = log.Lines();
    // No line starts with "Ask", so applying a profile asks nothing.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Ask", 0) == 0; }), 0);
    EXPECT_EQ(Logged("Mode"), 2);
    EXPECT_EQ(settings.values[u"WhiteboardWidth"], u"3324");
    // The flag is cleared once applying ends.
    EXPECT_FALSE(run.m_applyingProfile);
    EXPECT_EQ(run.State(), RunState::kIdle);

    // A New Calibration afterwards asks to save again.
    CollectNine();
    run.OnCalibrationDone();
    EXPECT_EQ(Logged(kSaveQuestion), 1);
}

TEST_F(CalibrationRunTest, ProfilesThatCannotBeAppliedSendNothing) {
    const CalibrationRunData otherScreen{1920, 1080, 9, ComputeTargets(1920, 1080, 50), Measured()};
    const std::string good = AsBytes({1024, 768, 9, ComputeTargets(1024, 768, 50), Measured()});
    // Every case must send nothing to the board, post the end of calibration once and show the
    // failure message. "short" keeps the first 24 bytes of a valid profile; "wrong header"
    // replaces its first four bytes and keeps the rest.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"other screen size", AsBytes(otherScreen)},
        {"short", good.substr(0, 24)},
        {"empty", std::string()},
        {"wrong header", std::string("\x13\x83\x80\x3F", 4) + good.substr(4)},
        {"missing", std::nullopt},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        log.clear();
        // Erased first, so "missing" has no file even after the earlier cases.
        profiles.EraseAt(kRoomPif);
        if (bytes) profiles.PutAt(kRoomPif, *bytes);
        dialogs.selected = kRoomPif;
        run.OnOpenProfile();
        EXPECT_TRUE(board.written.empty());
        EXPECT_EQ(Logged("PostEnd"), 1);
        EXPECT_EQ(Logged("Message WarningCommon: Calibration failed"), 1);
        EXPECT_FALSE(run.m_applyingProfile);
    }
}

TEST_F(CalibrationRunTest, ProfileWithOtherCountIsSentWithoutPoints) {
    profiles.PutAt(kRoomPif, AsBytes({1024, 768, 7, ComputeTargets(1024, 768, 50), Measured()}));
    dialogs.selected = kRoomPif;
    run.OnOpenProfile();
    ASSERT_EQ(board.written.size(), 2u);
    // With a count other than 9, both commands are sent with empty point arrays instead of the
    // stored ones.
    EXPECT_EQ(board.written[0], StartCommand(1024, 768, 7, {}));
    EXPECT_EQ(board.written[1], FinishCommand(1024, 768, 7, {}));
}

TEST_F(CalibrationRunTest, CancelledProfileListDoesNothing) {
    // dialogs.selected is nullopt, as if the list was cancelled: no write and no end message.
    run.OnOpenProfile();
    EXPECT_TRUE(board.written.empty());
    EXPECT_EQ(Logged("PostEnd"), 0);
    EXPECT_FALSE(run.m_applyingProfile);
}

TEST_F(CalibrationRunTest, UnacknowledgedProfileFails) {
    profiles.PutAt(kRoomPif, AsBytes({1024, 768, 9, ComputeTargets(1024, 768, 50), Measured()}));
    dialogs.selected = kRoomPif;
    // The start is acknowledged but the finish never is: 20 D3 tries, then the failure message.
    board.acks = {0xD2};
    run.OnOpenProfile();
    EXPECT_EQ(board.Count(0xD3), 20);
    EXPECT_EQ(Logged("Message WarningCommon: Calibration failed"), 1);
}

// ---- Whiteboard size ----

TEST_F(CalibrationRunTest, WhiteboardSizeIsReadWithTheFamilysSelector) {
    settings.values[u"WhiteboardWidth"] = u"3324";
    settings.values[u"WhiteboardHeight"] = u"2299";
    // Family 0 queries with selector 2 and family 1 with selector 1, width then height each time,
    // hence 2, 2, 1, 1.
    EXPECT_TRUE(run.LoadWhiteboardSize(0));
    EXPECT_TRUE(run.LoadWhiteboardSize(1));
    EXPECT_EQ(settings.selectors, (std::vector<int>{2, 2, 1, 1}));
    EXPECT_EQ(whiteboardWidth, 3324);
    EXPECT_EQ(whiteboardHeight, 2299);

    settings.values.erase(u"WhiteboardHeight");
    // With the width unparseable and the height missing, the load fails, the width drops to 0, and
    // the height keeps its earlier 2299.
    settings.values[u"WhiteboardWidth"] = u"x";
    EXPECT_FALSE(run.LoadWhiteboardSize(1));
    EXPECT_EQ(whiteboardWidth, 0);
    EXPECT_EQ(whiteboardHeight, 2299);
}

TEST_F(CalibrationRunTest, TinyScreenWritesNoWhiteboardSize) {
    CollectNine();
    // The screen width changes after collecting but before the finish. The finish still succeeds
    // and writes Default.pif, but no whiteboard size.
    screen.size = {100, 768};
    EXPECT_EQ(run.OnCalibrationDone(), 1);
    EXPECT_TRUE(settings.values.empty());
    EXPECT_EQ(profiles.Files().count(kDefaultPif), 1u);
}

}  // namespace
}  // namespace qx::calibration
