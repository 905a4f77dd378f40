// Turning a file's bytes into UTF-16: byte-order marks, declared encodings,
// the UTF-8 test, null removal, byte swapping, the result text, and the
// hand-written UTF-8 and UTF-32 routines.
#include "xml/TextFileReader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Unicode.h"
#include "support/TempDir.h"

namespace qx::xml {
namespace {

using unicode::Utf16ToUtf8;
using unicode::Utf8ToUtf16;

using namespace std::string_view_literals;

// Used only to print UTF-16 values in failure messages.
std::string U8(std::u16string_view text) { return Utf16ToUtf8(text); }

// One file to load: a label, the file's bytes, the expected text, the expected description string,
// and the expected flags.
struct LoadCase {
    const char* what;
    std::string_view bytes;
    std::u16string_view text;
    std::u16string_view result;
    std::uint32_t flags;
};

// The description has the form "<encoding> length N to M wide chars " with a trailing space. UTF-8
// mark: 12 bytes minus the 3-byte mark leave 9, and the two-byte é makes 8 units. UTF-16BE: after
// the mark, "<r/>" and a surrogate pair make 6 units, noted as "endian swap". In the odd-length
// case, 5 bytes give 2 units and the last byte is dropped. A file starting with '<' is taken as
// UTF-8 without the test, so the stray 0xe9 becomes U+FFFD. Any other start runs the UTF-8 test
// and falls back to ANSI when it fails.
TEST(TextFileReaderTest, DecodesByMarkDeclarationOrUtf8TestAndDescribesWhatItDid) {
    const std::string_view kMeta =
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\">\xcf\xf0\xe8"sv;
    // These cases expect a charset meta in the head or the body to be found, but not one after
    // </head> or outside an html element.
    const std::string meta(kMeta);
    const std::string metaInHead = "<html><head>" + meta + "</head></html>";
    const std::string metaInBody = "<HTML><body>" + meta + "</body></HTML>";
    const std::string metaAfterHead = "<html><head></head>" + meta + "</html>";
    const std::string metaOutsideHtml = "<page>" + meta + "</page>";
    const LoadCase cases[] = {
        {"UTF-8 mark", "\xef\xbb\xbf<r>\xc3\xa9</r>", u"<r>\u00e9</r>", u"UTF-8 BOM + length 9 to 8 wide chars ",
         CTextFileReader::kUtf8Mark},
        {"UTF-16LE mark", "\xff\xfe<\0r\0/\0>\0"sv, u"<r/>", u"UTF-16LE BOM + length 4 ", CTextFileReader::kUtf16LE},
        {"UTF-16BE mark", "\xfe\xff\0<\0r\0/\0>\xd8\x3d\xde\x00"sv, u"<r/>\U0001F600",
         u"UTF-16BE BOM + length 6 endian swap ", CTextFileReader::kUtf16BE},
        {"UTF-16 zero units", "\xff\xfe<\0\0\0r\0\0\0"sv, u"<r", u"UTF-16LE BOM + length 4 (2 nulls removed) ",
         CTextFileReader::kUtf16LE},
        {"UTF-16 odd length", "\xff\xfe<\0r\0>"sv, u"<r", u"UTF-16LE BOM + length 2 ", CTextFileReader::kUtf16LE},
        {"mark only", "\xef\xbb\xbf", u"", u"UTF-8 BOM + 0 length ", CTextFileReader::kUtf8Mark},
        {"UTF-16 mark only", "\xfe\xff", u"", u"UTF-16BE BOM + 0 length ", CTextFileReader::kUtf16BE},
        {"empty", "", u"", u"ANSI 0 length ", 0},
        {"half a mark", "\xfe", u"\u00fe", u"ANSI length 1 (used UTF-8 detection) to 1 wide chars ", 0},
        {"'<' is taken as UTF-8 untested", "<r>\xe9</r>", u"<r>\ufffd</r>", u"UTF-8 length 8 to 8 wide chars ", 0},
        {"blank start, valid UTF-8", " <r>\xc3\xa9</r>", u" <r>\u00e9</r>",
         u"UTF-8 length 10 (used UTF-8 detection) to 9 wide chars ", 0},
        {"blank start, not UTF-8", " <r>\xe9</r>", u" <r>\u00e9</r>",
         u"ANSI length 9 (used UTF-8 detection) to 9 wide chars ", 0},
        {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9</r>",
         u"ISO-8859-1 length 51 to 51 wide chars ", 0},
        {"declared, unquoted, any case", "<?XML Encoding = iso-8859-1 ?><r>\xe9</r>",
         u"<?XML Encoding = iso-8859-1 ?><r>\u00e9</r>", u"iso-8859-1 length 38 to 38 wide chars ", 0},
        {"declared unknown: ANSI code page", "<?xml encoding='no-such-set'?><r>\x80</r>",
         u"<?xml encoding='no-such-set'?><r>\u20ac</r>", u"no-such-set length 38 to 38 wide chars ", 0},
        {"declaration without encoding", "<?xml version='1.0'?><r>\xc3\xa9</r>", u"<?xml version='1.0'?><r>\u00e9</r>",
         u"UTF-8 length 30 to 29 wide chars ", 0},
        {"declaration after a tag is no declaration", "<html><?xml encoding='iso-8859-1'?>\xc3\xa9</html>",
         u"<html><?xml encoding='iso-8859-1'?>\u00e9</html>", u"UTF-8 length 44 to 43 wide chars ", 0},
        {"zero bytes", "<r>\0a\0b\0</r>"sv, u"<r>ab</r>", u"UTF-8 length 12 (3 nulls removed) to 9 wide chars ", 0},
    };
    for (const LoadCase& c : cases) {
        test::TempDir dir;
        // Set to "stale" so that a load which leaves the text untouched fails the comparison.
        std::u16string text = u"stale";
        std::u16string result;
        std::uint32_t flags = 0;
        EXPECT_TRUE(CTextFileReader::LoadText(dir.Write("f.xml", c.bytes), text, result, flags)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(result, c.result) << c.what << ": " << U8(result);
        EXPECT_EQ(flags, c.flags) << c.what;
    }

    // A charset found makes the Cyrillic bytes readable; otherwise the file
    // starts with '<' and is taken as UTF-8.
    const struct {
        const std::string* bytes;
        bool found;
    } html[] = {{&metaInHead, true}, {&metaInBody, true}, {&metaAfterHead, false}, {&metaOutsideHtml, false}};
    for (const auto& h : html) {
        test::TempDir dir;
        std::u16string text;
        std::u16string result;
        std::uint32_t flags = 0;
        ASSERT_TRUE(CTextFileReader::LoadText(dir.Write("f.html", *h.bytes), text, result, flags));
        const std::u16string_view expected = h.found ? u"windows-1251 length " : u"UTF-8 length ";
        EXPECT_EQ(result.substr(0, expected.size()), expected) << *h.bytes;
        // The Cyrillic text appears only when windows-1251 was used; otherwise the bytes are
        // decoded as UTF-8 and become replacement characters.
        EXPECT_EQ(text.find(u"\u041f\u0440\u0438") != std::u16string::npos, h.found) << *h.bytes;
    }
}

// 0x8 stands for a bit outside the encoding bits. The first load clears kReadMode and sets
// kUtf16BE but keeps 0x8. The second load clears kUtf16BE again, so a flag left over from the
// earlier file does not decide how the next one is decoded.
TEST(TextFileReaderTest, KeepsOtherFlagsAndDropsEncodingBitsOfAnEarlierLoad) {
    test::TempDir dir;
    const std::u16string utf16 = dir.Write("be.xml", "\xfe\xff\0<\0r\0/\0>"sv);
    const std::u16string utf8 = dir.Write("u8.xml", "<r/>");
    std::u16string text;
    std::u16string result;
    std::uint32_t flags = 0x8 | CTextFileReader::kReadMode;
    ASSERT_TRUE(CTextFileReader::LoadText(utf16, text, result, flags));
    EXPECT_EQ(flags, 0x8 | CTextFileReader::kUtf16BE);
    // The same flags handed to the next load: the file is not taken as UTF-16.
    ASSERT_TRUE(CTextFileReader::LoadText(utf8, text, result, flags));
    EXPECT_EQ(flags, 0x8u);
    EXPECT_EQ(text, u"<r/>");
}

// On failure the text is emptied, even though it held "stale", and the result holds the one-line
// system message instead of a description.
TEST(TextFileReaderTest, UnreadableFileGivesTheSystemMessageAndNoText) {
    test::TempDir dir;
    std::u16string text = u"stale";
    std::u16string result;
    std::uint32_t flags = 0;
    EXPECT_FALSE(CTextFileReader::LoadText(dir.PathOf("missing.xml"), text, result, flags));
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(result.empty());
    EXPECT_EQ(result.find_first_of(u"\r\n"), std::u16string::npos);

    // A folder opens on some systems but never reads.
    EXPECT_FALSE(CTextFileReader::LoadText(dir.Path().u16string(), text, result, flags));
    EXPECT_EQ(text, u"");

    // ReadText on a reader whose open failed returns false.
    CTextFileReader reader;
    EXPECT_FALSE(reader.OpenForRead(dir.PathOf("missing.xml")));
    EXPECT_FALSE(reader.ReadText(text));
}

TEST(TextFileReaderTest, ConvertsUtf32ByHandAndOtherNamesThroughCodePages) {
    // 13 bytes: three whole 32-bit units and one stray byte, which is ignored. 'A' gives 1 unit,
    // U+1F600 gives a surrogate pair, and 0x7FFFFFFF gives U+FFFD, 4 units in all.
    const std::string_view utf32 = "A\0\0\0\x00\xf6\x01\x00\xff\xff\xff\x7f!"sv;  // A, U+1F600, too large, 1 stray byte
    const int length = static_cast<int>(utf32.size());
    for (std::u16string_view name : {u"UTF-32", u"UTF-32LE", u"UTF-32BE"}) {
        // Counting with a null buffer gives 4. A buffer of 2 units is too small and gives 0, not a
        // partial result.
        EXPECT_EQ(CTextFileReader::ConvertToUtf16(name, utf32.data(), length, nullptr, 0), 4) << U8(name);
        std::u16string out(4, u'#');
        EXPECT_EQ(CTextFileReader::ConvertToUtf16(name, utf32.data(), length, out.data(), 4), 4);
        EXPECT_EQ(out, u"A\U0001F600\ufffd") << U8(name);
        EXPECT_EQ(CTextFileReader::ConvertToUtf16(name, utf32.data(), length, out.data(), 2), 0);  // no room
    }
    // In lower case the name is unknown: ANSI, one unit per byte.
    EXPECT_EQ(CTextFileReader::ConvertToUtf16(u"utf-32", utf32.data(), length, nullptr, 0), length);

    std::u16string out(8, u'#');
    // A name the code-page table knows is converted through that code page; the empty name uses
    // the ANSI code page, whose mapping of 0x80 to U+20AC this case relies on.
    EXPECT_EQ(CTextFileReader::ConvertToUtf16(u"windows-1251", "\xcf\xf0\xe8", 3, out.data(), 8), 3);
    EXPECT_EQ(out.substr(0, 3), u"\u041f\u0440\u0438");
    EXPECT_EQ(CTextFileReader::ConvertToUtf16(u"", "\x80", 1, out.data(), 8), 1);
    EXPECT_EQ(out[0], u'\u20ac');
    // Empty input gives 0 even with a buffer ready.
    EXPECT_EQ(CTextFileReader::ConvertToUtf16(u"UTF-8", "", 0, out.data(), 8), 0);
}

// DecodeUtf8Char returns the code point and moves the cursor past the bytes it used, or returns
// -1. The lead byte's low bits are combined with 6 bits from each continuation byte. "\x80\x81":
// 0x80 & 0x1F = 0 and 0x81 & 0x3F = 1, giving 1. "\xa0\x80\x80": the 0x20 bit makes 0xa0 a
// three-byte lead, and 0xa0 & 0x0F = 0 gives 0. "\xc3\xc3": (3 << 6) | 3 = 0xC3.
TEST(TextFileReaderTest, DecodesUtf8LenientlyOneCodePointAtATime) {
    struct Case {
        std::string_view bytes;
        std::int32_t value;
        std::size_t used;  // bytes consumed on success
    };
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xe2\x82\xac", 0x20AC, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xc0\x80", 0, 2},                  // overlong forms are accepted
        {"\x80\x81", 0x01, 2},               // a stray continuation byte leads 5 bits
        {"\xa0\x80\x80", 0x0000, 3},         // ... or 4 bits when its 0x20 bit is set
        {"\xc3\xc3", 0xC3, 2},               // any byte of 0x80 or above continues
        {"\xc3", -1, 0},                     // cut short
        {"\xe2\x82", -1, 0},
        {"\xc3" "A", -1, 0},                 // a byte below 0x80 where a continuation is due
        {"\xf8\x80\x80\x80\x80", -1, 0},
        {"\xff", -1, 0},
    };
    for (const Case& c : cases) {
        const char* cursor = c.bytes.data();
        const std::int32_t value = CTextFileReader::DecodeUtf8Char(cursor, c.bytes.data() + c.bytes.size());
        EXPECT_EQ(value, c.value) << testing::PrintToString(c.bytes);
        if (value >= 0) {
            EXPECT_EQ(static_cast<std::size_t>(cursor - c.bytes.data()), c.used);
        }
    }
    // An empty range has nothing to decode and gives -1.
    const char* none = "A";
    EXPECT_EQ(CTextFileReader::DecodeUtf8Char(none, none), -1);

    // 6 ASCII bytes plus 2 for é plus 4 for U+1F600 make 12. IsValidUtf8 stops at the given length
    // or at a zero byte, whichever comes first.
    EXPECT_TRUE(CTextFileReader::IsValidUtf8("plain \xc3\xa9\xf0\x9f\x98\x80", 12));
    EXPECT_TRUE(CTextFileReader::IsValidUtf8("ok\0\xff", 4));  // stops at a zero byte
    EXPECT_TRUE(CTextFileReader::IsValidUtf8("ok\xff", 2));    // and at the length
    EXPECT_FALSE(CTextFileReader::IsValidUtf8("ok\xff", 3));
    EXPECT_FALSE(CTextFileReader::IsValidUtf8("\xe2\x82", 2));
}

TEST(TextFileReaderTest, EncodesUtf8AndConvertsBetweenUtf8AndUtf16) {
    struct Case {
        std::uint32_t codePoint;
        std::string_view bytes;
    };
    const Case cases[] = {
        {0x41, "A"},           {0x7F, "\x7f"},          {0x80, "\xc2\x80"},         {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"}, {0xFFFF, "\xef\xbf\xbf"}, {0x10000, "\xf0\x90\x80\x80"}, {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        char out[4] = {};
        // Starts at 10 to show that EncodeUtf8Char adds to the count instead of setting it, so the
        // bytes written are count - 10.
        int count = 10;
        CTextFileReader::EncodeUtf8Char(c.codePoint, out, count);
        EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(count - 10)), c.bytes) << c.codePoint;
        int counted = 0;
        // With a null buffer the call only counts the bytes.
        CTextFileReader::EncodeUtf8Char(c.codePoint, nullptr, counted);
        EXPECT_EQ(counted, static_cast<int>(c.bytes.size()));
    }

    const std::u16string text = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // Each unpaired surrogate becomes U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(Utf16ToUtf8(u"\xd800x\xdc00"), "\xef\xbf\xbdx\xef\xbf\xbd");  // unpaired surrogates
    // After 'a' come 12 bytes: an invalid byte, an overlong null, an encoded surrogate, a value
    // above U+10FFFF and a cut-short sequence. Each byte becomes one U+FFFD, so this conversion
    // rejects the overlong form that DecodeUtf8Char accepts.
    EXPECT_EQ(Utf8ToUtf16("a\xff\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82"),
              u"a\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd");  // one per byte
}

}  // namespace
}  // namespace qx::xml
