/*
 * Checks CodePageFromName against tables of encoding names. Known names map to their Windows
 * code-page numbers whatever their ASCII case. The empty name gives 0, a name that starts with
 * "UTF-32" written exactly so gives 65005, and every other name gives -1. Each failing case prints
 * its name through Narrow.
 */
#include "xml/CodePageTable.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qx::xml {
namespace {

// Casts each UTF-16 unit to char, so only ASCII names print readably; it serves only for failure
// messages.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

struct Case {
    std::u16string_view name;
    int codePage;
};

// Mixed spellings such as "UTF-16LE" and "utf-8" show that names are matched without regard to
// ASCII case, and aliases such as "latin1" and "l2" show that several names share one code page.
TEST(CodePageTableTest, KnownNamesGiveTheirCodePagesIgnoringAsciiCase) {
    const Case cases[] = {
        {u"utf-8", 65001},
        {u"UTF-8", 65001},
        {u"unicode-1-1-utf-8", 65001},
        {u"utf-16", 1200},
        {u"unicode", 1200},
        {u"UTF-16LE", 1200},
        {u"unicodeFFFE", 1201},
        {u"UTF-16BE", 1201},
        {u"utf-7", 65000},
        {u"us-ascii", 20127},
        {u"ANSI_X3.4-1968", 20127},
        {u"ascii", 20127},
        {u"ISO-8859-1", 28591},
        {u"latin1", 28591},
        {u"iso_8859-1:1987", 28591},
        {u"iso-8859-2", 28592},
        {u"ISO-8859-15", 28605},
        {u"iso-8859-8-i", 38598},
        {u"Windows-1252", 1252},
        {u"windows-1251", 1251},
        {u"windows-1250", 1250},
        {u"windows-874", 874},
        {u"Shift_JIS", 932},
        {u"x-sjis", 932},
        {u"euc-jp", 51932},
        {u"Extended_UNIX_Code_Packed_Format_for_Japanese", 51932},  // the longest name
        {u"iso-2022-jp", 50220},
        {u"GB2312", 936},
        {u"gbk", 936},
        {u"GB18030", 54936},
        {u"big5", 950},
        {u"KOI8-R", 20866},
        {u"koi8-u", 21866},
        {u"ks_c_5601-1987", 949},
        {u"EUC-KR", 51949},
        {u"ibm850", 850},
        {u"macintosh", 10000},
        {u"l2", 28592},
        {u"iso-8859-8 visual", 28598},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageFromName(c.name), c.codePage) << Narrow(c.name);
}

// The accented and fullwidth look-alikes check that case folding covers ASCII letters only. The
// six-unit view ending in a null checks that the view's length counts, not a terminator. veryLong
// checks that a 100000-unit name simply gives -1.
TEST(CodePageTableTest, SpecialNamesAndUnknownNames) {
    // 206 units, to show that the UTF-32 prefix rule ignores both length and whatever follows the
    // prefix.
    const std::u16string longUtf32 = u"UTF-32" + std::u16string(200, u'x');
    const std::u16string veryLong(100000, u'Z');
    const Case cases[] = {
        {u"", 0},  // the ANSI code page
        // A name starting with "UTF-32" as written, whatever follows.
        {u"UTF-32", 65005},
        {u"UTF-32LE", 65005},
        {u"UTF-32BE", 65005},
        {u"UTF-32-anything", 65005},
        {longUtf32, 65005},
        // The same names in any other case are unknown.
        {u"utf-32", -1},
        {u"Utf-32", -1},
        {u"utf-32be", -1},
        {u"UTF-3", -1},
        // Near misses.
        {u"utf-8 ", -1},
        {u"utf8x", -1},
        {u"utf-", -1},
        {u"windows-125", -1},
        {u"x", -1},
        {u"\u00fctf-8", -1},
        {u"ut\uff46-8", -1},
        {std::u16string_view(u"utf-8\0", 6), -1},
        {veryLong, -1},
    };
    // Uses the same loop as the first test, so either table can grow without new code.
    for (const Case& c : cases) EXPECT_EQ(CodePageFromName(c.name), c.codePage) << Narrow(c.name);
}

}  // namespace
}  // namespace qx::xml
