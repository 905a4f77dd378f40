// KVWireless.dll as the driver calls it: the query operations write their
// receiver commands, CompareID accepts only the paired pen, and the pairing
// window shows the receiver and its pen in the language of the file given,
// and pairs a new pen against a receiver played by the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WaitFor.h"
#include "companion/KVWireless.h"
#include "companion/WirelessProtocol.h"
#include "support/Screenshot.h"

namespace {

namespace wl = qx::companion::wireless;
using qx::device::WirelessDeviceInfo;
using qx::test::HasChildText;
using qx::test::WaitFor;
using qx::test::WindowText;

// Control id of the pair button; the test posts a BN_CLICKED for it instead of clicking.
constexpr int kPairButton = 1014;  // IDC_WL_PAIR

// Guards g_written, which Record fills from whichever thread the library writes on, including the
// window's UI thread.
std::mutex g_mutex;
std::vector<std::vector<unsigned char>> g_written;
// The receiver the test plays: answers the pairing commands through RawData.
std::atomic<bool> g_answerPairing{false};

// Builds a receiver reply laid out like a device report and pushes it into the library through
// RawData, as if it had been read from the receiver. Only 64 of the 65 bytes are passed.
void Answer(std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, const std::uint8_t* id = nullptr,
            const char* name = nullptr) {
    unsigned char r[65] = {0x08, 0xAA, b2, b3, b4};
    if (id) std::memcpy(r + 5, id, 12);
    if (name) std::memcpy(r + 17, name, std::strlen(name));
    RawData(r, 64);
}

const std::uint8_t kNewPen[12] = {0x50, 0x45, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};

// Serves as the driver's write function. It keeps a copy of every report and returns 1, so every
// write counts as done.
int Record(unsigned char* report, int length) {
    {
        std::lock_guard lock(g_mutex);
        g_written.emplace_back(report, report + length);
    }
    // When a reply is wanted, it is sent from inside the write call on the same thread. The length
    // check guarantees that bytes 3 to 14, which are echoed for a lock, are present.
    if (g_answerPairing && length >= 15 && report[1] == wl::kCommandCode) {
        switch (static_cast<wl::Op>(report[2])) {
            case wl::Op::kPairingOn: Answer(0xF7, 0x80, 1); break;
            // Confirms the lock by echoing the 12-byte pen id from command bytes 3 to 14, which is
            // the match the library needs before it counts the pen as paired.
            case wl::Op::kLock: Answer(0xF6, 0x80, 1, report + 3); break;
            default: break;
        }
    }
    return 1;
}

// Returns a copy taken under the lock, so assertions run without holding the mutex while another
// thread may still write.
std::vector<std::vector<unsigned char>> Written() {
    std::lock_guard lock(g_mutex);
    return g_written;
}

// A file of data/ as the Windows path the driver would pass.
std::wstring DataFile(const char* relative) {
    const std::string path = std::string(QX_DATA_DIR) + relative;
    std::wstring wide(path.begin(), path.end());
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // For example, a data directory "/src/data" and "/Lang/de_DE.xml" become
    // "Z:\src\data\Lang\de_DE.xml". Each char is widened as is.
    return L"Z:" + wide;
}

// Zero-fills the 12-byte field, then copies the text without its terminator.
void Field(std::uint8_t* to, const char* text) {
    std::memset(to, 0, 12);
    std::memcpy(to, text, std::strlen(text));
}

TEST(Wireless, CompareIdAcceptsOnlyThePairedPen) {
    WirelessDeviceInfo transmitter;
    const unsigned char identity[12] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    std::memcpy(transmitter.Identity, identity, sizeof identity);
    unsigned char other[12];
    std::memcpy(other, identity, sizeof other);
    // The two identities differ only in their last byte, so any accepted match must cover all 12
    // bytes.
    other[11] = 0xC1;
    const unsigned char zero[12] = {};
    EXPECT_NE(CompareID(identity, &transmitter), 0);
    EXPECT_EQ(CompareID(other, &transmitter), 0);
    EXPECT_EQ(CompareID(nullptr, &transmitter), 0);
    EXPECT_EQ(CompareID(identity, nullptr), 0);
    const WirelessDeviceInfo unknown;
    EXPECT_EQ(CompareID(zero, &unknown), 0);  // no pen paired
}

TEST(Wireless, EachQueryWritesItsCommand) {
    WirelessDeviceInfo receiver;
    WirelessDeviceInfo transmitter;
    Field(transmitter.Identity, "PEN-1");
    const unsigned char identifier[12] = {9, 8, 7};
    {
        std::lock_guard lock(g_mutex);
        // Other tests also write through Record, so the log is cleared before counting this test's
        // six reports.
        g_written.clear();
    }
    QueryReceiverVersion(&Record, 1);
    QueryReceiverID(&Record);
    QueryReceiverName(&Record);
    QueryReceiverLockInfo(&Record);
    QueryTransmitterName(&Record, &transmitter);
    LockTransmitter(&Record, &receiver, identifier);
    // Null pointers are safe and write nothing.
    QueryTransmitterName(&Record, nullptr);
    LockTransmitter(&Record, nullptr, nullptr);
    SetDeviceInfo(nullptr, nullptr);
    RawData(nullptr, -1);
    EXPECT_EQ(IsWirelessSetting(), 0);

    const auto written = Written();
    // The null calls above add nothing, so there are exactly six reports, one per query, in call
    // order with ops 1 to 6.
    ASSERT_EQ(written.size(), 6u);
    const std::uint8_t ops[] = {1, 2, 3, 4, 5, 6};
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i].size(), 64u);
        EXPECT_EQ(written[i][0], 0x08);
        EXPECT_EQ(written[i][1], 0xAB);
        EXPECT_EQ(written[i][2], ops[i]);
        EXPECT_EQ(written[i][63], 0x55);
    }
    // The transmitter-name query carries the transmitter's identity, and the lock carries the
    // identifier passed in, both at bytes 3 to 14.
    EXPECT_EQ(std::memcmp(written[4].data() + 3, transmitter.Identity, 12), 0);
    EXPECT_EQ(std::memcmp(written[5].data() + 3, identifier, 12), 0);
}

// The window on a thread of its own with a message loop, as on the
// driver's UI thread.
class PairingWindowTest : public ::testing::Test {
protected:
    // Device info is set on the test thread before the UI thread starts. The receiver's four
    // identity bytes are expected back in the window as the hex text "52435601".
    void Open(const std::wstring& languageFile) {
        WirelessDeviceInfo receiver;
        WirelessDeviceInfo transmitter;
        Field(receiver.Identity, "\x52\x43\x56\x01");
        Field(receiver.Detail, "QX Receiver");
        receiver.WirelessId = 35;
        receiver.TransmitterPresent = 1;
        Field(transmitter.Identity, "PEN-1");
        Field(transmitter.Detail, "QX Pen 1");
        SetDeviceInfo(&receiver, &transmitter);
        m_ui = std::thread([this, languageFile] {
            m_threadId = GetCurrentThreadId();
            // An empty language file is passed as null, and the tests expect English texts in that
            // case.
            WirelessSetup(languageFile.empty() ? nullptr : languageFile.c_str(), &Record, nullptr);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(m_window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        });
        // Polls until the UI thread has a visible window, storing it in m_window as a side effect
        // of the condition.
        ASSERT_TRUE(WaitFor([&] { return (m_window = Find()) != nullptr; })) << "no pairing window";
    }
    HWND Find() {
        HWND found = nullptr;
        // m_threadId stays 0 until the UI thread has started, so it is atomic because both threads
        // touch it.
        if (m_threadId == 0) return nullptr;
        EnumThreadWindows(
            m_threadId,
            [](HWND window, LPARAM out) {
                // Hidden windows of the thread are skipped, and the first visible one ends the
                // enumeration.
                if (!IsWindowVisible(window)) return TRUE;
                *reinterpret_cast<HWND*>(out) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    void TearDown() override {
        // WM_CLOSE is sent, so the window has handled it before WM_QUIT is posted to end the
        // GetMessageW loop and the thread is joined.
        if (m_window) SendMessageW(m_window, WM_CLOSE, 0, 0);
        if (m_ui.joinable()) {
            PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
            m_ui.join();
        }
        // Reset here so that Record in later tests writes without answering.
        g_answerPairing = false;
        EXPECT_EQ(IsWirelessSetting(), 0) << "closing the window ends the setting";
    }
    std::thread m_ui;
    std::atomic<DWORD> m_threadId{0};
    HWND m_window = nullptr;
};

TEST_F(PairingWindowTest, ShowsTheReceiverAndThePairedPenInEnglish) {
    Open(L"");
    EXPECT_EQ(WindowText(m_window), L"Wireless Settings");
    EXPECT_NE(IsWirelessSetting(), 0);
    EXPECT_TRUE(WaitFor([&] { return HasChildText(m_window, L"QX Pen 1 is paired."); }));
    EXPECT_TRUE(HasChildText(m_window, L"QX Receiver"));
    // The receiver identity bytes set in Open, shown as hexadecimal digits.
    EXPECT_TRUE(HasChildText(m_window, L"52435601"));
    EXPECT_TRUE(HasChildText(m_window, L"Pair a new pen"));
    qx::test::PaintAndSaveScreenshot(m_window, L"wireless_window_en");
}

TEST_F(PairingWindowTest, ShowsItsTextsInGerman) {
    Open(DataFile("/Lang/de_DE.xml"));
    EXPECT_EQ(WindowText(m_window), L"Funkeinstellungen");
    EXPECT_TRUE(WaitFor([&] { return HasChildText(m_window, L"QX Pen 1 ist gekoppelt."); }));
    EXPECT_TRUE(HasChildText(m_window, L"Neuen Stift koppeln"));
    qx::test::PaintAndSaveScreenshot(m_window, L"wireless_window_de");
}

TEST_F(PairingWindowTest, PairsANewPenFromItsButton) {
    // Set before Open so that Record answers the pairing-on command the button sends.
    g_answerPairing = true;
    Open(L"");
    // The click leads to a pairing-on write, which Record answers at once, and that answer is what
    // brings up the waiting text.
    PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(kPairButton, BN_CLICKED), 0);
    ASSERT_TRUE(WaitFor([&] { return HasChildText(m_window, L"Press the pair button on the pen now."); }));
    qx::test::PaintAndSaveScreenshot(m_window, L"wireless_window_waiting");
    // The lock command that follows is answered inside Record with the same new pen id, which lets
    // the window reach the paired texts.
    Answer(0xF7, 0x81, 1, kNewPen, "QX Pen 2");  // the pen's pair button
    EXPECT_TRUE(WaitFor([&] { return HasChildText(m_window, L"QX Pen 2 is now paired with this receiver."); }));
    EXPECT_TRUE(HasChildText(m_window, L"QX Pen 2 is paired."));
    qx::test::PaintAndSaveScreenshot(m_window, L"wireless_window_paired");
}

}  // namespace
