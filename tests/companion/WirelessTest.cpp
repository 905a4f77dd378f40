// KVWireless.dll placeholder: every operation is safe to call as the driver
// calls it, nothing is sent to the board, CompareID matches the announced
// transmitter's identity, and WirelessSetup says pairing is not available.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "WaitFor.h"
#include "companion/KVWireless.h"
#include "support/Screenshot.h"

namespace {

using qx::device::WirelessDeviceInfo;

std::atomic<int> g_writes{0};
int CountWrite(unsigned char*, int) {
    ++g_writes;
    return 1;
}

TEST(Wireless, CompareIdMatchesTheTransmittersIdentity) {
    WirelessDeviceInfo transmitter;
    const unsigned char identity[12] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    std::memcpy(transmitter.Identity, identity, sizeof identity);
    std::memcpy(transmitter.Detail, identity, sizeof identity);  // Detail is not the identity

    unsigned char other[12];
    std::memcpy(other, identity, sizeof other);
    other[11] = 0xC1;
    const unsigned char zero[12] = {};

    EXPECT_NE(CompareID(identity, &transmitter), 0);
    EXPECT_EQ(CompareID(other, &transmitter), 0);
    EXPECT_EQ(CompareID(zero, &transmitter), 0);
    EXPECT_EQ(CompareID(nullptr, &transmitter), 0);
    EXPECT_EQ(CompareID(identity, nullptr), 0);
    // No transmitter announced yet: an all-zero identity matches nothing.
    const WirelessDeviceInfo unknown;
    EXPECT_EQ(CompareID(zero, &unknown), 0);
}

TEST(Wireless, OperationsKeepTheBlocksAndSendNothing) {
    WirelessDeviceInfo receiver;
    WirelessDeviceInfo transmitter;
    receiver.WirelessId = 0x55;
    transmitter.Identity[0] = 1;
    const WirelessDeviceInfo receiverBefore = receiver;
    const WirelessDeviceInfo transmitterBefore = transmitter;
    const unsigned char identifier[12] = {1};
    unsigned char report[65] = {0x08, 0xAA, 0xF3, 0x80, 0x01};

    g_writes = 0;
    QueryReceiverVersion(&CountWrite, 1);
    QueryReceiverID(&CountWrite);
    QueryReceiverName(&CountWrite);
    QueryReceiverLockInfo(&CountWrite);
    QueryTransmitterName(&CountWrite, &transmitter);
    LockTransmitter(&CountWrite, &receiver, identifier);
    SetDeviceInfo(&receiver, &transmitter);
    SetDeviceInfo(nullptr, nullptr);
    QueryTransmitterName(nullptr, nullptr);
    LockTransmitter(nullptr, nullptr, nullptr);
    RawData(report, 65);
    RawData(nullptr, -1);
    EXPECT_EQ(IsWirelessSetting(), 0);
    EXPECT_EQ(g_writes.load(), 0) << "the placeholder writes nothing to the board";
    EXPECT_EQ(std::memcmp(&receiver, &receiverBefore, sizeof receiver), 0);
    EXPECT_EQ(std::memcmp(&transmitter, &transmitterBefore, sizeof transmitter), 0);
}

// The message box appears, says pairing is not available, and closes.
TEST(Wireless, SetupSaysPairingIsNotAvailableYet) {
    std::atomic<DWORD> threadId{0};
    std::thread ui([&] {
        threadId = GetCurrentThreadId();
        WirelessSetup(nullptr, &CountWrite, nullptr);
    });
    HWND box = nullptr;
    const bool shown = qx::test::WaitFor([&] {
        EnumThreadWindows(
            threadId.load(),
            [](HWND window, LPARAM found) {
                wchar_t className[16] = {};
                GetClassNameW(window, className, 16);
                if (!IsWindowVisible(window) || std::wstring(className) != L"#32770") return TRUE;
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        return box != nullptr;
    });
    if (shown) {
        EXPECT_EQ(qx::test::WindowText(box), L"Wireless Settings");
        EXPECT_TRUE(qx::test::HasChildText(box, L"not available yet"));
        qx::test::PaintAndSaveScreenshot(box, L"companion_wireless_setup");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    ui.join();
    ASSERT_TRUE(shown) << "no message box appeared";
}

}  // namespace
