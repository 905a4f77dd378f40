// Turns a file's bytes into one UTF-16 text: byte-order mark, declared
// encoding (XML declaration or HTML meta tag), UTF-8 test, code-page
// conversion, and a short diagnostic text describing what was done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qx::xml {

class CTextFileReader {
public:
    // Reader flags (also handed back to the document as its encoding bits).
    static constexpr std::uint32_t kUtf16LE = 0x1;    // text is UTF-16 little-endian
    static constexpr std::uint32_t kUtf8Mark = 0x4;   // a UTF-8 byte-order mark was found
    static constexpr std::uint32_t kReadMode = 0x10;  // opened for reading
    static constexpr std::uint32_t kModeMask = 0x70;  // mode bits, cleared after a load
    static constexpr std::uint32_t kUtf16BE = 0x80;   // text is UTF-16 big-endian

    CTextFileReader() = default;
    ~CTextFileReader();
    CTextFileReader(const CTextFileReader&) = delete;
    CTextFileReader& operator=(const CTextFileReader&) = delete;

    // Opens the file and detects its encoding. On failure the result text is
    // the system's message for the error. Returns success.
    bool OpenForRead(std::u16string_view path);
    // Reads the rest of the file and converts it into `text`. Returns success;
    // on failure the result text is the system's message.
    bool ReadText(std::u16string& text);
    // Closes the file (also done by the destructor).
    void Close();

    // A whole load as the XML document does it: open, read, close. `result`
    // receives the load's result text (the opening text, or the encoding name
    // and a space, or "ANSI "; then the reading text), `flags` (in/out) the
    // encoding flags with the mode bits cleared. Returns whether the file was
    // read; on failure `text` is empty and `result` is the system's message.
    static bool LoadText(std::u16string_view path, std::u16string& text, std::u16string& result,
                         std::uint32_t& flags);

    const std::u16string& Result() const { return m_strResult; }
    const std::u16string& EncodingName() const { return m_strEncoding; }
    std::uint32_t Flags() const { return m_nFlags; }

    // Converts bytes in the named encoding to UTF-16; with `out` == nullptr
    // only counts. Returns the number of UTF-16 units. An unknown name
    // converts with the ANSI code page; names starting with "UTF-32" convert
    // 32-bit little-endian units by hand.
    static int ConvertToUtf16(std::u16string_view encoding, const char* bytes, int length,
                              char16_t* out, int capacity);
    // True when the bytes, up to `length` or a zero byte, are valid UTF-8
    // (overlong forms are accepted).
    static bool IsValidUtf8(const char* bytes, std::size_t length);
    // Decodes one code point at `cursor` (not past `end`) and advances the
    // cursor; -1 on error.
    static std::int32_t DecodeUtf8Char(const char*& cursor, const char* end);
    // Encodes one code point as 1-4 bytes at `out` (or only counts when `out`
    // is nullptr); adds the byte count to `count`.
    static void EncodeUtf8Char(std::uint32_t codePoint, char* out, int& count);

private:
    static constexpr std::size_t kFirstBlockSize = 1024;  // read to detect the encoding

    // Sets the result text to the system's message for the last error and
    // returns false.
    bool FailWithSystemMessage();

    // Reads `bytes` bytes of the text: first what is left of the first block,
    // then the file. Returns how many were read.
    std::size_t ReadBytes(char* out, std::size_t bytes);
    // Reads and converts the `bytes` bytes of text known to be UTF-8.
    bool ReadUtf8Text(std::u16string& text, std::size_t bytes);

    std::FILE* m_pFile = nullptr;
    char m_firstBlock[kFirstBlockSize];
    std::size_t m_nBlockLength = 0;  // bytes in the first block
    std::size_t m_nBlockUsed = 0;    // of them already taken (the mark, the text read)
    std::uint32_t m_nFlags = 0;
    std::size_t m_nBytesToRead = 0;
    int m_nUnitSize = 1;
    std::size_t m_nUnitsRead = 0;
    std::u16string m_strResult;
    std::u16string m_strEncoding;
};

}  // namespace qx::xml
