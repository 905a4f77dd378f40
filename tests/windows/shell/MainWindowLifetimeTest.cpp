// The real main window object in this process (the driver's resources are
// linked in): library callbacks (raw-input reports, the wireless library's
// write-and-wait) that are inside the driver record, or arrive, while the
// window is being destroyed.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/win/CalibrationDlg.h"

namespace qx::app::win {
namespace {

using namespace std::chrono_literals;

// A contact sink that keeps the first report's callback inside the record
// until it is released: a callback busy in the driver.
class HoldingSink final : public device::IPenContactSink {
public:
    void CollectCalibrationSample(const device::PenFrame&) override { Hold(); }
    void TrackHotkeyContact(const device::PenFrame&) override { Hold(); }
    void DropPendingHotkey() override { Hold(); }
    void ReleasePendingHotkey() override { Hold(); }

    std::atomic<int> reports{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};  // the held callback's work is over

private:
    void Hold() {
        if (++reports > 1) return;
        inside = true;
        while (!release) ::Sleep(1);
        done = true;
    }
};

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::Sleep(1);
    }
    return true;
}

TEST(MainWindowLifetimeTest, CallbacksFindNoRecordOnceDestructionStartsAndOneInsideIsWaitedFor) {
    HoldingSink sink;
    auto window = std::make_unique<CCalibrationDlg>();
    window->SetContactSink(&sink);
    ASSERT_EQ(g_pCalibrationDlg.load(), window.get());

    unsigned char report[16] = {0x01, 0x07, 0x01};
    std::thread inside([&] { RawReportCallback(report, sizeof report); });
    const bool bEntered = WaitUntil([&] { return sink.inside.load(); }, 5s);
    EXPECT_TRUE(bEntered) << "the report never reached the record";

    // Once the window's destruction has started, later callbacks find
    // nothing; then the one inside is let go, a little later.
    std::atomic<bool> bWithdrawn{false};
    std::atomic<int> lateWriteResult{-1};
    std::thread late([&] {
        bWithdrawn = WaitUntil([] { return g_pCalibrationDlg.load() == nullptr; }, 5s);
        RawReportCallback(report, sizeof report);
        unsigned char command[64] = {0x08, 0xF1};
        lateWriteResult = WriteAndWaitCallback(command, 64);
        ::Sleep(200);
        sink.release = true;
    });

    window.reset();
    // The window's members went only after the callback inside was done.
    EXPECT_TRUE(sink.done) << "the window was destroyed under a callback";
    sink.release = true;
    inside.join();
    late.join();
    EXPECT_TRUE(bWithdrawn);
    EXPECT_EQ(sink.reports, 1) << "a late report reached the record";
    EXPECT_EQ(lateWriteResult, 0);
}

}  // namespace
}  // namespace qx::app::win
