// The node scanner of the XML reader: from a scan position in a UTF-16 text
// it finds the next node (text, start tag, end tag, comment, ...), its extent
// and its name, and moves past it. It never looks outside the text it was
// given, so a scanner over a prefix of a document stops at that prefix. Used
// by the document parse, by element-text extraction and by the search for a
// declared encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    XmlNode Next();

    std::size_t Position() const { return m_nPos; }

private:
    void ScanText(XmlNode& node);
    void ScanStartTag(XmlNode& node);
    void ScanEndTag(XmlNode& node);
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

// The message for an error node: "Incorrect tag name character at offset 12",
// "Comment at offset 40 unterminated", ...
std::u16string NodeErrorMessage(const XmlNode& node);

// Appends the decimal digits of `value` to `out`.
void AppendDecimal(std::u16string& out, std::size_t value);

}  // namespace qx::xml
