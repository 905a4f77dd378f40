// Library callbacks while the main window goes: the record is withdrawn
// first, and a wireless write-and-wait that is inside it then (retrying on a
// board that no longer takes writes) gives up at its next retry instead of
// holding the shutdown for its whole five seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/LinkFixture.h"

namespace qx::test {
namespace {

class CallbacksAtShutdownTest : public LinkFixture {};

TEST_F(CallbacksAtShutdownTest, WriteAndWaitInsideTheRecordGivesUpWhenItIsWithdrawn) {
    const auto& model = Model("zn-fw35");
    WriteCatalogue({&model});
    const device::sim::DeviceId board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());
    bus.Unplug(board);
    WriteCatalogue({});
    Pass();
    ASSERT_FALSE(core->Link().m_hidDevice.IsUsable());

    std::atomic<int> result{-1};
    std::thread library([&] {
        unsigned char report[64] = {0x08, 0xF1};
        result = app::WriteAndWaitCallback(report, 64);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few retries in
    const auto start = std::chrono::steady_clock::now();
    core->WithdrawFromCallbacks([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    const auto took = std::chrono::steady_clock::now() - start;
    library.join();
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_EQ(result, 0);

    // Later callbacks find no record.
    EXPECT_EQ(app::g_pCalibrationDlg.load(), nullptr);
    unsigned char report[64] = {0x08, 0xF1};
    EXPECT_EQ(app::WriteAndWaitCallback(report, 64), 0);
    const int drops = sink.drops;
    app::RawReportCallback(report, 16);
    EXPECT_EQ(sink.drops, drops);
    EXPECT_EQ(sink.TrackCount(), 0u);
}

}  // namespace
}  // namespace qx::test
