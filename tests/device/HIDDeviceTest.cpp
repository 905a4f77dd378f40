// CHIDDevice over the simulated bus: the interface walk, lengths, time-outs,
// unplugging and closing under a pending read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "device/HIDDevice.h"
#include "device/sim/SimulatedBoard.h"
#include "support/ManualClock.h"

namespace qx::device {
namespace {

using sim::SimulatedBus;

const sim::BoardModel& Model(std::string_view name) {
    const sim::BoardModel* m = sim::FindBoardModel(name);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

// Each test gets a fresh bus, a manual clock starting at 1000 whose sleep count and tick are
// checked, and an unopened device.
struct HidDeviceTest : ::testing::Test {
    SimulatedBus bus;
    test::ManualClock clock{1000};
    CHIDDevice dev;
};

// DefaultInputBuffers depends on the version pair: 5.0 gives 200, 5.1 and later give 512, and
// anything below 5 gives 0; an object built with 0 has no input buffers, which Read refuses.
TEST_F(HidDeviceTest, ConstructionAndResetDefaults) {
    EXPECT_EQ(dev.m_dwReadTimeout, kHidInfinite);
    EXPECT_EQ(dev.m_dwWriteTimeout, kHidInfinite);
    EXPECT_EQ(dev.m_hDevice, kInvalidHidHandle);
    EXPECT_FALSE(dev.m_bOpened);
    EXPECT_EQ(dev.m_nInputBuffers, 512u);
    EXPECT_EQ(DefaultInputBuffers({5, 0}), 200u);
    EXPECT_EQ(DefaultInputBuffers({5, 1}), 512u);
    EXPECT_EQ(DefaultInputBuffers({6, 2}), 512u);
    EXPECT_EQ(DefaultInputBuffers({4, 0}), 0u);
    CHIDDevice old(0);
    EXPECT_EQ(old.m_nInputBuffers, 0u);
}

// The two foreign devices put the board's two interfaces between them, so the walk sees four
// interfaces; index 1 is the second one that matches, the data interface (input 64, output 0, 32
// buffers).
TEST_F(HidDeviceTest, OpenTakesTheIndexAmongMatchingInterfacesAndWalksThemAll) {
    bus.PlugHidDevice(0x845E, 0x0001);
    const auto& m = Model("zn-fw52");
    bus.PlugBoard(m);
    bus.PlugHidDevice(0x845E, 0x0002);

    ASSERT_EQ(dev.Open(bus, clock, 1, m.vendorId, m.productId), HIDS_OK);
    EXPECT_TRUE(dev.IsUsable());
    EXPECT_EQ(dev.m_wInputReportLength, 64);
    EXPECT_EQ(dev.m_wOutputReportLength, 0);  // index 1 is the data interface
    EXPECT_EQ(dev.m_nInputBuffers, 32u);
    // Four sleeps of 20 ms take the tick from 1000 to 1080, which shows the walk goes on past the
    // match to the last interface.
    EXPECT_EQ(clock.sleeps, 4);                // 20 ms after each of the four interfaces
    EXPECT_EQ(clock.tick, 1000u + 4 * 20);
    EXPECT_EQ(bus.OpenHandles(), 1);           // every other handle closed again

    // Open on an object that is already open returns before any enumeration, so the sleep count
    // stays the same.
    EXPECT_EQ(dev.Open(bus, clock, 0, m.vendorId, m.productId), HIDS_ALREADY_OPEN);
    EXPECT_EQ(clock.sleeps, 4);  // without enumerating

    // Close clears the lengths and releases the handle; a second Close finds nothing open and
    // changes nothing.
    dev.Close();
    EXPECT_FALSE(dev.m_bOpened);
    EXPECT_EQ(dev.m_wInputReportLength, 0);
    EXPECT_EQ(bus.OpenHandles(), 0);
    dev.Close();  // not open: nothing happens
    EXPECT_EQ(bus.OpenHandles(), 0);
}

// A one-interface board has no second match, so the object stays closed with an invalid handle and
// leaks no handle, while CountDevices still sees the board once.
TEST_F(HidDeviceTest, IndexBeyondTheMatchingInterfacesIsNotFoundAndLeavesTheObjectClosed) {
    const auto& m = Model("zn-one-interface");
    bus.PlugBoard(m);
    EXPECT_EQ(dev.Open(bus, clock, 1, m.vendorId, m.productId), HIDS_NOT_FOUND);
    EXPECT_FALSE(dev.m_bOpened);
    EXPECT_EQ(dev.m_hDevice, kInvalidHidHandle);
    EXPECT_EQ(bus.OpenHandles(), 0);
    EXPECT_EQ(CountDevices(bus, m.vendorId, m.productId), 1);
}

// The 63 foreign interfaces push the board's command interface to index 63 and its data interface
// to 64; the walk stops after 64 interfaces (64 sleeps), so index 64 is never reached and only the
// command interface is counted.
TEST_F(HidDeviceTest, InterfacesFromIndex64OnAreNeverSeen) {
    for (int i = 0; i < 63; ++i) bus.PlugHidDevice(0x845E, 0x0001);
    const auto& m = Model("zn-fw20");
    bus.PlugBoard(m);  // command interface at index 63, data interface at 64
    EXPECT_EQ(CountDevices(bus, m.vendorId, m.productId), 1);
    EXPECT_EQ(dev.Open(bus, clock, 1, m.vendorId, m.productId), HIDS_NOT_FOUND);
    EXPECT_EQ(clock.sleeps, 64);
    std::u16string path;
    EXPECT_FALSE(GetInterfacePath(bus, 64, path));
    EXPECT_TRUE(GetInterfacePath(bus, 63, path));
}

// CountDevices counts only interfaces that open, so a locked one is skipped; CountInterfaces
// follows a class interface as it is plugged and unplugged.
TEST_F(HidDeviceTest, CountingSkipsInterfacesThatDoNotOpen) {
    bus.PlugLockedHidDevice(0x03F0, 0x8801);
    EXPECT_EQ(CountDevices(bus, 0x03F0, 0x8801), 0);
    bus.PlugHidDevice(0x03F0, 0x8801);
    EXPECT_EQ(CountDevices(bus, 0x03F0, 0x8801), 1);
    EXPECT_EQ(CountInterfaces(bus, kSiblingInterfaceClass), 0);
    const auto other = bus.PlugClassInterface(kSiblingInterfaceClass);
    EXPECT_EQ(CountInterfaces(bus, kSiblingInterfaceClass), 1);
    bus.Unplug(other);
    EXPECT_EQ(CountInterfaces(bus, kSiblingInterfaceClass), 0);
}

// The command interface, index 0, has an output length of 65; the 30 ms time-outs keep the
// time-out cases short.
struct OpenCommandInterface : HidDeviceTest {
    sim::BoardModel model = Model("zn-fw52");
    sim::DeviceId board = 0;
    void SetUp() override {
        board = bus.PlugBoard(model);
        ASSERT_EQ(dev.Open(bus, clock, 0, model.vendorId, model.productId), HIDS_OK);
        ASSERT_EQ(dev.m_wOutputReportLength, 65);
        dev.m_dwReadTimeout = 30;
        dev.m_dwWriteTimeout = 30;
    }
};

// The data keeps its offsets, so byte 1 and byte 63 land where they were, and the rest up to the
// output length is zero-filled (byte 64); 66 bytes is more than 65, so it is refused before
// anything reaches the bus.
TEST_F(OpenCommandInterface, WritePadsToTheOutputReportLengthAndRefusesLongerData) {
    std::uint8_t cmd[64] = {0x08, 0xD2};
    cmd[63] = 0x55;
    ASSERT_EQ(dev.Write(64, cmd), HIDS_OK);
    const auto written = bus.Written(board);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].bytes.size(), 65u);
    EXPECT_EQ(written[0].bytes[1], 0xD2);
    EXPECT_EQ(written[0].bytes[63], 0x55);
    EXPECT_EQ(written[0].bytes[64], 0x00);

    std::uint8_t tooLong[66] = {};
    EXPECT_EQ(dev.Write(66, tooLong), HIDS_BAD_LENGTH);
    EXPECT_EQ(bus.Written(board).size(), 1u);
}

// The simulated reply echoes the command byte and carries the firmware at byte 5, and n is set to
// the input length, 64. On a time-out, n is left alone (999) and only the first 64 bytes, the
// input length, are cleared.
TEST_F(OpenCommandInterface, ReadReturnsTheBoardsReplyAndTimesOutWhenThereIsNone) {
    std::uint8_t request[64] = {0x08, 0xD0};
    request[63] = 0x55;
    ASSERT_EQ(dev.Write(64, request), HIDS_OK);
    std::uint8_t buf[65];
    std::size_t n = 999;
    ASSERT_EQ(dev.Read(buf, n), HIDS_OK);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(buf[1], 0xD0);
    EXPECT_EQ(buf[5], model.firmware);

    std::memset(buf, 0xEE, sizeof buf);
    n = 999;
    EXPECT_EQ(dev.Read(buf, n), HIDS_TIMEOUT);
    EXPECT_EQ(n, 999u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(buf[i], 0) << i;
    EXPECT_EQ(buf[64], 0xEE);  // only the first 64 bytes are cleared
}

// An input length of 65 is refused and 64 is accepted; no input buffers is refused as well, and
// neither check writes to the buffer.
TEST_F(OpenCommandInterface, ReadRefusesLongInputReportsOrNoInputBuffersWithoutTouchingTheBuffer) {
    std::uint8_t buf[64];
    std::memset(buf, 0xEE, sizeof buf);
    std::size_t n = 0;
    dev.m_wInputReportLength = 65;
    EXPECT_EQ(dev.Read(buf, n), HIDS_BAD_LENGTH);
    dev.m_wInputReportLength = 64;
    dev.m_nInputBuffers = 0;
    EXPECT_EQ(dev.Read(buf, n), HIDS_BAD_LENGTH);
    EXPECT_EQ(buf[0], 0xEE);
}

// A zero handle with the opened flag still set makes both transfers report not open.
TEST_F(OpenCommandInterface, TransfersAfterCloseOrOnAnObjectWithoutARealHandleAreNotOpen) {
    dev.m_hDevice = 0;  // claims to be open without a real handle
    std::uint8_t buf[64] = {};
    std::size_t n = 0;
    EXPECT_EQ(dev.Read(buf, n), HIDS_NOT_OPEN);
    EXPECT_EQ(dev.Write(0, buf), HIDS_NOT_OPEN);
    EXPECT_FALSE(dev.IsUsable());
    // A transfer only looks: resetting is the owner's (a reader must not
    // reset the interface the UI thread is opening).
    EXPECT_TRUE(dev.m_bOpened);
    // After Reset the output length is 0, so a one-byte write fails on its length check.
    dev.Reset();
    EXPECT_EQ(dev.Write(1, buf), HIDS_BAD_LENGTH);  // the output length went back to 0
}

// With a 5 s time-out pending, unplugging ends the read within a second; the object stays open
// after failing transfers, and only Close releases its handle.
TEST_F(OpenCommandInterface, UnplugDuringAReadEndsItWithAnErrorAndLaterTransfersFail) {
    dev.m_dwReadTimeout = 5000;
    std::atomic<int> status{-1};
    std::thread reader([&] {
        std::uint8_t buf[64];
        std::size_t n = 0;
        status = dev.Read(buf, n);
    });
    ASSERT_TRUE(bus.WaitForPendingReads(1, 2000));
    const auto start = std::chrono::steady_clock::now();
    bus.Unplug(board);
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(status, HIDS_IO_ERROR);

    std::uint8_t cmd[64] = {0x08, 0xD0};
    EXPECT_EQ(dev.Write(64, cmd), HIDS_IO_ERROR);
    EXPECT_TRUE(dev.m_bOpened);  // a failing transfer does not close the object
    dev.Close();
    EXPECT_EQ(bus.OpenHandles(), 0);
}

// The first part shows a write can go out while a read waits, and its reply ends that read; the
// second shows Close on another thread ends a pending read with an I/O error long before its
// time-out.
TEST_F(OpenCommandInterface, CloseFromAnotherThreadEndsAPendingReadAndWritesMayOverlapIt) {
    dev.m_dwReadTimeout = 5000;
    std::atomic<int> status{-1};
    std::thread reader([&] {
        std::uint8_t buf[64];
        std::size_t n = 0;
        status = dev.Read(buf, n);
    });
    ASSERT_TRUE(bus.WaitForPendingReads(1, 2000));
    std::uint8_t cmd[64] = {0x08, 0xD3};
    cmd[63] = 0x55;
    EXPECT_EQ(dev.Write(64, cmd), HIDS_OK);  // the acknowledgement ends the read
    reader.join();
    EXPECT_EQ(status, HIDS_OK);

    std::thread reader2([&] {
        std::uint8_t buf[64];
        std::size_t n = 0;
        status = dev.Read(buf, n);
    });
    ASSERT_TRUE(bus.WaitForPendingReads(1, 2000));
    const auto start = std::chrono::steady_clock::now();
    dev.Close();
    reader2.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(status, HIDS_IO_ERROR);
    EXPECT_EQ(bus.OpenHandles(), 0);
}

// A reader takes the cancel count, looks at its run flag, and only then
// starts its read; a stop (flag cleared, transfers cancelled) in between finds
// no transfer to cancel. The read must still end at once, not wait for a
// report that never comes; a read that saw every cancel waits for its report.
TEST_F(OpenCommandInterface, CancelBetweenTheLookAndTheReadEndsTheRead) {
    // The cancel comes after the count is taken, so the Read given the old count must fail at once
    // even with an infinite time-out.
    dev.m_dwReadTimeout = kHidInfinite;
    const std::uint32_t seen = dev.CancelCount();
    dev.CancelTransfers();
    std::promise<HIDStatus> done;
    std::future<HIDStatus> missed = done.get_future();
    std::thread reader([&] {
        std::uint8_t buf[64];
        std::size_t n = 0;
        done.set_value(dev.Read(buf, n, seen));
    });
    const bool bEnded = missed.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // A second cancel frees a reader that missed the first one, so join cannot hang before the
    // assertion reports it.
    if (!bEnded) dev.CancelTransfers();  // let the reader go before failing
    reader.join();
    ASSERT_TRUE(bEnded) << "the read waited past the cancel";
    EXPECT_EQ(missed.get(), HIDS_IO_ERROR);

    // Given the current count, the read really waits: it is still pending 50 ms later and ends
    // only on the write's reply.
    std::atomic<int> status{-1};
    std::thread waiting([&] {
        std::uint8_t buf[64];
        std::size_t n = 0;
        status = dev.Read(buf, n, dev.CancelCount());
    });
    ASSERT_TRUE(bus.WaitForPendingReads(1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status, -1);
    std::uint8_t cmd[64] = {0x08, 0xD4};
    cmd[63] = 0x55;
    EXPECT_EQ(dev.Write(64, cmd), HIDS_OK);  // the acknowledgement ends the read
    waiting.join();
    EXPECT_EQ(status, HIDS_OK);
}

// A lost reply only times out. A late reply, sent 80 ms later, outlasts a 30 ms read but is still
// delivered to a later 2000 ms read, so a time-out does not drop it.
TEST_F(OpenCommandInterface, LateAndLostReplies) {
    std::uint8_t cmd[64] = {0x08, 0xD4};
    cmd[63] = 0x55;
    std::uint8_t buf[64];
    std::size_t n = 0;
    bus.SetReplyMode(board, sim::ReplyMode::Lost);
    ASSERT_EQ(dev.Write(64, cmd), HIDS_OK);
    EXPECT_EQ(dev.Read(buf, n), HIDS_TIMEOUT);

    bus.SetReplyMode(board, sim::ReplyMode::Late, 80);
    ASSERT_EQ(dev.Write(64, cmd), HIDS_OK);
    EXPECT_EQ(dev.Read(buf, n), HIDS_TIMEOUT);  // 30 ms is too short
    dev.m_dwReadTimeout = 2000;
    ASSERT_EQ(dev.Read(buf, n), HIDS_OK);
    EXPECT_EQ(buf[1], 0xD4);
}

// Connect, read, unplug in the middle of reads and writes, replug, many
// times over: every thread ends within its time-out and nothing races.
TEST(HidDeviceStress, ReadersAndWritersAcrossUnplugAndReplug) {
    // Each of the 20 rounds opens both interfaces of a fresh board, and then a tap, an unplug and
    // ten writes meet the two reading loops.
    SimulatedBus bus;
    test::ManualClock clock{1000};
    const sim::BoardModel& m = Model("zn-fw20");
    for (int round = 0; round < 20; ++round) {
        const auto board = bus.PlugBoard(m);
        CHIDDevice command;
        CHIDDevice data;
        ASSERT_EQ(command.Open(bus, clock, 0, m.vendorId, m.productId), HIDS_OK);
        ASSERT_EQ(data.Open(bus, clock, 1, m.vendorId, m.productId), HIDS_OK);
        command.m_dwReadTimeout = 30;
        command.m_dwWriteTimeout = 30;
        data.m_dwReadTimeout = 100;
        std::atomic<bool> reading{true};
        std::atomic<int> reports{0};
        // A failed read pauses 3 ms, so a dead handle does not make the loop spin.
        auto readLoop = [&](CHIDDevice& d) {
            std::uint8_t buf[65];
            std::size_t n = 0;
            while (reading) {
                if (d.Read(buf, n) == HIDS_OK) {
                    ++reports;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
            }
        };
        std::thread commandReader(readLoop, std::ref(command));
        std::thread dataReader(readLoop, std::ref(data));
        std::thread writer([&] {
            std::uint8_t cmd[64] = {0x08, 0xD2};
            cmd[63] = 0x55;
            for (int i = 0; i < 10; ++i) command.Write(64, cmd);
        });
        bus.Tap(board, 5000, 5000);
        bus.Unplug(board);
        writer.join();
        const auto start = std::chrono::steady_clock::now();
        // Each reader sees the flag only once its current Read returns, so the bound is one data
        // time-out (100 ms) plus one pause (3 ms), with room to spare.
        reading = false;
        commandReader.join();
        dataReader.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100 + 3 + 500));
        command.Close();
        data.Close();
        EXPECT_EQ(bus.OpenHandles(), 0);
    }
}

}  // namespace
}  // namespace qx::device
