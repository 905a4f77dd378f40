// The reader's inner loops against plain loops, in both their forms, and
// what the fast paths built on them give against the straightforward rules:
// UTF-8 decoding against the system's conversion, the end of a start tag
// against the quoted-value rule, the markup scan (tags on masks, end tags
// read with a guessed name) against the plain scan.
#include "xml/TextScan.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemText.h"
#include "platform/Unicode.h"
#include "support/TempDir.h"
#include "xml/TextFileReader.h"
#include "xml/XmlNodeScanner.h"

namespace qx::xml {
namespace {

// Units that look like the searched ones in one byte only, besides the
// searched ones themselves.
constexpr char16_t kUnits[] = {u'<', u'>', u'"', u'\'', u'=', u'/', u' ', u'\t', u'\n', u'\r', u'a', u'Z',
                               0x3E00, 0x013C, 0x223E, 0x8022, 0xFF3E, 0x0000, 0x00E9, 0xD83D};

std::u16string RandomUnits(std::mt19937& random, std::size_t length) {
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kUnits) - 1);
    std::u16string text(length, u'a');
    for (char16_t& c : text) c = kUnits[pick(random)];
    return text;
}

std::size_t PlainFind(std::u16string_view text, std::size_t from, std::u16string_view any) {
    for (std::size_t p = from; p < text.size(); ++p) {
        if (any.find(text[p]) != std::u16string_view::npos) return p;
    }
    return scan::npos;
}

template <class Isa>
void ExpectSearchesLikePlainLoops(Isa isa, const char* form) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        // Up to two blocks of markup mask, cut anywhere.
        const std::u16string text = RandomUnits(random, static_cast<std::size_t>(round % 150));
        const char16_t* data = text.data();
        const std::size_t n = text.size();
        for (std::size_t from = 0; from <= n; ++from) {
            SCOPED_TRACE(testing::Message() << form << " round " << round << " from " << from);
            EXPECT_EQ(scan::FindUnit(isa, data, n, from, u'<'), PlainFind(text, from, u"<"));
            EXPECT_EQ(scan::FindUnit(isa, data, n, from, u'"'), PlainFind(text, from, u"\""));
            const std::size_t nameEnd = PlainFind(text, from, u"> /\t\n\r");
            EXPECT_EQ(scan::FindNameEnd(isa, data, n, from), nameEnd == scan::npos ? n : nameEnd);
            std::uint64_t markup = 0;
            for (std::size_t k = 0; k < scan::kMarkupBlock && from + k < n; ++k) {
                markup |= PlainFind(text.substr(from + k, 1), 0, u"<>\"'") == 0 ? std::uint64_t{1} << k : 0;
            }
            EXPECT_EQ(scan::FindMarkupMask(isa, data, n, from), markup);
            if (from < n) {
                const scan::TagMasks masks = scan::FindTagMasks(isa, data, n, from);
                scan::TagMasks plain;
                for (std::size_t k = 0; k < 16 && from + k < n; ++k) {
                    plain.gt |= text[from + k] == u'>' ? 1u << k : 0;
                    plain.doubleQuote |= text[from + k] == u'"' ? 1u << k : 0;
                    plain.singleQuote |= text[from + k] == u'\'' ? 1u << k : 0;
                }
                EXPECT_EQ(masks.gt, plain.gt);
                EXPECT_EQ(masks.doubleQuote, plain.doubleQuote);
                EXPECT_EQ(masks.singleQuote, plain.singleQuote);
            }
        }
    }
}

template <class Isa>
void ExpectAsciiRunsLikePlainLoops(Isa isa, const char* form) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        // Mostly ASCII, with a high byte somewhere (or none).
        std::vector<unsigned char> bytes(static_cast<std::size_t>(round % 70) + 16);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(random) & 0x7F);
        if (round % 5 != 0) bytes[static_cast<std::size_t>(byte(random)) % bytes.size()] |= 0x80;
        std::size_t plain = 0;
        while (plain < bytes.size() && bytes[plain] < 0x80) ++plain;
        SCOPED_TRACE(testing::Message() << form << " round " << round);

        EXPECT_EQ(scan::AsciiPrefixLength(isa, bytes.data(), bytes.size()), plain);
        std::u16string out(bytes.size() + 1, u'#');
        EXPECT_EQ(scan::WidenAsciiPrefix(isa, bytes.data(), bytes.size(), out.data()), plain);
        for (std::size_t k = 0; k < plain; ++k) EXPECT_EQ(out[k], bytes[k]);
        EXPECT_EQ(out[plain], u'#') << "written past the ASCII run";

        std::u16string block(16, u'#');
        EXPECT_EQ(scan::WidenBlock16(isa, bytes.data(), block.data()), std::min<std::size_t>(plain, 16));
        for (std::size_t k = 0; k < std::min<std::size_t>(plain, 16); ++k) EXPECT_EQ(block[k], bytes[k]);
    }
}

// Blocks of ASCII, two-byte and three-byte sequences, now and then broken by
// bytes that do not belong (overlong forms, a surrogate, a four-byte
// sequence, a lone lead, a stray continuation, a sequence cut short).
template <class Isa>
void ExpectBlocksLikeAPlainDecoder(Isa isa, const char* form) {
    constexpr std::size_t kWellFormed = 10;  // the first pieces
    const std::string_view kBlockPieces[] = {
        "a", " ", "<", "\xC3\xA9", "\xD0\x96", "\xDF\xBF", "\xE3\x83\x97", "\xE0\xA0\x80", "\xED\x9F\xBF",
        "\xEF\xBF\xBF", "\xC2\x80", "\xC3", "\xA9", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80",
        "\xF0\x9F\x98\x80", "\xE3\x83", "\xFF"};
    std::mt19937 random(19);
    std::uniform_int_distribution<std::size_t> common(0, kWellFormed - 1);
    std::uniform_int_distribution<std::size_t> any(0, std::size(kBlockPieces) - 1);
    for (int round = 0; round < 30000; ++round) {
        std::string bytes;
        while (bytes.size() < 16) bytes += kBlockPieces[round % 4 == 0 ? any(random) : common(random)];
        SCOPED_TRACE(testing::Message() << form << " round " << round);

        std::size_t plainUnits = 0;
        std::u16string plain(16, u'#');
        const std::size_t plainTaken = scan::DecodeBlock16(
            scan::Portable{}, reinterpret_cast<const unsigned char*>(bytes.data()), plain.data(), plainUnits);
        // Well-formed pieces alone are always decoded, up to one that goes on
        // past the block.
        if (round % 4 != 0) {
            ASSERT_GE(plainTaken, 14u);
        }
        std::size_t units = 0;
        std::u16string out(16, u'#');
        const std::size_t taken =
            scan::DecodeBlock16(isa, reinterpret_cast<const unsigned char*>(bytes.data()), out.data(), units);
        ASSERT_EQ(taken, plainTaken);
        if (taken == 0) continue;
        ASSERT_EQ(units, plainUnits);
        EXPECT_EQ(out.substr(0, units), plain.substr(0, units));
        // What the block decoder took converts to the same units as a whole.
        const int count = platform::MultiByteToUtf16(65001, bytes.data(), static_cast<int>(taken), nullptr, 0);
        std::u16string system(static_cast<std::size_t>(count), u'#');
        platform::MultiByteToUtf16(65001, bytes.data(), static_cast<int>(taken), system.data(), count);
        EXPECT_EQ(out.substr(0, units), system);
    }
}

TEST(TextScanTest, BlocksOfTwoAndThreeByteSequencesDecodeLikeTheSystem) {
    ExpectBlocksLikeAPlainDecoder(scan::Portable{}, "portable");
#ifdef QX_XML_HAVE_SSE2
    ExpectBlocksLikeAPlainDecoder(scan::Sse2{}, "SSE2");
#endif
#ifdef QX_XML_HAVE_SSSE3
    if (scan::CpuHasSsse3()) ExpectBlocksLikeAPlainDecoder(scan::Ssse3{}, "SSSE3");
#endif
}

// Names of every length up to twenty units, equal or with one unit changed
// at each place (a name compare reads four units at a time, overlapping at
// the end).
TEST(TextScanTest, EqualUnitsComparesEveryUnitOfANameOnce) {
    const std::u16string name = u"abcdefghijklmnopqrst";
    for (std::size_t n = 0; n <= name.size(); ++n) {
        // Units after the name are never looked at.
        std::u16string other = name.substr(0, n) + u"#";
        std::u16string same = name.substr(0, n) + u"$";
        EXPECT_TRUE(scan::EqualUnits(other.data(), same.data(), n)) << n;
        for (std::size_t k = 0; k < n; ++k) {
            std::u16string changed = name.substr(0, n);
            changed[k] = static_cast<char16_t>(changed[k] ^ 0x100);
            EXPECT_FALSE(scan::EqualUnits(name.data(), changed.data(), n)) << n << " at " << k;
        }
    }
}

TEST(TextScanTest, BothFormsSearchLikePlainLoops) {
    ExpectSearchesLikePlainLoops(scan::Portable{}, "portable");
#ifdef QX_XML_HAVE_SSE2
    ExpectSearchesLikePlainLoops(scan::Sse2{}, "SSE2");
#endif
}

TEST(TextScanTest, BothFormsMeasureAndWidenAsciiRunsLikePlainLoops) {
    ExpectAsciiRunsLikePlainLoops(scan::Portable{}, "portable");
#ifdef QX_XML_HAVE_SSE2
    ExpectAsciiRunsLikePlainLoops(scan::Sse2{}, "SSE2");
#endif
}

// ------------------------------------------------------------ UTF-8

// Pieces of UTF-8, well and ill formed, that random texts are made of.
const std::string_view kPieces[] = {
    "a",        "<r x=\"1\">", "0123456789abcdef0123456789", "\xC3\xA9",     "\xCE\x95\xCE\xBD", "\xD7\xA9",
    "\xE2\x82\xAC", "\xE4\xB8\xAD", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", " ",
    "\xC0\xAF", "\xC1\xBF",   "\xE0\x80\xAF",   "\xE0\x9F\xBF", "\xED\xA0\x80",     "\xED\xBF\xBF",
    "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\x80", "\xBF\xBF",
    "\xC3",     "\xE2\x82",   "\xF0\x9F\x98",   "\xF8\x88\x80\x80\x80",
};

std::string RandomUtf8(std::mt19937& random, std::size_t pieces) {
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::string bytes;
    for (std::size_t i = 0; i < pieces; ++i) bytes += kPieces[pick(random)];
    return bytes;
}

TEST(TextScanTest, Utf8ConvertsAsTheSystemConvertsIt) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 3000; ++round) {
        // Every other text mostly Greek or Chinese words between ASCII (in
        // turn), where whole blocks of two-byte or three-byte sequences occur.
        std::string bytes = RandomUtf8(random, static_cast<std::size_t>(round % 40) + 1);
        if (round % 2 == 1) {
            const char* const letter = round % 4 == 1 ? "\xCE\xB5" : "\xE4\xB8\xAD";
            std::string words;
            for (std::size_t i = 0; i < bytes.size(); ++i) words += pick(random) < 7 ? letter : pick(random) < 8 ? " " : "<";
            bytes = words + bytes;
        }
        const int length = static_cast<int>(bytes.size());
        SCOPED_TRACE(testing::Message() << "round " << round << " length " << length);

        const int expected = platform::MultiByteToUtf16(65001, bytes.data(), length, nullptr, 0);
        ASSERT_GT(expected, 0);
        EXPECT_EQ(CTextFileReader::ConvertToUtf16(u"UTF-8", bytes.data(), length, nullptr, 0), expected);

        std::u16string system(static_cast<std::size_t>(expected), u'#');
        ASSERT_EQ(platform::MultiByteToUtf16(65001, bytes.data(), length, system.data(), expected), expected);
        // Exact room, the room ReadText gives (one unit per byte), and too little.
        for (const int capacity : {expected, length, expected - 1}) {
            std::u16string ours(static_cast<std::size_t>(std::max(capacity, 1)), u'#');
            const int written = CTextFileReader::ConvertToUtf16(u"utf-8", bytes.data(), length, ours.data(), capacity);
            if (capacity < expected) {
                EXPECT_EQ(written, 0) << "capacity " << capacity;
            } else {
                ASSERT_EQ(written, expected) << "capacity " << capacity;
                EXPECT_EQ(ours.substr(0, static_cast<std::size_t>(written)), system) << "capacity " << capacity;
            }
        }
    }
}

TEST(TextScanTest, LongUtf8TextsLoadAsTheSystemConvertsThem) {
    // Long enough for several pieces of the reader's buffer, with runs of
    // non-ASCII bytes longer than a piece.
    std::mt19937 random(3);
    std::string bytes = RandomUtf8(random, 3000);
    for (int i = 0; i < 3000; ++i) bytes += "\xD0\x96";
    bytes += RandomUtf8(random, 3000);
    for (int i = 0; i < 5000; ++i) bytes += i % 700 == 0 ? "\xFF" : "\xE4\xB8\xAD";
    bytes += "<end/>";
    const int length = static_cast<int>(bytes.size());
    const int count = platform::MultiByteToUtf16(65001, bytes.data(), length, nullptr, 0);
    std::u16string system(static_cast<std::size_t>(count), u'#');
    ASSERT_EQ(platform::MultiByteToUtf16(65001, bytes.data(), length, system.data(), count), count);

    std::u16string ours(bytes.size(), u'#');
    ours.resize(static_cast<std::size_t>(
        CTextFileReader::ConvertToUtf16(u"UTF-8", bytes.data(), length, ours.data(), length)));
    EXPECT_TRUE(ours == system);

    // A file is converted piece by piece into the text; the pieces join up.
    const test::TempDir dir;
    std::u16string loaded;
    std::u16string result;
    std::uint32_t flags = 0;
    ASSERT_TRUE(CTextFileReader::LoadText(dir.Write("long.xml", "<" + bytes), loaded, result, flags));
    EXPECT_TRUE(loaded == u"<" + system);

    // A file is also read a chunk at a time: several chunks, zero bytes
    // anywhere (also inside sequences), and a run of two-byte sequences
    // longer than a chunk; the chunks join up and the zero bytes are counted.
    std::string large = "<";
    for (int k = 0; k < 4; ++k) large += bytes;
    for (int i = 0; i < 60000; ++i) large += "\xD0\x96";
    large += bytes;
    const int largeLength = static_cast<int>(large.size());
    const int largeCount = platform::MultiByteToUtf16(65001, large.data(), largeLength, nullptr, 0);
    std::u16string largeSystem(static_cast<std::size_t>(largeCount), u'#');
    ASSERT_EQ(platform::MultiByteToUtf16(65001, large.data(), largeLength, largeSystem.data(), largeCount), largeCount);
    std::string withNulls;
    std::size_t nulls = 0;
    for (std::size_t i = 0; i < large.size(); ++i) {
        withNulls += large[i];
        if (i % 997 == 5) {
            withNulls += '\0';
            ++nulls;
        }
    }
    ASSERT_TRUE(CTextFileReader::LoadText(dir.Write("large.xml", withNulls), loaded, result, flags));
    EXPECT_TRUE(loaded == largeSystem);
    const std::string expectedResult = "UTF-8 length " + std::to_string(withNulls.size()) + " (" +
                                       std::to_string(nulls) + " nulls removed) to " + std::to_string(largeCount) +
                                       " wide chars ";
    EXPECT_EQ(unicode::Utf16ToUtf8(result), expectedResult);
}

// ------------------------------------------------------------ scanner

constexpr bool IsNameEnd(char16_t c) { return c == u'>' || c == u'/' || IsXmlBlank(c); }
constexpr bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

// The end of the start tag at 0, by the rule as it reads: from the end of
// the name, the first '>' or '='; after an '=' and any blanks a quote opens
// a value that runs to the same quote. Nothing when the text ends first.
std::optional<std::size_t> PlainStartTagEnd(std::u16string_view t) {
    const std::size_t n = t.size();
    std::size_t p = 1;
    while (p < n && !IsNameEnd(t[p])) ++p;
    for (;;) {
        while (p < n && t[p] != u'>' && t[p] != u'=') ++p;
        if (p >= n) return std::nullopt;
        if (t[p] == u'>') return p;
        ++p;
        while (p < n && IsXmlBlank(t[p])) ++p;
        if (p < n && IsQuote(t[p])) {
            const char16_t quote = t[p++];
            while (p < n && t[p] != quote) ++p;
            if (p >= n) return std::nullopt;
            ++p;
        }
    }
}

TEST(TextScanTest, StartTagsEndAtTheFirstGreaterThanOutsideQuotedValues) {
    constexpr char16_t kTagUnits[] = {u'a', u'b', u'=', u'"', u'\'', u'>', u'/', u' ', u'\t', u'\r'};
    std::mt19937 random(13);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kTagUnits) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::u16string tag = u"<x";
        const std::size_t length = static_cast<std::size_t>(round % 60);
        for (std::size_t i = 0; i < length; ++i) tag += kTagUnits[pick(random)];
        SCOPED_TRACE(testing::Message() << "tag " << ::testing::PrintToString(std::u16string_view(tag)));

        CXmlNodeScanner scanner(tag);
        const XmlNode node = scanner.Next();
        const std::optional<std::size_t> end = PlainStartTagEnd(tag);
        if (!end) {
            EXPECT_EQ(node.nKind, kNodeError);
            EXPECT_EQ(node.eError, XmlNodeError::kUnterminated);
            EXPECT_EQ(node.nUnterminatedKind, kNodeStartTag);
            continue;
        }
        ASSERT_EQ(node.nKind, kNodeStartTag);
        EXPECT_EQ(node.nLength, *end + 1);
        std::size_t nameEnd = 1;
        while (nameEnd < tag.size() && !IsNameEnd(tag[nameEnd])) ++nameEnd;
        EXPECT_EQ(node.name, std::u16string_view(tag).substr(1, nameEnd - 1));
        const bool empty = tag[*end - 1] == u'/' &&
                           (*end - 1 == nameEnd || IsXmlBlank(tag[*end - 2]) || IsQuote(tag[*end - 2]));
        EXPECT_EQ((node.nFlags & XmlNode::kEmptyElement) != 0, empty);
    }
}

// ScanMarkup scans tags on masks of 64 units and guesses end-tag names; the
// nodes it hands over must be those of the plain scan with the text runs left
// out.
TEST(TextScanTest, ScanMarkupGivesThePlainScansMarkupNodes) {
    const std::u16string_view kParts[] = {
        u"<a>", u"<ab>", u"</a>", u"</ab>", u"</a >", u"</a/>", u"</ab", u"</", u"text", u" ", u"\r\n  ",
        u"<b x='>'>", u"</b>", u"<!-- c <a> -->", u"<?p?>", u"</a\t>", u"<c a=\"x>y\" b='q' d=\"'\">",
        u"<d a=\">", u"x\"y'z>", u"<e a = \"v\"/>", u"<f/>", u"<g a=b/>", u"<h a\"b=\"c\">", u"<i x=<'>'>",
        u"<![CDATA[ <a> ]]>", u"<1>", u"<", u"<j", u"<k a='", u"</b x=\">\">", u"<!DOCTYPE d [<!ENTITY e \">\">]>",
        u"a long run of text that reaches past the end of a block of sixty-four units",
        // Quotes and '<' inside a tag's name.
        u"<n\"m a='>'>", u"<p'q>", u"</n\"m>", u"<t<u x=\">\">", u"<v\"= '>'>"};
    static constexpr std::u16string_view kGuesses[] = {u"", u"a", u"ab", u"b", u"abc"};
    std::mt19937 random(17);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kParts) - 1);
    for (int round = 0; round < 4000; ++round) {
        std::u16string text;
        for (int i = 0; i < round % 30 + 1; ++i) text += kParts[pick(random)];
        SCOPED_TRACE(testing::Message() << "text " << ::testing::PrintToString(std::u16string_view(text)));

        struct Recorder {
            std::vector<XmlNode> nodes;
            std::size_t asked = 0;
            std::u16string_view guess;
            bool wrongGuess = false;  // an end tag taken for the guess without having its name
            std::u16string_view ExpectedName() { return guess = kGuesses[asked++ % std::size(kGuesses)]; }
            void StartTag(std::size_t start, std::size_t length, bool empty, std::u16string_view name) {
                XmlNode node;
                node.nKind = kNodeStartTag;
                node.nStart = start;
                node.nLength = length;
                node.nFlags = empty ? XmlNode::kEmptyElement : 0;
                node.name = name;
                nodes.push_back(node);
            }
            void EndTag(std::size_t start, std::size_t length, std::u16string_view name, bool expected) {
                XmlNode node;
                node.nKind = kNodeEndTag;
                node.nStart = start;
                node.nLength = length;
                node.name = name;
                node.bExpectedName = expected;
                wrongGuess = wrongGuess || (expected && name != guess);
                nodes.push_back(node);
            }
            void OtherNode(const XmlNode& node) { nodes.push_back(node); }
        } recorder;
        CXmlNodeScanner(text).ScanMarkup(recorder);
        std::size_t recorded = 0;

        CXmlNodeScanner plain(text);
        for (;;) {
            XmlNode expected = plain.Next();
            while (expected.nKind == kNodeText || expected.nKind == kNodeWhitespace) expected = plain.Next();
            if (expected.nKind == kNodeEndOfText) break;
            ASSERT_LT(recorded, recorder.nodes.size());
            const XmlNode& handed = recorder.nodes[recorded++];
            ASSERT_EQ(handed.nKind, expected.nKind);
            EXPECT_EQ(handed.nStart, expected.nStart);
            EXPECT_EQ(handed.nLength, expected.nLength);
            EXPECT_EQ(handed.nFlags, expected.nFlags);
            EXPECT_EQ(handed.name, expected.name);
            EXPECT_EQ(handed.eError, expected.eError);
            EXPECT_EQ(handed.nUnterminatedKind, expected.nUnterminatedKind);
            if (handed.bExpectedName) {
                EXPECT_EQ(handed.nKind, kNodeEndTag);
                EXPECT_FALSE(handed.name.empty());
            }
        }
        EXPECT_EQ(recorded, recorder.nodes.size()) << "more nodes handed over than the plain scan gives";
        EXPECT_FALSE(recorder.wrongGuess);
    }
}

}  // namespace
}  // namespace qx::xml
