// Code-page conversion, error texts and file opening of the platform backend.
// The same expectations hold for the iconv backend and for Win32 (under Wine).
#include "platform/SystemText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace qx::platform {
namespace {

// MultiByteToUtf16 takes an int length, and the texts in these tests are far below INT_MAX.
int Length(std::string_view bytes) { return static_cast<int>(bytes.size()); }

// With a null buffer and size 0, the call returns the number of UTF-16 units the conversion needs.
int Count(unsigned codePage, std::string_view bytes) {
    return MultiByteToUtf16(codePage, bytes.data(), Length(bytes), nullptr, 0);
}

// Counts, then converts into a buffer of exactly that size.
std::u16string Convert(unsigned codePage, std::string_view bytes) {
    const int count = Count(codePage, bytes);
    if (count <= 0) return {};
    // Filled with '#' so that any unit the conversion leaves unwritten shows up in a failed
    // comparison.
    std::u16string text(static_cast<std::size_t>(count), u'#');
    const int written = MultiByteToUtf16(codePage, bytes.data(), Length(bytes), text.data(), count);
    EXPECT_EQ(written, count) << "counting and converting disagree for code page " << codePage;
    // Clamps a negative or zero result to an empty string, so the comparison that follows reports
    // the mismatch instead of resizing to a huge size.
    text.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return text;
}

std::string Hex(std::u16string_view text) {
    std::string hex;
    char unit[8];
    for (const char16_t c : text) {
        std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(c));
        hex += unit;
    }
    return hex;
}

struct Case {
    unsigned codePage;
    std::string_view bytes;
    std::u16string_view expected;
};

// Code page 0 is the ANSI code page, so that case uses ASCII only and gives the same result on
// every system. The second 1252 row expects bytes with no characters of their own to map to the C1
// controls of the same value. Code pages 1251 and 20866 turn different bytes into the same
// Cyrillic text.
TEST(SystemTextTest, ConvertsCodePagesToUtf16) {
    const Case cases[] = {
        {0, "plain text", u"plain text"},
        {1252, "a\x80\x9f\xe9", u"a\u20ac\u0178\u00e9"},
        {1252, "\x81\x8d\x8f\x90\x9d", u"\u0081\u008d\u008f\u0090\u009d"},  // no characters of their own
        {28591, "\x80\xe9\xff", u"\u0080\u00e9\u00ff"},
        {1251, "\xcf\xf0\xe8", u"\u041f\u0440\u0438"},
        {20866, "\xf0\xd2\xc9", u"\u041f\u0440\u0438"},
        {932, "\x82\xa0\x83\x41 \xb1", u"\u3042\u30a2 \uff71"},
        {936, "\xc4\xe3\xba\xc3", u"\u4f60\u597d"},
        {949, "\xb0\xa1", u"\uac00"},
        {950, "\xa4\xa4", u"\u4e2d"},
        {65001, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u"a\u00e9\u20ac\U0001F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.codePage, c.bytes), c.expected) << "code page " << c.codePage << ":" << Hex(c.expected);
}

// Every case expects counting and converting to agree on the number of replacements, which Convert
// checks. In the 932 case, the lead byte and the space after it become one U+30FB together, so the
// space does not appear in the output.
TEST(SystemTextTest, InvalidSequencesAreReplacedAndConversionGoesOn) {
    const Case cases[] = {
        {65001, "a\xff" "b", u"a\ufffd" "b"},
        {65001, "a\xe2\x82" "b", u"a\ufffd" "b"},  // sequence cut short
        {65001, "a\x80\x80" "b", u"a\ufffd\ufffd" "b"},  // stray continuation bytes
        {65001, "ok\xe2\x82", u"ok\ufffd"},  // cut short by the end of the text
        {932, "\x81\x20" "A", u"\u30fb" "A"},  // lead byte with an invalid trail byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.codePage, c.bytes), c.expected) << "code page " << c.codePage << ":" << Hex(c.expected);
}

// 30000 repetitions of three bytes plus the two bad bytes make 90002 input bytes, and 60001
// expected units.
TEST(SystemTextTest, LongTextsConvertCompletely) {
    // Long enough to cross any internal buffer, with a bad byte in the middle.
    std::string shiftJis;
    std::u16string expected;
    for (int i = 0; i < 30000; ++i) {
        shiftJis += "\x82\xa0z";
        expected += u"\u3042z";
        if (i == 15000) {
            shiftJis += "\x81\x20";
            expected += u"\u30fb";
        }
    }
    EXPECT_EQ(Convert(932, shiftJis), expected);

    // Each of the 100000 bad bytes is replaced on its own, so the output is exactly as long as the
    // input.
    const std::string badUtf8(100000, '\xff');
    EXPECT_EQ(Convert(65001, badUtf8), std::u16string(100000, u'\ufffd'));
}

// Code pages 1200, 1201, 12000, 12001 and 65005 are UTF-16 and UTF-32 rather than byte encodings,
// and 4242 and 99999 are not code pages, so this function converts none of them, whether counting
// or writing. A length of -1 gives 0 as well: it does not mean a null-terminated input here.
TEST(SystemTextTest, UnconvertibleCodePagesAndEmptyInputGiveZero) {
    char16_t out[16];
    for (const unsigned codePage : {1200u, 1201u, 12000u, 12001u, 65005u, 4242u, 99999u}) {
        EXPECT_EQ(MultiByteToUtf16(codePage, "ab", 2, nullptr, 0), 0) << codePage;
        EXPECT_EQ(MultiByteToUtf16(codePage, "ab", 2, out, 16), 0) << codePage;
    }
    EXPECT_EQ(MultiByteToUtf16(65001, "ab", 0, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToUtf16(65001, "ab", 0, out, 16), 0);
    EXPECT_EQ(MultiByteToUtf16(65001, "ab", -1, out, 16), 0);
}

TEST(SystemTextTest, TooSmallBufferGivesZero) {
    char16_t out[8];
    for (const unsigned codePage : {1252u, 932u, 65001u}) {
        // The two Shift_JIS characters take 4 bytes and need 2 units; "abcd" needs 4 units in both
        // other code pages.
        const std::string_view bytes = codePage == 932 ? "\x82\xa0\x82\xa2" : "abcd";
        const int needed = Count(codePage, bytes);
        ASSERT_GT(needed, 1);
        // A buffer one unit short gives 0 rather than a partial count. A non-null buffer of size 0
        // also gives 0, so counting needs the null pointer.
        EXPECT_EQ(MultiByteToUtf16(codePage, bytes.data(), Length(bytes), out, needed - 1), 0) << codePage;
        EXPECT_EQ(MultiByteToUtf16(codePage, bytes.data(), Length(bytes), out, 0), 0) << codePage;
        EXPECT_EQ(MultiByteToUtf16(codePage, bytes.data(), Length(bytes), out, needed), needed) << codePage;
    }
    // A surrogate pair does not fit in the last single unit.
    EXPECT_EQ(MultiByteToUtf16(65001, "a\xf0\x9f\x98\x80", 5, out, 2), 0);
}

// Each thread alternates between 932 and 936, and neighbouring threads start on different ones,
// because (i + t) % 2 differs between them. So both code pages are in use at the same moment.
// Failures go into one slot per thread, so the threads share no counter.
TEST(SystemTextTest, ConvertsOnSeveralThreadsAtOnce) {
    const std::string shiftJis = "\x82\xa0\x83\x41";
    const std::string gbk = "\xc4\xe3\xba\xc3";
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const bool even = (i + static_cast<int>(t)) % 2 == 0;
                char16_t out[4] = {};
                const std::string& bytes = even ? shiftJis : gbk;
                const int written = MultiByteToUtf16(even ? 932 : 936, bytes.data(), 4, out, 4);
                const std::u16string_view expected = even ? u"\u3042\u30a2" : u"\u4f60\u597d";
                if (written != 2 || std::u16string_view(out, 2) != expected) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const int f : failures) EXPECT_EQ(f, 0);
}

TEST(SystemTextTest, OpensFilesByUtf16Path) {
    const test::TempDir dir;
    // The name is given as UTF-8 bytes with non-ASCII characters, and the UTF-16 path returned is
    // what OpenFileForRead must handle.
    const std::u16string path = dir.Write("caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.xml", "<a/>");
    std::FILE* file = OpenFileForRead(path);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    // Asks for 8 bytes and expects 4, which shows that the file holds exactly what was written.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
    EXPECT_EQ(std::string_view(buffer, 4), "<a/>");
    std::fclose(file);

    // A null character ends no file name: the part before it is not opened.
    const std::u16string plain = dir.Write("plain.xml", "x");
    // plain.xml exists, so opening it here would mean the path was cut at the null; the test
    // expects nullptr instead.
    std::FILE* truncated = OpenFileForRead(plain + std::u16string(1, u'\0') + u"junk");
    EXPECT_EQ(truncated, nullptr);
    if (truncated != nullptr) std::fclose(truncated);
}

TEST(SystemTextTest, MissingFileGivesOneLineSystemText) {
    const test::TempDir dir;
    EXPECT_EQ(OpenFileForRead(dir.PathOf("absent.xml")), nullptr);
    // Read straight after the failing open, before any other call can replace the error.
    const unsigned error = LastSystemError();
    EXPECT_NE(error, 0u);
    const std::u16string text = SystemErrorText(error);
    EXPECT_FALSE(text.empty());
    // The message must be non-empty, shorter than 100 units and contain no CR or LF, so that it
    // fits on one line of a report.
    EXPECT_LT(text.size(), 100u);
    EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);
}

}  // namespace
}  // namespace qx::platform
