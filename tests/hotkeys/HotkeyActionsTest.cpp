// What each hotkey does, the save throttle, disabled hotkeys and the
// gesture follow-ups.
#include <gtest/gtest.h>

#include "support/HotkeyFakes.h"
#include "support/ManualClock.h"
#include "support/PlatformFakes.h"
#include "hotkeys/HotkeyActions.h"

namespace qx::hotkeys {
namespace {

using test::ManualClock;
using testing::RecordingInput;

// The executable path every action hotkey starts; the started entry must carry it unchanged as its
// file.
constexpr std::u16string_view kExe = u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe";

// Members are built in declaration order, so input and clock exist before actions takes them; the
// clock starts at tick 100000.
class ActionsTest : public ::testing::Test {
protected:
    RecordingInput input;
    ManualClock clock{100000};
    CHotkeyActions actions{input, clock};
};

struct ActionCase {
    int index;
    const char16_t* command;  // nullptr: nothing starts
};

// Case 12 follows case 2 at the same tick, so it falls inside the second after that SaveAs and is
// dropped; 20, -1 and 49 start nothing, and 13 repeats Undo.
TEST_F(ActionsTest, EachHotkeyStartsItsCommandHidden) {
    for (const ActionCase& c : {ActionCase{1, u"Document AddPage"}, ActionCase{2, u"Application SaveAs"},
                                ActionCase{3, u"Document Undo"}, ActionCase{4, u"Document Redo"},
                                ActionCase{5, u"Drawing Tool Select"}, ActionCase{6, u"Drawing Pen Black"},
                                ActionCase{7, u"Drawing Pen Red"}, ActionCase{8, u"Drawing Pen Blue"},
                                ActionCase{9, u"Drawing Eraser"}, ActionCase{13, u"Document Undo"},
                                ActionCase{12, nullptr},  // a save inside the second: dropped
                                ActionCase{20, nullptr}, ActionCase{-1, nullptr}, ActionCase{49, nullptr}}) {
        // Cleared each round so Starts() holds only this hotkey's entry.
        input.Clear();
        actions.FireHotkey(c.index, true, kExe);
        if (!c.command) {
            EXPECT_TRUE(input.Starts().empty()) << c.index;
            continue;
        }
        ASSERT_EQ(input.Starts().size(), 1u) << c.index;
        EXPECT_EQ(input.Starts()[0], (RecordingInput::Start{u"open", std::u16string(kExe), c.command,
                                                           IInputActions::kShowHide}));
    }
    EXPECT_TRUE(input.Keys().empty());
}

TEST_F(ActionsTest, HotkeyZeroAndTenSendWindowsD) {
    using K = RecordingInput::Key;
    // Win (0x5B) down, D (0x44) down, then D and Win released in reverse order; flag 3 adds the
    // key-up bit to flag 1.
    const std::vector<K> windowsD = {K{0x5B, 0x45, 1}, K{0x44, 0x45, 1}, K{0x44, 0x45, 3}, K{0x5B, 0x45, 3}};
    actions.FireHotkey(0, true, u"");
    EXPECT_EQ(input.Keys(), windowsD);
    input.Clear();
    actions.FireHotkey(10, true, u"");
    EXPECT_EQ(input.Keys(), windowsD);
    EXPECT_TRUE(input.Starts().empty());
}

// First save at 100000; at 100999 a save is dropped, at 101000 it passes, so exactly 1000 ms is
// enough.
TEST_F(ActionsTest, HotkeyTwelveSavesAtMostOncePerSecond) {
    actions.FireHotkey(12, true, kExe);
    clock.tick += 999;
    actions.FireHotkey(2, true, kExe);
    EXPECT_EQ(input.Starts().size(), 1u);
    clock.tick += 1;  // 1000 ms after the first save
    actions.FireHotkey(2, true, kExe);
    ASSERT_EQ(input.Starts().size(), 2u);
    EXPECT_EQ(input.Starts()[1].parameters, u"Application SaveAs");
    // The tick count wraps after 49.7 days; the difference still counts.
    clock.tick = 0xFFFFFF00u;
    // Measured against 101000 modulo 2^32 the gap is large, so this save starts (third entry).
    actions.FireHotkey(2, true, kExe);
    clock.tick = 0x00000100u;  // 512 ms later
    // 0x100 - 0xFFFFFF00 wraps to 0x200 = 512 ms, under a second, so it is dropped and the count
    // stays 3.
    actions.FireHotkey(2, true, kExe);
    EXPECT_EQ(input.Starts().size(), 3u);
}

TEST_F(ActionsTest, DisabledHotkeysDoNothing) {
    for (int i = 0; i < 20; ++i) actions.FireHotkey(i, false, kExe);
    EXPECT_TRUE(input.Keys().empty());
    EXPECT_TRUE(input.Starts().empty());
    // A disabled save does not take the save's second either.
    actions.FireHotkey(2, true, kExe);
    EXPECT_EQ(input.Starts().size(), 1u);
}

// Keyboard in mode 2 kills timers 331 and 336, starts the on-screen keyboard and resets mode and
// step to 1 and both counters to 0.
TEST(GestureActionTest, KeyboardInModeTwoAndRightButtonInStepOne) {
    RecordingInput input;
    test::Log log;
    test::FakeUiThread ui{log};
    GestureState state;
    state.mode = 2;
    state.step = 2;
    state.counter1 = 4;
    state.counter2 = 5;
    state.point = {300, 400};

    EXPECT_EQ(OnGestureAction(kGestureKeyboard, state, input, ui), 1);
    EXPECT_EQ(log, (test::Log{"KillTimer 331", "KillTimer 336"}));
    ASSERT_EQ(input.Starts().size(), 1u);
    EXPECT_EQ(input.Starts()[0], (RecordingInput::Start{u"Open", u"osk.exe", u"", IInputActions::kShowNormal}));
    EXPECT_EQ(state.mode, 1);
    EXPECT_EQ(state.step, 1);
    EXPECT_EQ(state.counter1 + state.counter2, 0);

    // Mode 1: the gesture ends, no keyboard.
    EXPECT_EQ(OnGestureAction(kGestureKeyboard, state, input, ui), 1);
    EXPECT_EQ(input.Starts().size(), 1u);

    // In step 1 the right button moves the cursor to state.point, presses once and moves to step
    // 2.
    EXPECT_EQ(OnGestureAction(kGestureRightButton, state, input, ui), 1);
    EXPECT_EQ(input.Cursor(), (std::vector<std::pair<int, int>>{{300, 400}}));
    EXPECT_EQ(input.RightDowns(), 1);
    EXPECT_EQ(state.step, 2);
    // Step 2: a second request does nothing, nor does any other value.
    EXPECT_EQ(OnGestureAction(kGestureRightButton, state, input, ui), 1);
    EXPECT_EQ(OnGestureAction(332, state, input, ui), 1);
    EXPECT_EQ(input.RightDowns(), 1);
}

}  // namespace
}  // namespace qx::hotkeys
