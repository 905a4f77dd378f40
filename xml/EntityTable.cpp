// The named character entities of HTML 4 plus "apos", as a hash table keyed
// by the lower-case name.
#include "xml/EntityTable.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace qx::xml {
namespace {

// Divisor applied to the folded character sum in LookUpNamedEntity. The bucket texts of kBuckets
// were laid out for exactly this value, so changing it would send names to buckets that do not
// hold them.
constexpr std::size_t kBucketCount = 130;
// An entry's length field is a single digit, so no stored name exceeds 9 characters. Longer input
// returns 0 before anything is copied into the 9-char ascii buffer.
constexpr std::size_t kMaxNameLength = 9;

// A name's bucket is the sum of the character codes of its lower-case form
// modulo 130. Each bucket is one text of entries, each entry being one digit
// of name length, four decimal digits of code point, then the name. Entries
// are tried in order; of two names that differ only in case, the capitalised
// one comes first, so that a case-folded match finds it.
constexpr std::array<std::string_view, kBucketCount> kBuckets = {
    "60216Oslash60217Ugrave60248oslash60249ugrave",                        // 0
    "50937Omega60221Yacute58968lceil50969omega60253yacute",                // 1
    "50916Delta50206Icirc50948delta50238icirc68472weierp",                 // 2
    "40185sup1",                                                           // 3
    "68970lfloor40178sup2",                                                // 4
    "50922Kappa60164curren50954kappa58212mdash40179sup3",                  // 5
    "59830diams58211ndash",                                                // 6
    "68855otimes58969rceil",                                               // 7
    "50338OElig50212Ocirc50244ocirc50339oelig58482trade",                  // 8
    "50197Aring50931Sigma50229aring50963sigma",                            // 9
    "50180acute68971rfloor50732tilde",                                     // 10
    "68249lsaquo",                                                         // 11
    "58734infin68201thinsp",                                               // 12
    "50161iexcl",                                                          // 13
    "50920Theta50219Ucirc50952theta50251ucirc",                            // 14
    "58254oline",                                                          // 15
    "58260frasl68727lowast",                                               // 16
    "59827clubs60191iquest68250rsaquo",                                    // 17
    "58629crarr50181micro",                                                // 18
    "58222bdquo",                                                          // 19
    "",                                                                    // 20
    "58243Prime60177plusmn58242prime",                                     // 21
    "40914Beta40946beta",                                                  // 22
    "",                                                                    // 23
    "",                                                                    // 24
    "",                                                                    // 25
    "50171laquo50215times",                                                // 26
    "40710circ",                                                           // 27
    "49001lang",                                                           // 28
    "58220ldquo40175macr",                                                 // 29
    "40182para50163pound48476real",                                        // 30
    "",                                                                    // 31
    "58713notin50187raquo",                                                // 32
    "48773cong50223szlig50978upsih",                                       // 33
    "58776asymp58801equiv49002rang58218sbquo",                             // 34
    "50222THORN48659dArr48595darr40402fnof58221rdquo50254thorn",           // 35
    "40162cent58722minus",                                                 // 36
    "58707exist40170ordf",                                                 // 37
    "",                                                                    // 38
    "40921Iota58709empty48660hArr48596harr40953iota",                      // 39
    "",                                                                    // 40
    "40196Auml40228auml48226bull40167sect48838sube",                       // 41
    "",                                                                    // 42
    "48656lArr48592larr58853oplus",                                        // 43
    "30176deg58216lsquo40186ordm",                                         // 44
    "40203Euml40039apos40235euml48712isin40160nbsp",                       // 45
    "40918Zeta40950zeta",                                                  // 46
    "38743and48195emsp48719prod",                                          // 47
    "30935Chi38745cap30967chi48194ensp",                                   // 48
    "40207Iuml40239iuml48706part48869perp48658rArr48594rarr",              // 49
    "38736ang48836nsub58217rsquo",                                         // 50
    "",                                                                    // 51
    "48901sdot48657uArr48593uarr",                                         // 52
    "40169copy48364euro",                                                  // 53
    "30919Eta30951eta",                                                    // 54
    "40214Ouml40246ouml48839supe",                                         // 55
    "",                                                                    // 56
    "",                                                                    // 57
    "30038amp30174reg",                                                    // 58
    "48733prop",                                                           // 59
    "",                                                                    // 60
    "30208ETH30934Phi40220Uuml30240eth30966phi40252uuml",                  // 61
    "",                                                                    // 62
    "",                                                                    // 63
    "",                                                                    // 64
    "40376Yuml40255yuml",                                                  // 65
    "",                                                                    // 66
    "40034quot48204zwnj",                                                  // 67
    "38746cup68756there4",                                                 // 68
    "30929Rho30961rho38764sim",                                            // 69
    "30932Tau38834sub30964tau",                                            // 70
    "38747int38206lrm38207rlm",                                            // 71
    "30936Psi30968psi30165yen",                                            // 72
    "",                                                                    // 73
    "28805ge30168uml",                                                     // 74
    "30982piv",                                                            // 75
    "",                                                                    // 76
    "30172not",                                                            // 77
    "",                                                                    // 78
    "28804le",                                                             // 79
    "30173shy",                                                            // 80
    "39674loz28800ne38721sum",                                             // 81
    "",                                                                    // 82
    "",                                                                    // 83
    "38835sup",                                                            // 84
    "28715ni",                                                             // 85
    "",                                                                    // 86
    "20928Pi20960pi38205zwj",                                              // 87
    "",                                                                    // 88
    "60923Lambda20062gt60955lambda",                                       // 89
    "",                                                                    // 90
    "",                                                                    // 91
    "60199Ccedil60231ccedil",                                              // 92
    "",                                                                    // 93
    "20060lt",                                                             // 94
    "20926Xi28744or20958xi",                                               // 95
    "20924Mu20956mu",                                                      // 96
    "20925Nu20957nu",                                                      // 97
    "68225Dagger68224dagger",                                              // 98
    "80977thetasym",                                                       // 99
    "",                                                                    // 100
    "",                                                                    // 101
    "",                                                                    // 102
    "78501alefsym",                                                        // 103
    "",                                                                    // 104
    "",                                                                    // 105
    "",                                                                    // 106
    "60193Aacute60195Atilde60225aacute60227atilde",                        // 107
    "",                                                                    // 108
    "70927Omicron60247divide70959omicron",                                 // 109
    "60192Agrave60224agrave",                                              // 110
    "60201Eacute60233eacute60962sigmaf",                                   // 111
    "70917Epsilon70949epsilon",                                            // 112
    "",                                                                    // 113
    "60200Egrave60232egrave",                                              // 114
    "60205Iacute60237iacute",                                              // 115
    "",                                                                    // 116
    "",                                                                    // 117
    "60204Igrave68230hellip60236igrave",                                   // 118
    "60166brvbar",                                                         // 119
    "60209Ntilde68704forall58711nabla60241ntilde69824spades",              // 120
    "60211Oacute60213Otilde60189frac1260183middot60243oacute60245otilde",  // 121
    "",                                                                    // 122
    "50184cedil60188frac14",                                               // 123
    "50198AElig50194Acirc60210Ograve50226acirc50230aelig60242ograve",      // 124
    "50915Gamma60190frac3450947gamma58465image58730radic",                 // 125
    "60352Scaron60353scaron",                                              // 126
    "60218Uacute69829hearts60250uacute",                                   // 127
    "50913Alpha50202Ecirc70933Upsilon50945alpha50234ecirc70965upsilon",    // 128
    "68240permil",                                                         // 129
};

// Lowers only A to Z and leaves digits and other characters unchanged, so in "frac12" or "sup1"
// only the letters fold.
constexpr char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Unsigned digit value, used for the one-digit length and the four code-point digits of each
// header, e.g. '9' gives 9.
constexpr unsigned Digit(char c) {
    return static_cast<unsigned>(c - '0');
}

// Walks the entries of `bucket` and returns the code point of the first whose
// name equals `name` (ignoring ASCII case when `folded`), 0 when none does.
constexpr char32_t FindInBucket(std::string_view bucket, std::string_view name, bool folded) {
    // Start of the current 5-character header: one digit of length, then four of code point.
    std::size_t pos = 0;
    // Stops when fewer than five characters remain, which ends the walk at the bucket's end. An
    // empty bucket is never entered and yields 0.
    while (pos + 5 <= bucket.size()) {
        // One digit of length, e.g. "5" before "Delta" gives 5.
        const std::size_t length = Digit(bucket[pos]);
        // The four digits are weighted 1000, 100, 10 and 1: "0038" gives 38 for "amp", and "9830"
        // gives 9830 for "diams".
        const char32_t codePoint = static_cast<char32_t>(Digit(bucket[pos + 1]) * 1000 + Digit(bucket[pos + 2]) * 100 +
                                                         Digit(bucket[pos + 3]) * 10 + Digit(bucket[pos + 4]));
        // Taken before pos advances, so it refers to this entry. substr clamps at the bucket's
        // end.
        const std::string_view entry = bucket.substr(pos + 5, length);
        // pos is advanced before any comparison, so both the continue below and a failed match
        // move on to the next header. "30038amp" moves pos from 0 to 8.
        pos += 5 + length;
        // A name of another length cannot match in either mode, so it is skipped without comparing
        // any characters.
        if (entry.size() != name.size()) {
            continue;
        }
        bool same = true;
        // Stops at the first differing character. In folded mode both sides are lowered, so
        // "DELTA" matches the stored "Delta".
        for (std::size_t i = 0; i < entry.size() && same; ++i) {
            same = folded ? FoldAscii(entry[i]) == FoldAscii(name[i]) : entry[i] == name[i];
        }
        // The first matching entry wins. That is why, in folded mode, the capitalised entry placed
        // first in a bucket is returned over its lower-case twin.
        if (same) {
            return codePoint;
        }
    }
    // 0 means not found. No entry stores code point 0, so this value cannot be mistaken for a
    // result.
    return 0;
}

}  // namespace

// Returns 0 for an empty name, a name longer than 9 characters, a name with a non-ASCII code unit,
// or a name no entry matches; otherwise it returns the stored code point. Both passes search the
// same bucket, because the hash is taken over the folded name.
char32_t LookUpNamedEntity(std::u16string_view name) {
    // Every stored name has at least two characters, and 0 is also the not-found result, so an
    // empty name is turned away here rather than searched for.
    if (name.empty() || name.size() > kMaxNameLength) {
        return 0;
    }
    // Holds the name exactly as written, capitals kept, for the case-sensitive first pass.
    std::array<char, kMaxNameLength> ascii{};
    unsigned sum = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Checked before the store, so a code unit of 0x80 or above is never narrowed to char.
        // Stored names are all ASCII, so such a name could not match anyway.
        if (name[i] >= 0x80) {
            return 0;
        }
        ascii[i] = static_cast<char>(name[i]);
        // The bucket comes from the folded codes while ascii keeps the original case. "amp" and
        // "AMP" both sum to 97 + 109 + 112 = 318, and 318 % 130 = 58.
        sum += static_cast<unsigned char>(FoldAscii(ascii[i]));
    }
    // View of the written name over ascii. It stays valid for both FindInBucket calls below, since
    // ascii lives until the function returns.
    const std::string_view written(ascii.data(), name.size());
    // For "Delta", the folded sum is 100 + 101 + 108 + 116 + 97 = 522, and 522 % 130 = 2. Bucket 2
    // lists "Delta" (916) before "delta" (948).
    const std::string_view bucket = kBuckets[sum % kBucketCount];
    // The name as written first, so that "delta" and "Delta" keep their own
    // characters; only then with ASCII case ignored ("AMP", "DELTA").
    const char32_t exact = FindInBucket(bucket, written, false);
    // For "AMP", the exact pass over "30038amp30174reg" finds nothing, since "amp" differs in case
    // and "reg" in letters. The folded pass then matches "amp" and returns 38.
    return exact != 0 ? exact : FindInBucket(bucket, written, true);
}

}  // namespace qx::xml
