// The device link against a board and an HID stack that misbehave as real
// ones do: boards swapped under the driver, interfaces listed in another
// order, opens and writes that fail or time out, replies that never come, a
// reply that comes after the board was let go, a full input queue, and a
// shutdown while the board no longer takes writes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/LinkFixture.h"
#include "device/UsageRecord.h"

namespace qx::test {
namespace {

using device::sim::DeviceId;
using device::sim::Route;

using Clock = std::chrono::steady_clock;

class LinkFaultTest : public LinkFixture {
protected:
    LinkFaultTest() {
        core->Link().m_calibScreenCx = 1024;
        core->Link().m_calibScreenCy = 768;
    }
    std::vector<std::string> BalloonLines() const {
        std::vector<std::string> out;
        for (const std::string& line : log.Lines())
            if (line.rfind("Balloon ", 0) == 0) out.push_back(line);
        return out;
    }
    // The board the readers talk to answers: its information request went
    // out last, and both readers run.
    bool ReadingFrom(DeviceId board) {
        return WaitUntil([&] { return WrittenWith(board, {0x08, 0xD0}) >= 1 && core->Link().ActiveReaders() == 2; });
    }
};

// The connected board leaves while another known board is there, or is
// replaced by one within one detection pass: the driver lets the old board
// go (balloon, readers, interfaces) and connects the one that remains.
TEST_F(LinkFaultTest, BoardSwapConnectsTheBoardThatRemains) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        bool secondListedFirst;  // in the catalogue
        bool withinOnePass;      // the second board arrives in the same pass the first leaves
    };
    const Case cases[] = {
        {"other board stays, listed after", "zn-fw35", "yl-0100", false, false},
        {"other board stays, listed first", "zn-fw35", "yl-0100", true, false},
        {"swapped within one pass", "yl-d214", "zn-fw52", false, true},
        {"same model replugged within one pass", "zn-fw52", "zn-fw52", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& first = Model(c.first);
        const auto& second = Model(c.second);
        if (c.secondListedFirst)
            WriteCatalogue({&second, &first});
        else
            WriteCatalogue({&first, &second});
        const int connectedBefore = Balloons("Tavlo Connected!");
        const int disconnectedBefore = Balloons("Tavlo disconnected");

        const DeviceId a = bus.PlugBoard(first);
        Pass();
        ASSERT_TRUE(ReadingFrom(a));
        ASSERT_TRUE(WaitUntil([&] { return Balloons("Tavlo Connected!") == connectedBefore + 2; }));
        DeviceId b = 0;
        if (!c.withinOnePass) {
            b = bus.PlugBoard(second);
            Pass();  // the first board stays connected, under its own identity
            EXPECT_EQ(core->Link().m_productId, first.productId);
            EXPECT_TRUE(core->Link().m_hidDevice.StillAttached(first.vendorId, first.productId));
        }
        bus.Unplug(a);
        if (c.withinOnePass) b = bus.PlugBoard(second);
        Pass();

        EXPECT_EQ(Balloons("Tavlo disconnected"), disconnectedBefore + 1);
        EXPECT_EQ(core->Link().m_productId, second.productId);
        EXPECT_EQ(core->Link().m_nDeviceFamily, second.family == device::sim::Family::ZN ? 0 : 1);
        ASSERT_TRUE(ReadingFrom(b));
        EXPECT_TRUE(WaitUntil([&] { return Balloons("Tavlo Connected!") >= connectedBefore + 4; }));
        EXPECT_TRUE(core->Link().m_bConnected);
        EXPECT_TRUE(window.m_bButtonsEnabled);
        // Pen reports of the new board are read.
        const std::size_t tracks = sink.TrackCount();
        bus.Tap(b, 6000, 6000);
        EXPECT_TRUE(WaitUntil([&] { return sink.TrackCount() == tracks + 2; }));

        bus.UnplugAll();
        Pass();
        ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }));
        EXPECT_EQ(bus.OpenHandles(), 0);
    }
}

// A board whose data interface the system lists first: the command
// interface is still the one with an output report, the data interface the
// other one.
TEST_F(LinkFaultTest, DataInterfaceListedFirst) {
    const auto& model = Model("zn-multi-d505");
    ASSERT_TRUE(model.dataInterfaceFirst);
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());
    EXPECT_NE(core->Link().m_hidDevice.m_wOutputReportLength.load(), 0);
    EXPECT_EQ(core->Link().m_hidDevice2.m_wOutputReportLength.load(), 0);
    EXPECT_EQ(WrittenWith(board, {0x08, 0xD0}), 1);
    bus.Tap(board, 6000, 6000);
    EXPECT_TRUE(WaitUntil([&] { return sink.TrackCount() == 2; }));
}

// The command interface cannot be opened when the board is connected: the
// remaining connect steps still run (the request fails, the command reader
// keeps retrying, the balloon says connected), nothing crashes, and the
// board's leaving is noticed.
TEST_F(LinkFaultTest, OpenFailingDuringConnectStillRunsTheRemainingSteps) {
    const auto& model = Model("zn-fw52");
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    bus.FailOpens(board, Route::Command, 1000, 1);  // the detection pass's count opens it once
    Pass();
    EXPECT_FALSE(core->Link().m_hidDevice.IsUsable());
    EXPECT_EQ(WrittenWith(board, {0x08, 0xD0}), 0);
    EXPECT_EQ(Balloons("Tavlo Connected!"), 1);
    EXPECT_EQ(log.Count("Send " + std::to_string(app::WM_DEVICE_READY) + " 0"), 1);
    EXPECT_FALSE(window.m_bButtonsEnabled);
    EXPECT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 2; }));  // the command reader retries

    bus.Unplug(board);
    Pass();
    EXPECT_EQ(Balloons("Tavlo disconnected"), 1);
    EXPECT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }));
}

// The HID stack fails to give the command interface's capabilities once:
// the board looks as if it had no command interface. The driver tries again
// a little later (a few times) instead of waiting for another device event.
TEST_F(LinkFaultTest, CapabilitiesFailingAtConnectAreTriedAgain) {
    const auto& model = Model("yl-d214");
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    bus.FailQueries(board, Route::Command, device::sim::Query::Capabilities, 1);
    Pass();
    EXPECT_FALSE(core->Link().m_hidDevice.IsUsable());
    EXPECT_EQ(Balloons("Tavlo Connected!"), 0);
    EXPECT_EQ(log.Count("SetTimer 1000 1500"), 1);  // another pass is due
    Pass();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(WrittenWith(board, {0x08, 0xD0}), 1);

    // A board that never shows one is given up after a few passes.
    bus.UnplugAll();
    Pass();
    const DeviceId broken = bus.PlugBoard(model);
    bus.FailQueries(broken, Route::Command, device::sim::Query::Capabilities, 1000);
    core->OnDeviceChange(app::kDeviceArrival);
    const int timers = log.Count("SetTimer 1000 1500");
    for (int k = 0; k < 6; ++k) Pass();
    EXPECT_EQ(log.Count("SetTimer 1000 1500"), timers + 3);
    EXPECT_FALSE(core->Link().m_bConnected);
}

// Write-and-wait (the wireless library's callback): it retries a failing
// write every 100 ms, returns 1 as soon as any report was read from the
// board meanwhile, and 0 once 5 s have passed.
TEST_F(LinkFaultTest, WriteAndWaitRetriesAndEndsOnAReplyOrAfterFiveSeconds) {
    const DeviceId board = PlugConnected("zn-wireless");
    ASSERT_FALSE(HasFailure());
    bus.FailWrites(board, Route::Command, 1000000);
    unsigned char report[64] = {0x08, 0xF1};

    // A reply after about 350 ms ends it early.
    int attempts = bus.WriteAttempts(board, Route::Command);
    auto start = Clock::now();
    auto reply = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        bus.ReceiverReply(board, 0xF2, 0xE2, {});
    });
    EXPECT_EQ(app::WriteAndWaitCallback(report, 64), 1);
    auto took = Clock::now() - start;
    reply.get();
    EXPECT_GE(took, std::chrono::milliseconds(340));
    EXPECT_LT(took, std::chrono::milliseconds(350 + 100 + 150));
    const int tries = bus.WriteAttempts(board, Route::Command) - attempts;
    EXPECT_GE(tries, 4);  // at 0, 100, 200, 300 ms (and maybe 400)
    EXPECT_LE(tries, 6);

    // Nothing comes back: 0 once the 5 s are up (the clock jumps there).
    attempts = bus.WriteAttempts(board, Route::Command);
    start = Clock::now();
    auto jump = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        clock.offset += 5000;
    });
    EXPECT_EQ(app::WriteAndWaitCallback(report, 64), 0);
    took = Clock::now() - start;
    jump.get();
    EXPECT_LT(took, std::chrono::milliseconds(250 + 100 + 150));
    EXPECT_GE(bus.WriteAttempts(board, Route::Command) - attempts, 3);
    EXPECT_EQ(WrittenWith(board, {0x08, 0xF1}), 0);
}

// The board stops taking writes and the driver ends: the usage record is
// still counted in the registry, the readers end, nothing hangs.
TEST_F(LinkFaultTest, ShutdownWhileWritesFailKeepsTheUsageRecord) {
    const std::array<std::uint8_t, 12> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const DeviceId board = PlugConnected("zn-fw52", id);
    ASSERT_FALSE(HasFailure());
    // The usage reply (firmware 52) started counting for this board.
    ASSERT_TRUE(WaitUntil([&] { return core->Link().RecordBoardIdCopy() == id; }));
    for (auto how : {device::HidIo::Failed, device::HidIo::Timeout}) {
        bus.FailWrites(board, Route::Command, 1000, how);
        clock.offset += 3 * 60000;
        core->Link().UpdateUsageRecord(true);
    }
    const auto stored = hotkeyLibrary.Get(device::kUsageSection, u"0102030405060708090A0B0C");
    ASSERT_TRUE(stored);
    EXPECT_EQ(device::ParseUsageRecord(*stored)[1], 6);  // both intervals counted
    EXPECT_EQ(bus.UsageRecord(board)[1], 0);             // the board got nothing

    const auto start = Clock::now();
    core->ShutdownBeforeWindow();
    ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }, 1000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100 + 30 + 100 + 3 + 200));
}

// While hotkeys are off nobody reads the data interface: the HID driver's
// queue fills, drops its oldest reports, and is thrown away when reading
// resumes; the next tap is read as usual.
TEST_F(LinkFaultTest, FullInputQueueDropsTheOldestAndIsFlushedWhenReadingResumes) {
    const DeviceId board = PlugConnected("yl-0100");
    ASSERT_FALSE(HasFailure());
    core->SetEnableHotkey(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a read under way ends
    for (int k = 0; k < 25; ++k) bus.Tap(board, 6000, 6000);
    EXPECT_EQ(bus.QueuedReports(board, Route::Data), device::sim::kSimInputBuffers);
    EXPECT_EQ(bus.DroppedReports(board, Route::Data), 50 - device::sim::kSimInputBuffers);
    core->SetEnableHotkey(true);
    ASSERT_TRUE(WaitUntil([&] { return bus.QueuedReports(board, Route::Data) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sink.TrackCount(), 0u);
    bus.Tap(board, 6000, 6000);
    EXPECT_TRUE(WaitUntil([&] { return sink.TrackCount() == 2; }));
}

// Transient read errors, truncated, duplicated and delayed pen reports: the
// readers keep going, a truncated report is no pen report, and a run of
// failed reads releases the pen.
TEST_F(LinkFaultTest, ReadErrorsAndDamagedPenReportsDoNotStopTheReaders) {
    const DeviceId board = PlugConnected("zn-fw20");
    ASSERT_FALSE(HasFailure());
    bus.FailReads(board, Route::Data, 7);
    EXPECT_TRUE(WaitUntil([&] { return sink.releases >= 1; }));
    bus.SetPenFault(board, device::sim::PenFault::Truncated, 1, 8);
    bus.Tap(board, 6000, 6000);  // the touch arrives with 8 bytes: dropped
    ASSERT_TRUE(WaitUntil([&] { return sink.TrackCount() == 1; }));
    EXPECT_GE(sink.drops, 1);
    EXPECT_TRUE(sink.Tracks()[0].released);
    bus.SetPenFault(board, device::sim::PenFault::Duplicated, 1);
    bus.Tap(board, 6000, 6000);
    EXPECT_TRUE(WaitUntil([&] { return sink.TrackCount() == 4; }));
    bus.SetPenFault(board, device::sim::PenFault::Delayed, 1, 200);
    bus.Tap(board, 6000, 6000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sink.TrackCount(), 4u);
    EXPECT_TRUE(WaitUntil([&] { return sink.TrackCount() == 6; }));
    EXPECT_EQ(core->Link().ActiveReaders(), 2);
}

// The board stops taking writes (they time out) while another thread keeps
// writing, as the wireless library may: a disconnect still ends both readers
// within one read time-out and one pause.
TEST_F(LinkFaultTest, ReadersStopInTimeWhileWritesFail) {
    const DeviceId board = PlugConnected("zn-wireless");
    ASSERT_FALSE(HasFailure());
    bus.FailWrites(board, Route::Command, 1000000, device::HidIo::Timeout);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) core->Link().SendModeCommand();
    });
    ASSERT_TRUE(bus.WaitForPendingReads(2, 1000));
    WriteCatalogue({});
    const auto start = Clock::now();
    Pass();
    ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }, 1000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100 + 3 + 150));
    stop = true;
    writer.join();
    EXPECT_EQ(bus.OpenHandles(), 0);
}

// The board answers its information request just as it is being let go:
// the answer must not bring back "connected" after "disconnected". Reader
// threads never touch the board buttons themselves.
TEST_F(LinkFaultTest, InformationReplyRacingADisconnectDoesNotReconnect) {
    const auto& model = Model("zn-fw35");
    WriteCatalogue({&model});
    window.gate = true;  // hold whoever enables the buttons off the UI thread
    bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitUntil([&] { return window.gateReached.load(); }));
    auto open = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        window.gate = false;
    });
    WriteCatalogue({});  // the board is let go while its reply is being handled
    Pass();
    open.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto balloons = BalloonLines();
    ASSERT_FALSE(balloons.empty());
    EXPECT_EQ(balloons.back(), "Balloon Tavlo disconnected");
    EXPECT_FALSE(core->Link().m_bConnected);
    EXPECT_FALSE(window.m_bButtonsEnabled);
    EXPECT_EQ(window.offUiThread, 0);
}

}  // namespace
}  // namespace qx::test
