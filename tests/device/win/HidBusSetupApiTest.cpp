// The SetupAPI backend on the system's own HID devices (under Wine: a
// virtual mouse and keyboard of vendor 0x845E). None of them is a board of
// the shipped catalogue; opening one and reading from it times out cleanly,
// and a close from another thread ends a pending read at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "device/DeviceCatalogue.h"
#include "device/HIDDevice.h"
#include "device/win/HidBusSetupApi.h"

namespace qx::device {
namespace {

class RealClock : public platform::IClock {
public:
    std::uint32_t TickCount() override {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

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
    RealClock clock;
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

}  // namespace
}  // namespace qx::device
