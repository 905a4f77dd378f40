#include "xml/XmlNodeScanner.h"

#include <cstring>

namespace qx::xml {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

constexpr bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr bool IsAsciiPunctuation(char16_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

constexpr bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

constexpr bool IsNameEnd(char16_t c) { return c == u'>' || c == u'/' || (c <= u' ' && IsXmlBlank(c)); }

// Four UTF-16 units at a time: a lane equal to `unit` shows as a zero lane
// of (word ^ pattern), and the zero-lane test below is exact for "any".
constexpr std::uint64_t kLaneOnes = 0x0001000100010001ull;
constexpr std::uint64_t kLaneHighs = 0x8000800080008000ull;

constexpr std::uint64_t ZeroLanes(std::uint64_t v) { return (v - kLaneOnes) & ~v & kLaneHighs; }

std::uint64_t Load4(const char16_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Offset of the first `a` (or `b`) at or after `from`, npos when none.
std::size_t FindUnit(std::u16string_view text, std::size_t from, char16_t a) {
    const std::size_t n = text.size();
    const char16_t* data = text.data();
    std::size_t p = from;
    const std::uint64_t pa = kLaneOnes * a;
    while (p + 4 <= n && ZeroLanes(Load4(data + p) ^ pa) == 0) p += 4;
    for (; p < n; ++p) {
        if (data[p] == a) return p;
    }
    return npos;
}

std::size_t FindEitherUnit(std::u16string_view text, std::size_t from, char16_t a, char16_t b) {
    const std::size_t n = text.size();
    const char16_t* data = text.data();
    std::size_t p = from;
    const std::uint64_t pa = kLaneOnes * a;
    const std::uint64_t pb = kLaneOnes * b;
    while (p + 4 <= n) {
        const std::uint64_t v = Load4(data + p);
        if ((ZeroLanes(v ^ pa) | ZeroLanes(v ^ pb)) != 0) break;
        p += 4;
    }
    for (; p < n; ++p) {
        if (data[p] == a || data[p] == b) return p;
    }
    return npos;
}

}  // namespace

XmlNode CXmlNodeScanner::Next() {
    XmlNode node;
    const std::size_t n = m_text.size();
    if (m_nPos >= n) {
        m_nPos = n;
        node.nStart = n;
        return node;  // kNodeEndOfText
    }
    node.nStart = m_nPos;
    if (m_text[m_nPos] != u'<') {
        ScanText(node);
    } else if (m_nPos + 1 >= n) {
        MakeUnterminated(node, kNodeError);
    } else {
        const char16_t c = m_text[m_nPos + 1];
        if (c == u'/') {
            ScanEndTag(node);
        } else if (c == u'?') {
            ScanProcessingInstruction(node);
        } else if (c == u'!') {
            ScanBang(node);
        } else if (c == u':' || c == u'_' || (!IsAsciiDigit(c) && !IsAsciiPunctuation(c))) {
            ScanStartTag(node);
        } else {
            MakeError(node, XmlNodeError::kTagNameCharacter);
        }
    }
    m_nPos = node.End();
    return node;
}

void CXmlNodeScanner::ScanText(XmlNode& node) {
    const std::size_t n = m_text.size();
    std::size_t p = node.nStart;
    // Whitespace-only runs are told apart while looking for the next '<'.
    while (p < n && IsXmlBlank(m_text[p])) ++p;
    if (p < n && m_text[p] != u'<') {
        node.nKind = kNodeText;
        p = FindUnit(m_text, p, u'<');
        if (p == npos) p = n;
    } else {
        node.nKind = kNodeWhitespace;
    }
    node.nLength = p - node.nStart;
}

std::u16string_view CXmlNodeScanner::NameAt(std::size_t from) const {
    const std::size_t n = m_text.size();
    std::size_t p = from;
    while (p < n && !IsNameEnd(m_text[p])) ++p;
    return m_text.substr(from, p - from);
}

void CXmlNodeScanner::ScanStartTag(XmlNode& node) {
    const std::size_t n = m_text.size();
    const std::size_t s = node.nStart;
    node.name = NameAt(s + 1);
    const std::size_t nameEnd = s + 1 + node.name.size();
    std::size_t p = nameEnd;
    for (;;) {
        p = FindEitherUnit(m_text, p, u'>', u'=');
        if (p == npos || m_text[p] == u'>') break;
        // A value that opens with a quote runs to the same quote; a '>'
        // inside it does not end the tag.
        ++p;
        while (p < n && IsXmlBlank(m_text[p])) ++p;
        if (p < n && IsQuote(m_text[p])) {
            p = FindUnit(m_text, p + 1, m_text[p]);
            if (p == npos) break;
            ++p;
        }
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
        if (slash == nameEnd || IsXmlBlank(before) || IsQuote(before)) node.nFlags |= XmlNode::kEmptyElement;
    }
}

void CXmlNodeScanner::ScanEndTag(XmlNode& node) {
    const std::size_t s = node.nStart;
    node.name = NameAt(s + 2);
    const std::size_t close = FindUnit(m_text, s + 2, u'>');
    if (close == npos) {
        MakeUnterminated(node, kNodeEndTag);
        return;
    }
    node.nKind = kNodeEndTag;
    node.nLength = close + 1 - s;
}

void CXmlNodeScanner::ScanProcessingInstruction(XmlNode& node) {
    const std::size_t n = m_text.size();
    const std::size_t s = node.nStart;
    std::size_t p = s + 2;
    while (p < n && !IsXmlBlank(m_text[p]) && m_text[p] != u'?' && m_text[p] != u'>') ++p;
    node.name = m_text.substr(s + 2, p - (s + 2));
    EndAtMarker(node, s + 2, u"?>", kNodeProcessingInstruction);
}

void CXmlNodeScanner::ScanBang(XmlNode& node) {
    const std::size_t n = m_text.size();
    const std::size_t s = node.nStart;
    if (s + 2 >= n) {
        MakeUnterminated(node, kNodeError);
        return;
    }
    switch (m_text[s + 2]) {
    case u'-':
        if (s + 3 >= n) {
            MakeUnterminated(node, kNodeComment);
        } else if (m_text[s + 3] != u'-') {
            MakeError(node, XmlNodeError::kCommentTag);
        } else {
            EndAtMarker(node, s + 4, u"-->", kNodeComment);
        }
        return;
    case u'[':
        if (s + 3 >= n) {
            MakeUnterminated(node, kNodeError);
        } else if (m_text[s + 3] != u'C') {
            MakeError(node, XmlNodeError::kTag);
        } else if (s + 9 > n) {
            MakeUnterminated(node, kNodeCData);
        } else {
            // The content starts after the 9-character opener "<![CDATA[",
            // whose rest is not checked.
            EndAtMarker(node, s + 9, u"]]>", kNodeCData);
        }
        return;
    case u'D':
        node.name = NameAt(s + 2);
        ScanDoctype(node);
        return;
    case u'E':
    case u'A':
    case u'N': {
        node.name = NameAt(s + 2);
        const std::size_t end = SkipDeclaration(s);
        if (end == npos) {
            MakeUnterminated(node, kNodeDeclaration);
        } else {
            node.nKind = kNodeDeclaration;
            node.nLength = end - s;
        }
        return;
    }
    default:
        MakeError(node, XmlNodeError::kBangTag);
        return;
    }
}

std::size_t CXmlNodeScanner::SkipDeclaration(std::size_t pos) const {
    const std::size_t n = m_text.size();
    std::size_t p = pos + 3;
    while (p < n) {
        const char16_t c = m_text[p];
        if (c == u'>') return p + 1;
        if (IsQuote(c)) {
            const std::size_t close = m_text.find(c, p + 1);
            if (close == npos) return npos;
            p = close + 1;
        } else {
            ++p;
        }
    }
    return npos;
}

void CXmlNodeScanner::ScanDoctype(XmlNode& node) {
    // Ends at the first '>' outside the markup declarations it holds.
    const std::size_t n = m_text.size();
    std::size_t p = node.nStart + 2;
    while (p < n) {
        const char16_t c = m_text[p];
        if (c == u'>') {
            node.nKind = kNodeDeclaration;
            node.nLength = p + 1 - node.nStart;
            return;
        }
        if (c == u'<' && p + 2 < n && m_text[p + 1] == u'!' &&
            (m_text[p + 2] == u'E' || m_text[p + 2] == u'A' || m_text[p + 2] == u'N')) {
            p = SkipDeclaration(p);
            if (p == npos) break;
        } else {
            ++p;
        }
    }
    MakeUnterminated(node, kNodeDeclaration);
}

void CXmlNodeScanner::EndAtMarker(XmlNode& node, std::size_t from, std::u16string_view marker, int kind) {
    const std::size_t found = m_text.find(marker, from);
    if (found == npos) {
        MakeUnterminated(node, kind);
        return;
    }
    node.nKind = kind;
    node.nLength = found + marker.size() - node.nStart;
}

void CXmlNodeScanner::MakeError(XmlNode& node, XmlNodeError error) {
    // An error node runs to the next '>' (included) or up to the next '<'.
    const std::size_t n = m_text.size();
    std::size_t p = node.nStart + 1;
    while (p < n && m_text[p] != u'<' && m_text[p] != u'>') ++p;
    if (p < n && m_text[p] == u'>') ++p;
    node.nKind = kNodeError;
    node.eError = error;
    node.nLength = p - node.nStart;
    node.name = {};
}

void CXmlNodeScanner::MakeUnterminated(XmlNode& node, int kind) {
    node.nKind = kNodeError;
    node.eError = XmlNodeError::kUnterminated;
    node.nUnterminatedKind = kind;
    node.nLength = m_text.size() - node.nStart;
    node.nFlags = 0;
}

void AppendDecimal(std::u16string& out, std::size_t value) {
    char16_t digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out += digits[--count];
}

std::u16string NodeErrorMessage(const XmlNode& node) {
    std::u16string message;
    if (node.eError == XmlNodeError::kUnterminated) {
        switch (node.nUnterminatedKind) {
        case kNodeStartTag: message = u"Element tag"; break;
        case kNodeEndTag: message = u"Element end tag"; break;
        case kNodeCData: message = u"CDATA Section"; break;
        case kNodeProcessingInstruction: message = u"Processing instruction"; break;
        case kNodeComment: message = u"Comment"; break;
        case kNodeDeclaration: message = u"Doctype"; break;
        default: message = u"tag"; break;
        }
        message += u" at offset ";
        AppendDecimal(message, node.nStart);
        message += u" unterminated";
        return message;
    }
    message = u"Incorrect ";
    switch (node.eError) {
    case XmlNodeError::kTagNameCharacter: message += u"tag name character"; break;
    case XmlNodeError::kBangTag: message += u"! tag"; break;
    case XmlNodeError::kCommentTag: message += u"comment tag"; break;
    default: message += u"tag"; break;
    }
    message += u" at offset ";
    AppendDecimal(message, node.nStart);
    return message;
}

}  // namespace qx::xml
