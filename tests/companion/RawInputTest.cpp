// KVRawInput.dll: the delivery thread and its message-only window start and
// stop cleanly, registration for a device answers without hanging, and the
// reports of a WM_INPUT block are cut out within its bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "companion/KVRawInput.h"
#include "companion/win/RawHidReports.h"

namespace {

void IgnoreReport(unsigned char*, int) {}

DWORD WindowThread(HWND window) {
    return GetWindowThreadProcessId(window, nullptr);
}

bool ThreadEnded(DWORD threadId) {
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    if (!thread) return true;  // gone altogether
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

TEST(RawInput, StartsAMessageOnlyWindowOnItsOwnThreadAndShutsItDown) {
    for (int round = 0; round < 2; ++round) {  // the library can be started again after a shutdown
        SCOPED_TRACE(round);
        UINT message = 0;
        const HWND window = StartLibrary(&IgnoreReport, &message);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_GE(message, 0xC000U) << "a registered window message";
        EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"KVRawInput.Receiver", nullptr), window);
        const DWORD thread = WindowThread(window);
        EXPECT_NE(thread, GetCurrentThreadId());

        UINT again = 0;
        EXPECT_EQ(StartLibrary(&IgnoreReport, &again), window) << "a second start keeps the running thread";
        EXPECT_EQ(again, message);

        ShutdownLibrary();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(ThreadEnded(thread));
    }
    ShutdownLibrary();  // harmless when not running
    EXPECT_FALSE(RegisterRawInput(0x845E, 0x0001)) << "nothing to register with after a shutdown";
}

// Wine shows two HID devices of its own (vendor 0x845E, products 1 and 2);
// whether raw input lists them as HID collections depends on the Wine
// version, so registration may succeed or fail, but it must answer, and the
// refresh message must be handled.
TEST(RawInput, RegistrationAndRefreshAnswerForPresentAndAbsentDevices) {
    UINT message = 0;
    const HWND window = StartLibrary(&IgnoreReport, &message);
    ASSERT_NE(window, nullptr);
    const BOOL mouse = RegisterRawInput(0x845E, 0x0001);
    const BOOL keyboard = RegisterRawInput(0x845E, 0x0002);
    std::printf("Wine HID devices registered: mouse %d, keyboard %d\n", mouse, keyboard);
    EXPECT_FALSE(RegisterRawInput(0x1234, 0x5678)) << "no such device";

    DWORD_PTR result = 1;
    EXPECT_TRUE(SendMessageTimeoutW(window, message, 0, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(result, 0U) << "the absent device named last has no collection to register again";
    ShutdownLibrary();
    EXPECT_FALSE(IsWindow(window));
}

// A WM_INPUT block as GetRawInputData returns it: header, RAWHID, reports.
std::vector<BYTE> HidBlock(DWORD type, DWORD reportSize, DWORD count, std::size_t reportBytesPresent) {
    constexpr std::size_t kReportsAt = offsetof(RAWINPUT, data.hid.bRawData);
    std::vector<BYTE> block(kReportsAt + reportBytesPresent);
    RAWINPUT input{};
    input.header.dwType = type;
    input.data.hid.dwSizeHid = reportSize;
    input.data.hid.dwCount = count;
    std::memcpy(block.data(), &input, kReportsAt);
    for (std::size_t i = 0; i < reportBytesPresent; ++i) block[kReportsAt + i] = static_cast<BYTE>(i);
    return block;
}

TEST(RawInput, HidReportsAreCutWithinTheBlock) {
    struct Case {
        const char* what;
        DWORD type;
        DWORD reportSize;
        DWORD count;
        std::size_t bytesPresent;
        int expected;
    };
    const Case cases[] = {
        {"two reports", RIM_TYPEHID, 3, 2, 6, 2},
        {"count claims more than present", RIM_TYPEHID, 3, 1000000, 7, 2},
        {"count overflowing size times count", RIM_TYPEHID, 0x80000000U, 0xFFFFFFFFU, 8, 0},
        {"empty report size", RIM_TYPEHID, 0, 4, 8, 0},
        {"no reports", RIM_TYPEHID, 64, 0, 0, 0},
        {"mouse input", RIM_TYPEMOUSE, 3, 2, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> block = HidBlock(c.type, c.reportSize, c.count, c.bytesPresent);
        std::vector<std::vector<BYTE>> reports;
        const int delivered = qx::companion::ForEachHidReport(block.data(), block.size(), [&](BYTE* report, int length) {
            reports.emplace_back(report, report + length);
        });
        EXPECT_EQ(delivered, c.expected);
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(c.expected));
        for (std::size_t i = 0; i < reports.size(); ++i) {
            ASSERT_EQ(reports[i].size(), c.reportSize);
            EXPECT_EQ(reports[i][0], static_cast<BYTE>(i * c.reportSize));
        }
    }
    // A block shorter than its own header.
    std::vector<BYTE> block = HidBlock(RIM_TYPEHID, 3, 2, 6);
    EXPECT_EQ(qx::companion::ForEachHidReport(block.data(), 8, [](BYTE*, int) { FAIL(); }), 0);
    EXPECT_EQ(qx::companion::ForEachHidReport(nullptr, 100, [](BYTE*, int) { FAIL(); }), 0);
}

}  // namespace
