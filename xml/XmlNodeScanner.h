// The node scanner of the XML reader: from a scan position in a UTF-16 text
// it finds the next node (text, start tag, end tag, comment, ...), its extent
// and its name, and moves past it. It never looks outside the text it was
// given, so a scanner over a prefix of a document stops at that prefix. Used
// by the document parse, by element-text extraction and by the search for a
// declared encoding.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/TextScan.h"

namespace qx::xml {

// Node kinds.
inline constexpr int kNodeEndOfText = -2;
inline constexpr int kNodeError = -1;
inline constexpr int kNodeEndTag = 0;
inline constexpr int kNodeStartTag = 1;
inline constexpr int kNodeText = 2;
inline constexpr int kNodeWhitespace = 4;  // text of only space, tab, line feed, carriage return
inline constexpr int kNodeCData = 8;
inline constexpr int kNodeProcessingInstruction = 16;
inline constexpr int kNodeComment = 32;
inline constexpr int kNodeDeclaration = 64;  // DOCTYPE or another "<!" declaration

// Why a node is an error node.
enum class XmlNodeError : std::uint8_t {
    kNone,
    kTagNameCharacter,  // '<' followed by a digit or punctuation
    kBangTag,           // "<!" followed by something that is no known declaration
    kCommentTag,        // "<!-" not followed by a second '-'
    kTag,               // "<![" not followed by 'C'
    kUnterminated,      // the text ended inside the node (see nUnterminatedKind)
};

struct XmlNode {
    static constexpr std::uint32_t kEmptyElement = 0x10000;  // start tag ends in "/>"

    int nKind = kNodeEndOfText;
    std::size_t nStart = 0;   // offset of the node's first character ('<' for markup)
    std::size_t nLength = 0;  // characters up to and including its last one
    std::uint32_t nFlags = 0;
    // Name of a start tag, end tag, processing instruction or declaration
    // (a view into the scanned text; empty for other nodes).
    std::u16string_view name;
    XmlNodeError eError = XmlNodeError::kNone;
    // For kUnterminated: the kind the node would have been, or kNodeError
    // when the text ended before the kind was known.
    int nUnterminatedKind = kNodeError;
    // An end tag whose name was found to be the name the scan was told to
    // expect (the same units, so also the same name ignoring case).
    bool bExpectedName = false;

    std::size_t End() const { return nStart + nLength; }
};

// True for space, tab, line feed and carriage return.
constexpr bool IsXmlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

class CXmlNodeScanner {
public:
    // Scans `text` from offset `pos` (offsets in nodes are offsets in `text`).
    explicit CXmlNodeScanner(std::u16string_view text, std::size_t pos = 0) : m_text(text), m_nPos(pos) {}

    // The next node; the scan position moves past it. At the end of the text
    // the node has kind kNodeEndOfText (and stays so on further calls).
    XmlNode Next() { return Next({}); }

    // The markup from the scan position to the end of the text, in one go:
    // the nodes that are not text, one after the other, handed to
    //   handler.StartTag(start, length, empty, name) and
    //   handler.EndTag(start, length, name, nameExpected) for start and end
    //   tags, and handler.OtherNode(node) for any other node,
    // with handler.ExpectedName() asked for the name an end tag most likely
    // has (the innermost open element's): it is checked against the text, so
    // any name gives the same nodes, but the right one spares the search for
    // the end of the name. Start and end tags are found on masks of the '<',
    // '>' and quotes of 64-unit blocks, in one loop that keeps its place in
    // registers; the other nodes, and a tag the text ends in, by the plain
    // scan. The scan position ends at the end of the text.
    template <class Handler>
    void ScanMarkup(Handler& handler);

    std::size_t Position() const { return m_nPos; }

private:
    void ScanText(XmlNode& node);
    void ScanStartTag(XmlNode& node);
    XmlNode Next(std::u16string_view openName);
    // Scans the next node into `node`, which is as default-constructed.
    void ScanNode(XmlNode& node, std::u16string_view openName);
    void ScanEndTag(XmlNode& node, std::u16string_view openName);
    void ScanProcessingInstruction(XmlNode& node);
    void ScanBang(XmlNode& node);
    void ScanDoctype(XmlNode& node);
    // Moves past a declaration ("<!ELEMENT ...>") starting at `pos`, whose
    // quoted strings may hold '>'. Returns the offset after its '>', or npos.
    std::size_t SkipDeclaration(std::size_t pos) const;
    // Ends `node` at the end of `marker` searched from `from`; unterminated
    // (as `kind`) when the marker is missing.
    void EndAtMarker(XmlNode& node, std::size_t from, std::u16string_view marker, int kind);
    void MakeError(XmlNode& node, XmlNodeError error);
    void MakeUnterminated(XmlNode& node, int kind);
    std::u16string_view NameAt(std::size_t from) const;

    std::u16string_view m_text;
    std::size_t m_nPos;
};

// ---------------------------------------------------------------- inline
// The scan of tags and text runs is inline: the document parse calls it for
// every node.

namespace scanner_detail {

inline constexpr std::size_t npos = std::u16string_view::npos;

constexpr bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr bool IsAsciiPunctuation(char16_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

constexpr bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

inline std::size_t FindUnit(std::u16string_view text, std::size_t from, char16_t a) {
    return scan::FindUnit(scan::Native{}, text.data(), text.size(), from, a);
}

}  // namespace scanner_detail

inline XmlNode CXmlNodeScanner::Next(std::u16string_view openName) {
    XmlNode node;
    ScanNode(node, openName);
    return node;
}

inline void CXmlNodeScanner::ScanNode(XmlNode& node, std::u16string_view openName) {
    const std::size_t n = m_text.size();
    if (m_nPos >= n) {
        m_nPos = n;
        node.nStart = n;
        return;  // kNodeEndOfText
    }
    node.nStart = m_nPos;
    if (m_text[m_nPos] != u'<') {
        ScanText(node);
    } else if (m_nPos + 1 >= n) {
        MakeUnterminated(node, kNodeError);
    } else {
        const char16_t c = m_text[m_nPos + 1];
        if (c == u'/') {
            ScanEndTag(node, openName);
        } else if (c == u'?') {
            ScanProcessingInstruction(node);
        } else if (c == u'!') {
            ScanBang(node);
        } else if (c == u':' || c == u'_' || (!scanner_detail::IsAsciiDigit(c) && !scanner_detail::IsAsciiPunctuation(c))) {
            ScanStartTag(node);
        } else {
            MakeError(node, XmlNodeError::kTagNameCharacter);
        }
    }
    m_nPos = node.End();
}

template <class Handler>
void CXmlNodeScanner::ScanMarkup(Handler& handler) {
    using scanner_detail::npos;
    const std::size_t n = m_text.size();
    const char16_t* const t = m_text.data();
    // The markup cursor: the mask of the block at `block` and, of it, the
    // units not yet passed.
    std::size_t block = npos;
    std::uint64_t mask = 0;
    std::uint64_t bits = 0;
    const auto seek = [&](std::size_t pos) {
        const std::size_t at = pos & ~(scan::kMarkupBlock - 1);
        if (at != block) {
            block = at;
            mask = at < n ? scan::FindMarkupMask(scan::Native{}, t, n, at) : 0;
        }
        bits = mask >> (pos - at) << (pos - at);
    };
    // The next '<', '>' or quote, npos at the end of the text.
    const auto next = [&]() -> std::size_t {
        while (bits == 0) {
            if (block >= n || n - block <= scan::kMarkupBlock) return npos;
            block += scan::kMarkupBlock;
            bits = mask = scan::FindMarkupMask(scan::Native{}, t, n, block);
        }
        const std::size_t p = block + static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        return p;
    };
    seek(m_nPos);
    for (;;) {
        std::size_t s;
        do {
            s = next();
        } while (s != npos && t[s] != u'<');
        if (s == npos) break;
        if (s + 1 < n) {
            const char16_t c = t[s + 1];
            if (c == u'/') {
                // The rule of ScanEndTag, with the expected name tried first.
                const std::u16string_view expected = handler.ExpectedName();
                const std::size_t nameEnd = s + 2 + expected.size();
                std::u16string_view name;
                bool isExpected = false;
                if (!expected.empty() && nameEnd < n && scan::IsNameEndUnit(t[nameEnd]) &&
                    scan::EqualUnits(t + s + 2, expected.data(), expected.size())) {
                    name = std::u16string_view(t + s + 2, expected.size());
                    isExpected = true;
                } else {
                    name = NameAt(s + 2);
                }
                // A name holds no '>', so the '>' is looked for from the '<'
                // on, without waiting for the name's end.
                std::size_t close;
                do {
                    close = next();
                } while (close != npos && t[close] != u'>');
                if (close != npos) {
                    handler.EndTag(s, close + 1 - s, name, isExpected);
                    continue;
                }
            } else if (c == u':' || c == u'_' ||
                       (!scanner_detail::IsAsciiDigit(c) && !scanner_detail::IsAsciiPunctuation(c))) {
                // The rule of ScanStartTag: the first '>' from the end of the
                // name that is outside quoted values ends the tag; a '<' ends
                // nothing.
                // The units after the '<' are taken as they come, without
                // waiting for the name's end: a name holds no '>', and the
                // quotes and '<' inside it are passed over.
                const std::u16string_view name = NameAt(s + 1);
                const std::size_t nameEnd = s + 1 + name.size();
                std::size_t from = nameEnd;
                std::size_t p;
                char16_t quote = 0;  // the quote that closes the value being passed over
                for (;;) {
                    p = next();
                    if (p == npos) break;
                    if (p < nameEnd) continue;
                    const char16_t u = t[p];
                    if (quote != 0) {
                        if (u == quote) {
                            quote = 0;
                            from = p + 1;
                        }
                        continue;
                    }
                    if (u == u'>') break;
                    if (u == u'<') continue;
                    std::size_t before = p;
                    while (before > from && IsXmlBlank(t[before - 1])) --before;
                    if (before > from && t[before - 1] == u'=') {
                        quote = u;
                    } else {
                        from = p + 1;
                    }
                }
                if (p != npos) {
                    bool empty = false;
                    if (t[p - 1] == u'/') {
                        const std::size_t slash = p - 1;
                        const char16_t before = t[slash - 1];
                        empty = slash == nameEnd || IsXmlBlank(before) || scanner_detail::IsQuote(before);
                    }
                    handler.StartTag(s, p + 1 - s, empty, name);
                    continue;
                }
            }
        }
        // Any other node, and a tag the text ends in, by the plain scan.
        m_nPos = s;
        XmlNode node;
        ScanNode(node, handler.ExpectedName());
        handler.OtherNode(node);
        if (m_nPos >= n) break;
        seek(m_nPos);
    }
    m_nPos = n;
}

inline void CXmlNodeScanner::ScanText(XmlNode& node) {
    const std::size_t n = m_text.size();
    std::size_t p = node.nStart;
    // Whitespace-only runs are told apart while looking for the next '<'.
    while (p < n && IsXmlBlank(m_text[p])) ++p;
    if (p < n && m_text[p] != u'<') {
        node.nKind = kNodeText;
        p = scanner_detail::FindUnit(m_text, p, u'<');
        if (p == scanner_detail::npos) p = n;
    } else {
        node.nKind = kNodeWhitespace;
    }
    node.nLength = p - node.nStart;
}

inline std::u16string_view CXmlNodeScanner::NameAt(std::size_t from) const {
    // from <= the text's length, and the name end is not before it.
    const std::size_t end = scan::FindNameEnd(scan::Native{}, m_text.data(), m_text.size(), from);
    return std::u16string_view(m_text.data() + from, end - from);
}

// The '>' and quotes of a tag, sixteen units at a time: a tag's searches are
// answered from masks found once per window, not by a search of the text each.
class CTagWindow {
public:
    CTagWindow(std::u16string_view text, std::size_t base) : m_text(text) { Load(base); }

    // Offset of the first '>' or quote at or after `from` (not before the
    // window), npos at the end of the text.
    std::size_t FindGtOrQuote(std::size_t from) {
        return Find(from, [](const scan::TagMasks& m) { return m.gt | m.doubleQuote | m.singleQuote; });
    }
    // Offset of the first `quote` at or after `from`, npos when none.
    std::size_t FindQuote(std::size_t from, char16_t quote) {
        if (quote == u'"') return Find(from, [](const scan::TagMasks& m) { return m.doubleQuote; });
        return Find(from, [](const scan::TagMasks& m) { return m.singleQuote; });
    }

private:
    static constexpr std::size_t kWidth = 16;

    void Load(std::size_t base) {
        m_nBase = base;
        m_masks = scan::FindTagMasks(scan::Native{}, m_text.data(), m_text.size(), base);
    }

    template <class Select>
    std::size_t Find(std::size_t from, Select select) {
        if (from >= m_nBase + kWidth) Load(from);
        for (;;) {
            const std::uint32_t bits = select(m_masks) >> (from - m_nBase);
            if (bits != 0) return from + static_cast<std::size_t>(std::countr_zero(bits));
            if (m_nBase + kWidth >= m_text.size()) return scanner_detail::npos;
            Load(m_nBase + kWidth);
            from = m_nBase;
        }
    }

    std::u16string_view m_text;
    std::size_t m_nBase = 0;
    scan::TagMasks m_masks;
};

inline void CXmlNodeScanner::ScanStartTag(XmlNode& node) {
    using scanner_detail::npos;
    const std::size_t s = node.nStart;
    node.name = NameAt(s + 1);
    const std::size_t nameEnd = s + 1 + node.name.size();
    // The tag ends at the first '>' outside quoted values. A value is quoted
    // when its first non-blank character after the '=' is a quote; it runs
    // to the same quote, and a '>' inside it does not end the tag. So only
    // '>' and quotes are looked for, and a quote found opens a value when
    // an '=' (of the part being searched) comes before it. The search starts
    // at the name, which holds no '>', so that it need not wait for the name
    // end; only a quote inside the name sends it to the name end.
    CTagWindow window(m_text, s + 1);
    std::size_t from = nameEnd;
    std::size_t p = window.FindGtOrQuote(s + 1);
    if (p != npos && p < nameEnd) p = window.FindGtOrQuote(nameEnd);
    while (p != npos && m_text[p] != u'>') {
        std::size_t before = p;
        while (before > from && IsXmlBlank(m_text[before - 1])) --before;
        if (before > from && m_text[before - 1] == u'=') {
            p = window.FindQuote(p + 1, m_text[p]);
            if (p == npos) break;
        }
        from = p + 1;
        p = window.FindGtOrQuote(from);
    }
    if (p == npos) {
        MakeUnterminated(node, kNodeStartTag);
        return;
    }
    node.nKind = kNodeStartTag;
    node.nLength = p + 1 - s;
    // "/>" makes an empty-element tag when the slash follows a blank, a quote
    // or the name itself; after an unquoted value the slash belongs to it.
    if (m_text[p - 1] == u'/') {
        const std::size_t slash = p - 1;
        const char16_t before = m_text[slash - 1];
        if (slash == nameEnd || IsXmlBlank(before) || scanner_detail::IsQuote(before)) node.nFlags |= XmlNode::kEmptyElement;
    }
}

inline void CXmlNodeScanner::ScanEndTag(XmlNode& node, std::u16string_view openName) {
    const std::size_t n = m_text.size();
    const std::size_t s = node.nStart;
    const std::size_t nameEnd = s + 2 + openName.size();
    std::size_t close;
    if (!openName.empty() && nameEnd < n && scan::IsNameEndUnit(m_text[nameEnd]) &&
        scan::EqualUnits(m_text.data() + s + 2, openName.data(), openName.size())) {
        // The expected name, ended where a name ends: the name is known
        // without a search, and mostly the '>' follows it.
        node.name = m_text.substr(s + 2, openName.size());
        node.bExpectedName = true;
        close = m_text[nameEnd] == u'>' ? nameEnd : scanner_detail::FindUnit(m_text, nameEnd, u'>');
    } else {
        node.name = NameAt(s + 2);
        // The name holds no '>', so the '>' is searched for at once, without
        // waiting for the name end.
        close = scanner_detail::FindUnit(m_text, s + 2, u'>');
    }
    if (close == scanner_detail::npos) {
        MakeUnterminated(node, kNodeEndTag);
        return;
    }
    node.nKind = kNodeEndTag;
    node.nLength = close + 1 - s;
}

// The message for an error node: "Incorrect tag name character at offset 12",
// "Comment at offset 40 unterminated", ...
std::u16string NodeErrorMessage(const XmlNode& node);

// Appends the decimal digits of `value` to `out`.
void AppendDecimal(std::u16string& out, std::size_t value);

}  // namespace qx::xml
