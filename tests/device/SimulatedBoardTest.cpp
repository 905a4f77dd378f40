// The simulated board's side of the protocol, as the driver sees it through
// CHIDDevice: information reply, acknowledgements, usage, working mode,
// receiver replies, pen reports on either interface, the write hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "device/HIDDevice.h"
#include "device/sim/SimulatedBoard.h"
#include "support/ManualClock.h"

namespace qx::device {
namespace {

struct SimulatedBoardTest : ::testing::Test {
    sim::SimulatedBus bus;
    test::ManualClock clock;
    CHIDDevice command;
    CHIDDevice data;
    sim::DeviceId board = 0;
    std::array<std::uint8_t, 65> buf{};

    void Plug(std::string_view name, const std::array<std::uint8_t, 12>& id = {}) {
        const sim::BoardModel* m = sim::FindBoardModel(name);
        ASSERT_NE(m, nullptr);
        board = bus.PlugBoard(*m, id);
        ASSERT_EQ(command.Open(bus, clock, 0, m->vendorId, m->productId), HIDS_OK);
        command.m_dwReadTimeout = 30;
        if (m->dataInterface) {
            ASSERT_EQ(data.Open(bus, clock, 1, m->vendorId, m->productId), HIDS_OK);
            data.m_dwReadTimeout = 30;
        }
    }
    void Send(std::initializer_list<std::uint8_t> head) {
        std::uint8_t cmd[64] = {};
        std::copy(head.begin(), head.end(), cmd);
        cmd[63] = 0x55;
        ASSERT_EQ(command.Write(64, cmd), HIDS_OK);
    }
    bool ReadCommand() {
        std::size_t n = 0;
        return command.Read(buf.data(), n) == HIDS_OK;
    }
};

TEST_F(SimulatedBoardTest, InformationReplyCarriesFirmwareAndBoardIdBetween1DBytes) {
    Plug("zn-fw52", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Send({0x08, 0xD0});
    ASSERT_TRUE(ReadCommand());
    EXPECT_EQ(buf[0], 0x08);
    EXPECT_EQ(buf[1], 0xD0);
    EXPECT_EQ(buf[2], 19);
    EXPECT_EQ(buf[5], 52);
    EXPECT_EQ(buf[14], 0x1D);
    EXPECT_EQ(buf[27], 0x1D);
    EXPECT_TRUE(std::equal(buf.begin() + 15, buf.begin() + 27, std::array<std::uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}.begin()));
}

TEST_F(SimulatedBoardTest, AcknowledgementsUsageAndWorkingModeReplies) {
    Plug("zn-wireless");
    for (std::uint8_t cmd : {std::uint8_t{0xD2}, std::uint8_t{0xD3}, std::uint8_t{0xD4}}) {
        Send({0x08, cmd});
        ASSERT_TRUE(ReadCommand());
        EXPECT_EQ(buf[1], cmd);
        EXPECT_EQ(buf[2], 0x00);
        EXPECT_EQ(buf[63], 0x55);
    }
    Send({0x08, 0xDC});
    ASSERT_TRUE(ReadCommand());
    EXPECT_EQ(buf[1], 0xDC);
    EXPECT_EQ(buf[2], 0x28);
    EXPECT_EQ(buf[63], 0x55);

    Send({0x08, 0xDC, 0x3C, 0x00, 0x2A, 0x01});  // a usage record: kept, not answered
    EXPECT_FALSE(ReadCommand());
    EXPECT_EQ(bus.UsageRecord(board)[1], 0x2A);
    EXPECT_EQ(bus.UsageRecord(board)[2], 0x01);

    Send({0x08, 0xDA, 0x01, 0x01});  // the working mode: nothing comes back
    EXPECT_FALSE(ReadCommand());
    bus.ReceiverVersionTrigger(board);  // a wireless receiver asks on its own
    ASSERT_TRUE(ReadCommand());
    EXPECT_EQ(buf[1], 0xDA);
    EXPECT_NE(buf[63], 0x55);  // not taken for an acknowledgement

    const std::uint8_t payload[] = {0x07, 0, 0, 0, 0x55};
    bus.ReceiverReply(board, 0xF2, 0xE2, payload);
    ASSERT_TRUE(ReadCommand());
    EXPECT_EQ(buf[1], 0xAA);
    EXPECT_EQ(buf[2], 0xF2);
    EXPECT_EQ(buf[3], 0xE2);
    EXPECT_EQ(buf[4], 0x07);
    EXPECT_EQ(buf[8], 0x55);
}

TEST_F(SimulatedBoardTest, PenReportsGoToTheChosenInterfaceInOrder) {
    Plug("yl-0100");
    bus.Stroke(board, 4096, 4096, 8192, 8192, 4);
    bus.Tap(board, 5000, 6000, sim::Route::Command);
    EXPECT_EQ(bus.QueuedReports(board, sim::Route::Data), 6u);  // 5 touching, 1 up
    std::size_t n = 0;
    std::vector<unsigned> xs;
    while (data.Read(buf.data(), n) == HIDS_OK) xs.push_back(static_cast<unsigned>(buf[2] | (buf[3] << 8)));
    EXPECT_EQ(xs, (std::vector<unsigned>{4096, 5120, 6144, 7168, 8192, 8192}));
    ASSERT_TRUE(ReadCommand());
    EXPECT_LE(buf[1], 7);  // a pen report on the command interface
    EXPECT_EQ(buf[2] | (buf[3] << 8), 5000);
}

TEST_F(SimulatedBoardTest, WriteHookSeesEveryReportAndSiblingDevicesNeverAnswer) {
    std::vector<sim::WrittenReport> seen;
    std::mutex m;
    bus.SetWriteHook([&](const sim::WrittenReport& r) {
        std::lock_guard lock(m);
        seen.push_back(r);
    });
    Plug("yl-d214");
    Send({0x08, 0xD0});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].device, board);
    EXPECT_EQ(seen[0].bytes.size(), 65u);

    for (std::uint16_t pid : sim::kSiblingProductIds) bus.PlugHidDevice(sim::kSiblingVendorId, pid, {64, 65, 0});
    CHIDDevice sibling;
    ASSERT_EQ(sibling.Open(bus, clock, 0, sim::kSiblingVendorId, 0x8811), HIDS_OK);
    sibling.m_dwReadTimeout = 10;
    std::uint8_t cmd[64] = {0x08, 0xD0};
    EXPECT_EQ(sibling.Write(64, cmd), HIDS_OK);
    std::size_t n = 0;
    EXPECT_EQ(sibling.Read(buf.data(), n), HIDS_TIMEOUT);
}

TEST_F(SimulatedBoardTest, SeveralBoardsAnswerEachOnItsOwnInterfaceAndUnplugOneLeavesTheOther) {
    const sim::BoardModel* m = sim::FindBoardModel("zn-fw20");
    ASSERT_NE(m, nullptr);
    const auto first = bus.PlugBoard(*m, {0xA1});
    const auto second = bus.PlugBoard(*m, {0xB2});
    EXPECT_EQ(CountDevices(bus, m->vendorId, m->productId), 4);
    CHIDDevice a;
    CHIDDevice b;
    ASSERT_EQ(a.Open(bus, clock, 0, m->vendorId, m->productId), HIDS_OK);
    ASSERT_EQ(b.Open(bus, clock, 2, m->vendorId, m->productId), HIDS_OK);  // the second board's command interface
    a.m_dwReadTimeout = b.m_dwReadTimeout = 30;
    std::uint8_t request[64] = {0x08, 0xD0};
    ASSERT_EQ(b.Write(64, request), HIDS_OK);
    std::size_t n = 0;
    EXPECT_EQ(a.Read(buf.data(), n), HIDS_TIMEOUT);
    ASSERT_EQ(b.Read(buf.data(), n), HIDS_OK);
    EXPECT_EQ(buf[15], 0xB2);
    EXPECT_EQ(bus.Written(first).size(), 0u);
    EXPECT_EQ(bus.Written(second).size(), 1u);

    bus.Unplug(first);
    EXPECT_EQ(CountDevices(bus, m->vendorId, m->productId), 2);
    EXPECT_EQ(a.Write(64, request), HIDS_IO_ERROR);
    EXPECT_EQ(b.Write(64, request), HIDS_OK);
}

}  // namespace
}  // namespace qx::device

namespace qx::device {
namespace {

// What the simulated board does on command: the misbehaviour tests rely on.
TEST_F(SimulatedBoardTest, MisbehavesOnCommand) {
    Plug("yl-0100");
    std::size_t n = 0;
    std::uint8_t cmd[64] = {0x08, 0xD0};

    // Writes that fail, then time out (after the write's time-out), then go.
    bus.FailWrites(board, sim::Route::Command, 1);
    EXPECT_EQ(command.Write(64, cmd), HIDS_IO_ERROR);
    bus.FailWrites(board, sim::Route::Command, 1, HidIo::Timeout);
    command.m_dwWriteTimeout = 20;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(command.Write(64, cmd), HIDS_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
    EXPECT_EQ(command.Write(64, cmd), HIDS_OK);
    EXPECT_EQ(bus.WriteAttempts(board, sim::Route::Command), 3);
    EXPECT_EQ(bus.Written(board).size(), 1u);

    // A transient read error with the board still there.
    bus.FailReads(board, sim::Route::Command, 1);
    EXPECT_EQ(command.Read(buf.data(), n), HIDS_IO_ERROR);
    EXPECT_EQ(command.Read(buf.data(), n), HIDS_OK);  // the information reply

    // Pen reports lost, duplicated, truncated, delayed.
    bus.SetPenFault(board, sim::PenFault::Lost, 1);
    bus.Tap(board, 5000, 5000);  // the touch is lost
    EXPECT_EQ(bus.QueuedReports(board, sim::Route::Data), 1u);
    bus.SetPenFault(board, sim::PenFault::Duplicated, 1);
    bus.Tap(board, 5000, 5000);
    EXPECT_EQ(bus.QueuedReports(board, sim::Route::Data), 4u);
    ASSERT_TRUE(data.FlushQueue());
    EXPECT_EQ(bus.QueuedReports(board, sim::Route::Data), 0u);
    bus.SetPenFault(board, sim::PenFault::Truncated, 1, 5);
    bus.Tap(board, 5000, 5000);
    ASSERT_EQ(data.Read(buf.data(), n), HIDS_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(buf[5], 0);  // nothing past what was transferred
    ASSERT_EQ(data.Read(buf.data(), n), HIDS_OK);
    EXPECT_EQ(n, 64u);
    bus.SetPenFault(board, sim::PenFault::Delayed, 1, 80);
    bus.Tap(board, 5000, 5000);
    data.m_dwReadTimeout = 30;
    EXPECT_EQ(data.Read(buf.data(), n), HIDS_TIMEOUT);
    data.m_dwReadTimeout = 200;
    EXPECT_EQ(data.Read(buf.data(), n), HIDS_OK);

    // A full queue drops its oldest report.
    ASSERT_TRUE(data.FlushQueue());
    for (std::uint16_t k = 0; k < sim::kSimInputBuffers + 3; ++k) {
        const sim::SimContact c{1, true, static_cast<std::uint16_t>(4096 + k), 5000};
        bus.Pen(board, std::span(&c, 1));
    }
    EXPECT_EQ(bus.DroppedReports(board, sim::Route::Data), 3u);
    ASSERT_EQ(data.Read(buf.data(), n), HIDS_OK);
    EXPECT_EQ(buf[2] | (buf[3] << 8), 4096 + 3);

    // Opens and queries that fail.
    const sim::BoardModel* m = sim::FindBoardModel("yl-0100");
    bus.FailOpens(board, sim::Route::Data, 1, 1);
    EXPECT_EQ(CountDevices(bus, m->vendorId, m->productId), 2);  // the first open still goes
    EXPECT_EQ(CountDevices(bus, m->vendorId, m->productId), 1);
    EXPECT_EQ(CountDevices(bus, m->vendorId, m->productId), 2);
    bus.FailQueries(board, sim::Route::Command, sim::Query::Capabilities, 1);
    CHIDDevice again;
    ASSERT_EQ(again.Open(bus, clock, 0, m->vendorId, m->productId), HIDS_OK);
    EXPECT_EQ(again.m_wOutputReportLength.load(), 0);  // no capabilities: looks like a data interface
}

// Multi-contact reports carry each contact's own position block, or (on
// command) none; the data interface may be listed first; a board without a
// data interface hands its pen reports to the raw-input sink.
TEST_F(SimulatedBoardTest, LayoutsListingAndRawInput) {
    const sim::BoardModel* multi = sim::FindBoardModel("zn-multi-d505");
    ASSERT_NE(multi, nullptr);
    const sim::SimContact two[] = {{3, true, 5000, 6000, true}, {4, true, 7000, 7500, false}};
    const auto r = sim::BuildPenReport(*multi, two, false);
    EXPECT_EQ(r[26], 3);
    EXPECT_EQ(r[27] | (r[28] << 8), 5000);
    EXPECT_EQ(r[35], 0xFF);  // contact 4 has no block

    sim::SimulatedBus listed;
    listed.PlugBoard(*multi);
    std::u16string path;
    ASSERT_TRUE(listed.InterfacePath(0, path));
    EXPECT_NE(path.find(u"mi_01"), std::u16string::npos);  // the data interface first

    std::vector<std::vector<std::uint8_t>> delivered;
    bus.SetRawInputSink([&](const std::uint8_t* p, std::size_t len) { delivered.emplace_back(p, p + len); });
    const auto one = bus.PlugBoard(*sim::FindBoardModel("zn-one-interface"));
    bus.Tap(one, 5000, 5000);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0][1], 7);
    EXPECT_EQ(delivered[1][1], 4);
}

}  // namespace
}  // namespace qx::device
