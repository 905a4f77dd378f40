// Hotkey-position capture: raw positions of every report layout, averaging,
// dropped short contacts, completion and the saved profile.
#include <gtest/gtest.h>

#include <ostream>

#include "support/HotkeyFakes.h"
#include "hotkeys/HotkeyProfile.h"
#include "hotkeys/SampleCollector.h"

namespace qx::hotkeys {
namespace {

using testing::FakeCaptureLibrary;
using testing::MemoryProfileFiles;
using testing::PutU16;
using testing::YlReport;
using testing::ZnReport;

// `expected` is empty when the report yields no sample for the board.
struct PositionCase {
    const char* name;
    BoardContext board;
    bool hotkeyMode;
    std::vector<std::uint8_t> report;
    std::optional<CHotkeyPoint> expected;
};
// Test names and failure messages show the case by its name.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }


// Works on a copy of the report: it first writes the 16-bit values at the given offsets, then the
// single bytes. A byte that overlaps a 16-bit value therefore wins.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> r, std::initializer_list<std::pair<std::size_t, int>> u16s,
                               std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    for (auto [at, v] : u16s) PutU16(r, at, v);
    for (auto [at, v] : bytes) r[at] = v;
    return r;
}

class RawPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(RawPositionTest, TakesThePositionOfTheReportLayout) {
    const PositionCase& c = GetParam();
    // The report is decoded for the board's family, product and firmware before the position is
    // picked, so the same bytes can give different positions.
    EXPECT_EQ(SamplePosition(DecodeForBoard(c.report, c.board), c.hotkeyMode), c.expected);
}

// A ZN report with the pen down at (1000, 2000). Each case patches a copy of it, so an unchanged
// result means the patched fields were not read.
const auto kZn = ZnReport(1000, 2000, true);

// These cases show the field chosen by firmware. Firmware 30 ignores the value at 14. Firmware 35
// takes the precise pair at 35/37 only when byte 33 is set. Firmware 40 takes the pair at 14/16,
// but only in hotkey mode. A non-zero byte 7 (another contact) gives no sample. In the
// multi-contact layout, slot k starts at 26 + 9k, with its id there and x and y at +1 and +3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawPositionTest,
    ::testing::Values(
        PositionCase{"yl", {1, 0x0001, false, 10}, true, YlReport(4100, 4200, true), CHotkeyPoint{4100, 4200}},
        PositionCase{"too_short", {1, 0x0001, false, 10}, true, {2, 1, 0, 0, 0, 0}, std::nullopt},
        PositionCase{"zn_old_firmware", {0, 0x0001, false, 30}, true, With(kZn, {{14, 9}}), CHotkeyPoint{1000, 2000}},
        PositionCase{"zn_fw35_precise", {0, 0x0001, false, 35}, true, With(kZn, {{35, 11}, {37, 12}}, {{33, 7}}),
                     CHotkeyPoint{11, 12}},
        PositionCase{"zn_fw35_no_precise", {0, 0x0001, false, 35}, true, With(kZn, {{35, 11}}),
                     CHotkeyPoint{1000, 2000}},
        PositionCase{"zn_fw40_precise", {0, 0x0001, false, 40}, true, With(kZn, {{14, 21}, {16, 22}}),
                     CHotkeyPoint{21, 22}},
        PositionCase{"zn_fw40_screen_calibration", {0, 0x0001, false, 40}, false, With(kZn, {{14, 21}}),
                     CHotkeyPoint{1000, 2000}},
        PositionCase{"zn_second_contact", {0, 0x0001, false, 20}, true, With(kZn, {}, {{7, 4}}), std::nullopt},
        // Multi-contact: the slot whose id equals the contact id at byte 2.
        PositionCase{"multi_contact_slot2", {0, 0xD500, false, 40}, true,
                     With(kZn, {{27 + 18, 31}, {29 + 18, 32}}, {{26, 9}, {35, 8}, {44, 1}}), CHotkeyPoint{31, 32}},
        PositionCase{"multi_contact_missing", {0, 0xD505, false, 40}, true, With(kZn, {}, {{26, 9}, {35, 9}, {44, 9}, {53, 9}}),
                     std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// A fixture with a capture context over its own record.
class CaptureTest : public ::testing::Test {
protected:
    // Every call builds a context over the same fixture members. Points, calibIndex, library and
    // files therefore carry over from one contact to the next, and the screen is 1024 x 768.
    CaptureContext Context(BoardContext board) {
        return {board, 1024, 768, library, files, lock, layout, points, calibIndex};
    }

    // One contact of `reports` reports at raw (x, y), the last one lifting
    // the pen; returns the last outcome.
    CollectOutcome Contact(BoardContext board, int x, int y, int reports) {
        CollectOutcome last;
        // A contact is reports - 1 pen-down reports followed by one lift; the board's family picks
        // the YL or ZN report builder.
        for (int i = 0; i < reports; ++i) {
            const bool down = i + 1 < reports;
            const auto r = board.deviceFamily ? YlReport(x, y, down) : ZnReport(x, y, down);
            last = CollectCalibrationSample(samples, r, Context(board));
        }
        return last;
    }

    FakeCaptureLibrary library;
    MemoryProfileFiles files;
    std::mutex lock;
    CHotkeyLayout layout{5, 5, 10, 5, 5, 50, 10, 0};
    HotkeyPoints points{};
    // The index of the next hotkey to capture; a captured contact writes points[calibIndex].
    std::atomic<int> calibIndex{0};
    // This buffer persists across calls, and only CollectCalibrationSample fills and empties it.
    CSampleBuffer samples;
};

TEST_F(CaptureTest, AveragesTheTenSamplesBeforeTheLastTwo) {
    // ZN firmware 31, not wireless, is a raw-unit board, so the averaged x stays in raw units and
    // is not scaled to pixels.
    const BoardContext raw{0, 0x0001, false, 31};
    // Samples 0..19 at x = 100 + i: indexes 8..17 average to 112.5 -> 112.
    for (int i = 0; i < 20; ++i)
        CollectCalibrationSample(samples, ZnReport(100 + i, 7, i < 19), Context(raw));
    EXPECT_EQ(points[0], (CHotkeyPoint{112, 7}));
    // Negative sums truncate toward zero too.
    CSampleBuffer b;
    // The first ten samples sum to -5 and average to -0.5, which becomes 0 rather than -1. The two
    // 1000s are the last two samples, which are left out; counted in, they would pull the average
    // far up.
    for (int i = 0; i < 12; ++i) b.Add({i < 10 ? (i == 0 ? -5 : 0) : 1000, 0});
    EXPECT_EQ(b.Average().x, 0);
}

TEST_F(CaptureTest, ContactOfNineteenReportsIsDroppedAndTwentyIsTaken) {
    const BoardContext yl{1, 0x0001, false, 10};
    // Nineteen reports are too short a contact: nothing is stored and the library is not told of
    // any index.
    EXPECT_EQ(Contact(yl, 5000, 6000, 19).result, CollectResult::kDropped);
    EXPECT_EQ(calibIndex.load(), 0);
    EXPECT_TRUE(library.Indexes().empty());
    const CollectOutcome taken = Contact(yl, 5000, 6000, 20);
    EXPECT_EQ(taken.result, CollectResult::kHotkeyCaptured);
    // YL positions are in screen pixels: (5000 - 4096) x 1024 / 4096 = 226.
    EXPECT_EQ(points[0], (CHotkeyPoint{226, 357}));
    EXPECT_EQ(library.Indexes(), std::vector<int>{0});
    // Capturing a hotkey also hands the current layout to the library.
    EXPECT_EQ(layout, library.libraryLayout);
}

struct CompletionCase {
    const char* name;
    BoardContext board;
    // The number of hotkey captures after which the capture completes for this board.
    int hotkeys;
    std::u16string file;
};
// Test names and failure messages show the case by its name.
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }


class CaptureCompletionTest : public CaptureTest, public ::testing::WithParamInterface<CompletionCase> {};

// Hotkey k is touched at (100 + 10k, 200 + 10k) with twenty identical reports, so its average is
// exact.
TEST_P(CaptureCompletionTest, LastHotkeyCompletesAndSavesTheProfile) {
    const CompletionCase& c = GetParam();
    std::vector<int> expectedIndexes;
    for (int k = 0; k < c.hotkeys; ++k) {
        const CollectOutcome o = Contact(c.board, 100 + 10 * k, 200 + 10 * k, 20);
        const bool last = k + 1 == c.hotkeys;
        EXPECT_EQ(o.result, last ? CollectResult::kCaptureComplete : CollectResult::kHotkeyCaptured) << k;
        EXPECT_EQ(o.index, k);
        // The library gets each hotkey's index, except for the last capture, which gets
        // kCaptureDoneIndex instead.
        expectedIndexes.push_back(last ? kCaptureDoneIndex : k);
        // The profile is saved once, at completion, and never after an intermediate hotkey.
        EXPECT_EQ(files.writes, last ? 1 : 0);
    }
    EXPECT_EQ(library.Indexes(), expectedIndexes);
    const auto written = files.File(c.file);
    ASSERT_TRUE(written);
    const auto read = DecodeHotkeyProfile(*written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layout, library.libraryLayout);
    EXPECT_EQ(read->points, points);
    // With 20 hotkeys, the last is k = 19 at (290, 390), that is 90 + 10 x 20. Both boards are
    // raw-unit boards, so positions are stored unconverted.
    EXPECT_EQ(points[static_cast<std::size_t>(c.hotkeys - 1)],
              (CHotkeyPoint{90 + 10 * c.hotkeys, 190 + 10 * c.hotkeys}));
    // The entry after the last captured hotkey stays zero.
    EXPECT_EQ(points[static_cast<std::size_t>(c.hotkeys)], (CHotkeyPoint{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Families, CaptureCompletionTest,
                         ::testing::Values(CompletionCase{"zn_20", {0, 0x0001, false, 40}, 20, u"QXHotkey_ZN.hpf"},
                                           CompletionCase{"zn_multi_contact_20", {0, 0x0501, false, 10}, 20,
                                                          u"QXHotkey_ZN.hpf"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CaptureTest, YlCaptureCompletesAtTheTenthHotkey) {
    const BoardContext yl{1, 0xD214, false, 10};
    for (int k = 0; k < 10; ++k) {
        // 0xD214 reports: pen down while byte 1 is non-zero.
        for (int i = 0; i < 20; ++i) {
            auto r = YlReport(4096 + 4 * k, 4096, true);
            // This sets the pen-down flag at byte 1 for this product: down for the first nineteen
            // reports, lifted on the twentieth.
            r[1] = i < 19 ? 1 : 0;
            CollectCalibrationSample(samples, r, Context(yl));
        }
    }
    // Ten contacts complete a YL capture, and the tenth reports kCaptureDoneIndex in place of 9.
    EXPECT_EQ(library.Indexes().back(), kCaptureDoneIndex);
    EXPECT_EQ(library.Indexes().size(), 10u);
    EXPECT_TRUE(files.File(u"QXHotkey_YL.hpf"));
    EXPECT_EQ(points[9], (CHotkeyPoint{9, 0}));  // (4132 - 4096) x 1024 / 4096
}

TEST_F(CaptureTest, CapturePastTheTableStoresNothing) {
    const BoardContext zn{0, 0x0001, false, 40};
    // A calibIndex at the table's size leaves no entry to write. The contact is refused as
    // kTableFull, and nothing is stored or saved.
    calibIndex = kHotkeyPointCount;  // a library that never ends its capture
    const HotkeyPoints before = points;
    EXPECT_EQ(Contact(zn, 100, 200, 20).result, CollectResult::kTableFull);
    EXPECT_EQ(points, before);
    EXPECT_EQ(files.writes, 0);
}

TEST_F(CaptureTest, ScreenCalibrationGivesTheRawAverageAndTouchesNoHotkey) {
    // When the library is not capturing hotkeys, the contact counts as a screen-calibration point.
    library.capturing = false;
    const CollectOutcome o = Contact({1, 0x0001, false, 10}, 5000, 6000, 25);
    EXPECT_EQ(o.result, CollectResult::kScreenPoint);
    // The point is the raw average, not converted to pixels even on a YL board, and no hotkey
    // entry or index changes.
    EXPECT_EQ(o.point, (CHotkeyPoint{5000, 6000}));
    EXPECT_EQ(calibIndex.load(), 0);
    EXPECT_TRUE(library.Indexes().empty());
}

TEST_F(CaptureTest, IgnoredReportsKeepTheSamples) {
    const BoardContext zn{0, 0x0001, false, 40};
    // These are nineteen pen-down samples of one contact.
    for (int i = 0; i < 19; ++i) CollectCalibrationSample(samples, ZnReport(100, 200, true), Context(zn));
    auto secondContact = ZnReport(0, 0, true);
    secondContact[7] = 7;
    // Neither a second-contact report nor a two-byte report clears the buffer. Without the
    // nineteen kept samples, the lift below would be too short a contact and be dropped.
    EXPECT_EQ(CollectCalibrationSample(samples, secondContact, Context(zn)).result, CollectResult::kIgnored);
    EXPECT_EQ(CollectCalibrationSample(samples, std::vector<std::uint8_t>{1, 4}, Context(zn)).result,
              CollectResult::kIgnored);
    EXPECT_EQ(CollectCalibrationSample(samples, ZnReport(100, 200, false), Context(zn)).result,
              CollectResult::kHotkeyCaptured);
}

}  // namespace
}  // namespace qx::hotkeys
