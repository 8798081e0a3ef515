// Unit suffixes of decimal numbers: matching against a parameter's suffix
// table, with SI prefixes.
#include <cstring>

#include "qzl/scpi/scpi_parser.h"

namespace {

struct EngPrefix {
    Qzl_UInt16 prefix;  // one character, or first * 256 + second
    Qzl_Int8 value;
};
constexpr Qzl_UInt16 two(char a, char b) { return Qzl_UInt16((a << 8) | b); }
// One- and two-character prefixes share one key space: M alone is 10^-3, MA is 10^6. The zero
// prefix ends the scan in eng_check.
constexpr EngPrefix eng_table[] = {
    {'M', -3}, {'K', 3}, {'U', -6}, {two('M', 'A'), 6}, {'N', -9}, {'G', 9}, {'P', -12},
    {'T', 12}, {'F', -15}, {'A', -18}, {two('P', 'E'), 15}, {two('E', 'X'), 18}, {0, 0},
};

}  // namespace

Qzl_Int16 eng_check(Qzl_UInt16 prefix) {
    for (const EngPrefix* e = eng_table; e->prefix; ++e)
        if (e->prefix == prefix) return e->value;
    return SCPI_ENG_ANY_PREFIX;
}

// stored is spelled backwards, so the match runs from the end of suffix: GHZ against ZH gives 2,
// leaving G as a possible prefix. A stored spelling matched only in part gives 0.
Qzl_Int16 suff_compare(const char* suffix, Qzl_Index16 length, const char* stored) {
    if (stored == nullptr || *stored == 0) return 0;
    int m = 0;
    while (m < length && stored[m] != 0 && suffix[length - 1 - m] == stored[m]) ++m;
    return stored[m] == 0 ? Qzl_Int16(m) : 0;
}

Qzl_Int16 scpi_checkSuffix(Qzl_Index16 length, const char* suffix, const Scpi_SuffixElement* first,
                           Qzl_Int16* power) {
    for (int i = 0; first[i].suffix != nullptr; ++i) {
        const Scpi_SuffixElement& e = first[i];
        int m = suff_compare(suffix, length, e.suffix);
        // At most two characters may remain in front, the longest prefix eng_table holds.
        if (m == 0 || length - m > 2) continue;
        if (m == length) {
            *power = e.eng_prefix == SCPI_ENG_ANY_PREFIX ? 0 : e.eng_prefix;
            return Qzl_Int16(i + 1);
        }
        if (e.eng_prefix != SCPI_ENG_ANY_PREFIX) continue;
        auto c0 = static_cast<unsigned char>(suffix[0]);
        // MAHZ against ZH leaves two characters, so the code is that of MA and the power 6.
        Qzl_UInt16 code = length - m == 1 ? c0 : Qzl_UInt16((c0 << 8) | static_cast<unsigned char>(suffix[1]));
        Qzl_Int16 p = eng_check(code);
        // An unknown prefix does not end the search; a later element may still match.
        if (p != SCPI_ENG_ANY_PREFIX) {
            *power = p;
            return Qzl_Int16(i + 1);
        }
    }
    return 0;
}

Qzl_Happening scpi_resolveSuffix(Scpi_DecimalInput* in, const Scpi_SuffixElement* table) {
    Scpi_Suffix& s = in->suffix;
    s.value = 0;
    s.power = 0;
    if (s.index == 0 && table) {
        if (table[0].eng_prefix == SCPI_SUFFIX_DEFAULT_ELEMENT1) {
            // The value a match of table[1] yields below (1 + skipped), so a bare number is taken
            // in that element's unit.
            s.value = 2;
            return hap_OK;
        }
        if (table[0].eng_prefix == SCPI_SUFFIX_DEFAULT_NAMED && table[0].suffix) {
            size_t n = std::strlen(table[0].suffix);
            // string carries no terminator, index alone gives the length; a longer default is cut
            // to fit.
            if (n > sizeof s.string) n = sizeof s.string;
            std::memcpy(s.string, table[0].suffix, n);
            s.index = Qzl_Index16(n);
        }
    }
    if (s.index == 0) return hap_OK;
    if (table == nullptr) return hap_suffixNotAllowed;
    // A header marked 126 or 127 is not searched as a spelling; adding skipped back later makes
    // the value count from table[0].
    int skipped = table[0].eng_prefix > 125 ? 1 : 0;
    if (skipped && table[1].suffix == nullptr) return hap_badSuffix;
    Qzl_Int16 power = 0;
    Qzl_Int16 r = scpi_checkSuffix(s.index, s.string, table + skipped, &power);
    if (r == 0) return hap_badSuffix;
    s.value = Qzl_Int16(r + skipped);
    s.power = power;
    return hap_OK;
}
