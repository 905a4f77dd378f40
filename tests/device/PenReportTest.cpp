// The pen report decoder over every layout and firmware variant, the
// scaling of raw positions, short reports, and the low-battery reminder.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "device/PenReport.h"
#include "device/sim/SimulatedBoard.h"

namespace qx::device {
namespace {

// Family codes passed in PenDecodeContext; the simulated model's family is mapped onto them, ZN to
// 0 and YL to 1.
constexpr int ZN = 0;
constexpr int YL = 1;

// One value to place in a test report: a single byte, or a word whose low byte goes at `at` and
// high byte at `at + 1`.
struct Put {
    std::size_t at;
    unsigned value;
    bool word;  // 16-bit little-endian
};
Put B(std::size_t at, unsigned v) { return {at, v, false}; }
Put W(std::size_t at, unsigned v) { return {at, v, true}; }

// Builds a 64-byte report of zeros with each Put applied in order, so a later Put at the same
// offset wins; e.g. W(3, 6144) sets byte 3 to 0x00 and byte 4 to 0x18.
std::vector<std::uint8_t> Report(std::initializer_list<Put> puts) {
    std::vector<std::uint8_t> r(64, 0);
    for (const Put& p : puts) {
        r[p.at] = static_cast<std::uint8_t>(p.value & 0xFF);
        if (p.word) r[p.at + 1] = static_cast<std::uint8_t>(p.value >> 8);
    }
    return r;
}

// One decoded contact as a case expects it; the cases use state 7 for a touching pen and 4 for a
// pen that is up.
struct Expected {
    std::uint8_t state;
    std::uint32_t id;
    std::int32_t x;
    std::int32_t y;
};

// `count` is the decoder's expected return value, and only the first `contacts.size()` entries are
// compared, so a case with count 0 checks nothing else.
struct Case {
    const char* name;
    int family;
    std::uint16_t pid;
    int firmware;
    std::vector<std::uint8_t> report;
    int count;
    std::vector<Expected> contacts;
};

// Screen 1024 x 768: raw 0 -> -E, 4096 -> 0, 8192 -> E.
std::vector<Case> Cases() {
    // Worked scaling for yl_other_touching: x = (6144 - 4096) * 1024 / 4096 = 512, and y = (2048 -
    // 4096) * 768 / 4096 = -384.
    return {
        {"yl_d214_touching", YL, 0xD214, 0, Report({B(0, 3), B(1, 1), W(2, 8192), W(4, 4096)}), 1, {{7, 3, 1024, 0}}},
        {"yl_d215_up_raw_0", YL, 0xD215, 0, Report({B(0, 9), W(2, 0), W(4, 8192)}), 1, {{4, 9, -1024, 768}}},
        {"yl_other_touching", YL, 0x0100, 0, Report({B(1, 5), W(2, 6144), W(4, 2048), B(6, 0x01)}), 1, {{7, 5, 512, -384}}},
        {"yl_other_high_bits_are_up", YL, 0x0100, 0, Report({B(1, 5), W(2, 4096), W(4, 4096), B(6, 0xE0)}), 1, {{4, 5, 0, 0}}},
        {"zn_fw0_scaled", ZN, 0x0301, 0, Report({B(1, 7), B(2, 2), W(3, 8192), W(5, 0)}), 1, {{7, 2, 1024, -768}}},
        {"zn_up", ZN, 0x0301, 30, Report({B(1, 4), B(2, 2), W(3, 4096), W(5, 4096)}), 1, {{4, 2, 0, 0}}},
        {"zn_second_contact_is_nothing", ZN, 0x0301, 0, Report({B(1, 7), B(7, 4)}), 0, {}},
        {"zn_not_a_pen_state", ZN, 0x0301, 0, Report({B(1, 5), W(3, 4096)}), 0, {}},
        // Firmware 31 and above without the wireless receiver: raw units,
        // also where the report has no unscaled position of its own.
        {"zn_fw35_raw_from_3_without_state_at_33", ZN, 0x0302, 35,
         Report({B(1, 7), B(2, 1), W(3, 6144), W(5, 6144), W(35, 300), W(37, 200)}), 1, {{7, 1, 6144, 6144}}},
        {"zn_fw35_unscaled_with_state_at_33", ZN, 0x0302, 35,
         Report({B(1, 7), B(2, 1), W(3, 6144), W(5, 6144), B(33, 4), W(35, 300), W(37, 200)}), 1, {{7, 1, 300, 200}}},
        {"zn_fw30_ignores_33", ZN, 0x0302, 30,
         Report({B(1, 7), B(2, 1), W(3, 6144), W(5, 6144), B(33, 7), W(35, 300), W(37, 200)}), 1, {{7, 1, 512, 384}}},
        {"zn_fw40_unscaled_at_14", ZN, 0x0303, 40, Report({B(1, 7), B(2, 1), W(3, 6144), W(14, 640), W(16, 480)}), 1,
         {{7, 1, 640, 480}}},
        // Multi-contact boards work in raw units: a contact without its
        // position block keeps its raw position, not a screen one.
        {"zn_multi_0501_two_contacts_and_override", ZN, 0x0501, 0,
         Report({B(1, 7), B(2, 1), W(3, 8192), W(5, 4096), B(7, 4), B(8, 2), W(9, 0), W(11, 8192),
                 B(26, 2), W(27, 111), W(29, 222)}),
         2, {{7, 1, 8192, 4096}, {4, 2, 111, 222}}},
        {"zn_multi_d500_none", ZN, 0xD500, 0, Report({B(2, 1), W(3, 8192)}), 0, {}},
        {"zn_multi_d505_four", ZN, 0xD505, 0,
         Report({B(1, 7), B(2, 1), W(3, 4096), W(5, 4096), B(7, 7), B(8, 2), W(9, 4096), W(11, 4096), B(13, 7),
                 B(14, 3), W(15, 4096), W(17, 4096), B(19, 7), B(20, 4), W(21, 8192), W(23, 8192), B(26, 9),
                 B(35, 9), B(44, 9), B(53, 9)}),
         4, {{7, 1, 4096, 4096}, {7, 2, 4096, 4096}, {7, 3, 4096, 4096}, {7, 4, 8192, 8192}}},
    };
}

TEST(DecodePenReport, EveryLayoutAndFirmwareVariant) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        PenContact contacts[4];
        // The last field, 4242, is a tick the decoder may copy into a contact; it lets the test
        // see which layouts stamp their contacts.
        const PenDecodeContext ctx{c.family, c.pid, c.firmware, 1024, 768, 4242};
        ASSERT_EQ(DecodePenReport(c.report.data(), c.report.size(), contacts, ctx), c.count);
        for (std::size_t k = 0; k < c.contacts.size(); ++k) {
            EXPECT_EQ(contacts[k].state, c.contacts[k].state) << k;
            EXPECT_EQ(contacts[k].id, c.contacts[k].id) << k;
            EXPECT_EQ(contacts[k].x, c.contacts[k].x) << k;
            EXPECT_EQ(contacts[k].y, c.contacts[k].y) << k;
        }
        // Only YL boards 0xD214 and 0xD215 carry the context's tick; every other layout leaves the
        // first contact's tick at 0.
        const bool stamped = c.family == YL && (c.pid == 0xD214 || c.pid == 0xD215);
        if (c.count > 0) {
            EXPECT_EQ(contacts[0].tick, stamped ? 4242u : 0u);
        }
    }
}

TEST(DecodePenReport, ScalingTruncatesTowardZero) {
    PenContact c[4];
    // Screen 1000 x 3 with the tick left out. x = (4095 - 4096) * 1000 / 4096 = -0.24 and y = 3 /
    // 4096, and both truncate to 0.
    const PenDecodeContext ctx{ZN, 0x0301, 0, 1000, 3};
    const auto r = Report({B(1, 7), W(3, 4095), W(5, 4097)});
    ASSERT_EQ(DecodePenReport(r.data(), r.size(), c, ctx), 1);
    EXPECT_EQ(c[0].x, 0);  // -1000/4096 truncates to 0
    EXPECT_EQ(c[0].y, 0);
    // Raw 65535 on a 100000-wide screen: 61439 * 100000 is about 6.1e9, more than 32 bits hold.
    // The expected value, 1499975, is computed in 64 bits.
    const auto big = Report({B(1, 7), W(3, 65535)});
    const PenDecodeContext wide{ZN, 0x0301, 0, 100000, 100};
    ASSERT_EQ(DecodePenReport(big.data(), big.size(), c, wide), 1);
    EXPECT_EQ(c[0].x, static_cast<std::int32_t>((65535LL - 4096) * 100000 / 4096));
}

// Null input or output, or a report too short for the layout, yields 0 contacts rather than a
// partial decode.
TEST(DecodePenReport, ShortOrMissingInputGivesNothingAndBytesPastTheLengthReadAsZero) {
    PenContact c[4];
    const PenDecodeContext ctx{ZN, 0x0303, 45, 1024, 768};
    auto r = Report({B(1, 7), W(3, 6144), W(14, 640), W(16, 480)});
    // 11 bytes ends the x field at offset 3 after its first byte, and is rejected.
    EXPECT_EQ(DecodePenReport(r.data(), 11, c, ctx), 0);
    EXPECT_EQ(DecodePenReport(nullptr, 64, c, ctx), 0);
    EXPECT_EQ(DecodePenReport(r.data(), 64, nullptr, ctx), 0);
    // A 12-byte report of a firmware whose positions lie further on: the
    // decoder sees zeros there, not what follows in memory.
    std::vector<std::uint8_t> exact(r.begin(), r.begin() + 12);
    // Firmware 45 on 0x0303 takes its position from offsets 14 and 16 (as zn_fw40_unscaled_at_14
    // does). With only 12 bytes, those offsets read as zero, so 640 and 480 are not seen.
    ASSERT_EQ(DecodePenReport(exact.data(), exact.size(), c, ctx), 1);
    EXPECT_EQ(c[0].x, 0);
    EXPECT_EQ(c[0].y, 0);
}

TEST(DecodePenReport, YlReportsCarryTheLowBatteryFlagAndItsInterval) {
    PenContact c[4];
    PenBattery battery;
    // The low-battery byte sits at offset 12 for 0xD214 and at offset 9 for 0x0100. The reminder
    // interval differs by model: 600000 for 0xD214 and 300000 for 0x0100.
    const auto d214 = Report({B(1, 1), B(12, 0xD3)});
    ASSERT_EQ(DecodePenReport(d214.data(), d214.size(), c, {YL, 0xD214, 0, 1024, 768}, &battery), 1);
    EXPECT_TRUE(battery.reported && battery.low);
    EXPECT_EQ(battery.intervalMs, 600000u);
    const auto other = Report({B(1, 1), B(9, 0x90)});
    ASSERT_EQ(DecodePenReport(other.data(), other.size(), c, {YL, 0x0100, 0, 1024, 768}, &battery), 1);
    EXPECT_TRUE(battery.reported);
    EXPECT_FALSE(battery.low);
    EXPECT_EQ(battery.intervalMs, 300000u);
    const auto zn = Report({B(1, 7)});
    // ZN reports carry no battery field, so `reported` is cleared even though the struct held a YL
    // result.
    ASSERT_EQ(DecodePenReport(zn.data(), zn.size(), c, {ZN, 0x0301, 0, 1024, 768}, &battery), 1);
    EXPECT_FALSE(battery.reported);
}

TEST(LowBatteryReminder, TheTwelfthLowReportAfterTheIntervalRemindsAndANormalReportClearsTheWait) {
    LowBatteryState s;
    const PenBattery low{true, true, 300000};
    const PenBattery normal{true, false, 300000};
    // The run starts at 400000, past the 300000 interval counted from warnTick 0. The first eleven
    // low reports only count, and the twelfth, at 400011, reminds.
    std::uint32_t now = 400000;
    for (int i = 0; i < 11; ++i) EXPECT_FALSE(StepLowBatteryReminder(s, low, now++)) << i;
    EXPECT_TRUE(StepLowBatteryReminder(s, low, now));
    // After a reminder, warnCount is -1 and warnTick is the reminder's time. Low reports within
    // the interval then leave both untouched.
    EXPECT_EQ(s.warnCount, -1);
    EXPECT_EQ(s.warnTick, now);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(StepLowBatteryReminder(s, low, now + 1000));  // inside the interval
    EXPECT_EQ(s.warnCount, -1);
    // A normal report resets the wait completely, so a later low run starts counting from zero
    // again.
    EXPECT_FALSE(StepLowBatteryReminder(s, normal, now + 2000));
    EXPECT_EQ(s.warnCount, 0);
    EXPECT_EQ(s.warnTick, 0u);

    LowBatteryState early;  // within the interval of tick 0: nothing counts
    // At tick 1000 the interval since warnTick 0 has not passed, so low reports are not even
    // counted.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(StepLowBatteryReminder(early, low, 1000));
    EXPECT_EQ(early.warnCount, 0);
}

// What the simulated boards send decodes to the raw positions they were
// given, for every model.
TEST(DecodePenReport, ReportsOfEverySimulatedModelDecodeToTheirPositions) {
    for (const sim::BoardModel& m : sim::KnownBoardModels()) {
        SCOPED_TRACE(std::string(m.name));
        // Pen 1 touching at raw (6144, 2048); each model's report builder must place this wherever
        // that model's layout expects it.
        const sim::SimContact touch{1, true, 6144, 2048};
        const auto r = sim::BuildPenReport(m, std::span(&touch, 1), false);
        const int family = m.family == sim::Family::ZN ? ZN : YL;
        PenContact c[4];
        // The older single-call decoder must also find exactly one contact for every model.
        ASSERT_EQ(DecodePenReport(r.data(), r.size(), c, {family, m.productId, m.firmware, 1024, 768}), 1);
        PenDecodeContext ctx{family, m.productId, m.firmware, 1024, 768};
        ctx.bWireless = m.wireless;
        for (PenRoute route : {PenRoute::kDataReader, PenRoute::kRawInput}) {
            ctx.route = route;
            const PenFrame down = DecodePenFrame(r.data(), r.size(), ctx);
            ASSERT_EQ(down.count, 1);
            // Boards working in screen pixels get the scaled position, (6144 - 4096) * 1024 / 4096
            // = 512 and (2048 - 4096) * 768 / 4096 = -384; the others keep raw units.
            const bool screen = IsScreenPixelPlane(family, m.productId, m.wireless, m.firmware);
            EXPECT_EQ(down.contacts[0].x, screen ? 512 : 6144);
            EXPECT_EQ(down.contacts[0].y, screen ? -384 : 2048);
            EXPECT_EQ(down.contacts[0].id, 1u);
            EXPECT_EQ(down.contacts[0].state, kPenTouching);
            EXPECT_FALSE(down.bLifted);

            const sim::SimContact up{1, false, 6144, 2048};
            const auto u = sim::BuildPenReport(m, std::span(&up, 1), true);
            const PenFrame lift = DecodePenFrame(u.data(), u.size(), ctx);
            ASSERT_EQ(lift.count, 1);
            EXPECT_EQ(lift.contacts[0].state, kPenUp);
            EXPECT_TRUE(lift.bLifted);
            // The lift report is built with the builder's third argument set to true. Only YL
            // layouts turn that into a low-battery flag.
            EXPECT_EQ(lift.battery.low, family == YL);
        }
    }
}

// Whichever field a position comes from, it ends in the board's plane; the
// lift is read where the layout keeps the pen state, by route.
TEST(DecodePenFrame, PlaneAndLiftForEveryVariant) {
    struct Variant {
        const char* name;
        int family;
        std::uint16_t pid;
        int firmware;
        bool wireless;
        PenRoute route;
        std::vector<std::uint8_t> report;
        std::int32_t x, y;
        bool lifted;
    };
    // Short names for the two routes, to keep the variant table readable.
    const PenRoute D = PenRoute::kDataReader;
    const PenRoute R = PenRoute::kRawInput;
    // Each variant names the field the position must come from and whether the frame counts as a
    // lift on that route. For example, zn_wireless_fw45 reads 6144 at offsets 14 and 16, not 4096
    // at 3 and 5, and scales it to (512, 384).
    const std::vector<Variant> variants = {
        // A wireless board works in screen pixels whatever its firmware:
        // the unscaled fields are mapped to the screen.
        {"zn_wireless_fw45_unscaled_to_screen", ZN, 0x0310, 45, true, D,
         Report({B(1, 7), B(2, 1), W(3, 4096), W(5, 4096), W(14, 6144), W(16, 6144)}), 512, 384, false},
        {"zn_wireless_fw35_block_to_screen", ZN, 0x0310, 35, true, D,
         Report({B(1, 4), B(2, 1), W(3, 4096), B(33, 4), W(35, 8192), W(37, 8192)}), 1024, 768, true},
        {"zn_wired_fw52_raw", ZN, 0x0303, 52, false, D, Report({B(1, 4), W(14, 700), W(16, 800)}), 700, 800, true},
        {"zn_multi_lift_is_byte_1", ZN, 0xD500, 45, false, D,
         Report({B(1, 4), B(2, 3), W(3, 5000), W(5, 6000), B(26, 3), W(27, 5100), W(29, 6100)}), 5100, 6100, true},
        {"zn_multi_second_contact_up_is_no_lift", ZN, 0xD505, 45, false, R,
         Report({B(1, 7), B(2, 3), W(3, 5000), W(5, 6000), B(7, 4), B(8, 4)}), 5000, 6000, false},
        {"yl_d214_lift_is_byte_1_on_the_data_reader", YL, 0xD214, 12, false, D,
         Report({B(0, 1), B(1, 0), W(2, 6144), W(4, 6144), B(6, 0x01)}), 512, 384, true},
        {"yl_d215_held_pen_is_no_lift", YL, 0xD215, 12, true, D,
         Report({B(0, 1), B(1, 1), W(2, 6144), W(4, 6144), B(6, 0x00)}), 512, 384, false},
        {"yl_0100_high_bits_only_touch_on_the_data_reader", YL, 0x0100, 30, false, D,
         Report({B(1, 1), W(2, 6144), W(4, 6144), B(6, 0x20)}), 512, 384, false},
        {"yl_0100_high_bits_only_lift_on_raw_input", YL, 0x0100, 30, false, R,
         Report({B(1, 1), W(2, 6144), W(4, 6144), B(6, 0x20)}), 512, 384, true},
    };
    // Only the first contact and the frame's lift flag are checked; a second contact that is up,
    // as in zn_multi_second_contact_up_is_no_lift, must not set bLifted.
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        PenDecodeContext ctx{v.family, v.pid, v.firmware, 1024, 768};
        ctx.bWireless = v.wireless;
        // The same report can decode differently by route: yl_0100 with byte 6 at 0x20 is a touch
        // on the data reader but a lift on raw input.
        ctx.route = v.route;
        const PenFrame f = DecodePenFrame(v.report.data(), v.report.size(), ctx);
        ASSERT_GE(f.count, 1);
        EXPECT_EQ(f.contacts[0].x, v.x);
        EXPECT_EQ(f.contacts[0].y, v.y);
        EXPECT_EQ(f.bLifted, v.lifted);
    }
}

}  // namespace
}  // namespace qx::device
