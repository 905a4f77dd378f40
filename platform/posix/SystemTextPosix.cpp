// Text services on the native (non-Windows) backend: Windows code pages are
// converted with glibc's iconv, except the few that are worth doing directly
// (UTF-8, windows-1252, ISO-8859-1, US-ASCII); errors come from errno and the
// C library's strerror_r.
#include "platform/SystemText.h"
#include "platform/Unicode.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qx::platform {
namespace {

constexpr char16_t kReplacementChar = unicode::kReplacementChar;

// Collects UTF-16 units: stores them in the caller's buffer, or only counts
// them when there is no buffer. Reports when the buffer (or, when counting,
// the int range of the result) is exhausted.
class Utf16Sink {
public:
    Utf16Sink(char16_t* out, int capacity) : out_(out), capacity_(out != nullptr ? capacity : INT_MAX) {}

    bool Put(char16_t unit) {
        if (count_ >= capacity_) {
            return false;
        }
        if (out_ != nullptr) {
            out_[count_] = unit;
        }
        ++count_;
        return true;
    }

    bool PutCodePoint(char32_t codePoint) {
        char16_t units[2] = {};
        const int n = unicode::EncodeUtf16(codePoint, units);
        return Put(units[0]) && (n == 1 || Put(units[1]));
    }

    // Stores a run of ASCII bytes, one unit each.
    bool PutAscii(const unsigned char* bytes, std::size_t n) {
        if (n > static_cast<std::size_t>(capacity_ - count_)) {
            return false;
        }
        if (out_ != nullptr) {
            char16_t* dest = out_ + count_;
            for (std::size_t k = 0; k < n; ++k) {
                dest[k] = bytes[k];
            }
        }
        count_ += static_cast<int>(n);
        return true;
    }

    int Count() const { return count_; }

private:
    char16_t* out_;
    int capacity_;
    int count_ = 0;
};

using Bytes = const unsigned char*;

// UTF-8 as Windows decodes it: each maximal ill-formed subsequence (a
// sequence cut short, an invalid lead byte, a stray continuation byte, an
// overlong form, a surrogate or a value above U+10FFFF) becomes one U+FFFD and
// decoding goes on with the next byte that could start a character.
bool DecodeUtf8(Bytes bytes, std::size_t length, Utf16Sink& sink) {
    std::size_t i = 0;
    while (i < length) {
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            // Most text is plain ASCII: take the whole run at once, testing
            // eight bytes at a time for a high bit.
            std::size_t end = i + 1;
            while (end + 8 <= length) {
                std::uint64_t word;
                std::memcpy(&word, bytes + end, sizeof word);
                if ((word & 0x8080808080808080ULL) != 0) {
                    break;
                }
                end += 8;
            }
            while (end < length && bytes[end] < 0x80) {
                ++end;
            }
            if (!sink.PutAscii(bytes + i, end - i)) {
                return false;
            }
            i = end;
            continue;
        }
        const unicode::DecodedChar c =
            unicode::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length), i);
        if (!(c.valid ? sink.PutCodePoint(c.codePoint) : sink.Put(kReplacementChar))) {
            return false;
        }
        i += c.length;
    }
    return true;
}

// windows-1252: ISO-8859-1 except for 0x80-0x9F, where the five bytes that
// have no character of their own map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

enum class SingleByte { Windows1252, Latin1, Ascii };

bool DecodeSingleByte(SingleByte kind, Bytes bytes, std::size_t length, Utf16Sink& sink) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned byte = bytes[i];
        char16_t unit = static_cast<char16_t>(byte);
        if (kind == SingleByte::Windows1252 && byte >= 0x80 && byte < 0xA0) {
            unit = kWindows1252High[byte - 0x80];
        } else if (kind == SingleByte::Ascii) {
            unit = static_cast<char16_t>(byte & 0x7F);  // Windows drops the eighth bit
        }
        if (!sink.Put(unit)) {
            return false;
        }
    }
    return true;
}

// Lead bytes of the double-byte code pages: Windows takes a lead byte and the
// byte after it as one character even when the pair is undefined.
enum class LeadBytes : std::uint8_t { None, ShiftJis, Range81ToFE, Johab };

bool IsLeadByte(LeadBytes kind, unsigned byte) {
    switch (kind) {
        case LeadBytes::None:
            return false;
        case LeadBytes::ShiftJis:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case LeadBytes::Range81ToFE:
            return byte >= 0x81 && byte <= 0xFE;
        case LeadBytes::Johab:
            return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    }
    return false;
}

struct IconvCodePage {
    unsigned codePage;
    const char* iconvName;
    char16_t defaultChar;  // what an undecodable sequence becomes
    LeadBytes leadBytes;
};

// The Windows code pages that the character-set name table can produce and
// glibc can decode. Missing here (so not convertible natively): 720, the Mac
// code pages glibc lacks, 20000-20005, 20105, 29001, 52936 (HZ) and the ISCII
// code pages 57002-57011.
constexpr IconvCodePage kIconvCodePages[] = {
    {437, "CP437", u'?', LeadBytes::None},
    {708, "ISO-8859-6", u'?', LeadBytes::None},  // ASMO-708
    {737, "CP737", u'?', LeadBytes::None},
    {775, "CP775", u'?', LeadBytes::None},
    {850, "CP850", u'?', LeadBytes::None},
    {852, "CP852", u'?', LeadBytes::None},
    {855, "CP855", u'?', LeadBytes::None},
    {857, "CP857", u'?', LeadBytes::None},
    {858, "CP858", u'?', LeadBytes::None},
    {860, "CP860", u'?', LeadBytes::None},
    {861, "CP861", u'?', LeadBytes::None},
    {862, "CP862", u'?', LeadBytes::None},
    {863, "CP863", u'?', LeadBytes::None},
    {864, "CP864", u'?', LeadBytes::None},
    {865, "CP865", u'?', LeadBytes::None},
    {866, "CP866", u'?', LeadBytes::None},
    {869, "CP869", u'?', LeadBytes::None},
    {874, "CP874", u'?', LeadBytes::None},
    {932, "CP932", 0x30FB, LeadBytes::ShiftJis},
    {936, "CP936", u'?', LeadBytes::Range81ToFE},
    {949, "CP949", u'?', LeadBytes::Range81ToFE},
    {950, "CP950", u'?', LeadBytes::Range81ToFE},
    {1250, "CP1250", u'?', LeadBytes::None},
    {1251, "CP1251", u'?', LeadBytes::None},
    {1253, "CP1253", u'?', LeadBytes::None},
    {1254, "CP1254", u'?', LeadBytes::None},
    {1255, "CP1255", u'?', LeadBytes::None},
    {1256, "CP1256", u'?', LeadBytes::None},
    {1257, "CP1257", u'?', LeadBytes::None},
    {1258, "CP1258", u'?', LeadBytes::None},
    {1361, "JOHAB", u'?', LeadBytes::Johab},
    {10000, "MACINTOSH", u'?', LeadBytes::None},
    {10007, "MAC-CYRILLIC", u'?', LeadBytes::None},
    {10017, "MACUKRAINIAN", u'?', LeadBytes::None},
    {10029, "MAC-CENTRALEUROPE", u'?', LeadBytes::None},
    {10079, "MAC-IS", u'?', LeadBytes::None},
    {20106, "ISO646-DE", u'?', LeadBytes::None},
    {20107, "ISO646-SE", u'?', LeadBytes::None},
    {20108, "ISO646-NO", u'?', LeadBytes::None},
    {20261, "T.61-8BIT", u'?', LeadBytes::None},
    {20269, "ISO_6937", u'?', LeadBytes::None},
    {20866, "KOI8-R", u'?', LeadBytes::None},
    {20936, "EUC-CN", u'?', LeadBytes::Range81ToFE},
    {20949, "EUC-KR", u'?', LeadBytes::Range81ToFE},
    {21866, "KOI8-U", u'?', LeadBytes::None},
    {28592, "ISO-8859-2", u'?', LeadBytes::None},
    {28593, "ISO-8859-3", u'?', LeadBytes::None},
    {28594, "ISO-8859-4", u'?', LeadBytes::None},
    {28595, "ISO-8859-5", u'?', LeadBytes::None},
    {28596, "ISO-8859-6", u'?', LeadBytes::None},
    {28597, "ISO-8859-7", u'?', LeadBytes::None},
    {28598, "ISO-8859-8", u'?', LeadBytes::None},
    {28599, "ISO-8859-9", u'?', LeadBytes::None},
    {28603, "ISO-8859-13", u'?', LeadBytes::None},
    {28605, "ISO-8859-15", u'?', LeadBytes::None},
    {38598, "ISO-8859-8", u'?', LeadBytes::None},  // same bytes, logical order
    {50220, "ISO-2022-JP", u'?', LeadBytes::None},
    {50221, "ISO-2022-JP-3", u'?', LeadBytes::None},  // also takes half-width katakana
    {50222, "ISO-2022-JP-3", u'?', LeadBytes::None},
    {50225, "ISO-2022-KR", u'?', LeadBytes::None},
    {50227, "ISO-2022-CN", u'?', LeadBytes::None},
    {51932, "EUC-JP-MS", u'?', LeadBytes::None},
    {51936, "CP936", u'?', LeadBytes::Range81ToFE},
    {51949, "CP949", u'?', LeadBytes::Range81ToFE},
    {54936, "GB18030", u'?', LeadBytes::None},
    {65000, "UTF-7", kReplacementChar, LeadBytes::None},
};

const IconvCodePage* FindIconvCodePage(unsigned codePage) {
    for (const IconvCodePage& entry : kIconvCodePages) {
        if (entry.codePage == codePage) {
            return &entry;
        }
    }
    return nullptr;
}

// iconv_open is costly, so every thread keeps its last few descriptors open
// (an iconv descriptor holds conversion state and must not be shared between
// threads). They are closed when the thread ends.
class IconvCache {
public:
    IconvCache() = default;
    IconvCache(const IconvCache&) = delete;
    IconvCache& operator=(const IconvCache&) = delete;
    ~IconvCache() {
        for (Slot& slot : slots_) {
            if (slot.open) {
                iconv_close(slot.descriptor);
            }
        }
    }

    // The descriptor for a code page, opened on first use; false when glibc
    // cannot convert from it.
    bool Get(const IconvCodePage& codePage, iconv_t& descriptor) {
        for (Slot& slot : slots_) {
            if (slot.open && slot.codePage == codePage.codePage) {
                descriptor = slot.descriptor;
                return true;
            }
        }
        const iconv_t opened = iconv_open("UTF-16LE", codePage.iconvName);
        if (opened == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % slots_.size();
        if (slot.open) {
            iconv_close(slot.descriptor);
        }
        slot = Slot{codePage.codePage, opened, true};
        descriptor = opened;
        return true;
    }

private:
    struct Slot {
        unsigned codePage = 0;
        iconv_t descriptor{};
        bool open = false;
    };
    std::array<Slot, 4> slots_{};
    std::size_t next_ = 0;
};

bool PutUtf16Le(const char* begin, const char* end, Utf16Sink& sink) {
    for (const char* p = begin; p + 1 < end; p += 2) {
        const auto low = static_cast<unsigned char>(p[0]);
        const auto high = static_cast<unsigned char>(p[1]);
        if (!sink.Put(static_cast<char16_t>(low | (high << 8)))) {
            return false;
        }
    }
    return true;
}

// Converts with iconv, going on after every undecodable sequence: it becomes
// the code page's default character and decoding restarts after it (after the
// byte pair when it starts with a lead byte). A sequence cut short by the end
// of the text becomes one default character.
bool DecodeWithIconv(iconv_t descriptor, const IconvCodePage& codePage, Bytes bytes, std::size_t length,
                     Utf16Sink& sink) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    // iconv takes a non-const input pointer but never writes through it.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    std::size_t inLeft = length;
    bool flushing = false;
    std::array<char, 8192> buffer{};
    for (;;) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = flushing ? iconv(descriptor, nullptr, nullptr, &out, &outLeft)
                                            : iconv(descriptor, &in, &inLeft, &out, &outLeft);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        if (!PutUtf16Le(buffer.data(), out, sink)) {
            return false;
        }
        if (error == E2BIG) {
            continue;
        }
        if (flushing) {
            return true;
        }
        if (error == 0) {
            flushing = true;  // all input taken: let stateful decoders emit what they hold
            continue;
        }
        if (!sink.Put(codePage.defaultChar)) {
            return false;
        }
        if (error == EILSEQ && inLeft > 0) {
            const bool pair = inLeft >= 2 && IsLeadByte(codePage.leadBytes, static_cast<unsigned char>(*in));
            const std::size_t skip = pair ? 2 : 1;
            in += skip;
            inLeft -= skip;
        } else {
            inLeft = 0;  // EINVAL: incomplete sequence at the end (or an unexpected failure)
            flushing = true;
        }
    }
}

int Convert(unsigned codePage, Bytes bytes, std::size_t length, char16_t* out, int capacity) {
    Utf16Sink sink(out, capacity);
    bool complete = false;
    switch (codePage) {
        case 0:  // the ANSI code page
        case 3:  // the thread's ANSI code page
        case 1252:
            complete = DecodeSingleByte(SingleByte::Windows1252, bytes, length, sink);
            break;
        case 28591:
            complete = DecodeSingleByte(SingleByte::Latin1, bytes, length, sink);
            break;
        case 20127:
            complete = DecodeSingleByte(SingleByte::Ascii, bytes, length, sink);
            break;
        case 65001:
            complete = DecodeUtf8(bytes, length, sink);
            break;
        default: {
            // 1 and 2 are the OEM and Macintosh code pages of a Western system.
            const unsigned actual = codePage == 1 ? 437 : codePage == 2 ? 10000 : codePage;
            const IconvCodePage* entry = FindIconvCodePage(actual);
            thread_local IconvCache cache;
            iconv_t descriptor{};
            if (entry == nullptr || !cache.Get(*entry, descriptor)) {
                errno = EINVAL;
                return 0;
            }
            complete = DecodeWithIconv(descriptor, *entry, bytes, length, sink);
            break;
        }
    }
    if (!complete) {
        errno = ENOBUFS;
        return 0;
    }
    return sink.Count();
}

// strerror_r comes in two forms: the XSI one returns an int and fills the
// buffer, the GNU one returns the text (which may not be the buffer).
[[maybe_unused]] const char* StrerrorText(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* StrerrorText(const char* result, const char*) {
    return result;
}

}  // namespace

int MultiByteToUtf16(unsigned codePage, const char* bytes, int length, char16_t* out, int capacity) {
    if (bytes == nullptr || length <= 0 || (out != nullptr && capacity <= 0)) {
        errno = (bytes == nullptr || length <= 0) ? EINVAL : ENOBUFS;
        return 0;
    }
    return Convert(codePage, reinterpret_cast<Bytes>(bytes), static_cast<std::size_t>(length), out, capacity);
}

unsigned LastSystemError() {
    return static_cast<unsigned>(errno);
}

std::u16string SystemErrorText(unsigned code) {
    if (code > static_cast<unsigned>(INT_MAX)) {
        return {};
    }
    std::array<char, 256> buffer{};
    const char* text = StrerrorText(strerror_r(static_cast<int>(code), buffer.data(), buffer.size()), buffer.data());
    if (text == nullptr || *text == '\0') {
        return {};
    }
    const std::size_t length = std::strcspn(text, "\r\n");
    if (length == 0) {
        return {};
    }
    // The text has to fit a buffer of 100 characters with its terminator.
    constexpr int kLimit = 99;
    std::array<char16_t, kLimit> units{};
    Utf16Sink sink(units.data(), kLimit);
    if (!DecodeUtf8(reinterpret_cast<Bytes>(text), length, sink)) {
        return {};
    }
    return std::u16string(units.data(), static_cast<std::size_t>(sink.Count()));
}

std::FILE* OpenFileForRead(std::u16string_view path) {
    std::string utf8;
    utf8.reserve(path.size() * 3);
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == 0) {
            errno = ENOENT;  // a file name cannot hold a null character
            return nullptr;
        }
        const unicode::DecodedChar c = unicode::DecodeUtf16(path, i);
        if (!c.valid) {
            errno = EILSEQ;  // unpaired surrogate: no UTF-8 form
            return nullptr;
        }
        char bytes[4] = {};
        utf8.append(bytes, static_cast<std::size_t>(unicode::EncodeUtf8(c.codePoint, bytes)));
        i += c.length;
    }
    return std::fopen(utf8.c_str(), "rb");
}

}  // namespace qx::platform
