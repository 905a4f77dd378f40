// The driver's own XML reader. The whole document is kept as one UTF-16
// text with, beside it, an index of element positions built in one lenient
// pass; navigation moves three positions (parent, current element, current
// child) over the index, and attribute values and element text are cut out of
// the text and entity-decoded on request. A document is used by one thread at
// a time; callers create one on the stack, load it, navigate and let it go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::xml {

// One element of the index: eight 32-bit fields. Record 0 stands for the
// document as a whole (first child = root, length = text length, flags carry
// the ill-formed bit), so index 0 also means "none".
struct CXmlElementRecord {
    std::uint32_t nStart;       // offset of the '<' of the start tag
    std::uint32_t nLength;      // start to end of end tag; start-tag length if empty or unended
    std::uint32_t nTagLengths;  // low 22 bits start-tag length, high 10 bits end-tag length
    std::uint32_t nFlags;       // low 16 bits level; see the k... flags below
    std::uint32_t iParent;
    std::uint32_t iFirstChild;
    std::uint32_t iNextSibling;
    std::uint32_t iPrevSibling;  // previous links form a ring: first child's previous is the last child

    static constexpr std::uint32_t kLevelMask = 0xFFFF;
    static constexpr std::uint32_t kFirstChild = 0x80000;
    static constexpr std::uint32_t kNotEnded = 0x100000;
    static constexpr std::uint32_t kErrorInside = 0x200000;
    static constexpr std::uint32_t kIllFormed = 0x800000;  // record 0 only
};
static_assert(sizeof(CXmlElementRecord) == 32);

class CXmlDocument {
public:
    // Document flag: compare names ignoring ASCII case.
    static constexpr std::uint32_t kIgnoreCase = 0x8;
    static constexpr std::uint32_t kSegmentSize = 65536;  // records per index segment

    CXmlDocument() = default;
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Reads the file into the document text and parses it. Returns true only
    // when the file was read and the document is well formed; an ill-formed
    // document still has a complete, usable index. On a read failure the text
    // is empty and the result text is the system's message. `pResult`, when
    // given, receives the result text; `pFlags` (in/out) the encoding flags.
    bool LoadFile(std::u16string_view path, std::u16string* pResult = nullptr,
                  std::uint32_t* pFlags = nullptr);
    // Replaces the document text and parses it; the result text becomes the
    // parse message alone. Returns well-formed.
    bool SetDoc(std::u16string text);
    // Builds the element index for the current text and resets all positions
    // to 0. Returns well-formed.
    bool ParseDocument();

    // Moves to the next element of the current level whose name is `name`
    // (any element when empty). False, with nothing changed, when none.
    bool FindElement(std::u16string_view name = {});
    // Moves the current child to the next child of the current element named
    // `name` (any when empty); with no current element first moves to the
    // first element of the level.
    bool FindChildElement(std::u16string_view name = {});
    // Steps into the current element: its children become the level.
    bool EnterElement();
    // Steps back out: the former parent becomes the current element.
    bool LeaveElement();

    // Decoded value of the current element's attribute; empty when none. A
    // valueless attribute yields its own name.
    std::u16string GetAttribute(std::u16string_view name) const;
    // Text content of the current child element; empty when none, when it has
    // child elements or when it is empty.
    std::u16string GetChildData() const;
    // Text content of the current element, by the same rule.
    std::u16string GetData() const;
    // Tag name of the current element / current child; empty when none.
    std::u16string GetTagName() const;
    std::u16string GetChildTagName() const;

    // Diagnostics of the last load and parse: the text-reader part, then the
    // first parse problem.
    const std::u16string& GetResult() const { return m_strResult; }
    bool IsWellFormed() const;
    const std::u16string& GetDoc() const { return m_strDoc; }
    std::uint32_t GetDocFlags() const { return m_nDocFlags; }
    void SetDocFlags(std::uint32_t flags) { m_nDocFlags = flags; }

    // Index access for diagnostics and tests.
    std::uint32_t RecordsUsed() const { return m_nRecordsUsed; }
    std::uint32_t RecordsReserved() const { return m_nRecordsReserved; }
    const CXmlElementRecord& Record(std::uint32_t i) const;

private:
    // Saturation values of the packed tag lengths: a tag that long has its
    // length found again by scanning when it is needed.
    static constexpr std::uint32_t kMaxStartTagLength = 0x3FFFFF;
    static constexpr std::uint32_t kMaxEndTagLength = 0x3FF;

    struct OpenElement;

    CXmlElementRecord& Rec(std::uint32_t i) { return m_segments[i >> 16][i & 0xFFFF]; }
    const CXmlElementRecord& Rec(std::uint32_t i) const { return m_segments[i >> 16][i & 0xFFFF]; }
    void ClearIndex();
    void ResetPositions();
    void ReserveRecords(std::uint32_t count);
    void GrowReservation();
    std::uint32_t AddRecord(const CXmlElementRecord& record);
    // Adds the record of an element whose start tag is at `start` and links
    // it as the last child of `parent`, whose first and last children (0:
    // none) the caller keeps in `first` and `last` and which are updated;
    // returns its index.
    std::uint32_t AppendChild(std::uint32_t parent, std::uint32_t& first, std::uint32_t& last, std::size_t start,
                              std::size_t startTag, std::size_t level);
    // Closes the open elements from stack entry `from` to the innermost as
    // not ended; their children move up to the parent of entry `from`.
    void CloseUnended(std::vector<OpenElement>& open, std::size_t from);

    bool NamesEqual(std::u16string_view a, std::u16string_view b) const;
    bool NameMatches(std::u16string_view found, std::u16string_view requested) const;
    std::uint32_t FindSibling(std::uint32_t first, std::u16string_view name) const;
    std::u16string_view ElementName(std::uint32_t i) const;
    std::size_t StartTagLength(std::uint32_t i) const;
    std::size_t EndTagLength(std::uint32_t i) const;
    std::u16string ElementText(std::uint32_t i) const;
    std::u16string ElementAttribute(std::uint32_t i, std::u16string_view name) const;

    std::u16string m_strDoc;
    std::u16string m_strResult;
    std::uint32_t m_iPos = 0;       // parent position
    std::uint32_t m_iCurrent = 0;   // current element
    std::uint32_t m_iPosChild = 0;  // current child
    int m_nNodeType = 0;            // 1 when there is a current element
    int m_nNodeOffset = 0;          // position of a non-element node (unused: always 0)
    int m_nNodeLength = 0;
    std::uint32_t m_nDocFlags = 0;
    // Record i is m_segments[i / kSegmentSize][i % kSegmentSize]. Each segment
    // holds at most kSegmentSize records and is reserved only as far as the
    // index reservation reaches, so a small document allocates little.
    std::vector<std::vector<CXmlElementRecord>> m_segments;
    std::uint32_t m_nRecordsUsed = 0;
    std::uint32_t m_nRecordsReserved = 0;
};

}  // namespace qx::xml
