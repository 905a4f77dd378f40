// Which hotkey a point is on, and when a contact fires one.
#include <gtest/gtest.h>

#include <ostream>

#include "hotkeys/HotkeyHitTest.h"

namespace qx::hotkeys {
namespace {

constexpr BoardContext kYlBoard{1, 0x0001, false, 10};
constexpr BoardContext kZnRawBoard{0, 0x0001, false, 40};  // raw units

HitContext Context(BoardContext board, int size) {
    HitContext c;
    c.board = board;
    c.buttonSize = size;
    c.screenCx = 1024;
    c.screenCy = 768;
    return c;
}

TEST(HotkeyPlaneTest, ScreenPixelsExceptMultiContactAndNewZnFirmware) {
    EXPECT_TRUE(IsScreenPixelPlane({1, 0x0001, false, 50}));   // YL
    EXPECT_TRUE(IsScreenPixelPlane({0, 0x0001, true, 50}));    // wireless ZN
    EXPECT_TRUE(IsScreenPixelPlane({0, 0x0001, false, 30}));   // old ZN firmware
    EXPECT_FALSE(IsScreenPixelPlane({0, 0x0001, false, 31}));  // newer ZN firmware
    EXPECT_FALSE(IsScreenPixelPlane({1, 0xD500, true, 10}));   // multi-contact, whatever else
    EXPECT_EQ(RawToScreen(4096, 1024), 0);
    EXPECT_EQ(RawToScreen(8192, 1024), 1024);
    EXPECT_EQ(RawToScreen(0, 1024), -1024);
    EXPECT_EQ(RawToScreen(4097, 1024), 0);  // truncates toward zero
    EXPECT_EQ(RawToScreen(4095, 1024), 0);
}

struct HitCase {
    int px, py, expected;
};

TEST(HitTestHotkeyTest, EdgesAreInsideTheButton) {
    HotkeyPoints points{};
    points[3] = {100, 200};  // spans x 50..100, y 200..250
    for (const HitCase& c : {HitCase{50, 200, 3}, HitCase{100, 250, 3}, HitCase{75, 225, 3}, HitCase{49, 225, -1},
                             HitCase{101, 225, -1}, HitCase{75, 199, -1}, HitCase{75, 251, -1}}) {
        EXPECT_EQ(HitTestHotkey(points, Context(kZnRawBoard, 50), c.px, c.py), c.expected) << c.px << "," << c.py;
    }
}

TEST(HitTestHotkeyTest, HighestIndexWinsAndOnlyTheFamilysEntriesCount) {
    HotkeyPoints points{};
    for (auto& p : points) p = {-5000, -5000};
    points[2] = {100, 100};
    points[7] = {120, 110};
    points[12] = {100, 100};  // a ZN hotkey; a YL board has only ten
    EXPECT_EQ(HitTestHotkey(points, Context(kYlBoard, 50), 90, 120), 7);
    EXPECT_EQ(HitTestHotkey(points, Context(kYlBoard, 50), 60, 105), 2);
    EXPECT_EQ(HitTestHotkey(points, Context(kZnRawBoard, 50), 90, 120), 12);
}

TEST(HitTestHotkeyTest, EntriesNeverCapturedAreNotButtons) {
    // Without a profile the table is all zeros; the screen's top-left
    // corner must not fire the last hotkey.
    const HotkeyPoints empty{};
    EXPECT_EQ(HitTestHotkey(empty, Context(kYlBoard, 50), 0, 0), -1);
    EXPECT_EQ(HitTestHotkey(empty, Context(kYlBoard, 50), -20, 30), -1);
}

TEST(HitTestHotkeyTest, ButtonSizeScalesToPixelsWhenTheWhiteboardSizeIsKnown) {
    HotkeyPoints points{};
    for (auto& p : points) p = {-5000, -5000};
    points[0] = {500, 300};
    HitContext c = Context(kYlBoard, 100);
    c.whiteboardWidth = 2048;   // w = 1024 x 100 / 2048 = 50
    c.whiteboardHeight = 3072;  // h = 768 x 100 / 3072 = 25
    EXPECT_EQ(HitTestHotkey(points, c, 450, 325), 0);
    EXPECT_EQ(HitTestHotkey(points, c, 449, 300), -1);
    EXPECT_EQ(HitTestHotkey(points, c, 500, 326), -1);
    // Unknown whiteboard height: that axis keeps the raw size.
    c.whiteboardHeight = 0;
    EXPECT_EQ(HitTestHotkey(points, c, 500, 400), 0);
    // In raw units the size is never scaled.
    c.board = kZnRawBoard;
    c.whiteboardHeight = 3072;
    EXPECT_EQ(HitTestHotkey(points, c, 400, 400), 0);
}

// Tracking over a sequence of reports: (x, y, released).
struct Step {
    std::int32_t x, y;
    bool released;
};

struct TrackCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> fired;
};
// Test names and failure messages show the case by its name.
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }


class TrackingTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackingTest, FiresOnlyForPressAndReleaseOnTheSameButton) {
    HotkeyPoints points{};
    for (auto& p : points) p = {-5000, -5000};
    points[1] = {100, 100};  // x 50..100, y 100..150
    points[4] = {300, 100};  // x 250..300
    std::atomic<int> pending{kNoContact};
    std::vector<int> fired;
    for (const Step& s : GetParam().steps) {
        const int f = TrackHotkeyContact(pending, s.released, s.x, s.y, points, Context(kYlBoard, 50));
        if (f >= 0) fired.push_back(f);
    }
    EXPECT_EQ(fired, GetParam().fired);
    EXPECT_EQ(pending.load(), kNoContact);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingTest,
    ::testing::Values(
        TrackCase{"tap_fires_once", {{60, 120, false}, {70, 120, false}, {70, 121, true}}, {1}},
        TrackCase{"two_taps_fire_twice", {{60, 120, false}, {60, 120, true}, {260, 120, false}, {260, 120, true}},
                  {1, 4}},
        TrackCase{"lift_over_another_button", {{60, 120, false}, {260, 120, true}}, {}},
        TrackCase{"lift_outside", {{60, 120, false}, {160, 120, true}}, {}},
        TrackCase{"slide_in_from_outside", {{160, 120, false}, {60, 120, false}, {60, 120, true}}, {}},
        TrackCase{"wander_and_come_back", {{60, 120, false}, {160, 120, false}, {60, 120, true}}, {1}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TrackingTest, AResetBetweenPressAndReleaseFiresNothing) {
    HotkeyPoints points{};
    points[1] = {100, 100};
    std::atomic<int> pending{kNoContact};
    const HitContext c = Context(kYlBoard, 50);
    EXPECT_EQ(TrackHotkeyContact(pending, false, 60, 120, points, c), -1);
    EXPECT_EQ(pending.load(), 1);
    pending = kNoContact;  // a rejected report
    // The lift now starts a new contact instead of ending the old one.
    EXPECT_EQ(TrackHotkeyContact(pending, true, 60, 120, points, c), -1);
    EXPECT_EQ(TrackHotkeyContact(pending, true, 60, 120, points, c), 1);
}

}  // namespace
}  // namespace qx::hotkeys
