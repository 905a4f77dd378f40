#include "xml/XmlDocument.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/Unicode.h"
#include "xml/EntityTable.h"
#include "xml/TextFileReader.h"
#include "xml/TextScan.h"
#include "xml/XmlNodeScanner.h"

namespace qx::xml {

namespace {

using ElementRecord = CXmlElementRecord;

// Open elements are also chained by a hash of their name, so that looking for
// the element an end tag closes visits only open elements of its bucket: an
// end tag that matches nothing costs little however deep the nesting.
constexpr std::size_t kNameBuckets = 256;
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

constexpr char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Cheap on purpose (length and end characters): it only has to keep apart
// the names of open elements, and it runs for every tag. Setting bit 0x20
// folds ASCII capitals, so names equal but for case share a bucket.
std::size_t NameBucket(std::u16string_view name) {
    if (name.empty()) return 0;
    return (name.size() * 31 + (name.front() | 0x20u) * 7u + (name.back() | 0x20u)) % kNameBuckets;
}

std::uint32_t PackTagLengths(std::size_t startTag, std::size_t endTag) {
    const auto start = static_cast<std::uint32_t>(std::min<std::size_t>(startTag, 0x3FFFFF));
    const auto end = static_cast<std::uint32_t>(std::min<std::size_t>(endTag, 0x3FF));
    return start | (end << 22);
}

std::uint32_t LevelOf(const ElementRecord& r) { return r.nFlags & ElementRecord::kLevelMask; }

void SetLevel(ElementRecord& r, std::size_t level) {
    const auto clamped = static_cast<std::uint32_t>(std::min<std::size_t>(level, ElementRecord::kLevelMask));
    r.nFlags = (r.nFlags & ~ElementRecord::kLevelMask) | clamped;
}

// Code point of the reference name between '&' and ';': "#65", "#x41" or a
// named entity. 0 when it is none of these.
std::uint32_t ReferenceValue(std::u16string_view name) {
    if (name.empty()) return 0;
    if (name[0] != u'#') return static_cast<std::uint32_t>(LookUpNamedEntity(name));
    std::uint32_t base = 10;
    std::u16string_view digits = name.substr(1);
    if (!digits.empty() && (digits[0] == u'x' || digits[0] == u'X')) {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    // At most 8 digits fit in a 9-character name, so the value cannot overflow.
    std::uint32_t value = 0;
    for (char16_t c : digits) {
        std::uint32_t d;
        if (c >= u'0' && c <= u'9') {
            d = static_cast<std::uint32_t>(c - u'0');
        } else if (base == 16 && FoldAscii(c) >= u'a' && FoldAscii(c) <= u'f') {
            d = static_cast<std::uint32_t>(FoldAscii(c) - u'a' + 10);
        } else {
            return 0;
        }
        value = value * base + d;
    }
    // Beyond the last code point there is no character to write.
    return value <= unicode::kMaxCodePoint ? value : 0;
}

// Appends `text` with its character references replaced. A reference whose
// name is longer than 9 characters, is not ASCII, or means nothing keeps its
// '&' literally, and copying goes on after the '&'.
void AppendDecoded(std::u16string& out, std::u16string_view text) {
    constexpr std::size_t kMaxName = 9;
    std::size_t i = 0;
    for (;;) {
        const std::size_t amp = text.find(u'&', i);
        if (amp == std::u16string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, amp - i));
        const std::size_t limit = std::min(text.size(), amp + 2 + kMaxName);
        std::uint32_t cp = 0;
        std::size_t p = amp + 1;
        for (; p < limit; ++p) {
            const char16_t c = text[p];
            if (c == u';') {
                cp = ReferenceValue(text.substr(amp + 1, p - amp - 1));
                break;
            }
            if (c >= 0x80) break;
        }
        if (cp == 0) {
            out += u'&';
            i = amp + 1;
        } else {
            unicode::AppendUtf16(out, cp);
            i = p + 1;
        }
    }
}

std::u16string Decoded(std::u16string_view text) {
    std::u16string out;
    if (text.find(u'&') == std::u16string_view::npos) {
        out.assign(text);
    } else {
        out.reserve(text.size());
        AppendDecoded(out, text);
    }
    return out;
}

constexpr bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

// Tokens of a start tag for attribute lookup.
struct AttributeToken {
    std::size_t nBegin = 0;
    std::size_t nEnd = 0;
    bool bQuoted = false;
    bool bValid = false;  // false at the end of the tag
};

// Next token of `tag` from `pos`: a quoted string, or an unquoted run that
// ends at '=', a blank, '>', '/' or '?' (one of those characters alone is a
// token too); with `value` set an unquoted run ends only at a blank or '>'.
AttributeToken NextAttributeToken(std::u16string_view tag, std::size_t& pos, bool value) {
    AttributeToken token;
    const std::size_t n = tag.size();
    while (pos < n && IsXmlBlank(tag[pos])) ++pos;
    if (pos >= n) return token;
    token.bValid = true;
    const char16_t c = tag[pos];
    if (IsQuote(c)) {
        token.bQuoted = true;
        token.nBegin = pos + 1;
        const std::size_t close = tag.find(c, pos + 1);
        token.nEnd = close == std::u16string_view::npos ? n : close;
        pos = close == std::u16string_view::npos ? n : close + 1;
        return token;
    }
    token.nBegin = pos;
    if (!value && (c == u'=' || c == u'>' || c == u'/' || c == u'?')) {
        token.nEnd = ++pos;
        return token;
    }
    while (pos < n) {
        const char16_t d = tag[pos];
        if (IsXmlBlank(d) || d == u'>') break;
        if (!value && (d == u'=' || d == u'/' || d == u'?')) break;
        ++pos;
    }
    token.nEnd = pos;
    return token;
}

}  // namespace

struct CXmlDocument::OpenElement {
    std::uint32_t iRecord;
    std::u16string_view name;  // view into the document text
    std::size_t nBucket;
    std::size_t nPrevInBucket;  // next open element outwards with the same bucket
    // Kept here as well as in the record, so that appending a child and
    // ending the element write the records without reading them back.
    std::uint32_t iFirstChild;  // its children so far (0: none)
    std::uint32_t iLastChild;
    std::uint32_t nStart;     // offset of its start tag
    std::uint32_t nStartTag;  // length of its start tag
};

// ---------------------------------------------------------------- loading

bool CXmlDocument::LoadFile(std::u16string_view path, std::u16string* pResult, std::uint32_t* pFlags) {
    std::uint32_t flags = pFlags ? *pFlags : m_nDocFlags;
    std::u16string result;
    m_strDoc.clear();
    const bool read = CTextFileReader::LoadText(path, m_strDoc, result, flags);
    m_nDocFlags = flags;
    m_strResult = std::move(result);
    bool wellFormed = false;
    if (read) {
        wellFormed = ParseDocument();
    } else {
        // Nothing of an earlier document may outlive its text.
        m_strDoc.clear();
        ClearIndex();
        ResetPositions();
    }
    if (pResult) *pResult = m_strResult;
    if (pFlags) *pFlags = m_nDocFlags;
    return wellFormed;
}

bool CXmlDocument::SetDoc(std::u16string text) {
    m_strDoc = std::move(text);
    m_strResult.clear();
    return ParseDocument();
}

// ---------------------------------------------------------------- index

void CXmlDocument::ClearIndex() {
    m_segments.clear();
    m_nRecordsUsed = 0;
    m_nRecordsReserved = 0;
}

void CXmlDocument::ResetPositions() {
    m_iPos = 0;
    m_iCurrent = 0;
    m_iPosChild = 0;
    m_nNodeType = 0;
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
}

void CXmlDocument::ReserveRecords(std::uint32_t count) {
    m_nRecordsReserved = count;
    const std::size_t segments = (static_cast<std::size_t>(count) + kSegmentSize - 1) / kSegmentSize;
    if (m_segments.size() < segments) m_segments.resize(segments);
    for (std::size_t s = m_nRecordsUsed / kSegmentSize; s < segments; ++s) {
        const std::size_t first = s * kSegmentSize;
        m_segments[s].reserve(std::min<std::size_t>(kSegmentSize, count - first));
    }
}

void CXmlDocument::GrowReservation() {
    const std::uint64_t grown = std::max<std::uint64_t>(m_nRecordsUsed + m_nRecordsUsed / 2, m_nRecordsUsed + 1ull);
    ReserveRecords(static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, std::numeric_limits<std::uint32_t>::max())));
}

inline std::uint32_t CXmlDocument::AddRecord(const ElementRecord& record) {
    if (m_nRecordsUsed >= m_nRecordsReserved) GrowReservation();
    const std::uint32_t i = m_nRecordsUsed++;
    m_segments[i >> 16].push_back(record);
    return i;
}

const CXmlElementRecord& CXmlDocument::Record(std::uint32_t i) const {
    static const CXmlElementRecord kNone{};
    return i < m_nRecordsUsed ? Rec(i) : kNone;
}

bool CXmlDocument::IsWellFormed() const {
    if (m_nRecordsUsed == 0) return false;
    const CXmlElementRecord& doc = Rec(0);
    return (doc.nFlags & ElementRecord::kIllFormed) == 0 && doc.iFirstChild != 0 && Rec(doc.iFirstChild).iNextSibling == 0;
}

inline std::uint32_t CXmlDocument::AppendChild(std::uint32_t parent, std::uint32_t& first, std::uint32_t& last,
                                               std::size_t start, std::size_t startTag, std::size_t level) {
    if (m_nRecordsUsed >= m_nRecordsReserved) GrowReservation();
    const std::uint32_t i = m_nRecordsUsed++;
    // The links are settled first and the record is then written whole, in
    // one go: filling it field by field in place and copying it would read
    // back what was just written in pieces, which the processor stalls on.
    std::uint32_t flags = static_cast<std::uint32_t>(std::min<std::size_t>(level, ElementRecord::kLevelMask));
    std::uint32_t previous;
    if (first == 0) {
        Rec(parent).iFirstChild = i;
        first = i;
        previous = i;
        flags |= ElementRecord::kFirstChild;
    } else {
        previous = last;
        Rec(last).iNextSibling = i;
        Rec(first).iPrevSibling = i;
    }
    last = i;
    // The reservation leaves room in the segment: nothing moves.
    m_segments[i >> 16].push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(startTag),
                                   PackTagLengths(startTag, 0), flags, parent, 0, 0, previous});
    return i;
}

bool CXmlDocument::NamesEqual(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    if ((m_nDocFlags & kIgnoreCase) == 0) return scan::EqualUnits(a.data(), b.data(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

// ---------------------------------------------------------------- parse

bool CXmlDocument::ParseDocument() {
    ResetPositions();
    ClearIndex();
    const std::u16string kept = std::move(m_strResult);
    m_strResult.clear();
    std::u16string& message = m_strResult;  // the first problem of this parse
    const std::size_t length = m_strDoc.size();

    if (length > std::numeric_limits<std::uint32_t>::max()) {
        // Offsets are 32-bit: such a text cannot be indexed.
        ReserveRecords(1);
        AddRecord({});
        Rec(0).nFlags |= ElementRecord::kIllFormed;
        message = u"Document too large";
    } else {
        // Typical documents hold one element in 50 to 80 characters: room for
        // one in 32 is set aside in the first segment, so that its records
        // are seldom moved while the reservation grows. It is set aside
        // first, so that the segment is allocated once.
        m_segments.resize(1);
        m_segments[0].reserve(std::min<std::size_t>(kSegmentSize, length / 32 + 8));
        ReserveRecords(static_cast<std::uint32_t>(length / 64 + 8));
        AddRecord({});
        if (length == 0) {
            message = u"Empty document";
        } else {
            // Builds the index from the markup, node by node.
            struct Builder {
                CXmlDocument& doc;
                std::u16string& message;
                std::size_t baseLevel;
                std::vector<OpenElement> open;
                std::array<std::size_t, kNameBuckets> innermost;  // per bucket: innermost open entry
                std::uint32_t rootFirst;  // the children of the document so far
                std::uint32_t rootLast;

                std::u16string_view ExpectedName() const {
                    return open.empty() ? std::u16string_view{} : open.back().name;
                }

                // The calls for start tags and for end tags that close the
                // innermost element are inlined into the scan; the search for
                // another open element and the error messages are not.
                [[gnu::always_inline]] void StartTag(std::size_t start, std::size_t length, bool empty,
                                                     std::u16string_view name) {
                    OpenElement* const parent = open.empty() ? nullptr : &open.back();
                    const std::uint32_t i =
                        parent ? doc.AppendChild(parent->iRecord, parent->iFirstChild, parent->iLastChild, start,
                                                 length, baseLevel + open.size())
                               : doc.AppendChild(0, rootFirst, rootLast, start, length, baseLevel);
                    if (!empty) {
                        if (open.size() == open.capacity()) open.reserve(open.capacity() * 2 + 6);
                        const std::size_t bucket = NameBucket(name);
                        open.push_back({i, name, bucket, innermost[bucket], 0, 0, static_cast<std::uint32_t>(start),
                                        static_cast<std::uint32_t>(length)});
                        innermost[bucket] = open.size() - 1;
                    }
                }

                [[gnu::always_inline]] void EndTag(std::size_t start, std::size_t length, std::u16string_view name,
                                                   bool nameExpected) {
                    if (!open.empty() && (nameExpected || doc.NamesEqual(open.back().name, name))) {
                        CloseInnermost(start, length);  // mostly the end tag closes the innermost element
                    } else {
                        EndTagOfOuter(start, length, name);
                    }
                }

                // Ends the innermost open element with the end tag at `start`.
                [[gnu::always_inline]] void CloseInnermost(std::size_t start, std::size_t length) {
                    const OpenElement& ended = open.back();
                    ElementRecord& r = doc.Rec(ended.iRecord);
                    r.nLength = static_cast<std::uint32_t>(start + length - ended.nStart);
                    r.nTagLengths = PackTagLengths(ended.nStartTag, length);
                    innermost[ended.nBucket] = ended.nPrevInBucket;
                    open.pop_back();
                }

                // An end tag whose name is not the innermost element's: it
                // closes the innermost open element of its name and all
                // inside it, or, when there is none, nothing.
                [[gnu::noinline]] void EndTagOfOuter(std::size_t start, std::size_t length, std::u16string_view name) {
                    std::size_t match = open.size();
                    for (std::size_t k = innermost[NameBucket(name)]; k != kNoEntry; k = open[k].nPrevInBucket) {
                        if (doc.NamesEqual(open[k].name, name)) {
                            match = k;
                            break;
                        }
                    }
                    if (match == open.size()) {
                        doc.Rec(0).nFlags |= ElementRecord::kIllFormed;
                        if (message.empty()) {
                            message = u"No start tag for end tag '";
                            message += name;
                            message += u"' at offset ";
                            AppendDecimal(message, start);
                        }
                        return;
                    }
                    if (match + 1 < open.size()) {
                        if (message.empty()) {
                            const OpenElement& inner = open.back();
                            message = u"End tag '";
                            message += name;
                            message += u"' at offset ";
                            AppendDecimal(message, start + 1);
                            message += u" does not match start tag '";
                            message += inner.name;
                            message += u"' at offset ";
                            AppendDecimal(message, doc.Rec(inner.iRecord).nStart);
                        }
                        for (std::size_t k = open.size(); k-- > match + 1;) innermost[open[k].nBucket] = open[k].nPrevInBucket;
                        doc.CloseUnended(open, match + 1);
                    }
                    CloseInnermost(start, length);
                }

                void OtherNode(const XmlNode& node) {
                    switch (node.nKind) {
                    case kNodeStartTag:
                        StartTag(node.nStart, node.nLength, (node.nFlags & XmlNode::kEmptyElement) != 0, node.name);
                        break;
                    case kNodeEndTag:
                        EndTag(node.nStart, node.nLength, node.name, node.bExpectedName);
                        break;
                    case kNodeError:
                        doc.Rec(0).nFlags |= ElementRecord::kIllFormed;
                        if (!open.empty()) doc.Rec(open.back().iRecord).nFlags |= ElementRecord::kErrorInside;
                        if (message.empty()) message = NodeErrorMessage(node);
                        break;
                    default:
                        break;  // text, comments, PIs, CDATA, declarations are read on demand
                    }
                }
            };
            Builder builder{*this, message, LevelOf(Rec(0)), {}, {}, 0, 0};
            builder.open.reserve(6);
            builder.innermost.fill(kNoEntry);
            CXmlNodeScanner(m_strDoc).ScanMarkup(builder);
            std::vector<OpenElement>& open = builder.open;
            if (!open.empty()) {
                if (message.empty()) {
                    const OpenElement& inner = open.back();
                    message = u"Element '";
                    message += inner.name;
                    message += u"' at offset ";
                    AppendDecimal(message, Rec(inner.iRecord).nStart);
                    message += u" not ended";
                }
                CloseUnended(open, 0);
            }
            const std::uint32_t root = Rec(0).iFirstChild;
            if (root == 0) {
                message = u"No root element";
            } else if (Rec(root).iNextSibling != 0) {
                message = u"Root element has sibling";
            }
        }
        Rec(0).nLength = static_cast<std::uint32_t>(length);
    }

    ResetPositions();
    std::u16string parseMessage = std::move(m_strResult);
    m_strResult = kept;
    if (!parseMessage.empty()) {
        if (!m_strResult.empty()) m_strResult += u' ';
        m_strResult += parseMessage;
    }
    return IsWellFormed();
}

void CXmlDocument::CloseUnended(std::vector<OpenElement>& open, std::size_t from) {
    // Closing the innermost element first, each unended element's children
    // would become its following siblings, one level up, and so on outwards.
    // The end result is reached in one go: the children of all of them, in
    // document order, follow the outermost one under its parent. Each element
    // is moved at most once this way, whatever the nesting depth.
    const std::uint32_t parent = from == 0 ? 0 : open[from - 1].iRecord;
    const std::size_t level = parent == 0 ? LevelOf(Rec(0)) : static_cast<std::size_t>(LevelOf(Rec(parent))) + 1;
    Rec(0).nFlags |= ElementRecord::kIllFormed;

    bool errorInside = false;
    for (std::size_t k = open.size(); k-- > from;) {
        ElementRecord& r = Rec(open[k].iRecord);
        if (errorInside) r.nFlags |= ElementRecord::kErrorInside;
        errorInside = errorInside || (r.nFlags & ElementRecord::kErrorInside) != 0;
        r.nFlags |= ElementRecord::kNotEnded;
        r.nLength = r.nTagLengths & kMaxStartTagLength;
        if (r.nLength == kMaxStartTagLength) {
            r.nLength = static_cast<std::uint32_t>(CXmlNodeScanner(m_strDoc, r.nStart).Next().nLength);
        }
        r.nTagLengths &= kMaxStartTagLength;
    }
    if (errorInside && parent != 0) Rec(parent).nFlags |= ElementRecord::kErrorInside;

    for (std::size_t k = from; k < open.size(); ++k) {
        ElementRecord& r = Rec(open[k].iRecord);
        const std::uint32_t first = r.iFirstChild;
        if (first == 0) continue;
        r.iFirstChild = 0;
        const std::uint32_t last = Rec(first).iPrevSibling;
        for (std::uint32_t c = first; c != 0; c = Rec(c).iNextSibling) {
            ElementRecord& child = Rec(c);
            child.iParent = parent;
            child.nFlags &= ~ElementRecord::kFirstChild;
            SetLevel(child, level);
        }
        // The list is appended after the parent's last child (the unended
        // element itself or a child moved before).
        ElementRecord& head = Rec(Rec(parent).iFirstChild);
        const std::uint32_t tail = head.iPrevSibling;
        Rec(tail).iNextSibling = first;
        Rec(first).iPrevSibling = tail;
        head.iPrevSibling = last;
    }
    open.resize(from);
}

// ---------------------------------------------------------------- navigation

bool CXmlDocument::NameMatches(std::u16string_view found, std::u16string_view requested) const {
    // The requested name must begin with the name found and end there, or
    // go on with a character that cannot belong to a name.
    if (requested.size() < found.size()) return false;
    if (!NamesEqual(found, requested.substr(0, found.size()))) return false;
    if (requested.size() == found.size()) return true;
    const char16_t next = requested[found.size()];
    return next == u' ' || next == u'=' || next == u'/' || next == u'[' || next == u']';
}

std::u16string_view CXmlDocument::ElementName(std::uint32_t i) const {
    if (i == 0 || i >= m_nRecordsUsed) return {};
    const std::size_t n = m_strDoc.size();
    const std::size_t begin = static_cast<std::size_t>(Rec(i).nStart) + 1;
    std::size_t p = begin;
    while (p < n) {
        const char16_t c = m_strDoc[p];
        if (IsXmlBlank(c) || c == u'/' || c == u'>') break;
        ++p;
    }
    return begin < n ? std::u16string_view(m_strDoc).substr(begin, p - begin) : std::u16string_view{};
}

std::uint32_t CXmlDocument::FindSibling(std::uint32_t first, std::u16string_view name) const {
    for (std::uint32_t i = first; i != 0 && i < m_nRecordsUsed; i = Rec(i).iNextSibling) {
        if (name.empty() || NameMatches(ElementName(i), name)) return i;
    }
    return 0;
}

bool CXmlDocument::FindElement(std::u16string_view name) {
    if (m_nRecordsUsed == 0) return false;
    const std::uint32_t first = m_iCurrent != 0 ? Rec(m_iCurrent).iNextSibling : Rec(m_iPos).iFirstChild;
    const std::uint32_t found = FindSibling(first, name);
    if (found == 0) return false;
    m_iCurrent = found;
    m_iPosChild = 0;
    m_nNodeType = 1;
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
    return true;
}

bool CXmlDocument::FindChildElement(std::u16string_view name) {
    if (m_nRecordsUsed == 0) return false;
    if (m_iCurrent == 0 && !FindElement()) return false;
    const std::uint32_t first = m_iPosChild != 0 ? Rec(m_iPosChild).iNextSibling : Rec(m_iCurrent).iFirstChild;
    const std::uint32_t found = FindSibling(first, name);
    if (found == 0) return false;
    m_iPosChild = found;
    return true;
}

bool CXmlDocument::EnterElement() {
    if (m_iCurrent == 0) return false;
    m_iPos = m_iCurrent;
    m_iCurrent = m_iPosChild;
    m_iPosChild = 0;
    m_nNodeType = m_iCurrent != 0 ? 1 : 0;
    return true;
}

bool CXmlDocument::LeaveElement() {
    if (m_iPos == 0) return false;
    m_iPosChild = m_iCurrent;
    m_iCurrent = m_iPos;
    m_iPos = Rec(m_iPos).iParent;
    m_nNodeType = 1;
    return true;
}

// ---------------------------------------------------------------- extraction

std::size_t CXmlDocument::StartTagLength(std::uint32_t i) const {
    const ElementRecord& r = Rec(i);
    const std::uint32_t packed = r.nTagLengths & kMaxStartTagLength;
    if (packed < kMaxStartTagLength) return packed;
    return CXmlNodeScanner(m_strDoc, r.nStart).Next().nLength;
}

std::size_t CXmlDocument::EndTagLength(std::uint32_t i) const {
    const ElementRecord& r = Rec(i);
    const std::uint32_t packed = r.nTagLengths >> 22;
    if (packed < kMaxEndTagLength) return packed;
    // Too long to keep: the end tag is the last node before the element's
    // end when its content is scanned again.
    const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(r.nStart) + r.nLength, m_strDoc.size());
    CXmlNodeScanner scanner(std::u16string_view(m_strDoc).substr(0, end), r.nStart + StartTagLength(i));
    std::size_t last = end;
    for (XmlNode node = scanner.Next(); node.nKind != kNodeEndOfText; node = scanner.Next()) last = node.nStart;
    return end - last;
}

std::u16string CXmlDocument::ElementText(std::uint32_t i) const {
    if (i == 0 || i >= m_nRecordsUsed) return {};
    const ElementRecord& r = Rec(i);
    if (r.iFirstChild != 0) return {};
    const std::size_t endTag = EndTagLength(i);
    if (endTag == 0) return {};
    const std::size_t n = m_strDoc.size();
    const std::size_t begin = std::min(n, static_cast<std::size_t>(r.nStart) + StartTagLength(i));
    const std::size_t end = std::min(n, static_cast<std::size_t>(r.nStart) + r.nLength - endTag);
    if (begin >= end) return {};
    const std::u16string_view doc(m_strDoc);
    const std::u16string_view content = doc.substr(begin, end - begin);
    if (content.find(u'<') == std::u16string_view::npos) return Decoded(content);

    // Mixed content: text runs decoded, CDATA sections raw, the rest dropped.
    std::u16string text;
    CXmlNodeScanner scanner(doc.substr(0, end), begin);
    for (XmlNode node = scanner.Next(); node.nKind != kNodeEndOfText; node = scanner.Next()) {
        if (node.nKind == kNodeText) {
            AppendDecoded(text, doc.substr(node.nStart, node.nLength));
        } else if (node.nKind == kNodeCData) {
            text.append(doc.substr(node.nStart + 9, node.nLength - 12));
        }
    }
    return text;
}

std::u16string CXmlDocument::ElementAttribute(std::uint32_t i, std::u16string_view name) const {
    if (i == 0 || i >= m_nRecordsUsed || name.empty()) return {};
    const ElementRecord& r = Rec(i);
    // Only the start tag is searched.
    const std::size_t tagEnd = std::min(m_strDoc.size(), static_cast<std::size_t>(r.nStart) + StartTagLength(i));
    const std::u16string_view tag = std::u16string_view(m_strDoc).substr(0, tagEnd);
    std::size_t pos = static_cast<std::size_t>(r.nStart) + 1;
    (void)NextAttributeToken(tag, pos, false);  // the tag name

    AttributeToken token = NextAttributeToken(tag, pos, false);
    while (token.bValid) {
        if (token.bQuoted) {
            token = NextAttributeToken(tag, pos, false);
            continue;
        }
        const char16_t c = tag[token.nBegin];
        if (c == u'/' || c == u'>' || c == u'?') return {};
        const std::u16string_view attrName = tag.substr(token.nBegin, token.nEnd - token.nBegin);
        const bool matched = NameMatches(attrName, name);
        AttributeToken next = NextAttributeToken(tag, pos, false);
        if (next.bValid && !next.bQuoted && next.nEnd == next.nBegin + 1 && tag[next.nBegin] == u'=') {
            const AttributeToken value = NextAttributeToken(tag, pos, true);
            if (matched) {
                if (!value.bValid) return {};
                return Decoded(tag.substr(value.nBegin, value.nEnd - value.nBegin));
            }
            token = NextAttributeToken(tag, pos, false);
            continue;
        }
        if (matched) return std::u16string(attrName);  // an attribute without value
        token = next;
    }
    return {};
}

std::u16string CXmlDocument::GetAttribute(std::u16string_view name) const { return ElementAttribute(m_iCurrent, name); }

std::u16string CXmlDocument::GetChildData() const { return ElementText(m_iPosChild); }

std::u16string CXmlDocument::GetData() const { return ElementText(m_iCurrent); }

std::u16string CXmlDocument::GetTagName() const { return std::u16string(ElementName(m_iCurrent)); }

std::u16string CXmlDocument::GetChildTagName() const { return std::u16string(ElementName(m_iPosChild)); }

}  // namespace qx::xml
