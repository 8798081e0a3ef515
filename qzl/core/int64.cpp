// 64-bit integers on word pairs: arithmetic, shifts, comparisons and the
// conversions to and from floating point.
#include "qzl/core/int64.h"

#include <bit>
#include <cmath>
#include <cstring>

const Qzl_UInt64 maxuint64 = {0xFFFFFFFFu, 0xFFFFFFFFu};
const Qzl_UInt64 minuint64 = {0, 0};
const Qzl_Int64 maxint64 = {0x7FFFFFFF, 0xFFFFFFFFu};
const Qzl_Int64 minint64 = {Qzl_Int32(0x80000000u), 0};

namespace {

std::uint64_t bits(Qzl_Int64 a) { return std::uint64_t(qzl_i64(a)); }
Qzl_Int64 fromBits(std::uint64_t v) { return qzl_mki64(std::int64_t(v)); }

int bitLength(std::uint64_t v) { return int(std::bit_width(v)); }

// v rounded to `keep` significant bits, halfway cases up in magnitude.
double roundToBits(std::uint64_t v, int keep) {
    int n = bitLength(v);
    if (n <= keep) return double(v);
    int shift = n - keep;
    std::uint64_t m = v >> shift;
    if ((v >> (shift - 1)) & 1u) ++m;
    return std::ldexp(double(m), shift);
}

// Magnitude of a finite double below 2^64 rounded to an integer, halves up.
std::uint64_t roundMagnitude(double m) {
    double f = std::floor(m);
    std::uint64_t r = std::uint64_t(f);
    if (m - f >= 0.5) ++r;
    return r;
}

}  // namespace

Qzl_Int64 add64(Qzl_Int64 a, Qzl_Int64 b) { return fromBits(bits(a) + bits(b)); }
Qzl_Int64 sub64(Qzl_Int64 a, Qzl_Int64 b) { return fromBits(bits(a) - bits(b)); }
Qzl_Int64 neg64(Qzl_Int64 a) { return fromBits(0 - bits(a)); }
Qzl_Int64 and64(Qzl_Int64 a, Qzl_Int64 b) { return fromBits(bits(a) & bits(b)); }
Qzl_Int64 or64(Qzl_Int64 a, Qzl_Int64 b) { return fromBits(bits(a) | bits(b)); }
Qzl_Int64 xor64(Qzl_Int64 a, Qzl_Int64 b) { return fromBits(bits(a) ^ bits(b)); }
Qzl_Int64 not64(Qzl_Int64 a) { return fromBits(~bits(a)); }

Qzl_Int64 left64(Qzl_Int64 a, Qzl_Int32 cnt) {
    if (cnt <= 0) return a;
    if (cnt >= 64) return fromBits(0);
    return fromBits(bits(a) << cnt);
}

Qzl_Int64 right64(Qzl_Int64 a, Qzl_Int32 cnt) {
    if (cnt <= 0) return a;
    std::int64_t v = qzl_i64(a);
    if (cnt >= 64) return qzl_mki64(v < 0 ? -1 : 0);
    return qzl_mki64(v >> cnt);
}

Qzl_Int64 uright64(Qzl_Int64 a, Qzl_Int32 cnt) {
    if (cnt <= 0) return a;
    if (cnt >= 64) return fromBits(0);
    return fromBits(bits(a) >> cnt);
}

Qzl_Int64 rotate64(Qzl_Int64 a, Qzl_Int32 cnt) {
    unsigned n = unsigned(((cnt % 64) + 64) % 64);
    if (n == 0) return a;
    std::uint64_t v = bits(a);
    return fromBits((v << n) | (v >> (64 - n)));
}

Qzl_UInt32 rotate32(Qzl_UInt32 a, Qzl_Int32 cnt) {
    unsigned n = unsigned(((cnt % 32) + 32) % 32);
    if (n == 0) return a;
    return (a << n) | (a >> (32 - n));
}

Qzl_Int64 umpy64(Qzl_Int64 a, Qzl_Int64 b) { return fromBits(bits(a) * bits(b)); }

Qzl_Int64 mpy64(Qzl_Int64 a, Qzl_Int64 b) {
    bool neg = (a.msh < 0) != (b.msh < 0);
    if (a.msh < 0) a = neg64(a);
    if (b.msh < 0) b = neg64(b);
    Qzl_Int64 p = umpy64(a, b);
    return neg ? neg64(p) : p;
}

int cmpr64(Qzl_Int64 a, Qzl_Int64 b) {
    if (a.msh != b.msh) return a.msh < b.msh ? -1 : 1;
    if (a.lsh != b.lsh) return a.lsh < b.lsh ? -1 : 1;
    return 0;
}

int ucmpr64(Qzl_Int64 a, Qzl_Int64 b) {
    Qzl_UInt32 ah = Qzl_UInt32(a.msh), bh = Qzl_UInt32(b.msh);
    if (ah != bh) return ah < bh ? -1 : 1;
    if (a.lsh != b.lsh) return a.lsh < b.lsh ? -1 : 1;
    return 0;
}

Qzl_Int64 udiv64(Qzl_Int64 a, Qzl_Int64 b) {
    std::uint64_t d = bits(b);
    if (d == 0) return fromBits(0);
    return fromBits(bits(a) / d);
}

Qzl_Int64 div64(Qzl_Int64 a, Qzl_Int64 b) {
    std::uint64_t d = bits(b);
    if (d == 0) return fromBits(0);
    bool aNeg = a.msh < 0, bNeg = b.msh < 0;
    // Magnitudes as unsigned values: the most negative value is 2^63 there.
    std::uint64_t ma = aNeg ? 0 - bits(a) : bits(a);
    std::uint64_t mb = bNeg ? 0 - d : d;
    std::uint64_t q = ma / mb;
    return (aNeg != bNeg) ? fromBits(0 - q) : fromBits(q);
}

Qzl_Int64 mod64(Qzl_Int64 a, Qzl_Int64 b) { return sub64(a, mpy64(div64(a, b), b)); }
Qzl_Int64 umod64(Qzl_Int64 a, Qzl_Int64 b) { return sub64(a, umpy64(udiv64(a, b), b)); }

Qzl_Int64 ltoint64(Qzl_Int32 l) { return qzl_mki64(l); }
Qzl_Int64 ultoint64(Qzl_UInt32 l) { return Qzl_Int64{0, l}; }

// ---- floating point ------------------------------------------------------------

Qzl_Float64 uint64tod(Qzl_UInt64 a) { return roundToBits(qzl_u64(a), 53); }

Qzl_Float64 int64tod(Qzl_Int64 a) {
    std::uint64_t v = bits(a);
    if (a.msh < 0) return -roundToBits(0 - v, 53);
    return roundToBits(v, 53);
}

Qzl_Float32 uint64tof(Qzl_UInt64 a) {
    std::uint64_t v = qzl_u64(a);
    if (v >> 32 == 0) return Qzl_Float32(Qzl_UInt32(v));
    return Qzl_Float32(roundToBits(v, 24));
}

Qzl_Float32 int64tof(Qzl_Int64 a) {
    if (a.msh < 0) return -uint64tof(qzl_mku64(0 - bits(a)));
    return uint64tof(qzl_mku64(bits(a)));
}

Qzl_UInt64 dtouint64(Qzl_Float64 d) {
    double m = std::fabs(d);
    if (!(m < 18446744073709551616.0)) return maxuint64;  // also infinities and NaNs
    return qzl_mku64(roundMagnitude(m));
}

Qzl_Int64 dtoint64(Qzl_Float64 d) {
    double m = std::fabs(d);
    if (!(m < 9223372036854775808.0)) return d < 0 ? minint64 : maxint64;
    std::uint64_t r = roundMagnitude(m);
    return d < 0 ? fromBits(0 - r) : fromBits(r);
}

Qzl_UInt64 ftouint64(Qzl_Float32 f) { return dtouint64(Qzl_Float64(f)); }
Qzl_Int64 ftoint64(Qzl_Float32 f) { return dtoint64(Qzl_Float64(f)); }

// ---- classification -----------------------------------------------------------

Qzl_FPClass qzl_fpclassify(Qzl_Float64 value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    bool neg = b >> 63;
    unsigned e = unsigned(b >> 52) & 0x7FFu;
    std::uint64_t frac = b & ((std::uint64_t(1) << 52) - 1);
    if (e == 0) {
        if (frac == 0) return neg ? QZL_FPCLASS_MINUS_ZERO : QZL_FPCLASS_PLUS_ZERO;
        return neg ? QZL_FPCLASS_MINUS_DENORM : QZL_FPCLASS_PLUS_DENORM;
    }
    if (e == 0x7FF) {
        if (frac == 0) return neg ? QZL_FPCLASS_MINUS_INF : QZL_FPCLASS_PLUS_INF;
        return (frac >> 51) ? QZL_FPCLASS_QNAN : QZL_FPCLASS_SNAN;
    }
    double m = std::fabs(value);
    if (m >= 85070591730234615865843651857942052864.0 /* 2^126 */ && m >= 9.9E+37) {
        if (m >= 9.9099E+37 && m <= 9.9101E+37) return QZL_FPCLASS_QNAN;
        return neg ? QZL_FPCLASS_MINUS_INF : QZL_FPCLASS_PLUS_INF;
    }
    return neg ? QZL_FPCLASS_MINUS_NORM : QZL_FPCLASS_PLUS_NORM;
}

bool qzl_isnan(Qzl_Float64 value) {
    Qzl_FPClass c = qzl_fpclassify(value);
    return c == QZL_FPCLASS_SNAN || c == QZL_FPCLASS_QNAN;
}

bool qzl_isinf(Qzl_Float64 value) {
    Qzl_FPClass c = qzl_fpclassify(value);
    return c == QZL_FPCLASS_PLUS_INF || c == QZL_FPCLASS_MINUS_INF;
}
