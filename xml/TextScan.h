// The inner loops of the XML reader, many units at a time: searches in
// UTF-16 text, the masks of a tag's '>' and quotes and of the characters that
// start and end markup, and the widening of ASCII bytes to UTF-16. Each comes
// in two forms with the same results: `Portable` (plain C++, four units in a
// 64-bit word) and `Sse2` (eight units or sixteen bytes per step; SSE2 is
// part of every x86-64 processor). `Native` is the form the reader uses: SSE2
// where the compiler offers it, unless QX_XML_PORTABLE is defined, which
// builds the reader on the portable form alone (its tests run both builds).
// The UTF-8 block decoder has a third form, `Ssse3`, which packs the units
// with byte shuffles; the reader uses it only where the processor reports
// SSSE3. No function reads outside the range it is given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#define QX_XML_HAVE_SSE2 1
#ifdef __GNUC__
#include <tmmintrin.h>
#define QX_XML_HAVE_SSSE3 1
#endif
#endif

namespace qx::xml::scan {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

struct Portable {};
#ifdef QX_XML_HAVE_SSE2
struct Sse2 {};
#endif
#ifdef QX_XML_HAVE_SSSE3
// SSE2 and the byte shuffle of SSSE3, which not every x86-64 processor has:
// used only where CpuHasSsse3() says so.
struct Ssse3 {};
inline bool CpuHasSsse3() { return __builtin_cpu_supports("ssse3"); }
#endif

#if defined(QX_XML_HAVE_SSE2) && !defined(QX_XML_PORTABLE)
using Native = Sse2;
#else
using Native = Portable;
#endif

#if defined(QX_XML_HAVE_SSSE3) && !defined(QX_XML_PORTABLE)
#define QX_XML_NATIVE_SSSE3 1  // the reader uses the Ssse3 forms where the processor has them
#endif

constexpr bool IsNameEndUnit(char16_t c) {
    return c == u'>' || c == u'/' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// ------------------------------------------------------------ portable

namespace detail {

// A lane of (word ^ pattern) is zero where the unit equals the pattern's; the
// zero-lane test is exact for "is there any".
constexpr std::uint64_t kLaneOnes = 0x0001000100010001ull;
constexpr std::uint64_t kLaneHighs = 0x8000800080008000ull;

constexpr std::uint64_t ZeroLanes(std::uint64_t v) { return (v - kLaneOnes) & ~v & kLaneHighs; }

inline std::uint64_t Load8Bytes(const void* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace detail

// Whether a[0, n) and b[0, n) hold the same units (one form for both: names
// are short). Four units are compared at a time, the last four of a name
// of four or more overlapping the ones before, so that a name of up to
// eight units takes two compares and no loop.
inline bool EqualUnits(const char16_t* a, const char16_t* b, std::size_t n) {
    if (n >= 4) {
        for (std::size_t p = 0; p + 4 < n; p += 4) {
            if (detail::Load8Bytes(a + p) != detail::Load8Bytes(b + p)) return false;
        }
        return detail::Load8Bytes(a + n - 4) == detail::Load8Bytes(b + n - 4);
    }
    if (n >= 2) {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t z = 0;
        std::uint32_t w = 0;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&z, a + n - 2, 4);
        std::memcpy(&w, b + n - 2, 4);
        return x == y && z == w;
    }
    return n == 0 || a[0] == b[0];
}

// Offset of the first `a` in data[from, n), npos when there is none.
inline std::size_t FindUnit(Portable, const char16_t* data, std::size_t n, std::size_t from, char16_t a) {
    std::size_t p = from;
    const std::uint64_t pa = detail::kLaneOnes * a;
    while (p + 4 <= n && detail::ZeroLanes(detail::Load8Bytes(data + p) ^ pa) == 0) p += 4;
    for (; p < n; ++p) {
        if (data[p] == a) return p;
    }
    return npos;
}

// Offset of the first name end (space, tab, line feed, carriage return, '/'
// or '>') in data[from, n); n when there is none.
inline std::size_t FindNameEnd(Portable, const char16_t* data, std::size_t n, std::size_t from) {
    std::size_t p = from;
    while (p < n && !IsNameEndUnit(data[p])) ++p;
    return p;
}

// Where the characters that matter inside a tag are, in the sixteen units
// data[base, base + 16) (units at n or beyond count as none): bit k of each
// mask stands for data[base + k].
struct TagMasks {
    std::uint32_t gt = 0;           // '>'
    std::uint32_t doubleQuote = 0;  // '"'
    std::uint32_t singleQuote = 0;  // '\''
};

inline TagMasks FindTagMasks(Portable, const char16_t* data, std::size_t n, std::size_t base) {
    TagMasks masks;
    const std::size_t end = n - base < 16 ? n : base + 16;
    for (std::size_t p = base; p < end; ++p) {
        const std::uint32_t bit = 1u << (p - base);
        masks.gt |= data[p] == u'>' ? bit : 0;
        masks.doubleQuote |= data[p] == u'"' ? bit : 0;
        masks.singleQuote |= data[p] == u'\'' ? bit : 0;
    }
    return masks;
}

// Where markup may start or end in the 64 units data[base, base + 64): bit k
// is set when data[base + k] is '<', '>', '"' or '\'' (units at n or beyond
// count as none). base <= n.
inline constexpr std::size_t kMarkupBlock = 64;

constexpr bool IsMarkupUnit(char16_t c) { return c == u'<' || c == u'>' || c == u'"' || c == u'\''; }

inline std::uint64_t FindMarkupMask(Portable, const char16_t* data, std::size_t n, std::size_t base) {
    std::uint64_t mask = 0;
    const std::size_t end = n - base < kMarkupBlock ? n : base + kMarkupBlock;
    for (std::size_t p = base; p < end; ++p) mask |= IsMarkupUnit(data[p]) ? std::uint64_t{1} << (p - base) : 0;
    return mask;
}

// Number of bytes below 0x80 at the start of bytes[0, n).
inline std::size_t AsciiPrefixLength(Portable, const unsigned char* bytes, std::size_t n) {
    std::size_t p = 0;
    while (p + 8 <= n && (detail::Load8Bytes(bytes + p) & 0x8080808080808080ull) == 0) p += 8;
    while (p < n && bytes[p] < 0x80) ++p;
    return p;
}

// Widens the bytes below 0x80 at the start of bytes[0, n) to out[0, count)
// and returns their count; nothing else of `out` is written.
inline std::size_t WidenAsciiPrefix(Portable, const unsigned char* bytes, std::size_t n, char16_t* out) {
    std::size_t p = 0;
    while (p + 8 <= n && (detail::Load8Bytes(bytes + p) & 0x8080808080808080ull) == 0) {
        for (std::size_t k = 0; k < 8; ++k) out[p + k] = bytes[p + k];
        p += 8;
    }
    while (p < n && bytes[p] < 0x80) {
        out[p] = bytes[p];
        ++p;
    }
    return p;
}

// Widens the sixteen bytes at `bytes` to out[0, 16) and returns how many of
// them at the start are below 0x80; the units from there on are to be
// overwritten by the caller.
inline std::size_t WidenBlock16(Portable, const unsigned char* bytes, char16_t* out) {
    for (std::size_t k = 0; k < 16; ++k) out[k] = bytes[k];
    const std::uint64_t low = detail::Load8Bytes(bytes) & 0x8080808080808080ull;
    const std::uint64_t high = detail::Load8Bytes(bytes + 8) & 0x8080808080808080ull;
    if (low != 0) return static_cast<std::size_t>(std::countr_zero(low)) >> 3;
    if (high != 0) return 8 + (static_cast<std::size_t>(std::countr_zero(high)) >> 3);
    return 16;
}

// Decodes the sixteen bytes at `bytes` when they hold only ASCII and
// well-formed sequences of two bytes (leads 0xC2 to 0xDF, as text in Latin,
// Greek, Cyrillic, Hebrew or Arabic has) and three bytes (leads 0xE0 to 0xEF,
// no overlong form, no surrogate: the rest of the first plane, CJK among
// it): writes the units to out[0, units) (out has room for 16; units past
// those may be written too) and returns the bytes taken, up to the lead of a
// sequence that goes on past the block (16, 15 or 14). Returns 0, with
// nothing taken, when the block holds anything else, also when the bytes of
// a sequence that goes on past the block are already not well formed.
inline std::size_t DecodeBlock16(Portable, const unsigned char* bytes, char16_t* out, std::size_t& units) {
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < 16) {
        const unsigned b = bytes[i];
        std::size_t length;
        if (b < 0x80) {
            out[o++] = static_cast<char16_t>(b);
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
        } else {
            return 0;
        }
        // The bytes of the sequence inside the block are checked even when
        // it goes on past the block.
        const std::size_t inside = 16 - i < length ? 16 - i : length;
        for (std::size_t k = 1; k < inside; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return 0;
        }
        if (length == 3 && inside >= 2) {
            const unsigned second = bytes[i + 1];
            if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F)) return 0;
        }
        if (inside < length) break;
        if (length == 2) {
            out[o++] = static_cast<char16_t>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
        } else {
            out[o++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3F));
        }
        i += length;
    }
    units = o;
    return i;
}

// ------------------------------------------------------------ SSE2

#ifdef QX_XML_HAVE_SSE2

namespace detail {

inline __m128i Load16Bytes(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Offset of the first marked unit of a 16-bit compare result (two mask bits per unit).
inline std::size_t FirstUnit(unsigned mask) { return static_cast<std::size_t>(std::countr_zero(mask)) >> 1; }

// Offset of the first unit in data[from, n) for which `match` (eight units
// to a 16-bit compare result) marks a unit, in steps of eight; else where the
// caller goes on unit by unit.
template <class Match>
std::size_t FindFirst(const char16_t* data, std::size_t n, std::size_t from, Match match) {
    std::size_t p = from;
    for (; p + 8 <= n; p += 8) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(match(Load16Bytes(data + p))));
        if (mask != 0) return p + FirstUnit(mask);
    }
    return p;
}

}  // namespace detail

inline std::size_t FindUnit(Sse2, const char16_t* data, std::size_t n, std::size_t from, char16_t a) {
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    std::size_t p = detail::FindFirst(data, n, from, [va](__m128i v) { return _mm_cmpeq_epi16(v, va); });
    for (; p < n; ++p) {
        if (data[p] == a) return p;
    }
    return npos;
}

inline std::size_t FindNameEnd(Sse2, const char16_t* data, std::size_t n, std::size_t from) {
    // Sixteen units packed to bytes, as in FindMarkupMask.
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::size_t p = from;
    for (; p + 16 <= n; p += 16) {
        const __m128i v = _mm_packus_epi16(detail::Load16Bytes(data + p), detail::Load16Bytes(data + p + 8));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, slash)), _mm_cmpeq_epi8(v, space)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
    }
    while (p < n && !IsNameEndUnit(data[p])) ++p;
    return p;
}

inline TagMasks FindTagMasks(Sse2, const char16_t* data, std::size_t n, std::size_t base) {
    if (n - base < 16) return FindTagMasks(Portable{}, data, n, base);
    const __m128i v0 = detail::Load16Bytes(data + base);
    const __m128i v1 = detail::Load16Bytes(data + base + 8);
    const __m128i gt = _mm_set1_epi16(u'>');
    const __m128i dq = _mm_set1_epi16(u'"');
    const __m128i sq = _mm_set1_epi16(u'\'');
    // Packing the two compare results gives one mask bit per unit.
    const auto mask = [&](__m128i c) {
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v0, c), _mm_cmpeq_epi16(v1, c))));
    };
    TagMasks masks;
    masks.gt = mask(gt);
    masks.doubleQuote = mask(dq);
    masks.singleQuote = mask(sq);
    return masks;
}

inline std::uint64_t FindMarkupMask(Sse2, const char16_t* data, std::size_t n, std::size_t base) {
    if (n - base < kMarkupBlock) return FindMarkupMask(Portable{}, data, n, base);
    // Sixteen units are packed to sixteen bytes with unsigned saturation:
    // units up to 0xFF keep their value, all others become 0x00 or 0xFF,
    // neither of which is looked for, so the byte compares are exact.
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i dq = _mm_set1_epi8('"');
    const __m128i sq = _mm_set1_epi8('\'');
    std::uint64_t mask = 0;
    for (unsigned k = 0; k < kMarkupBlock / 16; ++k) {
        const char16_t* p = data + base + 16 * k;
        const __m128i v = _mm_packus_epi16(detail::Load16Bytes(p), detail::Load16Bytes(p + 8));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return mask;
}

inline std::size_t AsciiPrefixLength(Sse2, const unsigned char* bytes, std::size_t n) {
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(detail::Load16Bytes(bytes + p)));
        if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
    }
    while (p < n && bytes[p] < 0x80) ++p;
    return p;
}

inline std::size_t WidenAsciiPrefix(Sse2, const unsigned char* bytes, std::size_t n, char16_t* out) {
    std::size_t p = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; p + 16 <= n; p += 16) {
        const __m128i v = detail::Load16Bytes(bytes + p);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0) {
            // Only the ASCII units before the first high byte are written.
            const std::size_t end = p + static_cast<std::size_t>(std::countr_zero(mask));
            for (; p < end; ++p) out[p] = bytes[p];
            return p;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p + 8), _mm_unpackhi_epi8(v, zero));
    }
    while (p < n && bytes[p] < 0x80) {
        out[p] = bytes[p];
        ++p;
    }
    return p;
}

inline std::size_t WidenBlock16(Sse2, const unsigned char* bytes, char16_t* out) {
    const __m128i v = detail::Load16Bytes(bytes);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v));
    return mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
}

namespace detail {

// The units of a block of DecodeBlock16 before they are packed: unit k of
// units[0, 16) belongs to byte k, and `keep` marks the bytes that start a
// character of the bytes taken. Returns the bytes taken, 0 as DecodeBlock16.
[[gnu::always_inline]] inline std::size_t DecodeBlockUnits(const unsigned char* bytes, __m128i& low, __m128i& high,
                                                           unsigned& keep) {
    const __m128i v = Load16Bytes(bytes);
    const auto byteMask = [&](int mask, int equal) {
        return _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(mask))),
                              _mm_set1_epi8(static_cast<char>(equal)));
    };
    const auto bitsOf = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
    // Leads of two-byte sequences without the overlong 0xC0 and 0xC1, leads
    // of three-byte sequences, continuation bytes.
    const __m128i lead2Bytes = _mm_andnot_si128(byteMask(0xFE, 0xC0), byteMask(0xE0, 0xC0));
    const __m128i lead3Bytes = byteMask(0xF0, 0xE0);
    const unsigned lead2 = bitsOf(lead2Bytes);
    const unsigned lead3 = bitsOf(lead3Bytes);
    const unsigned continuations = bitsOf(byteMask(0xC0, 0x80));
    // Every high byte one of those, the continuation bytes exactly where the
    // leads want them (as far as the block reaches), after 0xE0 no overlong
    // form (second byte 0x80 to 0x9F) and after 0xED no surrogate (0xA0 to
    // 0xBF).
    const unsigned e0 = bitsOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))));
    const unsigned ed = bitsOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xED))));
    const unsigned second80 = bitsOf(byteMask(0xE0, 0x80));
    const unsigned secondA0 = bitsOf(byteMask(0xE0, 0xA0));
    const unsigned wanted = ((lead2 << 1) | (lead3 << 1) | (lead3 << 2)) & 0xFFFFu;
    const unsigned bad = (((e0 << 1) & second80) | ((ed << 1) & secondA0)) & 0xFFFFu;
    if ((lead2 | lead3 | continuations) != bitsOf(v) || continuations != wanted || bad != 0) return 0;
    // A sequence that goes on past the block is left to the next: a lead in
    // the last byte, or a three-byte lead in the one before. Read from the
    // two bytes themselves (in a block that passed the checks above), the
    // next block's place is known without waiting for the masks.
    const std::size_t taken = 16 - static_cast<std::size_t>(bytes[15] >= 0xC0) - 2 * static_cast<std::size_t>(bytes[14] >= 0xE0);

    // Each byte's unit as if it began a character: itself, or for a lead its
    // bits and those of the continuation bytes after it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i next1 = _mm_srli_si128(v, 1);
    const __m128i next2 = _mm_srli_si128(v, 2);
    const auto units16 = [&](__m128i b, __m128i n1, __m128i n2, __m128i is2, __m128i is3) {
        const __m128i low6 = _mm_set1_epi16(0x3F);
        const __m128i n1Bits = _mm_and_si128(n1, low6);
        const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6), n1Bits);
        // The lead's four bits are the top ones of the 16-bit unit.
        const __m128i three =
            _mm_or_si128(_mm_slli_epi16(b, 12), _mm_or_si128(_mm_slli_epi16(n1Bits, 6), _mm_and_si128(n2, low6)));
        const __m128i one = _mm_andnot_si128(_mm_or_si128(is2, is3), b);
        return _mm_or_si128(one, _mm_or_si128(_mm_and_si128(is2, two), _mm_and_si128(is3, three)));
    };
    low = units16(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next1, zero), _mm_unpacklo_epi8(next2, zero),
                  _mm_unpacklo_epi8(lead2Bytes, lead2Bytes), _mm_unpacklo_epi8(lead3Bytes, lead3Bytes));
    high = units16(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next1, zero), _mm_unpackhi_epi8(next2, zero),
                   _mm_unpackhi_epi8(lead2Bytes, lead2Bytes), _mm_unpackhi_epi8(lead3Bytes, lead3Bytes));
    // The continuation bytes (and a sequence left to the next block) give
    // no unit of their own.
    keep = ~continuations & ((1u << taken) - 1u);
    return taken;
}

}  // namespace detail

inline std::size_t DecodeBlock16(Sse2, const unsigned char* bytes, char16_t* out, std::size_t& units) {
    __m128i low;
    __m128i high;
    unsigned keep = 0;
    const std::size_t taken = detail::DecodeBlockUnits(bytes, low, high, keep);
    if (taken == 0) return 0;
    alignas(16) char16_t all[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(all), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(all + 8), high);
    std::size_t o = 0;
    for (std::size_t k = 0; k < 16; ++k) {
        out[o] = all[k];
        o += (keep >> k) & 1u;
    }
    units = o;
    return taken;
}

#ifdef QX_XML_HAVE_SSSE3
namespace detail {

// Per mask of eight 16-bit lanes: the byte shuffle that moves the marked
// lanes, in order, to the front (the rest become zero), and their count.
struct PackShuffles {
    alignas(16) unsigned char control[256][16];
    unsigned char count[256];
};

constexpr PackShuffles MakePackShuffles() {
    PackShuffles table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned j = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if ((mask >> k) & 1u) {
                table.control[mask][2 * j] = static_cast<unsigned char>(2 * k);
                table.control[mask][2 * j + 1] = static_cast<unsigned char>(2 * k + 1);
                ++j;
            }
        }
        table.count[mask] = static_cast<unsigned char>(j);
        for (; j < 8; ++j) table.control[mask][2 * j] = table.control[mask][2 * j + 1] = 0x80;
    }
    return table;
}

inline constexpr PackShuffles kPackShuffles = MakePackShuffles();

}  // namespace detail

// The SSE2 decoding with the units packed by byte shuffles (SSSE3): each
// half of the block in one step instead of unit by unit. Call only where
// CpuHasSsse3() says the processor has them.
[[gnu::target("ssse3")]] inline std::size_t DecodeBlock16(Ssse3, const unsigned char* bytes, char16_t* out,
                                                          std::size_t& units) {
    __m128i low;
    __m128i high;
    unsigned keep = 0;
    const std::size_t taken = detail::DecodeBlockUnits(bytes, low, high, keep);
    if (taken == 0) return 0;
    const unsigned keepLow = keep & 0xFFu;
    const unsigned keepHigh = keep >> 8;
    const std::size_t lowCount = detail::kPackShuffles.count[keepLow];
    const auto shuffle = [](unsigned mask) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(detail::kPackShuffles.control[mask]));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(low, shuffle(keepLow)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + lowCount), _mm_shuffle_epi8(high, shuffle(keepHigh)));
    units = lowCount + detail::kPackShuffles.count[keepHigh];
    return taken;
}
#endif

#endif  // QX_XML_HAVE_SSE2

}  // namespace qx::xml::scan
