// The readout formatter (see fpformat.h).
#include "qzl/fpanel/fpformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "qzl/core/casts.h"

namespace {

// Turns numbers into panel readout text and classifies printf patterns. For a BCD value, the
// digits go into a Decimal, are rounded to what the format shows, scaled by an engineering prefix
// and then written out free, padded to a fixed width, or in scientific form when too long. The
// digit count n and the exponent e travel together through these steps, so a step that changes e
// before scaling recomputes n. The bounded print and the binary text stand apart from that path
// and share no state with it.
bool oneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

Fp2_PrintType afterLength(char next, Fp2_PrintType signedType) {
    if (oneOf(next, "dic")) return signedType;
    if (oneOf(next, "oxXu")) return FP2_PRINT_UINT;
    return FP2_PRINT_ERROR;
}

// Characters that match no case are skipped, so the first recognised letter decides. A length
// letter settles the result from the one character after it: "ld" gives LONG, "lu" gives UINT and
// "lf" gives ERROR.
Fp2_PrintType conversionAt(const char* p) {
    for (; *p != '\0'; ++p) {
        char c = *p;
        if (c == 'h') return afterLength(p[1], FP2_PRINT_SHORT);
        if (c == 'l') return afterLength(p[1], FP2_PRINT_LONG);
        if (c == 'L') return FP2_PRINT_ERROR;
        if (oneOf(c, "fEeGg")) return FP2_PRINT_DOUBLE;
        if (oneOf(c, "dic")) return FP2_PRINT_INT;
        if (c == 's') return FP2_PRINT_STRING;
        if (c == 'b') return FP2_PRINT_BINARY;
        if (oneOf(c, "oxXu")) return FP2_PRINT_UINT;
    }
    return FP2_PRINT_ERROR;
}

// Digits of the value 0.d[1]d[2]...d[16] x 10^e, with room for a carry.
struct Decimal {
    char sign;
    int digits[18];
    int e;
};

// Digits from the leading one down to 10^rightPower, capped by the format and the 16 stored. With
// e = 3 and rightPower = -2 that is 5, as in 123.45; a negative result means the whole value lies
// below the last shown place.
int significant(int e, const Fp2_Format& f) { return std::min(std::min<int>(f.digits, 16), e - f.rightPower); }

bool allZero(const Decimal& d) {
    return std::all_of(d.digits + 1, d.digits + 17, [](int x) { return x == 0; });
}

void makeZero(Decimal& d, const Fp2_Format& f, int& n) {
    // Clearing the sign keeps a negative value too small to show from reading as minus zero.
    d.sign = '+';
    // One above the multiplier, so that scaling brings e back to 1 and the text starts "0.":
    // engMult 6 gives e = 7, then 7 - 6 = 1.
    d.e = f.engMult == FP2_POWER_NONE ? 1 : f.engMult + 1;
    std::fill(d.digits, d.digits + 18, 0);
    n = significant(d.e, f);
}

// Adds 5 to the first digit not shown and carries leftward. With n = 2, the digits 9 9 6 carry to
// a leading 10, which becomes 1 with e one higher. It needs n <= 15, since it touches digits[n +
// 1].
void round(Decimal& d, const Fp2_Format& f, int& n) {
    int i = n + 1;
    d.digits[i] += 5;
    for (; i > 1 && d.digits[i] > 9; --i) {
        d.digits[i] -= 10;
        ++d.digits[i - 1];
    }
    if (d.digits[1] > 9) {
        d.digits[1] = 1;
        d.digits[n + 1] = 0;
        ++d.e;
        n = significant(d.e, f);
    }
}

// Returns the prefix index k and lowers e by 3k. The automatic case moves e towards 1..3 within
// the table's range: 12345 has e = 5, giving k = 1 and e = 2, so 12.345.
int engineering(const Fp2_EngPrefixes& eng, const Fp2_Format& f, int& e) {
    int k = 0;
    if (f.engMult == 0) return 0;
    if (f.engMult == FP2_POWER_NONE) {
        while (e <= 0 && k > eng.min) --k, e += 3;
        while (e >= 4 && k < eng.max) ++k, e -= 3;
        return k;
    }
    k = f.engMult / 3;
    e -= 3 * k;
    return k;
}

// The text always holds a point, possibly as its last character: digits 123 with e = 3 give
// "123.", and with e = 5 "12300.".
std::string plain(const Decimal& d, int n) {
    std::string s;
    if (d.e <= 0) {
        s = "0." + std::string(static_cast<std::size_t>(-d.e), '0');
        for (int i = 1; i <= n; ++i) s += static_cast<char>('0' + d.digits[i]);
        return s;
    }
    for (int i = 1; i <= n; ++i) {
        s += static_cast<char>('0' + d.digits[i]);
        if (i == d.e) s += '.';
    }
    if (d.e > n) s += std::string(static_cast<std::size_t>(d.e - n), '0') + ".";
    return s;
}

std::string scientific(const Qzl_BCD& bcd) {
    Qzl_Float64 value = 0;
    // A failed cast still counts if it left a finite value; otherwise the value becomes an
    // infinity, whose text has no 'E' and skips the exponent step.
    if (scum_castBcdToF64(&value, &bcd, 0, 0) != hap_OK && !std::isfinite(value))
        value = bcd.sign != 0 ? -HUGE_VAL : HUGE_VAL;
    char text[40];
    std::snprintf(text, sizeof text, "%.2E", std::fabs(value));
    std::string s(text);
    std::size_t x = s.find('E');
    if (x != std::string::npos && x + 2 <= s.size()) {
        // Past the 'E' and its sign, the exponent is filled to three digits: "1.23E+05" becomes
        // "1.23E+005".
        std::string exponent = s.substr(x + 2);
        while (exponent.size() < 3) exponent.insert(0, "0");
        s = s.substr(0, x + 2) + exponent;
    }
    return s;
}

void replaceTrailingZeros(std::string& s, char pad, int stopAt) {
    // The point ends the run, so zeros of the integer part stay.
    for (int i = static_cast<int>(s.size()) - 1; i >= 0 && i > stopAt && s[i] == '0'; --i)
        s[static_cast<std::size_t>(i)] = pad;
    // A null pad means removal: the zeros became terminators, and the string is cut at the first.
    if (pad == '\0') s.resize(std::strlen(s.c_str()));
}

struct Layout {
    const Fp2_Format& f;
    int p;            // power of the prefix
    Qzl_Int8 cursorPower;
    int* column;      // null: no cursor column wanted
};

std::string fixed(const Layout& l, char sign, const std::string& digits) {
    const Fp2_Format& f = l.f;
    if (sign == ' ' && f.leftPad != '0' && f.leftPad != '\0') sign = f.leftPad;
    // The width counts the sign, the point and the digits from leftPower to rightPower: powers 3
    // to -2 give 8, as in "-1234.56".
    int w = f.leftPower - f.rightPower + 3;
    // Zeros between rightPower and the units place are written too, so they need room.
    if (f.rightPower > l.p) w += f.rightPower - l.p;
    if (f.leftPower < l.p) w -= f.leftPower;
    int column = 1 << 20;
    if (l.column != nullptr) {
        // Index into out, with the sign at 0: for leftPower 3 and cursorPower -1 this gives 5, and
        // the step past the point makes it 6 in "-1234.56".
        column = f.leftPower - l.cursorPower + 1;
        if (l.cursorPower < l.p) ++column;
        if (f.leftPower < l.p) column -= f.leftPower;
    }
    std::string out;
    bool signWritten = false;
    int missing = w - static_cast<int>(digits.size()) - 1, dropped = 0;
    for (int i = 0; i < missing; ++i) {
        // Zeros also start at the cursor's digit when it lies left of the number, so the cursor
        // has a digit to stand on. The sign goes just before the first zero.
        if (f.leftPad == '0' || i >= column - 1) {
            if (!signWritten) out += sign, signWritten = true;
            out += '0';
        } else if (f.leftPad != '\0') {
            out += f.leftPad;
        } else {
            ++dropped;
        }
    }
    // With no left pad, the skipped places shift everything left, and the column must follow.
    column -= dropped;
    if (!signWritten) out += sign;
    out += digits;
    // The zero under the cursor and those left of it are kept.
    replaceTrailingZeros(out, f.rightPad, l.column != nullptr ? column : -1);
    if (l.column != nullptr) *l.column = column;
    return out;
}

Decimal normalised(const Qzl_BCD& bcd) {
    Decimal d{};
    d.sign = bcd.sign != 0 ? '-' : '+';
    // The mantissa reads as a 16-digit integer, so moving the point in front of it adds 16 to the
    // exponent.
    d.e = bcd.exponent + 16;
    for (int i = 0; i < 16; ++i) d.digits[i + 1] = bcd.mantissa[i];
    return d;
}

}  // namespace

Fp2_PrintType fp2_parsePrintfFormat(const char* pattern, std::size_t* percent) {
    if (pattern == nullptr) return FP2_PRINT_ERROR;
    const char* p = pattern;
    for (;; p += 2) {
        p = std::strchr(p, '%');
        if (p == nullptr) return FP2_PRINT_ERROR;
        if (p[1] != '%') break;
    }
    // Set before the conversion is known, so it is also written for some patterns that end in
    // ERROR.
    if (percent != nullptr) *percent = static_cast<std::size_t>(p - pattern);
    // Flags, width and precision all lie at or below 0x40, so the scan stops at the first letter.
    const char* q = p + 1;
    while (*q != '\0' && static_cast<unsigned char>(*q) <= 0x40) ++q;
    return conversionAt(q);
}

void fp2_BCDToNumStr(const Fp2_EngPrefixes& eng, const Qzl_BCD& bcd, const Fp2_Format& f, Qzl_Int8 cursorPower,
                     char* out, char* prefix, int* cursorColumn) {
    Decimal d = normalised(bcd);
    int n = significant(d.e, f);
    bool zero = n < 0 || (n == 0 && !(d.digits[1] >= 5 && f.digits > 0)) || allZero(d);
    if (zero)
        makeZero(d, f, n);
    else if (n <= 15)
        round(d, f, n);
    // Scaling follows rounding because a carry can change the prefix: 999.96 rounded to one
    // decimal is 1000.0, which then takes k = 1.
    int k = engineering(eng, f, d.e);
    if (prefix != nullptr) *prefix = eng.letters[k - eng.min];
    char sign = d.sign == '+' ? ' ' : '-';
    std::string digits;
    // Bounds the unpadded text. The 3 covers the sign and "0.", or the sign, the point and a zero
    // added after a final point.
    bool fits = (d.e <= 0 && n >= 0 && -d.e + n + 3 <= static_cast<int>(FP2_READOUT_CHARS)) ||
                (d.e > 0 && std::max(d.e, n) + 3 <= static_cast<int>(FP2_READOUT_CHARS));
    std::string text;
    if (!fits) {
        text = std::string(1, sign) + scientific(bcd);
    } else {
        digits = plain(d, n);
        if (f.rightPower == FP2_POWER_NONE)
            text = std::string(1, sign) + digits;
        else if (f.leftPower == FP2_POWER_NONE && f.rightPad != '0') {
            text = std::string(1, sign) + digits;
            replaceTrailingZeros(text, f.rightPad, -1);
        } else {
            // Only this layout writes *cursorColumn; the others leave it as it was.
            text = fixed(Layout{f, 3 * k, cursorPower, cursorColumn}, sign, digits);
        }
    }
    // A stripped "2.00" arrives as "2." and leaves as "2.0".
    if (!text.empty() && text.back() == '.') text += '0';
    std::snprintf(out, FP2_READOUT_CHARS + 1, "%s", text.c_str());
}

void fp2_cautiousSprintf(char* out, const char* pattern, const char* number, const char* prefix) {
    // Counts the "%s" marks as well, so for a pattern of plain text and two bare "%s" the total is
    // never below the printed length.
    std::size_t total = std::strlen(pattern) + std::strlen(number) + std::strlen(prefix);
    if (total <= FP2_READOUT_CHARS) {
        std::snprintf(out, FP2_READOUT_CHARS + 1, pattern, number, prefix);
    } else if (total < 180) {
        char wide[180] = {};
        std::snprintf(wide, sizeof wide, pattern, number, prefix);
        // The buffer starts zeroed, so a shorter result is still copied with its terminator.
        std::memcpy(out, wide, FP2_READOUT_CHARS);
        out[FP2_READOUT_CHARS] = '\0';
    } else {
        std::memset(out, '*', FP2_READOUT_CHARS);
        out[FP2_READOUT_CHARS] = '\0';
    }
}

void fp2_uintToBinary(char* out, std::size_t size, const char* pattern, Qzl_UInt32 value) {
    std::string s;
    const char* p = pattern;
    for (; *p != '\0' && *p != '%'; ++p) s += *p;
    char pad = ' ';
    int width = 0;
    if (*p == '%') {
        ++p;
        if (*p == '0') pad = '0', ++p;
        for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
        if (*p == 'b') ++p;
    }
    // Starting at 0 makes the value 0 print one "0".
    int highest = 0;
    for (int bit = 31; bit > 0; --bit)
        if (value & (1u << bit)) {
            highest = bit;
            break;
        }
    // Pads from the width down to the highest set bit, at most 32 places: "%08b" with 5 gives five
    // zeros, then "101".
    for (int bit = std::min(31, width - 1); bit > highest; --bit) s += pad;
    for (int bit = highest; bit >= 0; --bit) s += (value & (1u << bit)) ? '1' : '0';
    s += p;
    std::snprintf(out, size, "%s", s.c_str());
}
