// Binary-coded decimal records: conversions to and from integers and doubles,
// decimal text, extended records, and the power-of-ten helpers behind them.
#include <cmath>
#include <cstring>

#include "qzl/core/int64.h"

const Qzl_BCD bcdzero = {0, {0}, -16};
const Qzl_BCD p2to64 = {0, {1, 8, 4, 4, 6, 7, 4, 4, 0, 7, 3, 7, 0, 9, 5, 5}, 4};

namespace {

const double pos10[32] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                          1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                          1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
const double neg10[32] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                          1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                          1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23,
                          1e-24, 1e-25, 1e-26, 1e-27, 1e-28, 1e-29, 1e-30, 1e-31};
const double ext10[10] = {1e0, 1e32, 1e64, 1e96, 1e128, 1e160, 1e192, 1e224, 1e256, 1e288};

// log10(1 + (f + 1) / 16) in units of 2^-20.
const int lg10x20[16] = {27608,  53637,  78259,  101618, 123836, 145021, 165264, 184645,
                         203235, 221096, 238282, 254844, 270824, 286263, 301194, 315653};

const std::uint64_t kTwo63 = std::uint64_t(1) << 63;

// First `count` digits of the mantissa as an integer.
std::uint64_t leadingDigits(const Qzl_BCD* bcd, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + bcd->mantissa[i];
    return v;
}

// Digits of v (below 10^20) stored left-aligned in a fresh record.
void storeDigits(std::uint64_t v, Qzl_BCD* bcd) {
    *bcd = bcdzero;
    if (v == 0) return;
    int d = 0;
    std::uint64_t p = 1;
    while (d < 20 && v >= p) {
        ++d;
        if (d == 20) break;
        p *= 10;
    }
    if (d > 16) {
        // Round to 16 significant digits, halfway up.
        std::uint64_t unit = 1;
        for (int i = 0; i < d - 16; ++i) unit *= 10;
        std::uint64_t sum = v + unit / 2;
        if (sum < v) {  // carried out of 64 bits
            *bcd = p2to64;
            return;
        }
        v = sum / unit;
        if (v >= 10000000000000000ull) {  // the rounding raised the digit count
            v /= 10;
            ++d;
        }
        for (int i = 15; i >= 0; --i, v /= 10) bcd->mantissa[i] = Qzl_UInt8(v % 10);
        bcd->exponent = Qzl_Int16(d - 16);
        return;
    }
    for (int i = d - 1; i >= 0; --i, v /= 10) bcd->mantissa[i] = Qzl_UInt8(v % 10);
    bcd->exponent = Qzl_Int16(d - 16);
}

// v rounded to a double as int64tod rounds, with the record's sign.
double signedDouble(const Qzl_BCD* bcd, std::uint64_t v) {
    double d = uint64tod(qzl_mku64(v));
    return bcd->sign != 0 ? -d : d;
}

}  // namespace

Qzl_UInt64 bcdtouint64(const Qzl_BCD* bcd) {
    int n = bcd->exponent + 16;
    if (n < 0) return minuint64;
    if (n == 0) return qzl_mku64(bcd->mantissa[0] >= 5 ? 1 : 0);
    if (n >= 21 || (n == 20 && bcd->mantissa[0] > 1)) return maxuint64;
    std::uint64_t v = leadingDigits(bcd, n < 16 ? n : 16);
    if (n < 16 && bcd->mantissa[n] >= 5) ++v;
    for (int i = 16; i < n; ++i) v *= 10;  // wraps for n = 20 past 2^64
    if (n == 20 && !(v >> 63)) return maxuint64;
    return qzl_mku64(v);
}

Qzl_Int64 bcdtoint64(const Qzl_BCD* bcd) {
    std::uint64_t m = qzl_u64(bcdtouint64(bcd));
    if (bcd->sign != 0) {
        if (m >= kTwo63) return minint64;
        return qzl_mki64(-std::int64_t(m));
    }
    if (m >= kTwo63) return maxint64;
    return qzl_mki64(std::int64_t(m));
}

Qzl_Int32 bcdtol(const Qzl_BCD* bcd) {
    std::uint64_t m = qzl_u64(bcdtouint64(bcd));
    if (m > 0x7FFFFFFFu) m = 0x7FFFFFFFu;
    return bcd->sign != 0 ? -Qzl_Int32(m) : Qzl_Int32(m);
}

void ultobcd(Qzl_UInt32 val, Qzl_BCD* bcd) { storeDigits(val, bcd); }

void ltobcd(Qzl_Int32 val, Qzl_BCD* bcd) {
    std::uint32_t m = val < 0 ? 0u - std::uint32_t(val) : std::uint32_t(val);
    storeDigits(m, bcd);
    if (val < 0) bcd->sign = 1;
}

void uint64tobcd(Qzl_UInt64 a, Qzl_BCD* bcd) { storeDigits(qzl_u64(a), bcd); }

void int64tobcd(Qzl_Int64 a, Qzl_BCD* bcd) {
    std::uint64_t v = std::uint64_t(qzl_i64(a));
    bool neg = a.msh < 0;
    storeDigits(neg ? 0 - v : v, bcd);
    if (neg) bcd->sign = 1;
}

Qzl_Float64 getPower10(int pwr) {
    int p = pwr < 0 ? -pwr : pwr;
    if (p / 32 > 9) return pwr < 0 ? 0.0 : HUGE_VAL;  // beyond the tables (no caller goes there)
    if (pwr >= 0) return pos10[p % 32] * ext10[p / 32];
    return neg10[p % 32] / ext10[p / 32];
}

int MSDpwr10(Qzl_Float64 value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    int e = int((b >> 52) & 0x7FF) - 1023;
    int f = int((b >> 48) & 0xF);
    int k = (e * 315653 + lg10x20[f]) >> 20;  // arithmetic shift
    if (getPower10(k) > std::fabs(value)) --k;
    return k;
}

Qzl_Float64 bcdtod(const Qzl_BCD* bcd) {
    int s = 0;
    for (int i = 0; i < QZL_BCD_DIGITS; ++i)
        if (bcd->mantissa[i] != 0) s = i + 1;
    if (s == 0) return 0.0;
    int n = bcd->exponent + 16;
    // The s significant digits as an integer: below 10^16, so neither a
    // rounding digit nor a limit applies.
    std::uint64_t v = leadingDigits(bcd, s);
    if (s <= n && n < 18) {
        // A whole number below 10^17: the digits and the zeros after them.
        for (int i = s; i < n; ++i) v *= 10;
        return signedDouble(bcd, v);
    }
    double d = signedDouble(bcd, v);
    int power = n - s;
    if (power == 0) return d;
    if (power < -307) {
        d /= 1e307;
        power += 307;
    }
    return d * getPower10(power);
}

void dtobcd(Qzl_Float64 val, Qzl_BCD* bcd) {
    if (val == 0.0) {
        *bcd = bcdzero;
        return;
    }
    int p = MSDpwr10(val);
    double scaled = val;
    int shift = 15 - p;
    if (shift >= 308) {
        scaled = val * 1e307 * getPower10(shift - 307);
    } else if (shift != 0) {
        scaled = val * getPower10(shift);
    }
    int64tobcd(dtoint64(scaled), bcd);
    bcd->exponent = Qzl_Int16(bcd->exponent + p - 15);
}

void atobcd(const char* sptr, Qzl_BCD* value) {
    *value = bcdzero;
    enum { INT, FRAC, EXP } part = INT;
    int places = 0, intDigits = 0, expValue = 0;
    bool expNeg = false, seenNonzero = false;
    for (; *sptr; ++sptr) {
        char c = *sptr;
        if (part == EXP) {
            if (c == '+' || c == ' ') continue;
            if (c == '-') {
                expNeg = true;
                continue;
            }
            expValue = expValue * 10 + (c & 0x0F);
            continue;
        }
        if (c == '+') continue;
        if (c == '-') {
            value->sign = 1;
            continue;
        }
        if (c == '.') {
            part = FRAC;
            continue;
        }
        if (c == 'E' || c == 'e') {
            part = EXP;
            continue;
        }
        int digit = c & 0x0F;
        if (part == INT && !seenNonzero && digit == 0) continue;
        seenNonzero = true;
        if (places < QZL_BCD_DIGITS) value->mantissa[places++] = Qzl_UInt8(digit);
        if (part == INT) ++intDigits;
    }
    value->exponent = Qzl_Int16(-16 + intDigits + (expNeg ? -expValue : expValue));
}

Qzl_BCD ebcdtobcd(const Qzl_EBCD* ebcd, int block) {
    if (block == 0) return ebcd->bcd;
    Qzl_BCD r = ebcd->bcd;
    int first = (block - 1) * QZL_BCD_DIGITS;
    for (int i = 0; i < QZL_BCD_DIGITS; ++i) {
        int k = first + i;
        r.mantissa[i] = (ebcd->ext.mantissa && k < ebcd->ext.length) ? ebcd->ext.mantissa[k] : 0;
    }
    r.exponent = Qzl_Int16(ebcd->bcd.exponent - QZL_BCD_DIGITS * block);
    return r;
}

Qzl_Happening ebcdtouint64(Qzl_UInt64* ret, const Qzl_EBCD* ebcd) {
    Qzl_Happening status = hap_OK;
    std::uint64_t t = qzl_u64(bcdtouint64(&ebcd->bcd));
    bool negative = ebcd->bcd.sign != 0;
    if (t == ~std::uint64_t(0)) {
        status = hap_argOutOfRange;
    } else if (ebcd->ext.length > 0 && ebcd->ext.mantissa) {
        Qzl_BCD block = ebcdtobcd(ebcd, 1);
        std::uint64_t sum = t + qzl_u64(bcdtouint64(&block));
        if (sum < t) {
            *ret = negative ? minuint64 : maxuint64;
            return hap_argOutOfRange;
        }
        t = sum;
    }
    if (negative) {
        *ret = minuint64;
        return t == 0 ? status : hap_argOutOfRange;
    }
    *ret = qzl_mku64(t);
    return status;
}

Qzl_Happening ebcdtoint64(Qzl_Int64* ret, const Qzl_EBCD* ebcd) {
    Qzl_Int64 t = bcdtoint64(&ebcd->bcd);
    if (cmpr64(t, maxint64) == 0 || cmpr64(t, minint64) == 0) {
        *ret = t;
        return hap_argOutOfRange;
    }
    if (ebcd->ext.length > 0 && ebcd->ext.mantissa) {
        Qzl_BCD block = ebcdtobcd(ebcd, 1);
        Qzl_Int64 e = bcdtoint64(&block);
        Qzl_Int64 sum = add64(t, e);
        // The extension carries the record's sign, so only a sum whose sign
        // differs from both operands has left the range.
        if (t.msh >= 0 && e.msh >= 0 && sum.msh < 0) {
            *ret = maxint64;
            return hap_argOutOfRange;
        }
        if (t.msh < 0 && e.msh < 0 && sum.msh >= 0) {
            *ret = minint64;
            return hap_argOutOfRange;
        }
        t = sum;
    }
    *ret = t;
    return hap_OK;
}
