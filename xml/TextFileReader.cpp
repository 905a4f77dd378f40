#include "xml/TextFileReader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/SystemText.h"
#include "platform/Unicode.h"
#include "xml/CodePageTable.h"
#include "xml/TextScan.h"
#include "xml/XmlNodeScanner.h"

namespace qx::xml {

namespace {

constexpr int kUtf32CodePage = 65005;
constexpr int kUtf8CodePage = 65001;
// Lengths are handed to the code-page conversion as int.
constexpr long kMaxFileSize = INT_MAX;

struct ByteOrderMark {
    const char* bytes;
    std::size_t length;
    const char16_t* name;
    std::uint32_t flags;
    int unitSize;
};

// Tried in this order; the first full match wins.
constexpr ByteOrderMark kMarks[] = {
    {"\xEF\xBB\xBF", 3, u"UTF-8", CTextFileReader::kUtf8Mark, 1},
    {"\xFF\xFE", 2, u"UTF-16LE", CTextFileReader::kUtf16LE, 2},
    {"\xFE\xFF", 2, u"UTF-16BE", CTextFileReader::kUtf16BE, 2},
};

constexpr char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

void AppendNumber(std::u16string& out, const char16_t* before, std::size_t value, const char16_t* after) {
    out += before;
    AppendDecimal(out, value);
    out += after;
}

// ------------------------------------------------ declared-encoding search

constexpr bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

constexpr bool IsDeclarationDelimiter(char16_t c) {
    return c == u'<' || c == u'>' || c == u'=' || c == u'\\' || c == u'/' || c == u'?' || c == u'!' ||
           c == u';' || IsQuote(c);
}

// Tokens of the declared-encoding search: a run ending at a blank or a
// delimiter, or one delimiter alone. Empty at the end of `text`.
std::u16string_view NextDeclarationToken(std::u16string_view text, std::size_t& pos) {
    const std::size_t n = text.size();
    while (pos < n && IsXmlBlank(text[pos])) ++pos;
    if (pos >= n) return {};
    const std::size_t begin = pos;
    if (IsDeclarationDelimiter(text[pos])) {
        ++pos;
    } else {
        while (pos < n && !IsXmlBlank(text[pos]) && !IsDeclarationDelimiter(text[pos])) ++pos;
    }
    return text.substr(begin, pos - begin);
}

// Raw value of the attribute `name` of a start tag or processing instruction
// (names compared ignoring ASCII case); an empty value when the attribute has
// none, nothing when it is absent.
std::optional<std::u16string_view> DeclaredAttribute(std::u16string_view text, const XmlNode& node,
                                                     std::u16string_view name) {
    const std::u16string_view tag = text.substr(0, node.End());
    std::size_t pos = node.nStart + (node.nKind == kNodeProcessingInstruction ? 2 : 1) + node.name.size();
    for (std::u16string_view token = NextDeclarationToken(tag, pos); !token.empty();
         token = NextDeclarationToken(tag, pos)) {
        if (token.size() == 1 && IsQuote(token[0])) {
            // A quoted string is passed over whole.
            const std::size_t close = tag.find(token[0], pos);
            pos = close == std::u16string_view::npos ? tag.size() : close + 1;
            continue;
        }
        if (!EqualsIgnoreCase(token, name)) continue;
        if (NextDeclarationToken(tag, pos) != u"=") return std::u16string_view{};
        while (pos < tag.size() && IsXmlBlank(tag[pos])) ++pos;
        if (pos < tag.size() && IsQuote(tag[pos])) {
            const std::size_t close = tag.find(tag[pos], pos + 1);
            const std::size_t end = close == std::u16string_view::npos ? tag.size() : close;
            return tag.substr(pos + 1, end - pos - 1);
        }
        return NextDeclarationToken(tag, pos);
    }
    return std::nullopt;
}

// The token after "charset" and "=" in a content type such as
// "text/html; charset=windows-1251".
std::u16string_view CharsetOf(std::u16string_view contentType) {
    std::size_t pos = 0;
    for (std::u16string_view token = NextDeclarationToken(contentType, pos); !token.empty();) {
        if (!EqualsIgnoreCase(token, u"charset")) {
            token = NextDeclarationToken(contentType, pos);
            continue;
        }
        token = NextDeclarationToken(contentType, pos);
        if (token == u"=") return NextDeclarationToken(contentType, pos);
    }
    return {};
}

// The encoding a document names for itself in its first block: the XML
// declaration's "encoding", or the charset of an HTML meta tag
// http-equiv="Content-Type" inside the head. Empty when there is none.
std::u16string FindDeclaredEncoding(std::u16string_view text) {
    CXmlNodeScanner scanner(text);
    bool seenTag = false;
    bool seenStartTag = false;
    for (XmlNode node = scanner.Next(); node.nKind != kNodeEndOfText; node = scanner.Next()) {
        switch (node.nKind) {
        case kNodeProcessingInstruction:
            if (!seenTag && EqualsIgnoreCase(node.name, u"xml")) {
                return std::u16string(DeclaredAttribute(text, node, u"encoding").value_or(std::u16string_view{}));
            }
            break;
        case kNodeEndTag:
            seenTag = true;
            if (EqualsIgnoreCase(node.name, u"head")) return {};
            break;
        case kNodeStartTag:
            seenTag = true;
            if (!seenStartTag) {
                seenStartTag = true;
                if (!EqualsIgnoreCase(node.name, u"html")) return {};
            } else if (EqualsIgnoreCase(node.name, u"meta")) {
                const auto equiv = DeclaredAttribute(text, node, u"http-equiv");
                if (equiv && EqualsIgnoreCase(*equiv, u"Content-Type")) {
                    const auto content = DeclaredAttribute(text, node, u"content");
                    return content ? std::u16string(CharsetOf(*content)) : std::u16string();
                }
            }
            break;
        default:
            break;
        }
    }
    return {};
}

// ------------------------------------------------------------ UTF-8 to UTF-16

// Length of the well-formed UTF-8 sequence of two to four bytes at bytes[0]
// (none shorter, no surrogate, nothing above U+10FFFF), with its code point;
// 0 when the bytes there are no such sequence.
std::size_t WellFormedSequence(const unsigned char* bytes, std::size_t available, char32_t& codePoint) {
    const unsigned lead = bytes[0];
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (available < 2 || (bytes[1] & 0xC0) != 0x80) return 0;
        codePoint = ((lead & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (available < 3 || (bytes[1] & 0xC0) != 0x80 || (bytes[2] & 0xC0) != 0x80) return 0;
        if ((lead == 0xE0 && bytes[1] < 0xA0) || (lead == 0xED && bytes[1] > 0x9F)) return 0;
        codePoint = ((lead & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (available < 4 || (bytes[1] & 0xC0) != 0x80 || (bytes[2] & 0xC0) != 0x80 || (bytes[3] & 0xC0) != 0x80) {
            return 0;
        }
        if ((lead == 0xF0 && bytes[1] < 0x90) || (lead == 0xF4 && bytes[1] > 0x8F)) return 0;
        codePoint = ((lead & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) | (bytes[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// One well-formed sequence of two to four bytes at bytes[0] (four bytes are
// readable), decoded without branches that depend on its length; writes one
// or two units (two are writable) and returns the bytes it took, 0 when the
// sequence is not well formed.
inline std::size_t DecodeSequence(const unsigned char* bytes, char16_t* out, std::size_t& units) {
    const std::uint32_t b0 = bytes[0];
    const std::uint32_t b1 = bytes[1];
    const std::uint32_t b2 = bytes[2];
    const std::uint32_t b3 = bytes[3];
    const std::uint32_t three = b0 >= 0xE0 ? 1u : 0u;
    const std::uint32_t four = b0 >= 0xF0 ? 1u : 0u;
    const std::uint32_t cp2 = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
    const std::uint32_t cp3 = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    const std::uint32_t cp4 = ((b0 & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
    const std::uint32_t cp = four ? cp4 : three ? cp3 : cp2;
    bool valid = b0 >= 0xC2 && b0 <= 0xF4 && (b1 & 0xC0u) == 0x80;
    valid &= !three || (b2 & 0xC0u) == 0x80;
    valid &= !four || (b3 & 0xC0u) == 0x80;
    valid &= four || !three || (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF));
    valid &= !four || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!valid) return 0;
    const bool pair = cp >= 0x10000;
    out[0] = static_cast<char16_t>(pair ? 0xD800 + ((cp - 0x10000) >> 10) : cp);
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    units = pair ? 2 : 1;
    return 2 + three + four;
}

// The bulk of a conversion: sixteen-byte blocks of ASCII are widened at once,
// blocks of ASCII and sequences of two and three bytes decoded at once, the
// bytes of any other block sequence by sequence, as long as a whole block
// can be read and written. Stops before an ill-formed sequence.
// Returns the bytes taken and adds the units written to `count`.
template <class Form>
[[gnu::always_inline]] inline std::size_t WidenUtf8BlocksIn(Form form, const unsigned char* bytes, std::size_t length,
                                                            char16_t* out, std::size_t room, std::size_t& count) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    std::size_t o = 0;
    while (i + kBlock <= length && o + kBlock <= room) {
        const std::size_t ascii = scan::WidenBlock16(scan::Native{}, bytes + i, out + o);
        if (ascii == kBlock) {
            i += kBlock;
            o += kBlock;
            continue;
        }
        // Text in alphabets of two-byte sequences and in CJK, a block at a time.
        std::size_t blockUnits = 0;
        const std::size_t decoded = scan::DecodeBlock16(form, bytes + i, out + o, blockUnits);
        if (decoded != 0) {
            i += decoded;
            o += blockUnits;
            continue;
        }
        // The block holds four-byte or ill-formed sequences: its bytes one
        // sequence after the other; each takes at most four bytes and
        // writes two units.
        const std::size_t blockEnd = i + kBlock;
        i += ascii;
        o += ascii;
        while (i < blockEnd && i + 4 <= length && o + 2 <= room) {
            const unsigned lead = bytes[i];
            if (lead < 0x80) {
                out[o++] = static_cast<char16_t>(lead);
                ++i;
                continue;
            }
            std::size_t units = 0;
            const std::size_t taken = DecodeSequence(bytes + i, out + o, units);
            if (taken == 0) {
                count += o;
                return i;
            }
            i += taken;
            o += units;
        }
    }
    count += o;
    return i;
}

#ifdef QX_XML_NATIVE_SSSE3
[[gnu::target("ssse3")]] std::size_t WidenUtf8BlocksSsse3(const unsigned char* bytes, std::size_t length,
                                                          char16_t* out, std::size_t room, std::size_t& count) {
    return WidenUtf8BlocksIn(scan::Ssse3{}, bytes, length, out, room, count);
}
#endif

// The blocks in the best form the processor has.
std::size_t WidenUtf8Blocks(const unsigned char* bytes, std::size_t length, char16_t* out, std::size_t room,
                            std::size_t& count) {
#ifdef QX_XML_NATIVE_SSSE3
    static const bool shuffle = scan::CpuHasSsse3();
    if (shuffle) return WidenUtf8BlocksSsse3(bytes, length, out, room, count);
#endif
    return WidenUtf8BlocksIn(scan::Native{}, bytes, length, out, room, count);
}

// UTF-8 to UTF-16 with the results of the system's conversion (code page
// 65001, no flags): the same units, the same count, 0 when `capacity` is too
// small. ASCII runs are widened many bytes at a time and well-formed
// sequences decoded here; every ill-formed stretch (up to the next ASCII byte,
// which always starts a character again) is handed to the system, so that
// what replaces bad bytes stays the system's choice. With `out` == nullptr
// only counts.
int ConvertUtf8(const unsigned char* bytes, std::size_t length, char16_t* out, int capacity) {
    const std::size_t room = out ? static_cast<std::size_t>(std::max(capacity, 0)) : static_cast<std::size_t>(INT_MAX);
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < length) {
        if (out) {
            const std::size_t taken = WidenUtf8Blocks(bytes + i, length - i, out + count, room - count, count);
            i += taken;
            if (i >= length) break;
        }
        if (bytes[i] < 0x80) {
            std::size_t run;
            if (out) {
                const std::size_t limit = std::min(length - i, room - count);
                run = scan::WidenAsciiPrefix(scan::Native{}, bytes + i, limit, out + count);
                if (run == 0) return 0;  // no room left
            } else {
                run = scan::AsciiPrefixLength(scan::Native{}, bytes + i, length - i);
            }
            i += run;
            count += run;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t sequence = WellFormedSequence(bytes + i, length - i, codePoint);
        if (sequence != 0) {
            const std::size_t units = codePoint >= 0x10000 ? 2 : 1;
            if (room - count < units) return 0;
            if (out) {
                if (units == 1) {
                    out[count] = static_cast<char16_t>(codePoint);
                } else {
                    out[count] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
                    out[count + 1] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
                }
            }
            count += units;
            i += sequence;
            continue;
        }
        std::size_t end = i + 1;
        while (end < length && bytes[end] >= 0x80) ++end;
        const int written = platform::MultiByteToUtf16(kUtf8CodePage, reinterpret_cast<const char*>(bytes + i),
                                                       static_cast<int>(end - i), out ? out + count : nullptr,
                                                       static_cast<int>(room - count));
        if (written <= 0) return 0;
        count += static_cast<std::size_t>(written);
        i = end;
    }
    return static_cast<int>(count);
}

// Appends the UTF-16 form of UTF-8 bytes to `text`: what ConvertUtf8 gives
// for the whole, converted a piece at a time straight into the text (the
// room for a piece is cleared first, which costs less than converting into
// a buffer and copying, and leaves the piece in the cache for the
// conversion). A piece ends before an ASCII byte, where a character always
// starts, so the pieces join up to the whole.
void AppendUtf8(const unsigned char* bytes, std::size_t length, std::u16string& text) {
    constexpr std::size_t kPiece = 4096;  // a piece of bytes gives at most as many units
    std::size_t i = 0;
    while (i < length) {
        std::size_t end = length;
        if (length - i > kPiece) {
            end = i + kPiece;
            while (end > i && bytes[end] >= 0x80) --end;
            if (end == i) {
                // No ASCII byte within a piece's length: the piece runs up
                // to the next one.
                end = i + kPiece;
                while (end < length && bytes[end] >= 0x80) ++end;
            }
        }
        const std::size_t old = text.size();
        text.resize(old + (end - i));
        const int count = ConvertUtf8(bytes + i, end - i, text.data() + old,
                                      static_cast<int>(std::min<std::size_t>(end - i, INT_MAX)));
        text.resize(old + static_cast<std::size_t>(std::max(count, 0)));
        i = end;
    }
}

}  // namespace

// ------------------------------------------------------------ opening

CTextFileReader::~CTextFileReader() { Close(); }

void CTextFileReader::Close() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

bool CTextFileReader::FailWithSystemMessage() {
    m_strResult = platform::SystemErrorText(platform::LastSystemError());
    return false;
}

bool CTextFileReader::OpenForRead(std::u16string_view path) {
    Close();
    m_strResult.clear();
    m_strEncoding.clear();
    m_nBytesToRead = 0;
    m_nUnitsRead = 0;
    m_nUnitSize = 1;
    m_nFlags = (m_nFlags & ~(kUtf16LE | kUtf8Mark | kUtf16BE)) | kReadMode;

    m_nBlockLength = 0;
    m_nBlockUsed = 0;

    m_pFile = platform::OpenFileForRead(path);
    if (!m_pFile) return FailWithSystemMessage();
    // The file is read in two large blocks, which a stream buffer would
    // only copy once more.
    std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    if (std::fseek(m_pFile, 0, SEEK_END) != 0) return FailWithSystemMessage();
    const long size = std::ftell(m_pFile);
    if (size < 0 || std::fseek(m_pFile, 0, SEEK_SET) != 0) return FailWithSystemMessage();
    if (size > kMaxFileSize) {
        m_strResult = u"File too large";
        return false;
    }

    const char* const block = m_firstBlock;
    std::size_t blockLength = 0;
    if (size == 0) {
        // Something that reports no size may still refuse to be read (a
        // folder, on some systems): that is a failure, not an empty file.
        (void)std::fgetc(m_pFile);
        if (std::ferror(m_pFile)) return FailWithSystemMessage();
    } else {
        const std::size_t wanted = std::min(static_cast<std::size_t>(size), kFirstBlockSize);
        blockLength = std::fread(m_firstBlock, 1, wanted, m_pFile);
        if (blockLength < wanted && std::ferror(m_pFile)) return FailWithSystemMessage();
    }
    // The block is kept: reading the text starts with its bytes after any
    // mark, and the file goes on where the block ends.
    m_nBlockLength = blockLength;
    m_nBytesToRead = static_cast<std::size_t>(size);

    bool marked = false;
    for (const ByteOrderMark& mark : kMarks) {
        if (blockLength >= mark.length && std::equal(mark.bytes, mark.bytes + mark.length, block)) {
            marked = true;
            m_nBytesToRead -= mark.length;
            m_nFlags |= mark.flags;
            m_nUnitSize = mark.unitSize;
            m_strEncoding = mark.name;
            m_nBlockUsed = mark.length;
            break;
        }
    }
    if (!marked && blockLength > 0) {
        m_strEncoding = FindDeclaredEncoding(unicode::Utf8ToUtf16(std::string_view(block, blockLength)));
        if (m_strEncoding.empty() && block[0] == '<') m_strEncoding = u"UTF-8";
    }

    if (!m_strEncoding.empty()) {
        m_strResult = m_strEncoding;
        if (marked) m_strResult += u" BOM +";
        m_strResult += u' ';
    }
    return true;
}

// ------------------------------------------------------------ reading

std::size_t CTextFileReader::ReadBytes(char* out, std::size_t bytes) {
    const std::size_t fromBlock = std::min(bytes, m_nBlockLength - m_nBlockUsed);
    if (fromBlock != 0) std::memcpy(out, m_firstBlock + m_nBlockUsed, fromBlock);
    m_nBlockUsed += fromBlock;
    if (fromBlock == bytes) return bytes;
    return fromBlock + std::fread(out + fromBlock, 1, bytes - fromBlock, m_pFile);
}

bool CTextFileReader::ReadText(std::u16string& text) {
    m_strResult.clear();
    text.clear();
    m_nUnitsRead = 0;
    if (!m_pFile) return false;
    if (m_nBytesToRead == 0) {
        m_strResult = u"0 length ";
        return true;
    }
    const std::size_t bytes = m_nBytesToRead;

    if ((m_nFlags & (kUtf16LE | kUtf16BE)) != 0) {
        // Room for every byte, also the odd last one of an odd-length file.
        text.resize((bytes + 1) / 2);
        const std::size_t got = ReadBytes(reinterpret_cast<char*>(text.data()), bytes);
        if (got < bytes && std::ferror(m_pFile)) {
            text.clear();
            return FailWithSystemMessage();
        }
        std::size_t units = got / 2;  // an odd last byte is no whole unit
        AppendNumber(m_strResult, u"length ", units, u" ");
        text.resize(units);
        const auto firstNull = std::find(text.begin(), text.end(), u'\0');
        const auto kept = std::remove(firstNull, text.end(), u'\0');
        const auto nulls = static_cast<std::size_t>(text.end() - kept);
        if (nulls != 0) {
            text.erase(kept, text.end());
            units -= nulls;
            AppendNumber(m_strResult, u"(", nulls, u" nulls removed) ");
        }
        const bool swap = (m_nFlags & kUtf16BE) != 0;
        // Units were read in the machine's byte order.
        if (swap != (std::endian::native == std::endian::big)) {
            for (char16_t& unit : text) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
        }
        if (swap) m_strResult += u"endian swap ";
        m_nUnitsRead = units;
        return true;
    }

    if (CodePageFromName(m_strEncoding) == kUtf8CodePage) return ReadUtf8Text(text, bytes);

    // Every byte is written by the read before it is used, so the buffer is
    // not cleared first.
    const std::unique_ptr<char[]> buffer(new char[bytes]);
    const std::size_t got = ReadBytes(buffer.get(), bytes);
    if (got < bytes && std::ferror(m_pFile)) return FailWithSystemMessage();
    AppendNumber(m_strResult, u"length ", got, u" ");
    // memchr finds out quickly whether there is anything to remove at all.
    char* const begin = buffer.get();
    char* end = begin + got;
    if (void* firstNull = std::memchr(begin, 0, got)) {
        char* const kept = std::remove(static_cast<char*>(firstNull), end, '\0');
        const auto nulls = static_cast<std::size_t>(end - kept);
        end = kept;
        AppendNumber(m_strResult, u"(", nulls, u" nulls removed) ");
    }
    const auto size = static_cast<std::size_t>(end - begin);
    m_nUnitsRead = size;

    if (m_strEncoding.empty()) {
        if (IsValidUtf8(begin, size)) m_strEncoding = u"UTF-8";
        m_strResult += u"(used UTF-8 detection) ";
    }

    // UTF-8 is appended piece by piece. Another code page gives at most one
    // UTF-16 unit per byte, so the byte count is tried as room first; only if
    // that does not suffice is the need counted.
    const int length = static_cast<int>(size);
    int count = 0;
    if (length > 0 && CodePageFromName(m_strEncoding) == kUtf8CodePage) {
        text.reserve(size);
        AppendUtf8(reinterpret_cast<const unsigned char*>(begin), size, text);
        count = static_cast<int>(text.size());
    } else if (length > 0) {
        text.resize(size);
        count = ConvertToUtf16(m_strEncoding, begin, length, text.data(), length);
        if (count == 0) {
            const int needed = ConvertToUtf16(m_strEncoding, begin, length, nullptr, 0);
            if (needed > 0) {
                text.resize(static_cast<std::size_t>(needed));
                count = ConvertToUtf16(m_strEncoding, begin, length, text.data(), needed);
            }
        }
    }
    text.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (text.capacity() / 2 > text.size()) text.shrink_to_fit();
    AppendNumber(m_strResult, u"to ", text.size(), u" wide chars ");
    return true;
}

bool CTextFileReader::ReadUtf8Text(std::u16string& text, std::size_t bytes) {
    // A chunk is read, cleared of zero bytes and converted while it is still
    // in the cache. A chunk is converted up to its last ASCII byte, after
    // which a character always starts, so the pieces join up to the whole;
    // the bytes after it go to the front of the next chunk.
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    std::size_t capacity = std::min(bytes, kChunk);
    // Every byte is written by the read before it is used, so the buffer is
    // not cleared first.
    std::unique_ptr<char[]> buffer(new char[capacity]);
    text.reserve(bytes);  // a byte gives at most one unit
    std::size_t held = 0;  // bytes carried over from the chunk before
    std::size_t got = 0;
    std::size_t nulls = 0;
    for (;;) {
        if (held == capacity) {
            // No ASCII byte in a whole buffer: it grows until one comes.
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), buffer.get(), held);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const std::size_t wanted = std::min(capacity - held, bytes - got);
        char* const chunk = buffer.get() + held;
        const std::size_t read = ReadBytes(chunk, wanted);
        if (read < wanted && std::ferror(m_pFile)) {
            text.clear();
            return FailWithSystemMessage();
        }
        got += read;
        const bool last = read < wanted || got == bytes;
        char* end = chunk + read;
        if (void* firstNull = std::memchr(chunk, 0, read)) {
            char* const kept = std::remove(static_cast<char*>(firstNull), end, '\0');
            nulls += static_cast<std::size_t>(end - kept);
            end = kept;
        }
        const auto filled = static_cast<std::size_t>(end - buffer.get());
        std::size_t cut = filled;
        if (!last) {
            while (cut > 0 && static_cast<unsigned char>(buffer[cut - 1]) >= 0x80) --cut;
        }
        if (cut != 0) AppendUtf8(reinterpret_cast<const unsigned char*>(buffer.get()), cut, text);
        held = filled - cut;
        if (last) break;
        if (held != 0) std::memmove(buffer.get(), buffer.get() + cut, held);
    }
    AppendNumber(m_strResult, u"length ", got, u" ");
    if (nulls != 0) AppendNumber(m_strResult, u"(", nulls, u" nulls removed) ");
    m_nUnitsRead = got - nulls;
    if (text.capacity() / 2 > text.size()) text.shrink_to_fit();
    AppendNumber(m_strResult, u"to ", text.size(), u" wide chars ");
    return true;
}

bool CTextFileReader::LoadText(std::u16string_view path, std::u16string& text, std::u16string& result,
                               std::uint32_t& flags) {
    text.clear();
    CTextFileReader reader;
    reader.m_nFlags = flags;
    if (!reader.OpenForRead(path)) {
        result = reader.m_strResult;
        flags = reader.m_nFlags & ~kModeMask;
        return false;
    }
    std::u16string opening = reader.m_strResult;
    const bool read = reader.ReadText(text);
    reader.Close();
    flags = reader.m_nFlags & ~kModeMask;
    if (!read) {
        text.clear();
        result = reader.m_strResult;
        return false;
    }
    if (opening.empty()) opening = reader.m_strEncoding.empty() ? u"ANSI " : reader.m_strEncoding + u" ";
    result = std::move(opening) + reader.m_strResult;
    return true;
}

// ------------------------------------------------------------ conversion

int CTextFileReader::ConvertToUtf16(std::u16string_view encoding, const char* bytes, int length, char16_t* out,
                                    int capacity) {
    if (!bytes || length <= 0) return 0;
    int codePage = CodePageFromName(encoding);
    if (codePage < 0) codePage = 0;  // unknown names convert with the ANSI code page
    if (codePage == kUtf8CodePage) {
        return ConvertUtf8(reinterpret_cast<const unsigned char*>(bytes), static_cast<std::size_t>(length), out,
                           capacity);
    }
    if (codePage != kUtf32CodePage) {
        return platform::MultiByteToUtf16(static_cast<unsigned>(codePage), bytes, length, out, capacity);
    }

    // UTF-32, little-endian units; an incomplete last unit is dropped.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    int count = 0;
    for (int i = 0; i + 4 <= length; i += 4) {
        const char32_t value = static_cast<char32_t>(p[i]) | (static_cast<char32_t>(p[i + 1]) << 8) |
                               (static_cast<char32_t>(p[i + 2]) << 16) | (static_cast<char32_t>(p[i + 3]) << 24);
        char16_t units[2] = {};
        const int n = unicode::EncodeUtf16(value, units);  // beyond U+10FFFF: U+FFFD
        if (out) {
            if (count + n > capacity) return 0;
            std::copy_n(units, n, out + count);
        }
        count += n;
    }
    return count;
}

// ------------------------------------------------------------ UTF-8

bool CTextFileReader::IsValidUtf8(const char* bytes, std::size_t length) {
    if (!bytes) return true;
    // The text ends at the first zero byte.
    if (const void* zero = std::memchr(bytes, 0, length)) length = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    const char* p = bytes;
    const char* const end = bytes + length;
    while (p < end) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            p += scan::AsciiPrefixLength(scan::Native{}, reinterpret_cast<const unsigned char*>(p),
                                         static_cast<std::size_t>(end - p));
        } else if (DecodeUtf8Char(p, end) < 0) {
            return false;
        }
    }
    return true;
}

std::int32_t CTextFileReader::DecodeUtf8Char(const char*& cursor, const char* end) {
    if (cursor >= end) return -1;
    const unicode::DecodedChar c =
        unicode::DecodeUtf8Loose(std::string_view(cursor, static_cast<std::size_t>(end - cursor)), 0);
    if (!c.valid) return -1;
    cursor += c.length;
    return static_cast<std::int32_t>(c.codePoint);
}

void CTextFileReader::EncodeUtf8Char(std::uint32_t codePoint, char* out, int& count) {
    char bytes[4] = {};
    const int length = unicode::EncodeUtf8(codePoint, bytes);
    if (out) std::copy_n(bytes, length, out);
    count += length;
}

}  // namespace qx::xml
