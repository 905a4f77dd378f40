// UTF-8 and UTF-16 one code point at a time: well-formed forms at every
// length boundary, and what each decoder makes of ill-formed bytes.
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace qx::unicode {
namespace {

// Each byte becomes " %02X", three characters plus the terminator, which fit byte[4]; the cast
// through unsigned char stops bytes above 0x7F from sign-extending, so 0xC3 prints " C3" and not "
// FFFFFFC3".
std::string Hex(std::string_view bytes) {
    std::string hex;
    char byte[4];
    for (const char c : bytes) {
        std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += byte;
    }
    return hex;
}

// The cases sit on both sides of each UTF-8 length boundary, around the surrogate gap (0xD7FF,
// 0xE000) and at the last code point 0x10FFFF; each is encoded both ways and decoded by all three
// decoders, which must give the length of the whole form.
TEST(UnicodeTest, EveryFormRoundTripsAtEachLengthBoundary) {
    struct Case {
        char32_t codePoint;
        std::string_view utf8;
        std::u16string_view utf16;
    };
    // The first case needs explicit lengths: a view built from "\0" alone would be empty.
    const Case cases[] = {
        {0x00, std::string_view("\0", 1), std::u16string_view(u"\0", 1)},
        {0x41, "A", u"A"},
        {0x7F, "\x7f", u"\x7f"},
        {0x80, "\xc2\x80", u"\x80"},
        {0x7FF, "\xdf\xbf", u"\u07ff"},
        {0x800, "\xe0\xa0\x80", u"\u0800"},
        {0xD7FF, "\xed\x9f\xbf", u"\ud7ff"},
        {0xE000, "\xee\x80\x80", u"\ue000"},
        {0xFFFF, "\xef\xbf\xbf", u"\uffff"},
        {0x10000, "\xf0\x90\x80\x80", u"\U00010000"},
        {0x1F600, "\xf0\x9f\x98\x80", u"\U0001F600"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        // The buffers are sized for the longest forms, 4 bytes and 2 units; the returned count
        // bounds the compared view, so a wrong count shows up as a length mismatch.
        char bytes[4] = {};
        EXPECT_EQ(std::string_view(bytes, static_cast<std::size_t>(EncodeUtf8(c.codePoint, bytes))), c.utf8);
        char16_t units[2] = {};
        EXPECT_EQ(std::u16string_view(units, static_cast<std::size_t>(EncodeUtf16(c.codePoint, units))), c.utf16);

        // On well-formed input the strict and loose decoders must agree; they part only on the
        // ill-formed bytes of the next test.
        for (const DecodedChar d : {DecodeUtf8(c.utf8, 0), DecodeUtf8Loose(c.utf8, 0)}) {
            EXPECT_TRUE(d.valid);
            EXPECT_EQ(d.codePoint, c.codePoint);
            EXPECT_EQ(d.length, c.utf8.size());
        }
        const DecodedChar d = DecodeUtf16(c.utf16, 0);
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.codePoint, c.codePoint);
        EXPECT_EQ(d.length, c.utf16.size());
    }
}

// An unpaired surrogate comes back as its own value with length 1 and valid false, so a caller can
// step past it one unit at a time; only a high unit directly followed by a low one combines, e.g.
// 0xD83D 0xDE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
TEST(UnicodeTest, Utf16KeepsUnpairedSurrogatesAsTheyAreButMarksThem) {
    struct Case {
        std::u16string_view text;
        std::size_t at;
        char32_t codePoint;
        std::size_t length;
        bool valid;
    };
    const Case cases[] = {
        {u"\xd83d\xde00", 0, 0x1F600, 2, true},
        {u"\xd83d\xde00", 1, 0xDE00, 1, false},  // the second half on its own
        {u"\xd83d", 0, 0xD83D, 1, false},         // high surrogate at the end
        {u"\xd83dx", 0, 0xD83D, 1, false},        // ... before a character
        {u"\xd83d\xd83d", 0, 0xD83D, 1, false},   // ... before another high one
        {u"\xde00\xd83d", 0, 0xDE00, 1, false},   // halves in the wrong order
    };
    for (const Case& c : cases) {
        const DecodedChar d = DecodeUtf16(c.text, c.at);
        EXPECT_EQ(d.codePoint, c.codePoint) << c.at;
        EXPECT_EQ(d.length, c.length) << c.at;
        EXPECT_EQ(d.valid, c.valid) << c.at;
    }

    char16_t units[2] = {};
    // A lone surrogate value is written unchanged as one unit, while a value past 0x10FFFF becomes
    // U+FFFD.
    ASSERT_EQ(EncodeUtf16(0xDC00, units), 1);  // a surrogate's value is written as it is
    EXPECT_EQ(units[0], u'\xdc00');
    ASSERT_EQ(EncodeUtf16(0x110000, units), 1);  // no such character
    EXPECT_EQ(units[0], u'\ufffd');
    // 0x1F600 is appended as two units and 0x20AC as one, after the existing "a".
    std::u16string appended = u"a";
    AppendUtf16(appended, 0x1F600);
    AppendUtf16(appended, 0x20AC);
    EXPECT_EQ(appended, u"a\U0001F600\u20ac");

    EXPECT_TRUE(IsHighSurrogate(0xD800) && IsHighSurrogate(0xDBFF) && !IsHighSurrogate(0xDC00));
    EXPECT_TRUE(IsLowSurrogate(0xDC00) && IsLowSurrogate(0xDFFF) && !IsLowSurrogate(0xE000));
    EXPECT_TRUE(IsSurrogate(0xD800) && IsSurrogate(0xDFFF) && !IsSurrogate(0xD7FF) && !IsSurrogate(0xE000));
}

// The strict decoder's length on ill-formed input is the stretch one U+FFFD
// stands for (the native code-page conversion); the loose one fails only
// where the encoding test of text files fails.
TEST(UnicodeTest, IllFormedUtf8ReadsStrictlyAsMaximalSubpartsAndLooselyAsTheEncodingTestDoes) {
    struct Result {
        bool valid;
        char32_t codePoint;  // U+FFFD when not valid
        std::size_t length;  // 0 when the loose decoder fails
    };
    struct Case {
        const char* what;
        std::string_view bytes;
        Result strict;
        Result loose;
    };
    // Strict decoding gives length 1 for each bad start, except a truncated sequence whose bytes
    // so far are all allowed: e2 82 gives 2, f0 9f 98 gives 3, but f4 90 gives 1, since 0x90 may
    // not follow 0xF4. The loose decoder ignores overlong forms and range limits, e.g. f5 80 80 80
    // gives 0x140000. It takes the low six bits of each following byte that has its top bit set,
    // so c3 c3 gives (3 << 6) | 3 = 0xC3, and it fails with length 0 on an ASCII follower, at the
    // end of the input, or on leads 0xF8 and above.
    const Case cases[] = {
        {"overlong 2-byte", "\xc0\x80", {false, 0xFFFD, 1}, {true, 0x00, 2}},
        {"overlong 2-byte, largest", "\xc1\xbf", {false, 0xFFFD, 1}, {true, 0x7F, 2}},
        {"overlong 3-byte", "\xe0\x80\x80", {false, 0xFFFD, 1}, {true, 0x00, 3}},
        {"overlong 3-byte, largest", "\xe0\x9f\xbf", {false, 0xFFFD, 1}, {true, 0x7FF, 3}},
        {"overlong 4-byte", "\xf0\x8f\xbf\xbf", {false, 0xFFFD, 1}, {true, 0xFFFF, 4}},
        {"surrogate", "\xed\xa0\x80", {false, 0xFFFD, 1}, {true, 0xD800, 3}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {false, 0xFFFD, 1}, {true, 0x110000, 4}},
        {"lead 0xF5", "\xf5\x80\x80\x80", {false, 0xFFFD, 1}, {true, 0x140000, 4}},
        {"lead 0xF7, 21 bits", "\xf7\xbf\xbf\xbf", {false, 0xFFFD, 1}, {true, 0x1FFFFF, 4}},
        {"lead 0xF8", "\xf8\x88\x80\x80\x80", {false, 0xFFFD, 1}, {false, 0xFFFD, 0}},
        {"lead 0xFF", "\xff", {false, 0xFFFD, 1}, {false, 0xFFFD, 0}},
        {"stray continuation", "\x80\x81", {false, 0xFFFD, 1}, {true, 0x01, 2}},
        {"stray continuation with 0x20", "\xa0\x80\x80", {false, 0xFFFD, 1}, {true, 0x00, 3}},
        {"stray continuation at the end", "\x80", {false, 0xFFFD, 1}, {false, 0xFFFD, 0}},
        {"2-byte cut by the end", "\xc3", {false, 0xFFFD, 1}, {false, 0xFFFD, 0}},
        {"3-byte cut by the end", "\xe2\x82", {false, 0xFFFD, 2}, {false, 0xFFFD, 0}},
        {"4-byte cut by the end", "\xf0\x9f\x98", {false, 0xFFFD, 3}, {false, 0xFFFD, 0}},
        {"3-byte cut by ASCII", "\xe2\x82" "A", {false, 0xFFFD, 2}, {false, 0xFFFD, 0}},
        {"4-byte cut by ASCII", "\xf0\x9f" "A", {false, 0xFFFD, 2}, {false, 0xFFFD, 0}},
        {"2-byte followed by a lead", "\xc3\xc3\xa9", {false, 0xFFFD, 1}, {true, 0xC3, 2}},
        {"3-byte followed by a lead", "\xe2\x82\xe2", {false, 0xFFFD, 2}, {true, 0x20A2, 3}},
        {"F4 then a continuation out of its range", "\xf4\x90", {false, 0xFFFD, 1}, {false, 0xFFFD, 0}},
        {"ED then a continuation out of its range", "\xed\xbf\xbf", {false, 0xFFFD, 1}, {true, 0xDFFF, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ":" + Hex(c.bytes));
        const DecodedChar strict = DecodeUtf8(c.bytes, 0);
        EXPECT_EQ(strict.valid, c.strict.valid);
        EXPECT_EQ(strict.codePoint, c.strict.codePoint);
        EXPECT_EQ(strict.length, c.strict.length);
        const DecodedChar loose = DecodeUtf8Loose(c.bytes, 0);
        EXPECT_EQ(loose.valid, c.loose.valid);
        EXPECT_EQ(loose.codePoint, c.loose.codePoint);
        EXPECT_EQ(loose.length, c.loose.length);
    }

    // Decoding starts where it is told and reads no byte past the end.
    const std::string_view text("x\xc3\xa9\xe2\x82", 5);
    EXPECT_EQ(DecodeUtf8(text, 1).codePoint, 0xE9u);
    EXPECT_EQ(DecodeUtf8(text, 3).length, 2u);
    EXPECT_FALSE(DecodeUtf8Loose(text.substr(0, 2), 1).valid);
}

}  // namespace
}  // namespace qx::unicode
