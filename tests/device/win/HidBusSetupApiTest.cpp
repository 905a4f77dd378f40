// The SetupAPI backend on the system's own HID devices (under Wine: a
// virtual mouse and keyboard of vendor 0x845E). None of them is a board of
// the shipped catalogue; opening one and reading from it times out cleanly,
// and a close from another thread ends a pending read at once. How a
// transfer ends when its time-out runs out just as it completes: as a table,
// and on a busy pipe.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include "support/SteadyClock.h"
#include "device/DeviceCatalogue.h"
#include "device/HIDDevice.h"
#include "device/win/HidBusSetupApi.h"

namespace qx::device {
namespace {

// The first present HID interface that opens, with its attributes.
bool FirstOpenable(HidBusSetupApi& bus, HidAttributes& attributes) {
    std::u16string path;
    for (unsigned i = 0; GetInterfacePath(bus, i, path); ++i) {
        HidHandle h = kInvalidHidHandle;
        if (!bus.Open(path, h, nullptr)) continue;
        const bool ok = bus.Attributes(h, attributes);
        bus.Close(h);
        if (ok) return true;
    }
    return false;
}

TEST(HidBusSetupApi, SystemHidDevicesAreListedAndMatchNoCatalogueBoard) {
    HidBusSetupApi bus;
    std::u16string path;
    ASSERT_TRUE(GetInterfacePath(bus, 0, path)) << "no HID interface present";
    EXPECT_FALSE(path.empty());
    EXPECT_LT(path.size(), kMaxDevicePath);
    EXPECT_FALSE(GetInterfacePath(bus, 64, path));

    HidAttributes a;
    ASSERT_TRUE(FirstOpenable(bus, a));
    EXPECT_GE(CountDevices(bus, a.vendorId, a.productId), 1);

    const std::string file = std::string(QX_PROJECT_DATA_DIR) + "/HidDevice.xml";
    bool loaded = false;
    const auto items = ReadDeviceCatalogue(std::u16string(file.begin(), file.end()), &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        EXPECT_EQ(CountDevices(bus, item.vendorId, item.productId), 0) << std::hex << item.productId;
    }
    EXPECT_EQ(CountInterfaces(bus, kSiblingInterfaceClass), 0);
}

TEST(HidBusSetupApi, ReadingASystemDeviceTimesOutAndCloseEndsAPendingRead) {
    HidBusSetupApi bus;
    qx::test::SteadyClock clock;
    HidAttributes a;
    ASSERT_TRUE(FirstOpenable(bus, a));
    CHIDDevice dev;
    ASSERT_EQ(dev.Open(bus, clock, 0, a.vendorId, a.productId), HIDS_OK);
    ASSERT_TRUE(dev.IsUsable());
    ASSERT_GT(dev.m_wInputReportLength, 0);
    ASSERT_LE(dev.m_wInputReportLength, 64);
    EXPECT_GT(dev.m_nInputBuffers, 0u);

    dev.m_dwReadTimeout = 100;
    std::uint8_t buf[65];
    std::size_t n = 12345;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dev.Read(buf, n), HIDS_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_EQ(n, 12345u);
    if (dev.m_wOutputReportLength == 0) {
        EXPECT_EQ(dev.Write(1, buf), HIDS_BAD_LENGTH);
    }

    dev.m_dwReadTimeout = 10000;
    std::atomic<int> status{-1};
    std::thread reader([&] {
        std::uint8_t b[65];
        std::size_t m = 0;
        status = dev.Read(b, m);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto closing = std::chrono::steady_clock::now();
    dev.Close();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(3000));
    EXPECT_EQ(status, HIDS_IO_ERROR);
    EXPECT_FALSE(dev.m_bOpened);
}

// What a transfer that was pending comes to, read or write alike: the
// cancel after a time-out can meet a transfer that had just completed (its
// data is in the buffer, or its report was sent) or failed on its own.
TEST(HidBusSetupApi, PendingTransferResultIsWhatTheTransferDidNotWhatTheWaitSaw) {
    constexpr DWORD kAborted = ERROR_OPERATION_ABORTED;
    constexpr DWORD kGone = ERROR_DEVICE_NOT_CONNECTED;
    struct Case {
        const char* what;
        TransferWait wait;
        DWORD waitError;
        bool completed;
        DWORD error;
        std::size_t transferred;
        HidIoResult expected;
    };
    const Case cases[] = {
        {"finished in time", TransferWait::Signalled, 0, true, 0, 65, {HidIo::Ok, 0, 65}},
        {"failed in time", TransferWait::Signalled, 0, false, kGone, 0, {HidIo::Failed, kGone, 0}},
        {"cancelled by another thread", TransferWait::Signalled, 0, false, kAborted, 0, {HidIo::Failed, kAborted, 0}},
        {"timed out, cancelled", TransferWait::TimedOut, 0, false, kAborted, 0, {HidIo::Timeout, 0, 0}},
        {"timed out, completed before the cancel", TransferWait::TimedOut, 0, true, 0, 65, {HidIo::Ok, 0, 65}},
        {"timed out, failed before the cancel", TransferWait::TimedOut, 0, false, kGone, 0, {HidIo::Failed, kGone, 0}},
        {"wait failed, cancelled", TransferWait::Failed, ERROR_INVALID_HANDLE, false, kAborted, 0,
         {HidIo::Failed, ERROR_INVALID_HANDLE, 0}},
        {"wait failed, completed before the cancel", TransferWait::Failed, ERROR_INVALID_HANDLE, true, 0, 9,
         {HidIo::Ok, 0, 9}},
    };
    for (const Case& c : cases) {
        const HidIoResult r = PendingTransferResult(c.wait, c.waitError, c.completed, c.error, c.transferred);
        EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(c.expected.status)) << c.what;
        EXPECT_EQ(r.systemError, c.expected.systemError) << c.what;
        EXPECT_EQ(r.transferred, c.expected.transferred) << c.what;
    }
}

// The two ends of a message-mode pipe opened for overlapped I/O, standing
// in for a device (the backend's transfers work on any such handle).
struct PipePair {
    explicit PipePair(const wchar_t* tag) {
        const std::wstring name =
            std::wstring(L"\\\\.\\pipe\\qx-hidbus-") + tag + L"-" + std::to_wstring(::GetCurrentProcessId());
        server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        if (server != INVALID_HANDLE_VALUE)
            client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED, nullptr);
    }
    ~PipePair() {
        if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
        if (server != INVALID_HANDLE_VALUE) ::CloseHandle(server);
    }
    PipePair(const PipePair&) = delete;
    PipePair& operator=(const PipePair&) = delete;
    bool Open() const { return server != INVALID_HANDLE_VALUE && client != INVALID_HANDLE_VALUE; }
    HidHandle ServerEnd() const { return reinterpret_cast<HidHandle>(server); }
    HidHandle ClientEnd() const { return reinterpret_cast<HidHandle>(client); }

    HANDLE server = INVALID_HANDLE_VALUE;
    HANDLE client = INVALID_HANDLE_VALUE;
};

// Reads with a time-out that runs out again and again while a writer keeps
// sending: some transfers complete just as they are cancelled. Their data
// must come back, not be dropped as a time-out.
TEST(HidBusSetupApi, TransfersThatCompleteAsTheyAreCancelledKeepTheirData) {
    const PipePair pipe(L"test");
    ASSERT_TRUE(pipe.Open());
    const HidHandle serverEnd = pipe.ServerEnd();
    const HidHandle clientEnd = pipe.ClientEnd();

    constexpr std::uint32_t kMessages = 20000;
    HidBusSetupApi bus;
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kMessages; ++i) {
            std::uint8_t message[8] = {};
            std::memcpy(message, &i, sizeof i);
            while (bus.Write(clientEnd, message, sizeof message, 1000).status != HidIo::Ok) {}
            if (i % 4 == 0) std::this_thread::yield();
        }
    });
    std::uint32_t expected = 0;
    int timeouts = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (expected < kMessages && std::chrono::steady_clock::now() < deadline) {
        std::uint8_t buffer[8] = {};
        const HidIoResult r = bus.Read(serverEnd, buffer, sizeof buffer, 0, {});
        if (r.status == HidIo::Timeout) {
            ++timeouts;
            continue;
        }
        ASSERT_EQ(r.status, HidIo::Ok) << r.systemError;
        ASSERT_EQ(r.transferred, sizeof buffer);
        std::uint32_t got = 0;
        std::memcpy(&got, buffer, sizeof got);
        ASSERT_EQ(got, expected) << "messages lost";
        ++expected;
    }
    writer.join();
    EXPECT_EQ(expected, kMessages);
    EXPECT_GT(timeouts, 0);  // the time-out did run out while the writer was busy
}

// A read that starts after a cancel its reader had not seen ends at once
// instead of waiting without end; one that saw every cancel gets its data.
TEST(HidBusSetupApi, ReadAfterAMissedCancelEndsAtOnce) {
    const PipePair pipe(L"watch");
    ASSERT_TRUE(pipe.Open());
    const HidHandle serverEnd = pipe.ServerEnd();
    const HidHandle clientEnd = pipe.ClientEnd();
    HidBusSetupApi bus;
    std::atomic<std::uint32_t> cancels{1};

    std::uint8_t buffer[8] = {};
    const auto start = std::chrono::steady_clock::now();
    const HidIoResult missed = bus.Read(serverEnd, buffer, sizeof buffer, kHidInfinite, CancelWatch{&cancels, 0});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(missed.status, HidIo::Failed);

    const std::uint8_t message[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(bus.Write(clientEnd, message, sizeof message, 1000).status, HidIo::Ok);
    const HidIoResult seen = bus.Read(serverEnd, buffer, sizeof buffer, 1000, CancelWatch{&cancels, 1});
    ASSERT_EQ(seen.status, HidIo::Ok) << seen.systemError;
    EXPECT_EQ(std::memcmp(buffer, message, sizeof message), 0);
}

}  // namespace
}  // namespace qx::device
