// The calibration's pure parts: command bytes, target positions, the
// whiteboard size and the settings' number texts.
#include <gtest/gtest.h>

#include "calibration/CalibrationCommands.h"

namespace qx::calibration {
namespace {

// Fills the first slots from the list in order and leaves the rest zero.
CalibPoints Points(std::initializer_list<CalibPoint> points) {
    CalibPoints p{};
    std::size_t k = 0;
    for (const CalibPoint& point : points) p[k++] = point;
    return p;
}

TEST(CalibrationCommands, StartCarriesScreenAndNineTargetsHighByteFirst) {
    // Width 1024 and height 768 appear at bytes 3 to 6 as 0x0400 and 0x0300. Each target takes
    // four bytes from byte 7 on, x then y, high byte first.
    const CalibPoints targets = ComputeTargets(1024, 768, 50);
    const CalibCommand c = StartCommand(1024, 768, 9, targets);
    const std::uint8_t head[] = {0x08, 0xD2, 0x28, 0x04, 0x00, 0x03, 0x00,
                                 0x00, 0x32, 0x00, 0x32,   // (50, 50)
                                 0x00, 0x32, 0x01, 0x80,   // (50, 384)
                                 0x00, 0x32, 0x02, 0xCE};  // (50, 718)
    for (std::size_t k = 0; k < sizeof head; ++k) EXPECT_EQ(c[k], head[k]) << "byte " << k;
    // Target 8 (974, 718) ends at byte 42; nothing else up to the end mark.
    EXPECT_EQ(c[39], 0x03);
    EXPECT_EQ(c[40], 0xCE);
    EXPECT_EQ(c[41], 0x02);
    EXPECT_EQ(c[42], 0xCE);
    for (std::size_t k = 43; k < 63; ++k) EXPECT_EQ(c[k], 0) << "byte " << k;
    EXPECT_EQ(c[63], 0x55);
}

TEST(CalibrationCommands, FinishCarriesMeasuredPointsAsLow16Bits) {
    CalibPoints points{};
    for (std::size_t k = 0; k < 9; ++k) points[k] = {static_cast<std::int32_t>(0x1000 + k), 0x12345};
    points[9] = {0x7777, 0x7777};  // past the nine: never sent
    // 1920 is 0x0780 at bytes 3 and 4. Point k writes x = 0x1000 + k as 0x10 and k at bytes 7 + 4k
    // and 8 + 4k.
    const CalibCommand c = FinishCommand(1920, 1080, 9, points);
    EXPECT_EQ(c[1], 0xD3);
    EXPECT_EQ(c[2], 0x28);
    EXPECT_EQ(c[3], 0x07);
    EXPECT_EQ(c[4], 0x80);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(c[7 + 4 * k], 0x10);
        EXPECT_EQ(c[8 + 4 * k], 0x00 + k);
        EXPECT_EQ(c[9 + 4 * k], 0x23);  // 0x12345: the low 16 bits, 0x2345
        EXPECT_EQ(c[10 + 4 * k], 0x45);
    }
    for (std::size_t k = 43; k < 63; ++k) EXPECT_EQ(c[k], 0);
}

TEST(CalibrationCommands, NoPointsWhenTheCountIsNotNine) {
    const CalibPoints targets = ComputeTargets(1024, 768, 50);
    for (int count : {0, 8, 10, 20}) {
        // With any count but nine the screen size stays in the header (byte 3 is still 0x04), but
        // every point byte is zero, for start and finish alike.
        for (const CalibCommand& c : {StartCommand(1024, 768, count, targets), FinishCommand(1024, 768, count, targets)}) {
            EXPECT_EQ(c[3], 0x04) << count;
            for (std::size_t k = 7; k < 63; ++k) EXPECT_EQ(c[k], 0) << "count " << count << " byte " << k;
            EXPECT_EQ(c[63], 0x55);
        }
    }
}

// Byte 1 tells the commands apart: 0xD2 for start, 0xD3 for finish and 0xD4 for cancel. Byte 0 and
// the end mark are shared.
TEST(CalibrationCommands, CancelIsOnlyItsCode) {
    CalibCommand expected{};
    expected[0] = 0x08;
    expected[1] = 0xD4;
    expected[63] = 0x55;
    EXPECT_EQ(CancelCommand(), expected);
}

// Targets run column by column, top to bottom, at the margin, the half and the size minus the
// margin. Halves are truncated, so 1365 gives 682 and 767 gives 383.
TEST(CalibrationTargets, ColumnsTopToBottomWithTruncatedHalves) {
    struct Case {
        int w, h, margin;
        CalibPoints expected;
    };
    const Case cases[] = {
        {1024, 768, 50,
         Points({{50, 50}, {50, 384}, {50, 718}, {512, 50}, {512, 384}, {512, 718}, {974, 50}, {974, 384}, {974, 718}})},
        {1024, 768, 100,
         Points({{100, 100}, {100, 384}, {100, 668}, {512, 100}, {512, 384}, {512, 668}, {924, 100}, {924, 384},
                 {924, 668}})},
        {1365, 767, 50,
         Points({{50, 50}, {50, 383}, {50, 717}, {682, 50}, {682, 383}, {682, 717}, {1315, 50}, {1315, 383},
                 {1315, 717}})},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeTargets(c.w, c.h, c.margin), c.expected) << c.w << "x" << c.h;
}

TEST(WhiteboardSize, MeanColumnDistanceScaledToTheScreen) {
    // Columns 3000 raw units apart on average, the middle column 2000 high.
    const CalibPoints p = Points({{1000, 1000}, {1100, 2000}, {900, 3000}, {2500, 1000}, {2500, 2000}, {2500, 3000},
                                  {4000, 1000}, {4000, 2000}, {4000, 3000}});
    const auto size = ComputeWhiteboardSize(p, 1024, 768);
    ASSERT_TRUE(size);
    // 924 is the 1024-pixel width less two 50-pixel margins, the span between the outer targets;
    // 668 is 768 less 100.
    EXPECT_EQ(size->width, 3324);   // truncate(3000 x 1024 / 924)
    EXPECT_EQ(size->height, 2299);  // truncate(2000 x 768 / 668)
    // A board mounted the other way round measures the same extent.
    CalibPoints mirrored = p;
    // Negating every point flips the sign of each distance, so the equality shows the extent is
    // taken as a magnitude.
    for (CalibPoint& point : mirrored) point = {-point.x, -point.y};
    EXPECT_EQ(ComputeWhiteboardSize(mirrored, 1024, 768), size);
}

TEST(WhiteboardSize, NothingForTinyScreensOrOutOfRangeResults) {
    const CalibPoints p = ComputeTargets(1024, 768, 50);
    // A side of 100 or less, zero or negative gives no size; 101 is the smallest that passes.
    EXPECT_FALSE(ComputeWhiteboardSize(p, 100, 768));
    EXPECT_FALSE(ComputeWhiteboardSize(p, 1024, 100));
    EXPECT_FALSE(ComputeWhiteboardSize(p, 0, 0));
    EXPECT_FALSE(ComputeWhiteboardSize(p, -5, 768));
    EXPECT_TRUE(ComputeWhiteboardSize(p, 101, 101));
    // Extreme raw points: the extent past 32 bits is not written.
    CalibPoints wide{};
    for (std::size_t k : {0u, 1u, 2u}) wide[k].x = INT32_MIN;
    for (std::size_t k : {6u, 7u, 8u}) wide[k].x = INT32_MAX;
    // INT32_MAX minus INT32_MIN does not fit in 32 bits, so no size is returned.
    EXPECT_FALSE(ComputeWhiteboardSize(wide, 1024, 768));
}

TEST(SettingInt, LeadingDecimalNumber) {
    // Leading spaces and a sign are accepted and trailing text is ignored. No digits give 0, and
    // values beyond int32 clamp to its limits.
    const std::pair<std::u16string_view, int> cases[] = {
        {u"3324", 3324}, {u"  -12x", -12}, {u"+7", 7}, {u"abc", 0}, {u"", 0}, {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseSettingInt(text), value);
}

}  // namespace
}  // namespace qx::calibration
