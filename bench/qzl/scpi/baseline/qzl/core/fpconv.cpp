// Framework entry points between BCD records, doubles and exponent text.
#include <charconv>
#include <cmath>
#include <cstring>

#include "qzl/core/int64.h"

int cvt_BCD2Float64(Qzl_BCD* bcd, Qzl_Float64* result, Qzl_Int16 scale) {
    bcd->exponent = Qzl_Int16(bcd->exponent + scale);
    if (bcd->exponent < -322 || bcd->exponent > 292) return 1;
    *result = bcdtod(bcd);
    return 0;
}

int cvt_Float642BCD(Qzl_Float64 real, Qzl_BCD* result) {
    dtobcd(real, result);
    return 0;
}

namespace {

// The sign and at least `width` digits of an exponent, then the NUL.
void putExponent(char* p, int exponent, int width) {
    *p++ = exponent < 0 ? '-' : '+';
    unsigned magnitude = exponent < 0 ? 0u - unsigned(exponent) : unsigned(exponent);
    char reversed[12];
    int n = 0;
    do {
        reversed[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n < width) reversed[n++] = '0';
    while (n > 0) *p++ = reversed[--n];
    *p = 0;
}

// The decimal exponent of to_chars' scientific text ("d.ddde+xx").
int exponentOf(const char* e) {
    bool negative = e[1] == '-';
    int value = 0;
    for (const char* c = e + 2; *c >= '0' && *c <= '9'; ++c) value = value * 10 + (*c - '0');
    return negative ? -value : value;
}

}  // namespace

// Layout while rounding: str[0] sign, str[k + 1] digit k (k = 1 .. mant),
// str[mant + 2] 'E'.  The digits are those of the double rounded exactly to
// mant significant digits (to_chars, as printf's %E), then rounded again half
// away from zero at the resolution.
int cvt_Float642String(Qzl_Float64 dbl, char* str, int mant, int exp, int res, int dig_res) {
    if (mant < 2) mant = 2;
    if (mant > 32) mant = 32;
    if (exp < 1) exp = 1;
    if (exp > 4) exp = 4;

    str[0] = std::signbit(dbl) ? '-' : '+';
    if (!std::isfinite(dbl)) {  // "+INF", "-NAN": no digits to round
        std::memcpy(str + 1, std::isnan(dbl) ? "NAN" : "INF", 4);
        return 0;
    }
    char text[48];
    char* end = std::to_chars(text, text + sizeof text - 1, std::fabs(dbl), std::chars_format::scientific, mant - 1).ptr;
    *end = 0;
    int exponent = exponentOf(text + mant + 1);

    auto digit = [&](int k) -> char& { return str[k + 1]; };
    digit(1) = text[0];
    std::memcpy(&digit(2), text + 2, std::size_t(mant - 1));

    int r = exponent - res + 2;
    if (dig_res + 1 < r) r = dig_res + 1;
    if (r > 0 && r <= mant) {
        digit(r) = char(digit(r) + 5);
        for (int k = r; k > 1; --k) {
            if (digit(k) > '9') {
                digit(k) = char(digit(k) - 10);
                digit(k - 1) = char(digit(k - 1) + 1);
            }
        }
        if (digit(1) > '9') {
            digit(1) = '1';
            ++exponent;
            if (r == 1) r = 2;
        }
    }
    if (r < 2) {
        r = 1;
        exponent = 0;
    }
    for (int k = r; k <= mant; ++k) digit(k) = '0';

    str[1] = str[2];
    str[2] = '.';
    str[mant + 2] = 'E';
    putExponent(str + mant + 3, exponent, exp);
    return 0;
}
