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
    // An end tag whose name was found to be the name NextMarkup was told to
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

    // The next node that is not text: text and whitespace runs before it are
    // passed over. For callers that only look at markup. `openName` is the
    // name an end tag most likely has (the innermost open element's); it is
    // checked against the text, so any name gives the same node, but the
    // right one spares the search for the end of the name.
    XmlNode NextMarkup(std::u16string_view openName = {});
    // The same into `node` (any node; all its fields are set), for a caller
    // that keeps one node object for the whole scan.
    void NextMarkup(XmlNode& node, std::u16string_view openName);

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

    // NextMarkup's forms of the start- and end-tag scans at `s`, on the
    // markup cursor; false, with `node` to be scanned again by the plain
    // scan, when the text ends inside the tag.
    bool ScanStartTagMasked(XmlNode& node, std::size_t s);
    bool ScanEndTagMasked(XmlNode& node, std::size_t s, std::u16string_view openName);
    // The markup cursor: the '<', '>' and quotes of the text one after the
    // other, from the masks of 64-unit blocks. SeekMarkup places it at
    // `pos`; NextMarkupUnit gives the offset of the next such unit and moves
    // past it, npos at the end of the text.
    void SeekMarkup(std::size_t pos);
    std::size_t NextMarkupUnit();
    bool LoadNextMarkupBlock();

    std::u16string_view m_text;
    std::size_t m_nPos;
    // The markup cursor: the mask of the 64-unit block at m_nMaskBlock (a
    // multiple of 64; kNoBlock before the first is found) and, of it, the
    // units not yet passed. NextMarkup moves forward, so one block serves
    // the few nodes it holds.
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
    std::size_t m_nMaskBlock = kNoBlock;
    std::uint64_t m_nMask = 0;
    std::uint64_t m_nBits = 0;
    std::size_t m_nCursor = kNoBlock;  // where the cursor is (m_nBits are the units from there on)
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

inline void CXmlNodeScanner::SeekMarkup(std::size_t pos) {
    const std::size_t block = pos & ~(scan::kMarkupBlock - 1);
    if (block != m_nMaskBlock) {
        m_nMaskBlock = block;
        m_nMask = block < m_text.size() ? scan::FindMarkupMask(scan::Native{}, m_text.data(), m_text.size(), block) : 0;
    }
    m_nBits = m_nMask >> (pos - block) << (pos - block);
    m_nCursor = pos;
}

inline bool CXmlNodeScanner::LoadNextMarkupBlock() {
    const std::size_t n = m_text.size();
    if (m_nMaskBlock >= n || n - m_nMaskBlock <= scan::kMarkupBlock) return false;
    m_nMaskBlock += scan::kMarkupBlock;
    m_nMask = scan::FindMarkupMask(scan::Native{}, m_text.data(), n, m_nMaskBlock);
    m_nBits = m_nMask;
    return true;
}

inline std::size_t CXmlNodeScanner::NextMarkupUnit() {
    while (m_nBits == 0) {
        if (!LoadNextMarkupBlock()) return scanner_detail::npos;
    }
    const std::size_t p = m_nMaskBlock + static_cast<std::size_t>(std::countr_zero(m_nBits));
    m_nBits &= m_nBits - 1;
    return p;
}

inline XmlNode CXmlNodeScanner::NextMarkup(std::u16string_view openName) {
    XmlNode node;
    NextMarkup(node, openName);
    return node;
}

inline void CXmlNodeScanner::NextMarkup(XmlNode& node, std::u16string_view openName) {
    // Start and end tags, nearly all the markup of a document, are scanned
    // here on the markup cursor, which ends up just after the tag, where the
    // next search starts; every other node, and a tag the text ends in, by
    // the plain scan, which gives the same nodes.
    const std::size_t n = m_text.size();
    const char16_t* const t = m_text.data();
    if (m_nCursor != m_nPos) SeekMarkup(m_nPos);
    std::size_t s;
    do {
        s = NextMarkupUnit();
    } while (s != scanner_detail::npos && t[s] != u'<');
    m_nPos = s == scanner_detail::npos ? n : s;
    if (s != scanner_detail::npos && s + 1 < n) {
        const char16_t c = t[s + 1];
        bool scanned = false;
        if (c == u'/') {
            scanned = ScanEndTagMasked(node, s, openName);
        } else if (c == u':' || c == u'_' ||
                   (!scanner_detail::IsAsciiDigit(c) && !scanner_detail::IsAsciiPunctuation(c))) {
            scanned = ScanStartTagMasked(node, s);
        }
        if (scanned) {
            m_nCursor = m_nPos;
            return;
        }
    }
    m_nCursor = kNoBlock;  // the plain scan moves on without the cursor
    node = XmlNode{};
    ScanNode(node, openName);
}

inline bool CXmlNodeScanner::ScanStartTagMasked(XmlNode& node, std::size_t s) {
    const char16_t* const t = m_text.data();
    const std::u16string_view name = NameAt(s + 1);
    const std::size_t nameEnd = s + 1 + name.size();
    // The rule of ScanStartTag: the first '>' from the end of the name that
    // is outside quoted values ends the tag; a '<' ends nothing.
    SeekMarkup(nameEnd);
    std::size_t from = nameEnd;
    std::size_t p;
    char16_t quote = 0;  // the quote that closes the value being passed over
    for (;;) {
        p = NextMarkupUnit();
        if (p == scanner_detail::npos) return false;
        const char16_t c = t[p];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
                from = p + 1;
            }
            continue;
        }
        if (c == u'>') break;
        if (c == u'<') continue;
        std::size_t before = p;
        while (before > from && IsXmlBlank(t[before - 1])) --before;
        if (before > from && t[before - 1] == u'=') {
            quote = c;
        } else {
            from = p + 1;
        }
    }
    node.nKind = kNodeStartTag;
    node.nStart = s;
    node.nLength = p + 1 - s;
    node.nFlags = 0;
    node.name = name;
    node.eError = XmlNodeError::kNone;
    node.nUnterminatedKind = kNodeError;
    node.bExpectedName = false;
    if (t[p - 1] == u'/') {
        const std::size_t slash = p - 1;
        const char16_t before = t[slash - 1];
        if (slash == nameEnd || IsXmlBlank(before) || scanner_detail::IsQuote(before)) node.nFlags = XmlNode::kEmptyElement;
    }
    m_nPos = p + 1;
    return true;
}

inline bool CXmlNodeScanner::ScanEndTagMasked(XmlNode& node, std::size_t s, std::u16string_view openName) {
    const std::size_t n = m_text.size();
    const char16_t* const t = m_text.data();
    const std::size_t nameEnd = s + 2 + openName.size();
    std::u16string_view name;
    bool expected = false;
    std::size_t close;
    if (!openName.empty() && nameEnd < n && scan::IsNameEndUnit(t[nameEnd]) &&
        scan::EqualUnits(t + s + 2, openName.data(), openName.size())) {
        name = std::u16string_view(t + s + 2, openName.size());
        expected = true;
        close = nameEnd;
    } else {
        name = NameAt(s + 2);
        close = s + 2;
    }
    if (close < n && t[close] == u'>') {
        SeekMarkup(close + 1);
    } else {
        // The cursor is just after the '<'; the name holds no '>'.
        do {
            close = NextMarkupUnit();
        } while (close != scanner_detail::npos && t[close] != u'>');
        if (close == scanner_detail::npos) return false;
    }
    node.nKind = kNodeEndTag;
    node.nStart = s;
    node.nLength = close + 1 - s;
    node.nFlags = 0;
    node.name = name;
    node.eError = XmlNodeError::kNone;
    node.nUnterminatedKind = kNodeError;
    node.bExpectedName = expected;
    m_nPos = close + 1;
    return true;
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
