// The command reader's rules, the information reply, the board commands and
// the usage record's text form.
#include "device/BoardReports.h"

#include <gtest/gtest.h>

#include "device/UsageRecord.h"

namespace qx::device {
namespace {

// Starts from an all-zero buffer and sets each listed byte. A later pair for the same index
// overwrites an earlier one.
ReportBuffer Report(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    ReportBuffer r{};
    for (auto [at, value] : bytes) r[at] = value;
    return r;
}

TEST(CommandReportRules, SortEachReportByTheFirstRuleThatFits) {
    struct Case {
        const char* what;
        ReportBuffer report;
        bool bCalibrating;
        bool bWireless;
        CommandReport expected;
    };
    // The same pen report sorts three ways depending only on the calibrating and wireless flags.
    // Byte 2 decides information replies: 19 and 11 pass, 12 is dropped. Acknowledgements need
    // 0x55 at byte 63, and byte 2 must not be 1.
    const Case cases[] = {
        {"pen report while calibrating", Report({{0, 0x08}, {1, 5}}), true, false, CommandReport::kCalibrationSample},
        {"pen report otherwise, wired", Report({{0, 0x08}, {1, 5}}), false, false, CommandReport::kDropped},
        {"pen report otherwise, wireless", Report({{0, 0x08}, {1, 5}}), false, true, CommandReport::kWirelessOther},
        {"information, 19", Report({{0, 0x08}, {1, 0xD0}, {2, 19}}), false, false, CommandReport::kInformation},
        {"information, 11", Report({{0, 0x08}, {1, 0xD0}, {2, 11}}), true, false, CommandReport::kInformation},
        {"information, 12", Report({{0, 0x08}, {1, 0xD0}, {2, 12}}), false, false, CommandReport::kDropped},
        {"usage reply", Report({{0, 0x08}, {1, 0xDC}, {2, 0x28}, {63, 0x55}}), false, false,
         CommandReport::kUsageReply},
        {"acknowledgement D2", Report({{0, 0x08}, {1, 0xD2}, {63, 0x55}}), false, false,
         CommandReport::kAcknowledgement},
        {"acknowledgement D4, 28", Report({{0, 0x08}, {1, 0xD4}, {2, 0x28}, {63, 0x55}}), false, false,
         CommandReport::kAcknowledgement},
        {"acknowledgement without 55 end", Report({{0, 0x08}, {1, 0xD3}}), false, false, CommandReport::kDropped},
        {"acknowledgement with byte 2 = 1", Report({{0, 0x08}, {1, 0xD3}, {2, 1}, {63, 0x55}}), false, false,
         CommandReport::kDropped},
        {"other well-formed reply", Report({{0, 0x08}, {1, 0xE0}, {63, 0x55}}), false, true,
         CommandReport::kOtherReply},
        {"receiver version trigger", Report({{0, 0x08}, {1, 0xDA}, {2, 1}}), false, true,
         CommandReport::kWirelessOther},
        {"other report id", Report({{0, 0x09}, {1, 0xD0}, {2, 19}}), false, false, CommandReport::kDropped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyCommandReport(c.report, c.bCalibrating, c.bWireless), c.expected) << c.what;
}

TEST(InformationReply, FirmwareAndTheIdentifierBetweenTheFirstPairOfMarks) {
    // The marks at 14 and 27 enclose bytes 15 to 26, which become the 12-byte identifier. The
    // firmware version is byte 5, here 52.
    ReportBuffer r = Report({{0, 0x08}, {1, 0xD0}, {2, 19}, {5, 52}, {14, 0x1D}, {27, 0x1D}});
    for (std::uint8_t k = 0; k < 12; ++k) r[15 + k] = static_cast<std::uint8_t>(0xA0 + k);
    r[40] = 0x1D;  // a later pair is not looked at
    r[53] = 0x1D;
    const auto reply = ParseInformationReply(r);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->firmwareVersion, 52);
    ASSERT_TRUE(reply->boardId);
    EXPECT_EQ((*reply->boardId)[0], 0xA0);
    EXPECT_EQ((*reply->boardId)[11], 0xAB);
}

TEST(InformationReply, MarksOutsideTheirRangeOrUnpairedGiveNoIdentifier) {
    // A first mark at 13 or 50 gives no identifier. Together with the accepted pairs at 14 and 49
    // below, this bounds the first mark's range, with its partner always 13 bytes on.
    for (std::size_t first : {13u, 50u}) {
        const ReportBuffer r = Report({{0, 0x08}, {1, 0xD0}, {2, 11}, {first, 0x1D}, {first + 13, 0x1D}});
        const auto reply = ParseInformationReply(r);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->boardId) << first;
    }
    const auto last = ParseInformationReply(Report({{0, 0x08}, {1, 0xD0}, {2, 11}, {49, 0x1D}, {62, 0x1D}}));
    EXPECT_TRUE(last && last->boardId);
    // Byte 2 at 12 yields no reply at all, not just a reply without an identifier.
    EXPECT_FALSE(ParseInformationReply(Report({{0, 0x08}, {1, 0xD0}, {2, 12}})));
}

TEST(BoardCommands, FixedBytesAndTheUsageRecord) {
    const BoardCommand mode = ModeCommand();
    EXPECT_EQ(mode[0], 0x08);
    EXPECT_EQ(mode[1], 0xDA);
    EXPECT_EQ(mode[2], 0x01);
    EXPECT_EQ(mode[3], 0x01);
    EXPECT_EQ(mode[4], 0x00);
    EXPECT_EQ(mode[63], 0x55);
    EXPECT_EQ(InformationRequest()[1], 0xD0);
    EXPECT_EQ(UsageRequest()[2], 0x00);

    UsageRecord record{};
    record[0] = 0x11;
    record[59] = 0x99;
    // The command carries the 60-byte record at bytes 3 to 62, with its length 60 in byte 2, so
    // record byte 59 lands at byte 62.
    const BoardCommand usage = UsageCommand(record);
    EXPECT_EQ(usage[1], 0xDC);
    EXPECT_EQ(usage[2], 60);
    EXPECT_EQ(usage[3], 0x11);
    EXPECT_EQ(usage[62], 0x99);
    EXPECT_EQ(usage[63], 0x55);
}

TEST(UsageRecordText, ReadsPairsLeniently) {
    // Short text: the missing pairs are 0; odd length: the last high nibble alone.
    UsageRecord r = ParseUsageRecord(u"01020304ab5");
    EXPECT_EQ(r[0], 0x01);
    EXPECT_EQ(UsageMinutes(r), 0xAB040302u);
    EXPECT_EQ(r[5], 0x50);
    EXPECT_EQ(r[6], 0x00);
    // Characters that are not hexadecimal digits count as 0.
    r = ParseUsageRecord(u"zG\u00E9F");
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(r[1], 0x0F);
    // Text beyond 120 characters is ignored.
    EXPECT_EQ(ParseUsageRecord(std::u16string(120, u'1') + u"FF"), ParseUsageRecord(std::u16string(120, u'1')));
}

TEST(UsageRecordText, MinutesAddWithWrapAndTheTextRoundTrips) {
    // Bytes 1 to 4 are all FF, making 0xFFFFFFFF minutes. Adding 2 wraps the count to 1 and leaves
    // byte 5 at 0x77.
    UsageRecord r = ParseUsageRecord(u"00FFFFFFFF77");
    AddUsageMinutes(r, 2);
    EXPECT_EQ(UsageMinutes(r), 1u);
    EXPECT_EQ(r[5], 0x77);
    const std::u16string text = FormatUsageRecord(r);
    EXPECT_EQ(text.size(), 120u);
    // The round trip writes byte 0 as 00, the minutes low byte first as 01000000, then 77.
    EXPECT_EQ(text.substr(0, 12), u"000100000077");
    EXPECT_EQ(ParseUsageRecord(text), r);
    // The name spells out the given bytes in uppercase hex, zero-filled to 24 characters, which is
    // 12 bytes.
    EXPECT_EQ(UsageValueName({0x00, 0xAB, 0x1F}), u"00AB1F000000000000000000");
    // From 0xFFFFFFF0 across the wrap to 119990 is 16 + 119990 = 120006 ms, which is 2 whole
    // minutes.
    EXPECT_EQ(MinutesBetween(0xFFFFFFF0u, 119990u), 2u);  // across the tick count's wrap
}

}  // namespace
}  // namespace qx::device
