// The shared area's rules without Windows: a header holds a field only once
// it is written and long enough, and the sibling's flag pauses the data
// reader only while the process that set it runs.
#include "companion/NetShareRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx::companion {
namespace {

constexpr std::uint32_t kFullSize = sizeof(NetShareArea);
constexpr NetShareHeader kHeader{kNetShareMagic, kNetShareVersion, kFullSize};
constexpr std::uint64_t kOwnerStart = 133'000'000'000'000'000ULL;

TEST(NetShareRules, AHeaderHoldsAFieldOnceWrittenAndLongEnough) {
    struct Case {
        NetShareHeader header;
        std::size_t fieldEnd;
        bool holds;
    };
    const Case cases[] = {
        {kHeader, kFlagOwnerEnd, true},
        {{kNetShareMagic, 1, static_cast<std::uint32_t>(kFlagEnd)}, kFlagEnd, true},
        {{kNetShareMagic, 1, static_cast<std::uint32_t>(kFlagEnd)}, kFlagOwnerEnd, false},  // an older layout
        {{kNetShareMagic, 1, static_cast<std::uint32_t>(kFlagEnd - 1)}, kFlagEnd, false},
        {{kNetShareMagic, 7, 200}, kFlagOwnerEnd, true},   // a later version adds fields at the end
        {{kNetShareMagic, 0, kFullSize}, kFlagEnd, false},  // the creator is still writing the header
        {{kNetShareMagic, 1, 0}, kFlagEnd, false},
        {{0x12345678, 1, kFullSize}, kFlagEnd, false},      // another area of that name
        {{}, kFlagEnd, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreaHolds(c.header, c.fieldEnd), c.holds)
            << "magic " << c.header.Magic << " version " << c.header.Version << " size " << c.header.Size
            << " field end " << c.fieldEnd;
    }
}

class FakeProcesses final : public IProcessTable {
public:
    ProcessProbe Probe(std::uint32_t processId) override {
        asked.push_back(processId);
        return answer;
    }
    ProcessProbe answer;
    std::vector<std::uint32_t> asked;
};

TEST(NetShareRules, ASetFlagPausesOnlyWhileTheProcessThatSetItRuns) {
    using enum ProcessState;
    struct Case {
        const char* what;
        FlagOwner owner;
        ProcessProbe probe;
        bool paused;
    };
    const Case cases[] = {
        {"owner running", {42, kOwnerStart}, {kRunning, kOwnerStart}, true},
        {"owner ended", {42, kOwnerStart}, {kGone, 0}, false},
        {"owner ended, its process object still held", {42, kOwnerStart}, {kGone, kOwnerStart}, false},
        {"owner's id taken by a later process", {42, kOwnerStart}, {kRunning, kOwnerStart + 1}, false},
        {"system cannot tell", {42, kOwnerStart}, {kUnknown, 0}, true},
        {"start time not recorded", {42, 0}, {kRunning, kOwnerStart}, true},
        {"start time not known now", {42, kOwnerStart}, {kRunning, 0}, true},
        {"no owner recorded", {0, 0}, {kGone, 0}, true},
    };
    for (const Case& c : cases) {
        FakeProcesses processes;
        processes.answer = c.probe;
        EXPECT_EQ(PausesDataReader({kHeader, 1, c.owner}, processes), c.paused) << c.what;
        EXPECT_EQ(processes.asked, c.owner.processId ? std::vector<std::uint32_t>{42} : std::vector<std::uint32_t>{})
            << c.what;
    }
}

TEST(NetShareRules, NothingPausesWithoutAFlagTheHeaderHolds) {
    FakeProcesses processes;
    processes.answer = {ProcessState::kRunning, kOwnerStart};
    const FlagOwner owner{42, kOwnerStart};
    EXPECT_FALSE(PausesDataReader({kHeader, 0, owner}, processes)) << "flag clear";
    EXPECT_FALSE(PausesDataReader({{kNetShareMagic, 1, static_cast<std::uint32_t>(kFlagEnd - 4)}, 1, owner}, processes))
        << "a layout without the flag";
    EXPECT_FALSE(PausesDataReader({{kNetShareMagic, 0, kFullSize}, 1, owner}, processes)) << "header being written";
    EXPECT_TRUE(processes.asked.empty());
    // A layout with the flag but without its owner: the flag holds as it is.
    processes.answer = {ProcessState::kGone, 0};
    EXPECT_TRUE(PausesDataReader({{kNetShareMagic, 1, static_cast<std::uint32_t>(kFlagEnd)}, -1, owner}, processes));
    EXPECT_TRUE(processes.asked.empty());
}

}  // namespace
}  // namespace qx::companion
