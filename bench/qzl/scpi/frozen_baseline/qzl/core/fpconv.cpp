// Framework entry points between BCD records, doubles and exponent text.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qzl/core/int64.h"

// Converts between BCD records, doubles and exponent text. The BCD entry points leave the work to
// bcdtod and dtobcd, with an exponent check in one direction; the text one prints the double with
// snprintf, then rounds the printed digits in place at the caller's resolution. A return of 0
// means success, and only cvt_BCD2Float64 can return 1.
int cvt_BCD2Float64(Qzl_BCD* bcd, Qzl_Float64* result, Qzl_Int16 scale) {
    // Changes the caller's record: the scaled exponent stays in it, even when 1 is returned.
    bcd->exponent = Qzl_Int16(bcd->exponent + scale);
    if (bcd->exponent < -322 || bcd->exponent > 292) return 1;
    *result = bcdtod(bcd);
    return 0;
}

int cvt_Float642BCD(Qzl_Float64 real, Qzl_BCD* result) {
    dtobcd(real, result);
    return 0;
}

// Layout while rounding: str[0] sign, str[k + 1] digit k (k = 1 .. mant),
// str[mant + 2] 'E'.
int cvt_Float642String(Qzl_Float64 dbl, char* str, int mant, int exp, int res, int dig_res) {
    if (mant < 2) mant = 2;
    if (mant > 32) mant = 32;
    if (exp < 1) exp = 1;
    if (exp > 4) exp = 4;

    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%+1.%dE", mant - 1);
    std::snprintf(str, std::size_t(mant) + 9, fmt, dbl);
    if (!std::isfinite(dbl)) return 0;  // "+INF", "+NAN": no digits to round
    int exponent = 0;
    std::sscanf(str + mant + 3, "%d", &exponent);

    // Moves the first digit over the point, so that the digits lie side by side and a carry can
    // run through them.
    str[2] = str[1];
    auto digit = [&](int k) -> char& { return str[k + 1]; };

    // r is the first digit to drop, and res the power of ten of the last one kept. For 12.3456
    // with res -1 the exponent is 1, so r = 1 + 1 + 2 = 4 and digits 1 to 3 stay, giving 12.3.
    // dig_res caps the number of digits kept.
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
            // The first digit itself was rounded up and must survive the zeroing below: 7 with res
            // 1 has r = 1, carries to digit 1 with exponent 1, and comes out as 10.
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
    std::snprintf(fmt, sizeof fmt, "%%+01.%dd", exp);
    // Six bytes hold the sign, the four digits that exp allows at most, and the NUL.
    std::snprintf(str + mant + 3, 6, fmt, exponent);
    return 0;
}
