// The reader's fast paths against the plain ones on arbitrary bytes: UTF-8
// decoding against the system's conversion, the portable and SSE2 forms of
// the inner loops (the bytes read as UTF-16 units) against each other, and
// the markup scan against the plain node scan. Any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/SystemText.h"
#include "platform/Unicode.h"
#include "xml/TextFileReader.h"
#include "xml/TextScan.h"
#include "xml/XmlNodeScanner.h"

namespace {

// Aborting turns any mismatch into a crash that the fuzzer reports.
void Check(bool same) {
    if (!same) std::abort();
}

// Compares the length queries (null output) first, then the filled buffers, then checks that a
// buffer one unit short yields 0.
void CompareConversion(const char* bytes, int length) {
    const int expected = qx::platform::MultiByteToUtf16(65001, bytes, length, nullptr, 0);
    Check(qx::xml::CTextFileReader::ConvertToUtf16(u"UTF-8", bytes, length, nullptr, 0) == expected);
    // A count of 0 or less leaves nothing to fill, so only the two queries are compared.
    if (expected <= 0) return;
    std::u16string system(static_cast<std::size_t>(expected), u'\0');
    Check(qx::platform::MultiByteToUtf16(65001, bytes, length, system.data(), expected) == expected);
    std::u16string ours(static_cast<std::size_t>(expected), u'\0');
    Check(qx::xml::CTextFileReader::ConvertToUtf16(u"UTF-8", bytes, length, ours.data(), expected) == expected);
    Check(ours == system);
    if (expected > 1) {
        // A buffer one unit too small must give 0 rather than a partial count.
        Check(qx::xml::CTextFileReader::ConvertToUtf16(u"UTF-8", bytes, length, ours.data(), expected - 1) == 0);
    }
}

#ifdef QX_XML_HAVE_SSE2
// Each search runs from every start position 0..n inclusive, so the end-of-text case is covered
// too.
void CompareSearches(const std::u16string& text) {
    using namespace qx::xml::scan;
    const char16_t* data = text.data();
    const std::size_t n = text.size();
    for (std::size_t from = 0; from <= n; ++from) {
        Check(FindUnit(Portable{}, data, n, from, u'<') == FindUnit(Sse2{}, data, n, from, u'<'));
        Check(FindNameEnd(Portable{}, data, n, from) == FindNameEnd(Sse2{}, data, n, from));
        Check(FindMarkupMask(Portable{}, data, n, from) == FindMarkupMask(Sse2{}, data, n, from));
        // Tag masks are compared only from positions inside the text.
        if (from < n) {
            const TagMasks a = FindTagMasks(Portable{}, data, n, from);
            const TagMasks b = FindTagMasks(Sse2{}, data, n, from);
            Check(a.gt == b.gt && a.doubleQuote == b.doubleQuote && a.singleQuote == b.singleQuote);
        }
    }
    // The same units are reread as bytes for the byte-level routines.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const std::size_t byteCount = n * sizeof(char16_t);
    Check(AsciiPrefixLength(Portable{}, bytes, byteCount) == AsciiPrefixLength(Sse2{}, bytes, byteCount));
    // Every 16-byte window at every byte offset, odd ones included, is decoded by both forms.
    for (std::size_t at = 0; at + 16 <= byteCount; ++at) {
        char16_t a[16];
        char16_t b[16];
        std::size_t unitsA = 0;
        std::size_t unitsB = 0;
        // takenA is the number of bytes the block consumed; when it is 0, only the counts must
        // agree.
        const std::size_t takenA = DecodeBlock16(Portable{}, bytes + at, a, unitsA);
        Check(takenA == DecodeBlock16(Sse2{}, bytes + at, b, unitsB));
        Check(takenA == 0 || (unitsA == unitsB && std::memcmp(a, b, unitsA * sizeof(char16_t)) == 0));
        if (takenA != 0) {
            // What a block takes converts to the same units as a whole.
            char16_t whole[16];
            const auto* taken = reinterpret_cast<const char*>(bytes + at);
            // The system conversion of exactly the consumed bytes must give the same number of
            // units.
            Check(qx::platform::MultiByteToUtf16(65001, taken, static_cast<int>(takenA), whole, 16) ==
                  static_cast<int>(unitsA));
            Check(std::memcmp(a, whole, unitsA * sizeof(char16_t)) == 0);
        }
#ifdef QX_XML_HAVE_SSSE3
        // The SSSE3 form runs only when the CPU reports it, and is checked against the portable
        // result in a and unitsA.
        if (CpuHasSsse3()) {
            Check(takenA == DecodeBlock16(Ssse3{}, bytes + at, b, unitsB));
            Check(takenA == 0 || (unitsA == unitsB && std::memcmp(a, b, unitsA * sizeof(char16_t)) == 0));
        }
#endif
    }
}
#endif

// The nodes of the markup scan, with a guessed end-tag name that is now
// right and now wrong, against the plain scan's nodes that are not text.
void CompareMarkupScan(const std::u16string& text) {
    using namespace qx::xml;
    // Comparer receives the markup scan's callbacks and, for each one, pulls the plain scanner's
    // next node, so the two scans must agree node by node.
    struct Comparer {
        CXmlNodeScanner plain;
        std::u16string_view text;
        std::size_t asked = 0;
        std::u16string_view guess;
        XmlNode NextPlain() {
            XmlNode node = plain.Next();
            while (node.nKind == kNodeText || node.nKind == kNodeWhitespace) node = plain.Next();
            return node;
        }
        std::u16string_view ExpectedName() {
            // The name of the next end tag, or a prefix of it, or nothing: a
            // name, as open elements have (no blank, '/' or '>' in it).
            ++asked;
            // guess is reset on every call, so EndTag checks against the latest answer.
            guess = {};
            const std::size_t at = text.find(u"</", plain.Position());
            // Every third request returns nothing, so the scan's path without a guess runs too.
            if (at != std::u16string_view::npos && asked % 3 != 0) {
                std::size_t end = at + 2;
                while (end < text.size() && !scan::IsNameEndUnit(text[end])) ++end;
                // When the request count is a multiple of 4 but not of 3 (4, 8, 16), only the
                // first unit is given; otherwise the whole name is given. For "</ab>", request 1
                // gives "ab" and request 4 gives "a"; an empty name gives empty either way.
                guess = text.substr(at + 2, std::min<std::size_t>(asked % 4 == 0 ? 1 : end - at - 2, end - at - 2));
            }
            return guess;
        }
        void Same(const XmlNode& a, int kind, std::size_t start, std::size_t length, std::uint32_t flags,
                  std::u16string_view name) {
            // Kind, start, length, flags and name must all match.
            Check(a.nKind == kind && a.nStart == start && a.nLength == length && a.nFlags == flags && a.name == name);
        }
        void StartTag(std::size_t start, std::size_t length, bool empty, std::u16string_view name) {
            Same(NextPlain(), kNodeStartTag, start, length, empty ? XmlNode::kEmptyElement : 0, name);
        }
        void EndTag(std::size_t start, std::size_t length, std::u16string_view name, bool expected) {
            Same(NextPlain(), kNodeEndTag, start, length, 0, name);
            // When the scan reports the end tag as expected, its name must equal the latest guess.
            Check(!expected || name == guess);
        }
        void OtherNode(const XmlNode& node) {
            const XmlNode plainNode = NextPlain();
            Same(plainNode, node.nKind, node.nStart, node.nLength, node.nFlags, node.name);
            // Other nodes must also agree on the error and on the unterminated kind.
            Check(plainNode.eError == node.eError && plainNode.nUnterminatedKind == node.nUnterminatedKind);
        }
    } comparer{CXmlNodeScanner(text), text, 0, {}};
    // A second scanner over the same text runs the markup scan, while plain serves as the
    // reference.
    CXmlNodeScanner(text).ScanMarkup(comparer);
    // Once the markup scan finishes, the plain scanner must have no non-text nodes left.
    Check(comparer.NextPlain().nKind == kNodeEndOfText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs over 4096 bytes are skipped, which bounds the per-position loops that rescan the
    // text.
    if (size > 4096) return 0;
    CompareConversion(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // An odd trailing byte is dropped: a 5-byte input gives 2 units.
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
#ifdef QX_XML_HAVE_SSE2
    CompareSearches(text);
#endif
    CompareMarkupScan(text);
    // The markup scan also runs on the bytes decoded as UTF-8.
    CompareMarkupScan(qx::unicode::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
