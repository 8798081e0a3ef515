#include "sorrel/basic/eng_format.h"

#include <cstdio>

namespace {

// The prefixes from exp -6 (atto) to 5; 0xED is the display's micro sign.
const char* const kPrefixes[] = {"a", "f", "p", "n", "\xED", "m", "", "k", "M", "G", "T", "EX"};

double magnitude(double x) { return x > 0 ? x : x * -1.0; }

}  // namespace

void formatEng(char* valString, std::size_t valSize, char* unitString, std::size_t unitSize, double num,
               int maxfield, int precision) {
    char format[32];
    std::snprintf(format, sizeof format, "%%#%d.%dg", maxfield, precision);
    int exp = 0;
    if (magnitude(num) > 1.0) {
        while (magnitude(num) >= 1000.0 && exp <= 4) {
            ++exp;
            num /= 1000.0;
        }
    } else if (num != 0.0) {
        while (magnitude(num) < 1.0 && exp > -6) {
            --exp;
            num *= 1000.0;
        }
    }
    const char* prefix = kPrefixes[exp + 6];
    if (exp == -6 && magnitude(num) < 1.0) {
        num *= 1e-18;
        prefix = "";
    } else if (exp == 5 && magnitude(num) > 1000.0) {
        num *= 1e15;
        prefix = "";
    }
    std::snprintf(unitString, unitSize, "%s", prefix);
    std::snprintf(valString, valSize, format, num);
}

void formatEngUnits(char* buf, std::size_t size, double num, const char* units, int maxfield, int precision) {
    char value[kEngValueChars + 1] = "";
    char prefix[kEngPrefixChars + 1] = "";
    const bool decibel = units[0] != '\0' && (units[0] == 'd' || units[0] == 'D') &&
                         (units[1] == 'b' || units[1] == 'B');
    if (decibel) {
        char format[32];
        std::snprintf(format, sizeof format, "%%%d.%dg", maxfield, precision);
        std::snprintf(value, sizeof value, format, num);
    } else {
        formatEng(value, sizeof value, prefix, sizeof prefix, num, maxfield, precision);
    }
    std::snprintf(buf, size, "%s %s%s", value, prefix, units);
}
