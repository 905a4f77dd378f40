// qxtool's view of Windows: settings read from the current user's registry
// the way the hotkey companion library reads them, the Run entry, and the
// HID devices present (Wine shows two of its own).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win/DiagSystemWin.h"

namespace qx::tool {
namespace {

// Test key under the current user; SetUp and TearDown delete its whole parent tree, so each test
// starts from an empty key and leaves nothing behind.
constexpr wchar_t kKey[] = L"Software\\QXDiagWinTest\\Settings";
// The per-user Run key; the second test writes one value named QXDiagWinTest there, and TearDown
// removes it even when the test stopped early.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class DiagSystemWinTest : public ::testing::Test {
protected:
    // Deleting first clears what an aborted run left behind; the key is opened with KEY_SET_VALUE
    // only, because the fixture only writes and all reading goes through DiagSystemWin.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QXDiagWinTest");
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // m_key stays null when SetUp's create failed, so it is closed only when it was opened,
        // and before its tree is deleted.
        if (m_key) ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QXDiagWinTest");
        HKEY run = nullptr;
        // Opening fails when the Run key does not exist, and then there is no value to delete.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
            ::RegDeleteValueW(run, L"QXDiagWinTest");
            ::RegCloseKey(run);
        }
    }
    // The size is in bytes, exactly as stored; an ASSERT inside this void helper returns from the
    // helper only, not from the calling test.
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(::RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    void SetText(const wchar_t* name, const std::wstring& text) {
        // The size counts the terminator: the 17 characters of "C:\Lang\de_DE.xml" become 18 wide
        // characters, 36 bytes.
        Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    HKEY m_key = nullptr;
    // The object under test, built fresh with each fixture, so no state passes from one test to
    // the next.
    DiagSystemWin m_system;
};

TEST_F(DiagSystemWinTest, ReadsSettingsAsTheCompanionLibraryDoes) {
    SetText(L"Text", L"C:\\Lang\\de_DE.xml");
    const DWORD number = 7;
    Set(L"Number", REG_DWORD, &number, sizeof number);
    const BYTE bytes[] = {1, 2};
    Set(L"Binary", REG_BINARY, bytes, sizeof bytes);
    // Stored without its terminator, and with text after a null.
    const wchar_t unterminated[] = {L'4', L'2'};
    // Two wide characters make 4 bytes, with no null among them.
    Set(L"Unterminated", REG_SZ, unterminated, sizeof unterminated);
    const wchar_t embedded[] = L"1\0junk";
    // sizeof takes the literal's six characters plus its own terminator, 14 bytes, so the stored
    // data really holds text after the first null.
    Set(L"Embedded", REG_SZ, embedded, sizeof embedded);
    SetText(L"Long", std::wstring(1024, L'x'));

    const std::u16string key = u"Software\\QXDiagWinTest\\Settings";
    EXPECT_EQ(m_system.ReadUserValue(key, u"Text", 1024), u"C:\\Lang\\de_DE.xml");
    // A REG_DWORD comes back as its decimal text.
    EXPECT_EQ(m_system.ReadUserValue(key, u"Number", 1024), u"7");
    // Binary data yields no value, the same result as a missing one.
    EXPECT_EQ(m_system.ReadUserValue(key, u"Binary", 1024), std::nullopt);
    EXPECT_EQ(m_system.ReadUserValue(key, u"Unterminated", 1024), u"42");
    // Reading stops at the first null, so "junk" is dropped.
    EXPECT_EQ(m_system.ReadUserValue(key, u"Embedded", 1024), u"1");
    EXPECT_EQ(m_system.ReadUserValue(key, u"Missing", 1024), std::nullopt);
    // 1024 characters and the terminator do not fit in 1024; they do in 2048.
    EXPECT_EQ(m_system.ReadUserValue(key, u"Long", 1024), std::nullopt);
    EXPECT_EQ(m_system.ReadUserValue(key, u"Long", 2048), std::u16string(1024, u'x'));
    // A key that does not exist yields nullopt, the same as a missing value in an existing key.
    EXPECT_EQ(m_system.ReadUserValue(u"Software\\QXDiagWinTest\\Nothing", u"Text", 1024), std::nullopt);
}

TEST_F(DiagSystemWinTest, ReadsAndDeletesTheRunEntry) {
    HKEY run = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
              ERROR_SUCCESS);
    const std::wstring data = L"\"C:\\Program Files\\QX Hotkey Driver\\QXHotkey.exe\"";
    ::RegSetValueExW(run, L"QXDiagWinTest", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(run);

    // The value comes back exactly as written, with its quotes kept.
    EXPECT_EQ(m_system.ReadRunValue(u"QXDiagWinTest"), u"\"C:\\Program Files\\QX Hotkey Driver\\QXHotkey.exe\"");
    EXPECT_TRUE(m_system.DeleteRunValue(u"QXDiagWinTest"));
    EXPECT_EQ(m_system.ReadRunValue(u"QXDiagWinTest"), std::nullopt);
    // Deleting a value that is already gone still reports success.
    EXPECT_TRUE(m_system.DeleteRunValue(u"QXDiagWinTest"));  // already gone
}

TEST_F(DiagSystemWinTest, ListsTheHidDevicesPresentWithTheirIds) {
    const auto interfaces = m_system.HidInterfaces();
    // Only the enumeration itself must succeed; an empty list passes, and the loop then checks
    // nothing.
    ASSERT_TRUE(interfaces.has_value());
    for (const HidInterfaceInfo& info : *interfaces) {
        EXPECT_FALSE(info.path.empty());
        // On failure the wide path is narrowed character by character to name the device in the
        // message.
        EXPECT_NE(info.vendorId, 0) << std::string(info.path.begin(), info.path.end());
    }
}

TEST_F(DiagSystemWinTest, NoOtherProductOfAnUnknownUpgradeCodeIsInstalled) {
    // Neither code is installed on the test machine, so no related product may be reported.
    EXPECT_FALSE(m_system.OtherRelatedProductInstalled(u"{8E0B5A63-2C4F-4D1B-9F6A-000000000000}", u"{00000000-0000-0000-0000-000000000000}"));
    // The Documents folder must resolve to some path for the current user.
    EXPECT_FALSE(m_system.DocumentsFolder().empty());
}

}  // namespace
}  // namespace qx::tool
