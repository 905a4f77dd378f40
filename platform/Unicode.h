// UTF-8 and UTF-16 one code point at a time, and whole texts between them.
// Every layer that reads or writes these forms by hand uses these; each
// caller decides what an ill-formed sequence becomes. OS-free, header only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx::unicode {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other
// character.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

// One code point read from a text: its value, how many units (bytes of
// UTF-8, units of UTF-16) it took, and whether the sequence was well formed.
struct DecodedChar {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

// ------------------------------------------------------------ UTF-16

// Writes `codePoint` as UTF-16 into `units`: one unit below 0x10000 (a
// surrogate's value too, as it is), otherwise a surrogate pair; a value
// above U+10FFFF is written as U+FFFD. Returns the number of units, 1 or 2.
constexpr int EncodeUtf16(char32_t codePoint, char16_t (&units)[2]) {
    if (codePoint > kMaxCodePoint) codePoint = kReplacementChar;
    if (codePoint < 0x10000) {
        units[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    const char32_t offset = codePoint - 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    return 2;
}

inline void AppendUtf16(std::u16string& out, char32_t codePoint) {
    char16_t units[2] = {};
    out.append(units, static_cast<std::size_t>(EncodeUtf16(codePoint, units)));
}

// Reads the code point at `text[at]` (at < text.size()): a high surrogate
// followed by a low one gives the pair's code point, length 2; any other
// unit is itself, length 1, not valid when it is a surrogate without its
// partner.
constexpr DecodedChar DecodeUtf16(std::u16string_view text, std::size_t at) {
    const char32_t unit = text[at];
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        const char32_t low = text[at + 1];
        return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 2, true};
    }
    return {unit, 1, !IsSurrogate(unit)};
}

// ------------------------------------------------------------ UTF-8

// Writes `codePoint` as 1-4 bytes into `bytes`: below 0x80 one byte, below
// 0x800 two, below 0x10000 three (a surrogate's value too), otherwise four
// (of a value above 0x1FFFFF only the low 21 bits). Nothing is checked.
// Returns the number of bytes.
constexpr int EncodeUtf8(char32_t codePoint, char (&bytes)[4]) {
    const auto put = [&bytes](int i, char32_t value) { bytes[i] = static_cast<char>(value); };
    if (codePoint < 0x80) {
        put(0, codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        put(0, 0xC0 | (codePoint >> 6));
        put(1, 0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        put(0, 0xE0 | (codePoint >> 12));
        put(1, 0x80 | ((codePoint >> 6) & 0x3F));
        put(2, 0x80 | (codePoint & 0x3F));
        return 3;
    }
    put(0, 0xF0 | ((codePoint >> 18) & 0x07));
    put(1, 0x80 | ((codePoint >> 12) & 0x3F));
    put(2, 0x80 | ((codePoint >> 6) & 0x3F));
    put(3, 0x80 | (codePoint & 0x3F));
    return 4;
}

// The number of continuation bytes that a byte of 0x80 or above announces
// when it leads a sequence: 1 when its bit 0x20 is clear, 2 when 0x10 is, 3
// when 0x08 is, otherwise 0. The lead keeps the bits under 0x3F >> that
// number.
constexpr int Utf8Continuations(unsigned lead) {
    if ((lead & 0x20) == 0) return 1;
    if ((lead & 0x10) == 0) return 2;
    if ((lead & 0x08) == 0) return 3;
    return 0;
}

// Reads one well-formed UTF-8 sequence at `bytes[at]` (at < bytes.size()):
// shortest form only, no surrogate, nothing above U+10FFFF. An ill-formed
// sequence is not valid, reads as U+FFFD, and its length is that of its
// maximal subpart: the lead byte and the continuation bytes that could still
// have begun a well-formed sequence (at least 1), the stretch that Windows
// replaces with one U+FFFD.
constexpr DecodedChar DecodeUtf8(std::string_view bytes, std::size_t at) {
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    if (lead < 0xC2 || lead > 0xF4) return {kReplacementChar, 1, false};
    const int needed = Utf8Continuations(lead);
    char32_t codePoint = lead & (0x3Fu >> needed);
    unsigned low = 0x80;  // range of the first continuation byte
    unsigned high = 0xBF;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    std::size_t next = at + 1;
    for (int taken = 0; taken < needed; ++taken, ++next) {
        if (next >= bytes.size() || byte(next) < low || byte(next) > high) {
            return {kReplacementChar, next - at, false};
        }
        codePoint = (codePoint << 6) | (byte(next) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, next - at, true};
}

// Reads one UTF-8 sequence at `bytes[at]` (at < bytes.size()) as loosely as
// the encoding test of text files does: a byte below 0x80 is itself; any
// other byte (a stray continuation byte too) leads as Utf8Continuations
// says; a continuation is any byte of 0x80 or above and adds its low 6 bits.
// Overlong forms, surrogates and values up to 0x1FFFFF pass. Not valid
// (length 0) for a lead byte of 0xF8 or above, a byte below 0x80 where a
// continuation is due, or the end of the bytes.
constexpr DecodedChar DecodeUtf8Loose(std::string_view bytes, std::size_t at) {
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    const int continuations = Utf8Continuations(lead);
    if (continuations == 0) return {kReplacementChar, 0, false};
    char32_t codePoint = lead & (0x3Fu >> continuations);
    std::size_t next = at + 1;
    for (int i = 0; i < continuations; ++i, ++next) {
        if (next >= bytes.size() || byte(next) < 0x80) return {kReplacementChar, 0, false};
        codePoint = (codePoint << 6) | (byte(next) & 0x3F);
    }
    return {codePoint, next - at, true};
}

// ------------------------------------------------------------ whole texts

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. For tools and tests
// that print or write text.
inline std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar c = DecodeUtf16(text, i);
        char bytes[4] = {};
        out.append(bytes, static_cast<std::size_t>(EncodeUtf8(c.valid ? c.codePoint : kReplacementChar, bytes)));
        i += c.length;
    }
    return out;
}

// UTF-8 to UTF-16, strictly: each byte that starts no well-formed sequence
// becomes one U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar c = DecodeUtf8(text, i);
        if (c.valid) {
            AppendUtf16(out, c.codePoint);
            i += c.length;
        } else {
            out += static_cast<char16_t>(kReplacementChar);
            ++i;
        }
    }
    return out;
}

}  // namespace qx::unicode
