/*
 * Scans the nodes that open with "<?" or "<!", and builds error nodes and their messages, for the
 * inline tag and text scan of CXmlNodeScanner. Each Scan method gets a node whose nStart is at the
 * '<' and sets its kind, length and name; ScanNode then moves the scan position to node.End(). A
 * node whose closing marker is missing becomes an unterminated error node that runs to the end of
 * the text, so the next scan returns kNodeEndOfText. A malformed opener becomes an error node that
 * runs to the next '>' or '<'.
 */
#include "xml/XmlNodeScanner.h"

namespace qx::xml {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

using scanner_detail::IsQuote;

}  // namespace

// The name runs from after "<?" to the first blank, '?' or '>', so "<?xml version" gives "xml".
// "?>" is searched from after "<?", so the opener's own '?' cannot close the node.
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
    // The text ends right after "<!", before the kind is known.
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
            // The search starts after "<!--", so "<!-->" is not closed by its own dashes, while
            // "<!---->" closes with length 7.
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
        // For "<!ENTITY a \"x>y\">", the quoted '>' is skipped, and the node ends after the last
        // '>'.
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
    // This starts after "<!" and the declaration's first letter. A quote with no closing match
    // makes the whole declaration unterminated.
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
        // Only nested "<!E", "<!A" and "<!N" declarations are skipped whole, so their quoted '>'
        // does not end the DOCTYPE, as in "[<!ENTITY e \">\">]>".
        if (c == u'<' && p + 2 < n && m_text[p + 1] == u'!' &&
            (m_text[p + 2] == u'E' || m_text[p + 2] == u'A' || m_text[p + 2] == u'N')) {
            p = SkipDeclaration(p);
            // An unclosed nested declaration leaves the DOCTYPE unterminated.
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
    // The length includes the marker: for "-->" found at 10 with nStart 0, it is 13.
    node.nLength = found + marker.size() - node.nStart;
}

void CXmlNodeScanner::MakeError(XmlNode& node, XmlNodeError error) {
    // An error node runs to the next '>' (included) or up to the next '<'.
    const std::size_t n = m_text.size();
    // The scan starts after the '<' so that it is not stopped there. "<1a>b" gives length 4, and
    // "<1a<b>" gives length 3.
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
    // The node runs to the end of the text. Flags and bExpectedName are reset, because ScanEndTag
    // may already have set bExpectedName; the name is kept.
    node.nLength = m_text.size() - node.nStart;
    node.nFlags = 0;
    node.bExpectedName = false;
}

void AppendDecimal(std::u16string& out, std::size_t value) {
    // This holds the 20 digits of any 64-bit value. The do-while loop writes "0" for zero.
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
        // Every unclosed "<!" declaration is reported as "Doctype". The default case covers
        // kNodeError, which is text that ended before the kind was known.
        case kNodeDeclaration: message = u"Doctype"; break;
        default: message = u"tag"; break;
        }
        message += u" at offset ";
        AppendDecimal(message, node.nStart);
        message += u" unterminated";
        return message;
    }
    // Here, kTag and kNone both read "Incorrect tag at offset N".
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
