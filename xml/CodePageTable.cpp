// Character-set names and aliases that Windows knows for its code pages
// (the names of its MIME character-set database), mapped to code pages.
// Left out are the EBCDIC code pages, whose documents no declaration read as
// ASCII could name, and the lower-case UTF-32 names, which stay unknown.
#include "xml/CodePageTable.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace qx::xml {
namespace {

// Number of buckets in kBuckets. CodePageFromName takes the folded character sum modulo this
// value, so changing it would send every name to a different bucket than the one whose text holds
// it.
constexpr std::size_t kBucketCount = 150;
// Longest name accepted. An entry's length field is two decimal digits, so no stored name can be
// longer than 99 characters, and the lowered copy in CodePageFromName is sized to exactly this
// many chars.
constexpr std::size_t kMaxNameLength = 99;
// Returned for any name that begins with the exact prefix "UTF-32". Such names are answered before
// the table is consulted.
constexpr int kUtf32CodePage = 65005;

// A name's bucket is the sum of its (lower-case) character codes modulo 150.
// Each bucket is one text of entries, each entry being two decimal digits of
// name length, five decimal digits of code page, then the lower-case name.
constexpr std::array<std::string_view, kBucketCount> kBuckets = {
    "1028599iso_8859-9",                                                                                    // 0
    "0828596ecma-114",                                                                                      // 1
    "1420127ansi_x3.4-19681420127ansi_x3.4-19860751949cseuckr",                                             // 2
    "0754936gb18030",                                                                                       // 3
    "1410001x-mac-japanese",                                                                                // 4
    "0500936cn-gb0828597ecma-118",                                                                          // 5
    "0600932x-sjis",                                                                                        // 6
    "0228591l1",                                                                                            // 7
    "03004374370300936gbk0228592l2",                                                                        // 8
    "0228593l30720107swedish",                                                                              // 9
    "0628596arabic0228594l4",                                                                               // 10
    "0228599l5",                                                                                            // 11
    "",                                                                                                     // 12
    "0700950cn-big50900932shift-jis",                                                                       // 13
    "1410082x-mac-croatian",                                                                                // 14
    "0800936csgb23120900949ks-c-56010228605l9",                                                             // 15
    "",                                                                                                     // 16
    "0750227cp502271220107sen_850200_b",                                                                    // 17
    "0920127iso646-us1410010x-mac-romanian",                                                                // 18
    "0600850ibm8500920001x-cp20001",                                                                        // 19
    "0600437ibm4370600860ibm8600800949ksc_5601",                                                            // 20
    "0600852ibm8520600861ibm8610920108ns_4551-10920003x-cp20003",                                           // 21
    "0700858cp008580620127ibm3670600862ibm8620920004x-cp20004",                                             // 22
    "0600737ibm7370600863ibm8630320866koi1420002x-chinese-eten0920005x-cp20005",                            // 23
    "0628591ibm8190600855ibm8550600864ibm8641320107x-ia5-swedish1410007x-mac-cyrillic",                     // 24
    "0600775ibm7750600865ibm865",                                                                           // 25
    "0600857ibm8570600866ibm866",                                                                           // 26
    "0920261x-cp202611710002x-mac-chinesetrad",                                                             // 27
    "",                                                                                                     // 28
    "1000858ccsid008580600869ibm869",                                                                       // 29
    "",                                                                                                     // 30
    "",                                                                                                     // 31
    "1000932csshiftjis0950227x-cp502270551932x-euc",                                                        // 32
    "0601200utf-16",                                                                                        // 33
    "0620106german",                                                                                        // 34
    "1028591iso-ir-1000920269x-cp20269",                                                                    // 35
    "0800708asmo-7081028592iso-ir-1011028594iso-ir-1100920936x-cp20936",                                    // 36
    "0628598hebrew0320105irv1010021x-mac-thai",                                                             // 37
    "1057003x-iscii-be",                                                                                    // 38
    "1620127iso_646.irv:1991",                                                                              // 39
    "1350225iso-2022-kr-70600949korean0920949x-cp209491057002x-iscii-de",                                   // 40
    "1628596csisolatinarabic1351949iso-2022-kr-81728598iso-8859-8 visual1710008x-mac-chinesesimp",          // 41
    "",                                                                                                     // 42
    "1028597iso-ir-1261028595iso-ir-1440520866koi8r1057008x-iscii-ka",                                      // 43
    "1000950big5-hkscs1028593iso-ir-1091028596iso-ir-127",                                                  // 44
    "1000936gb_2312-801128605iso_8859-151057009x-iscii-ma",                                                 // 45
    "1028598iso-ir-138",                                                                                    // 46
    "1028599iso-ir-1480928591iso8859-1",                                                                    // 47
    "1000949iso-ir-1490928592iso8859-20820127us-ascii1057011x-iscii-pa",                                    // 48
    "1220106x-ia5-german",                                                                                  // 49
    "",                                                                                                     // 50
    "1057006x-iscii-as",                                                                                    // 51
    "1057004x-iscii-ta",                                                                                    // 52
    "1000932x-ms-cp932",                                                                                    // 53
    "1501200iso-10646-ucs-2",                                                                               // 54
    "0800936gb2312800721866koi8-ru",                                                                        // 55
    "1300949csksc560119871057005x-iscii-te",                                                                // 56
    "",                                                                                                     // 57
    "",                                                                                                     // 58
    "0400950big51650225iso-2022-kr-7bit1057010x-iscii-gu",                                                  // 59
    "1651949iso-2022-kr-8bit0628598visual",                                                                 // 60
    "1150221csiso2022jp1765000unicode-1-1-utf-71765000unicode-2-0-utf-7",                                   // 61
    "1765001unicode-1-1-utf-81765001unicode-2-0-utf-8",                                                     // 62
    "4551932extended_unix_code_packed_format_for_japanese0900932shift_jis",                                 // 63
    "1150225csiso2022kr1057007x-iscii-or",                                                                  // 64
    "0920106din_66003",                                                                                     // 65
    "1951932cseucpkdfmtjapanese0501361johab0910000macintosh",                                               // 66
    "0829001x-europa",                                                                                      // 67
    "0500850cp8501628598csisolatinhebrew",                                                                  // 68
    "0500437cp4370500860cp8601320000x-chinese-cns",                                                         // 69
    "0500852cp8520500861cp8610920108norwegian",                                                             // 70
    "0520127ascii0520127cp3670500862cp862",                                                                 // 71
    "0500863cp863",                                                                                         // 72
    "0528591cp8190500855cp8550500864cp864",                                                                 // 73
    "0500865cp8650700720dos-720",                                                                           // 74
    "0500857cp8570500866cp8660700949ksc56011210004x-mac-arabic",                                            // 75
    "0500858cp8580528597greek1965000x-unicode-1-1-utf-71965000x-unicode-2-0-utf-7",                         // 76
    "1400949ks_c_5601-19871965001x-unicode-1-1-utf-81965001x-unicode-2-0-utf-8",                            // 77
    "0500869cp869",                                                                                         // 78
    "0420866koi81400949ks_c_5601-1989",                                                                     // 79
    "1128591csisolatin1",                                                                                   // 80
    "1128592csisolatin20700862dos-862",                                                                     // 81
    "1128593csisolatin30220127us0801201utf-16be",                                                           // 82
    "1128594csisolatin40700874tis-620",                                                                     // 83
    "1128599csisolatin50700874dos-874",                                                                     // 84
    "1520108x-ia5-norwegian",                                                                               // 85
    "",                                                                                                     // 86
    "1150220iso-2022-jp1100874windows-874",                                                                 // 87
    "1128605csisolatin90620866koi8-r",                                                                      // 88
    "1510079x-mac-icelandic0800950x-x-big5",                                                                // 89
    "1150225iso-2022-kr",                                                                                   // 90
    "0621866koi8-u",                                                                                        // 91
    "1028591iso-8859-10801200utf-16le",                                                                     // 92
    "1028592iso-8859-21310081x-mac-turkish",                                                                // 93
    "0828597elot_9281028593iso-8859-30820127iso-ir-60800932ms_kanji",                                       // 94
    "1565000csunicode11utf71028594iso-8859-4",                                                              // 95
    "1028595iso-8859-5",                                                                                    // 96
    "1028596iso-8859-6",                                                                                    // 97
    "1028597iso-8859-7",                                                                                    // 98
    "1028598iso-8859-81238598iso-8859-8-i",                                                                 // 99
    "0900936gb2312-801028599iso-8859-91101201unicodefffe",                                                  // 100
    "0600936gb2312",                                                                                        // 101
    "1210005x-mac-hebrew",                                                                                  // 102
    "",                                                                                                     // 103
    "1451932iso-2022-jpeuc",                                                                                // 104
    "1210003x-mac-korean",                                                                                  // 105
    "",                                                                                                     // 106
    "1528597csisolatingreek0720866cskoi8r",                                                                 // 107
    "",                                                                                                     // 108
    "1500936csiso58gb2312800828595cyrillic",                                                                // 109
    "",                                                                                                     // 110
    "",                                                                                                     // 111
    "",                                                                                                     // 112
    "1600437cspc8codepage437",                                                                              // 113
    "",                                                                                                     // 114
    "0900949ks_c_56010810029x-mac-ce",                                                                      // 115
    "",                                                                                                     // 116
    "0601256cp12561052936hz-gb-23121528591iso_8859-1:1987",                                                 // 117
    "1528592iso_8859-2:1987",                                                                               // 118
    "1000936csgb231280",                                                                                    // 119
    "1528593iso_8859-3:19880800949ks-c56010520105x-ia5",                                                    // 120
    "0651936euc-cn1528594iso_8859-4:1988",                                                                  // 121
    "1528595iso_8859-5:19881528596iso_8859-6:1987",                                                         // 122
    "0600950csbig50800858ibm008581528597iso_8859-7:1987",                                                   // 123
    "1201250windows-1250",                                                                                  // 124
    "1528598iso_8859-8:19881201251windows-1251",                                                            // 125
    "0501200ucs-21201252windows-12520801250x-cp1250",                                                       // 126
    "1528599iso_8859-9:19891400949ks_c_5601_19871201253windows-12530801251x-cp12511510017x-mac-ukrainian",  // 127
    "1201254windows-1254",                                                                                  // 128
    "1201255windows-1255",                                                                                  // 129
    "0651932euc-jp1201256windows-1256",                                                                     // 130
    "0728598logical1201257windows-1257",                                                                    // 131
    "0628597greek81201258windows-1258",                                                                     // 132
    "0651949euc-kr",                                                                                        // 133
    "",                                                                                                     // 134
    "0700936chinese0720127csascii0628591latin10565000utf-7",                                                // 135
    "0628592latin20565001utf-80851936x-euc-cn",                                                             // 136
    "0628593latin3",                                                                                        // 137
    "0628594latin4",                                                                                        // 138
    "0628599latin5",                                                                                        // 139
    "1828595csisolatincyrillic",                                                                            // 140
    "1100874iso-8859-110400932sjis1110006x-mac-greek",                                                      // 141
    "1028591iso_8859-10601252x-ansi",                                                                       // 142
    "1128603iso-8859-131028592iso_8859-20628605latin90701200unicode",                                       // 143
    "1028593iso_8859-3",                                                                                    // 144
    "1128605iso-8859-151028594iso_8859-40851932x-euc-jp",                                                   // 145
    "1028595iso_8859-5",                                                                                    // 146
    "1028596iso_8859-62400858pc-multilingual-850+euro",                                                     // 147
    "1028597iso_8859-7",                                                                                    // 148
    "1200932cswindows31j0900936iso-ir-581028598iso_8859-8",                                                 // 149
};

// Value of one digit character, e.g. '7' gives 7. It is only applied to the seven header positions
// of an entry, which the table format fills with the digits '0' to '9'.
constexpr int Digit(char c) {
    return c - '0';
}

}  // namespace

// The checks run in a fixed order: empty name, then the "UTF-32" prefix, then the length cap, then
// the table lookup. So a 150-character name beginning "UTF-32" still yields 65005, while any other
// name that long yields -1. A name that is found returns the code page of the first matching entry
// in its bucket.
int CodePageFromName(std::u16string_view name) {
    // The empty view is answered before any prefix compare or hashing takes place.
    if (name.empty()) {
        return 0;  // the ANSI code page
    }
    // substr clamps to the name's size, so "UTF-3" or "UTF" simply fails the compare. The test is
    // case-sensitive and comes before folding, so "utf-32" or "Utf-32" falls through to the table.
    // There it sums to 117+116+102+45+51+50 = 481, and 481 % 150 = 31, an empty bucket, so it
    // yields -1.
    if (name.substr(0, 6) == u"UTF-32") {
        return kUtf32CodePage;
    }
    // Rejected before any copying, because lower holds at most kMaxNameLength chars and the loop
    // below writes one char per character of name.
    if (name.size() > kMaxNameLength) {
        return -1;
    }
    // Zero-initialised scratch space for the folded name. Only its first name.size() chars are
    // read back, through wanted.
    std::array<char, kMaxNameLength> lower{};
    // Sum of the folded character codes. With at most 99 characters, each below 0x80, it stays
    // below 99 * 128 = 12672, far from unsigned overflow.
    unsigned sum = 0;
    // i indexes both name and lower, and it stays below 99 because of the length check above.
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        // The test comes before the store, so a character at or above 0x80 is never narrowed to
        // char and never sent to a wrong bucket.
        if (c >= 0x80) {
            return -1;  // every name in the table is ASCII
        }
        // Only A to Z are folded. Digits and punctuation such as '-', '_', ':', '+' and space are
        // kept, since stored names contain them as written, e.g. "iso-8859-8 visual" and
        // "iso_8859-1:1987".
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        // The code unit is below 0x80 at this point, so the narrowing to char keeps its value.
        lower[i] = static_cast<char>(c);
        // The folded code is summed, so "UTF-8" and "utf-8" reach the same bucket:
        // 117+116+102+45+56 = 436, and 436 % 150 = 136.
        sum += c;
    }
    // The lowered name, compared whole against each stored name. Stored names are already lower
    // case, so one exact compare per entry is enough.
    const std::string_view wanted(lower.data(), name.size());
    // An empty bucket gives the loop below no pass, and the function returns -1.
    const std::string_view bucket = kBuckets[sum % kBucketCount];
    // Offset of the current entry's header within bucket. It only ever advances by whole entries,
    // so it always lands on a header.
    std::size_t pos = 0;
    // Each entry starts with a 7-character header: two digits of length, then five of code page.
    // The loop stops once fewer than 7 characters remain, which is how the end of the bucket is
    // detected. In bucket 136, "0628592latin20565001utf-80851936x-euc-cn", the headers sit at 0,
    // 13 and 25, and the next value of pos, 40, equals the bucket's size and ends the loop.
    while (pos + 7 <= bucket.size()) {
        // Two digits of name length, e.g. "05" gives 0 * 10 + 5 = 5 for "utf-8".
        const auto length = static_cast<std::size_t>(Digit(bucket[pos]) * 10 + Digit(bucket[pos + 1]));
        // Computed for every entry visited, whether or not its name matches, because it shares the
        // header that must be read anyway.
        int codePage = 0;
        // The five digits are accumulated left to right: "65001" builds 6, 65, 650, 6500, 65001.
        for (std::size_t i = 2; i < 7; ++i) {
            codePage = codePage * 10 + Digit(bucket[pos + i]);
        }
        // substr clamps at the bucket's end, and views of different lengths never compare equal.
        // So only a stored name with exactly these characters matches, and the first match in the
        // bucket wins. For "UTF-8", the entry "latin2" fails and the next one, "utf-8", returns
        // 65001.
        if (bucket.substr(pos + 7, length) == wanted) {
            return codePage;
        }
        // Skips the header and the name to reach the next header. For "latin2" that is 7 + 6 = 13.
        pos += 7 + length;
    }
    // No entry in the bucket matched. This is the same result as for a non-ASCII or over-long
    // name, so callers cannot tell these cases apart.
    return -1;
}

}  // namespace qx::xml
