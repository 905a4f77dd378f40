/*
 * Checks the profile format both ways. SampleRun fills every target and measured point, and
 * SerializeProfile turns it into kProfileFileSize bytes. ReadProfile must then give the same run
 * back, with valid set and an empty reason. Each damaged byte vector must be refused with a fixed
 * reason, while a short file still yields the fields it holds and extra trailing bytes are
 * accepted.
 */
#include "calibration/ProfileFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qx::calibration {
namespace {

CalibrationRunData SampleRun() {
    CalibrationRunData run;
    run.screenCx = 1920;
    run.screenCy = 1080;
    run.pointCount = 9;
    // Each point gets different values, and measured x starts at -3000, so a round trip also
    // checks negative values and slot order.
    for (int i = 0; i < 9; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        run.targets[slot] = {50 + 100 * i, 60 + 10 * i};
        run.boardPoints[slot] = {-3000 + 700 * i, 32000 + i};
    }
    return run;
}

TEST(ProfileFile, WrittenRunReadsBackWithTheMarkAndLayoutOfTheFormat) {
    const CalibrationRunData run = SampleRun();
    const std::vector<std::uint8_t> bytes = SerializeProfile(run);
    ASSERT_EQ(bytes.size(), kProfileFileSize);
    const std::uint8_t head[] = {0x12, 0x83, 0x80, 0x3F, 1, 0, 0, 0, 6, 0, 0, 0, 0x80, 0x07, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof head));
    // Target 1's y at 24 + 8 + 4, measured point 0's x (negative) at 184.
    EXPECT_EQ(bytes[36], 70);
    EXPECT_EQ(bytes[184], 0x48);
    EXPECT_EQ(bytes[187], 0xFF);

    const ProfileReading reading = ReadProfile(bytes);
    EXPECT_TRUE(reading.valid);
    EXPECT_EQ(reading.reason, "");
    EXPECT_EQ(reading.run, run);
    EXPECT_TRUE(FitsScreen(reading.run, 1920, 1080));
    EXPECT_FALSE(FitsScreen(reading.run, 1280, 1024));
}

TEST(ProfileFile, DamagedFilesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = SerializeProfile(SampleRun());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "empty file"});
    // Eleven bytes end inside the three 4-byte header values (the mark and the integers at 4 and
    // 8), so the reason names the length, not a header value.
    cases.push_back({"eleven bytes", {good.begin(), good.begin() + 11}, "shorter than its header"});
    auto mark = good;
    mark[0] ^= 1;  // a float next to 1.004f is not the mark
    cases.push_back({"mark", mark, "wrong header"});
    auto one = good;
    one[4] = 2;
    cases.push_back({"second integer", one, "wrong header"});
    auto six = good;
    six[8] = 7;
    cases.push_back({"third integer", six, "wrong header"});
    // Twenty-four bytes hold a valid header, so the reason gives the bytes present and the 344
    // expected.
    cases.push_back({"24 bytes", {good.begin(), good.begin() + 24}, "too short: 24 of 344 bytes"});
    cases.push_back({"343 bytes", {good.begin(), good.end() - 1}, "too short: 343 of 344 bytes"});
    for (const Case& c : cases) {
        const ProfileReading reading = ReadProfile(c.bytes);
        EXPECT_FALSE(reading.valid) << c.name;
        EXPECT_EQ(reading.reason, c.reason) << c.name;
    }
    // A short file still shows what it holds; what it lacks reads as zero.
    const ProfileReading shortFile = ReadProfile({good.begin(), good.begin() + 24});
    EXPECT_EQ(shortFile.run.screenCx, 1920);
    EXPECT_EQ(shortFile.run.pointCount, 9);
    EXPECT_EQ(shortFile.run.boardPoints[0], CalibPoint{});

    // Bytes beyond the expected size don't make a file invalid.
    auto longer = good;
    longer.push_back(0xEE);
    EXPECT_TRUE(ReadProfile(longer).valid);
}

}  // namespace
}  // namespace qx::calibration
