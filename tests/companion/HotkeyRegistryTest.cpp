// KVHotkey.dll settings: values round-trip through the registry below the
// main key, whatever the family; the caller's buffer room is never passed;
// a missing or unusable value leaves the buffer as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "companion/KVHotkey.h"
#include "WaitFor.h"

namespace {

constexpr wchar_t kPattern = 0xABCD;

// A throwaway main key Software\QXHotkeyTest\<random>, removed afterwards.
class HotkeyRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        m_key = L"Software\\QXHotkeyTest\\" + std::to_wstring(std::random_device{}());
        SetMainRegKey((m_key + L"\\").c_str());  // the trailing backslash of Profile.sys is allowed
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QXHotkeyTest");  // only when empty
    }

    // Stores raw registry data, bypassing the library.
    void SetRaw(const wchar_t* section, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (m_key + L"\\" + section).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::wstring m_key;
};

TEST_F(HotkeyRegistry, WrittenValuesAreReadBackAsRegSzWhateverTheFamily) {
    struct Case {
        const wchar_t* section;
        const wchar_t* name;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"Settings", L"LanguageFilePath", L"C:\\Program Files\\QX\\Lang\\fr_FR.xml"},
        {L"Settings", L"EnableHotkey", L"0"},
        {L"Settings", L"WhiteboardWidth", L"3580"},
        {L"Hotkey", L"HotkeyButtonSize", L"2"},
        {L"WhiteBoard", L"BOARD-0042", L"00A1FF"},
        {L"Settings", L"AutoRun", L""},  // an empty text exists too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qx::test::Utf8(c.name));
        ASSERT_TRUE(WriteRegKey(c.name, c.value, c.section));
        for (int family : {0, 1, 2}) {
            std::vector<wchar_t> buffer(2048, L'\0');
            ASSERT_TRUE(QueryRegKey(c.name, buffer.data(), c.section, family)) << "family " << family;
            EXPECT_EQ(std::wstring(buffer.data()), c.value) << "family " << family;
        }
        // Where the value lives: HKCU\<main key>\<section>, as REG_SZ.
        DWORD type = 0;
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (m_key + L"\\" + c.section).c_str(), c.name, RRF_RT_ANY, &type,
                               nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    }
    // A later write replaces the text.
    ASSERT_TRUE(WriteRegKey(L"EnableHotkey", L"1", L"Settings"));
    wchar_t buffer[1024] = {};
    ASSERT_TRUE(QueryRegKey(L"EnableHotkey", buffer, L"Settings", 0));
    EXPECT_STREQ(buffer, L"1");
}

TEST_F(HotkeyRegistry, MissingOrUnusableValuesLeaveTheBufferUntouched) {
    WriteRegKey(L"Present", L"x", L"Settings");
    const std::uint8_t binary[] = {1, 2, 3, 4};
    SetRaw(L"Settings", L"Binary", REG_BINARY, binary, sizeof binary);

    struct Case {
        const wchar_t* name;
        const wchar_t* section;
    };
    const Case cases[] = {
        {L"Absent", L"Settings"},     // no such value
        {L"Present", L"NoSection"},   // no such section
        {L"Present", L"Hotkey"},      // the value is in another section
        {L"Binary", L"Settings"},     // not text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qx::test::Utf8(std::wstring(c.section) + L"\\" + c.name));
        std::vector<wchar_t> buffer(1024, kPattern);
        EXPECT_FALSE(QueryRegKey(c.name, buffer.data(), c.section, 0));
        EXPECT_EQ(buffer, std::vector<wchar_t>(1024, kPattern));
    }
    // Null arguments are refused, not dereferenced.
    wchar_t buffer[16] = {};
    EXPECT_FALSE(QueryRegKey(nullptr, buffer, L"Settings", 0));
    EXPECT_FALSE(QueryRegKey(L"Present", nullptr, L"Settings", 0));
    EXPECT_FALSE(QueryRegKey(L"Present", buffer, nullptr, 0));
    EXPECT_FALSE(WriteRegKey(L"Present", nullptr, L"Settings"));
}

// The caller's buffer holds 1024 wide characters (2048 for the language file
// path) with the terminator. A guard area after it must survive any value.
TEST_F(HotkeyRegistry, ValuesNeverOverflowTheCallersRoom) {
    struct Case {
        const wchar_t* name;
        std::size_t room;
        std::size_t length;
        bool fits;
    };
    const Case cases[] = {
        {L"UsageRecord", 1024, 1023, true},
        {L"UsageRecord", 1024, 1024, false},
        {L"UsageRecord", 1024, 5000, false},
        {L"LanguageFilePath", 2048, 2047, true},
        {L"languagefilepath", 2048, 2047, true},  // value names ignore case
        {L"LanguageFilePath", 2048, 2048, false},
    };
    constexpr std::size_t kGuard = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(qx::test::Utf8(c.name) + " length " + std::to_string(c.length));
        std::wstring value(c.length, L'v');
        value.back() = L'e';
        ASSERT_TRUE(WriteRegKey(c.name, value.c_str(), L"Settings"));

        std::vector<wchar_t> memory(c.room + kGuard, kPattern);
        const BOOL found = QueryRegKey(c.name, memory.data(), L"Settings", 0);
        EXPECT_EQ(found != FALSE, c.fits);
        for (std::size_t i = c.room; i < memory.size(); ++i) ASSERT_EQ(memory[i], kPattern) << "guard at " << i;
        if (c.fits) {
            EXPECT_EQ(std::wstring(memory.data()), value);
        } else {
            EXPECT_EQ(memory[0], kPattern);  // refused: untouched
        }
    }
}

// Values an administrator put there by hand: text without its terminator is
// still handed back terminated; a number is handed back as decimal text.
TEST_F(HotkeyRegistry, HandWrittenValuesComeBackAsTerminatedText) {
    const wchar_t unterminated[] = {L'1', L'2', L'3'};
    SetRaw(L"Settings", L"WhiteboardWidth", REG_SZ, unterminated, sizeof unterminated);
    const DWORD number = 4096;
    SetRaw(L"Settings", L"WhiteboardHeight", REG_DWORD, &number, sizeof number);

    std::vector<wchar_t> buffer(1024, kPattern);
    ASSERT_TRUE(QueryRegKey(L"WhiteboardWidth", buffer.data(), L"Settings", 1));
    EXPECT_EQ(std::wstring(buffer.data()), L"123");
    ASSERT_TRUE(QueryRegKey(L"WhiteboardHeight", buffer.data(), L"Settings", 2));
    EXPECT_EQ(std::wstring(buffer.data()), L"4096");
}

}  // namespace
