// Casts between framework numeric types, one pattern per kind of pair.
#include "qzl/core/casts.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qzl/core/int64.h"
#include "qzl/core/safe_arith.h"

namespace {

// Converts a single value from one numeric type to another between untyped addresses, moving it
// between decimal scales on the way. The CAST macro forms the public functions, and most bodies
// only pick a template from the anonymous namespace. same and widen pass on the scaling result,
// while narrow and roundClamp clamp against the target's limits. Where an integer pair is scaled,
// the step is outScale - inScale; integer to float uses -inScale and float to integer uses
// outScale. Casts between BCD and integers work on the exponent. No state is kept between calls.
typedef Qzl_Int8 I8;
typedef Qzl_Int16 I16;
typedef Qzl_Int32 I32;
typedef Qzl_Int64 I64;
typedef Qzl_UInt8 U8;
typedef Qzl_UInt16 U16;
typedef Qzl_UInt32 U32;
typedef Qzl_UInt64 U64;
typedef Qzl_UInt128 U128;
typedef Qzl_Float32 F32;
typedef Qzl_Float64 F64;
typedef Qzl_BCD Bcd;

template <typename T>
T get(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// T decides how many bytes are written, so the argument must already have the target type:
// put(out, U32(0)) writes four bytes, a plain 0.0 would write eight.
template <typename T>
void put(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

Qzl_Happening scaleInt(I32* o, I32 v, int d) { return d == 0 ? (*o = v, hap_OK) : scum_safeScaleI32(o, v, Qzl_Int16(d)); }
Qzl_Happening scaleInt(I64* o, I64 v, int d) { return d == 0 ? (*o = v, hap_OK) : scum_safeScaleI64(o, v, Qzl_Int16(d)); }
Qzl_Happening scaleFloat(F64* o, F64 v, int s) { return s == 0 ? (*o = v, hap_OK) : scum_safeScaleF64(o, v, Qzl_Int16(s)); }
Qzl_Happening scaleFloat(F32* o, F32 v, int s) { return s == 0 ? (*o = v, hap_OK) : scum_safeScaleF32(o, v, Qzl_Int16(s)); }

I32 wide32(std::int64_t v) { return I32(v); }
// The signedness of A picks the helper. This keeps U32 4294967295 positive, where the signed route
// would turn it into -1.
template <typename A>
I64 wide64(A v) {
    if constexpr (std::is_signed_v<A>) return ltoint64(I32(v));
    else return ultoint64(U32(v));
}

std::int64_t host(I32 v) { return v; }
std::int64_t host(I64 v) { return qzl_i64(v); }

// Same integer type: scale by d.
template <typename W>
Qzl_Happening same(void* out, const void* in, int d) {
    W r;
    Qzl_Happening hap = scaleInt(&r, get<W>(in), d);
    put(out, r);
    return hap;
}

// Widening from A into W (I32 or I64), then scaling by d.
template <typename A, typename W>
Qzl_Happening widen(void* out, const void* in, int d) {
    A a = get<A>(in);
    W w;
    if constexpr (std::is_same_v<W, I32>) w = wide32(a);
    else w = wide64<A>(a);
    // Scaling follows widening so that the result has the room of W: an I8 of 100 with d = 2 gives
    // 10000, which I8 could not hold.
    W r;
    Qzl_Happening hap = scaleInt(&r, w, d);
    put(out, r);
    return hap;
}

// Narrowing from W into B: scaled in W (that result not reported), then clamped.
template <typename W, typename B>
Qzl_Happening narrow(void* out, const void* in, int d) {
    W scaled;
    // A value saturated at a limit of W also lies beyond the limits of the narrower B, so the
    // comparisons below report it. With B = U8, 300 becomes 255 and -1 becomes 0, both with
    // hap_argOutOfRange.
    scaleInt(&scaled, get<W>(in), d);
    std::int64_t v = host(scaled);
    constexpr std::int64_t lo = std::numeric_limits<B>::min(), hi = std::numeric_limits<B>::max();
    if (v < lo) {
        put(out, B(lo));
        return hap_argOutOfRange;
    }
    if (v > hi) {
        put(out, B(hi));
        return hap_argOutOfRange;
    }
    put(out, B(v));
    return hap_OK;
}

// Integer to float: converted, then scaled by -inScale.
template <typename F>
Qzl_Happening intToFloat(void* out, F v, int inScale) {
    // An integer at inScale holds the value times 10^inScale, so the step is the opposite one:
    // 1234 at scale 2 is scaled by -2 to 12.34.
    F r;
    Qzl_Happening hap = scaleFloat(&r, v, -inScale);
    put(out, r);
    return hap;
}

// Float (already scaled) to a narrow integer: rounded half away from zero and
// clamped against exact double limits.
template <typename B>
Qzl_Happening roundClamp(void* out, F64 v) {
    constexpr F64 MIN = F64(std::numeric_limits<B>::min()), MAX = F64(std::numeric_limits<B>::max());
    if (std::isnan(v)) {  // no nearest integer: reported like any value out of range
        put(out, B(0));
        return hap_argOutOfRange;
    }
    if (v < 0) {
        if constexpr (std::is_unsigned_v<B>) {
            put(out, B(0));
            // The rounded value decides, not the sign: -0.4 rounds to 0 and is in range, -0.5
            // rounds to -1 and is reported. Both write 0.
            return v <= -0.5 ? hap_argOutOfRange : hap_OK;
        } else {
            // For I8, -128.4 gives w = -128.9, which truncates to -128 and is in range; -128.5
            // gives -129.0 and is reported. The test comes before the conversion because
            // converting a float beyond the range of B is undefined.
            F64 w = v - 0.5;
            if (w < MIN) {
                put(out, B(std::numeric_limits<B>::min()));
                return w <= MIN - 1.0 ? hap_argOutOfRange : hap_OK;
            }
            put(out, B(std::trunc(w)));
            return hap_OK;
        }
    }
    F64 w = v + 0.5;
    if (w > MAX) {
        put(out, B(std::numeric_limits<B>::max()));
        return w >= MAX + 1.0 ? hap_argOutOfRange : hap_OK;
    }
    put(out, B(std::trunc(w)));
    return hap_OK;
}

template <typename B>
Qzl_Happening f64ToNarrow(void* out, const void* in, int outScale) {
    F64 v;
    // outScale is applied before rounding, so 1.256 at outScale 2 is rounded from 125.6 to 126.
    scaleFloat(&v, get<F64>(in), outScale);
    return roundClamp<B>(out, v);
}

// A float value (as F64) to I64 with saturation at +-2^63.
Qzl_Happening floatToI64(void* out, F64 v, bool fromF32) {
    const F64 two63 = 9223372036854775808.0;
    if (std::isnan(v)) {
        put(out, maxint64);
        return hap_argOutOfRange;
    }
    if (v <= -two63) {
        put(out, minint64);
        return v < -two63 ? hap_argOutOfRange : hap_OK;
    }
    // The largest I64, 2^63 - 1, has no exact double and rounds up to 2^63. Equality therefore
    // counts as in range, and only values beyond it are reported.
    if (v >= two63) {
        put(out, maxint64);
        return v > two63 ? hap_argOutOfRange : hap_OK;
    }
    // The step back to F32 is exact, because v was widened from an F32 in that case.
    put(out, fromF32 ? ftoint64(F32(v)) : dtoint64(v));
    return hap_OK;
}

}  // namespace

#define CAST(A, B) Qzl_Happening scum_cast##A##To##B(void* out, const void* in, Scum_ScaleType inScale, Scum_ScaleType outScale)

// ---- same type ----
CAST(I32, I32) { return same<I32>(out, in, outScale - inScale); }
CAST(I64, I64) { return same<I64>(out, in, outScale - inScale); }
CAST(F64, F64) { put(out, get<F64>(in)); return hap_OK; }
CAST(F32, F32) { put(out, get<F32>(in)); return hap_OK; }
// U64 and U128 are copied unchanged, whatever scales are passed.
CAST(U64, U64) { put(out, get<U64>(in)); return hap_OK; }
CAST(U128, U128) { put(out, get<U128>(in)); return hap_OK; }

// ---- widening ----
CAST(I8, I32) { return widen<I8, I32>(out, in, outScale - inScale); }
CAST(I16, I32) { return widen<I16, I32>(out, in, outScale - inScale); }
CAST(U8, I32) { return widen<U8, I32>(out, in, outScale - inScale); }
CAST(U16, I32) { return widen<U16, I32>(out, in, outScale - inScale); }
CAST(I8, I64) { return widen<I8, I64>(out, in, outScale - inScale); }
CAST(I16, I64) { return widen<I16, I64>(out, in, outScale - inScale); }
CAST(I32, I64) { return widen<I32, I64>(out, in, outScale - inScale); }
CAST(U8, I64) { return widen<U8, I64>(out, in, outScale - inScale); }
CAST(U16, I64) { return widen<U16, I64>(out, in, outScale - inScale); }
CAST(U32, I64) { return widen<U32, I64>(out, in, outScale - inScale); }

// ---- narrowing ----
CAST(I32, I8) { return narrow<I32, I8>(out, in, outScale - inScale); }
CAST(I32, I16) { return narrow<I32, I16>(out, in, outScale - inScale); }
CAST(I32, U8) { return narrow<I32, U8>(out, in, outScale - inScale); }
CAST(I32, U16) { return narrow<I32, U16>(out, in, outScale - inScale); }
CAST(I64, I8) { return narrow<I64, I8>(out, in, outScale - inScale); }
CAST(I64, I16) { return narrow<I64, I16>(out, in, outScale - inScale); }
CAST(I64, I32) { return narrow<I64, I32>(out, in, outScale - inScale); }
CAST(I64, U8) { return narrow<I64, U8>(out, in, outScale - inScale); }
CAST(I64, U16) { return narrow<I64, U16>(out, in, outScale - inScale); }
CAST(I64, U32) { return narrow<I64, U32>(out, in, outScale - inScale); }

// ---- signed and unsigned 32-bit ----
CAST(I32, U32) {
    // Scaling in I64 leaves room for results above the I32 range: 3 at scale 0 becomes 3000000000
    // at scale 9, which fits U32 but not I32.
    I64 wide;
    Qzl_Happening hap = scum_castI32ToI64(&wide, in, inScale, outScale);
    std::int64_t v = qzl_i64(wide);
    if (v < 0) {
        put(out, U32(0));
        return hap_argOutOfRange;
    }
    if (v > 4294967295LL) {
        put(out, U32(4294967295u));
        return hap_argOutOfRange;
    }
    put(out, U32(wide.lsh));
    return hap;
}
CAST(U32, I32) {
    // Widening keeps values above 2147483647 intact until they are scaled: 3000000000 from scale 1
    // to scale 0 is 300000000 and fits I32.
    I64 wide = ultoint64(get<U32>(in));
    return scum_castI64ToI32(out, &wide, inScale, outScale);
}

// ---- integer to float ----
CAST(I8, F64) { return intToFloat<F64>(out, F64(get<I8>(in)), inScale); }
CAST(I16, F64) { return intToFloat<F64>(out, F64(get<I16>(in)), inScale); }
CAST(I32, F64) { return intToFloat<F64>(out, F64(get<I32>(in)), inScale); }
CAST(I64, F64) { return intToFloat<F64>(out, int64tod(get<I64>(in)), inScale); }
CAST(U8, F64) { return intToFloat<F64>(out, F64(get<U8>(in)), inScale); }
CAST(U16, F64) { return intToFloat<F64>(out, F64(get<U16>(in)), inScale); }
CAST(U32, F64) { return intToFloat<F64>(out, F64(get<U32>(in)), inScale); }
CAST(I32, F32) { return intToFloat<F32>(out, F32(get<I32>(in)), inScale); }
CAST(I64, F32) { return intToFloat<F32>(out, int64tof(get<I64>(in)), inScale); }

// ---- float to narrow integer ----
CAST(F64, I8) { return f64ToNarrow<I8>(out, in, outScale); }
CAST(F64, I16) { return f64ToNarrow<I16>(out, in, outScale); }
CAST(F64, I32) { return f64ToNarrow<I32>(out, in, outScale); }
CAST(F64, U8) { return f64ToNarrow<U8>(out, in, outScale); }
CAST(F64, U16) { return f64ToNarrow<U16>(out, in, outScale); }
CAST(F64, U32) { return f64ToNarrow<U32>(out, in, outScale); }

// 2147483647 has no F32 value: the limits are +-2^31 after rounding to F32.
CAST(F32, I32) {
    F32 v;
    scaleFloat(&v, get<F32>(in), outScale);
    const F32 two31 = 2147483648.0f;
    if (std::isnan(v)) {
        put(out, I32(0));
        return hap_argOutOfRange;
    }
    if (v < 0) {
        F32 w = F32(F64(v) - 0.5);
        if (w <= -two31) {
            put(out, std::numeric_limits<I32>::min());
            return w < -two31 ? hap_argOutOfRange : hap_OK;
        }
        put(out, I32(std::trunc(w)));
        return hap_OK;
    }
    F32 w = F32(F64(v) + 0.5);
    // The largest I32 turned into F32 is 2147483648, so w equal to the limit gives 2147483647 with
    // hap_OK. It must not reach the truncation below, since I32 cannot hold it.
    if (w >= two31) {
        put(out, std::numeric_limits<I32>::max());
        return w > two31 ? hap_argOutOfRange : hap_OK;
    }
    put(out, I32(std::trunc(w)));
    return hap_OK;
}

// ---- float to 64-bit integer ----
CAST(F64, I64) {
    F64 v;
    scaleFloat(&v, get<F64>(in), outScale);
    return floatToI64(out, v, false);
}
CAST(F32, I64) {
    F32 v;
    scaleFloat(&v, get<F32>(in), outScale);
    return floatToI64(out, F64(v), true);
}

// ---- between floats ----
CAST(F64, F32) {
    F64 v = get<F64>(in);
    if (v < 0) {
        if (v < -3.40282347e+38) {
            put(out, -std::numeric_limits<F32>::max());
            return hap_argOutOfRange;
        }
        // Magnitudes below the smallest normal F32 become zero with hap_OK, so no denormal is
        // written.
        put(out, v > -1.17549435e-38 ? F32(0) : F32(v));
        return hap_OK;
    }
    if (v > 3.40282347e+38) {
        put(out, std::numeric_limits<F32>::max());
        return hap_argOutOfRange;
    }
    put(out, v < 1.17549435e-38 ? F32(0) : F32(v));  // NaN is passed on as F32
    return hap_OK;
}
CAST(F32, F64) { put(out, F64(get<F32>(in))); return hap_OK; }

// ---- BCD ----
CAST(I32, Bcd) {
    Bcd b;
    ltobcd(get<I32>(in), &b);
    // Lowering the exponent does the scaling without touching a digit.
    b.exponent = Qzl_Int16(b.exponent - inScale);
    put(out, b);
    return hap_OK;
}
CAST(I64, Bcd) {
    Bcd b;
    int64tobcd(get<I64>(in), &b);
    b.exponent = Qzl_Int16(b.exponent - inScale);
    put(out, b);
    return hap_OK;
}

CAST(Bcd, I32) {
    Bcd b = get<Bcd>(in);
    // numDigits counts the digits before the decimal point after scaling. For 1234.5, held as
    // 1234500000000000 with exponent -12 and outScale 0, it is 4: the loop collects 1234, and the
    // next digit, 5, rounds it to 1235.
    int numDigits = b.exponent + outScale + 16;
    U32 result = 0;
    // Ten digits starting with 0 to 2 reach 3000000000 at most, even rounded up, so U32 cannot
    // overflow. Anything larger is replaced by a value that fails both range tests below.
    if (numDigits > 10 || (numDigits == 10 && b.mantissa[0] > 2)) {
        result = 0xFFFFFFFFu;
    } else if (numDigits >= 1) {
        for (int i = 0; i < numDigits; ++i) result = result * 10 + b.mantissa[i];
        if (b.mantissa[numDigits] >= 5) ++result;
    } else if (numDigits == 0) {
        result = b.mantissa[0] >= 5 ? 1 : 0;
    }
    if (b.sign != 0) {
        // The negative side reaches one further, so a magnitude of 2147483648 is allowed. The
        // negation is unsigned because I32 could not hold that magnitude.
        if (result > 2147483648u) {
            put(out, std::numeric_limits<I32>::min());
            return hap_argOutOfRange;
        }
        put(out, I32(0u - result));
        return hap_OK;
    }
    if (result > 2147483647u) {
        put(out, std::numeric_limits<I32>::max());
        return hap_argOutOfRange;
    }
    put(out, I32(result));
    return hap_OK;
}

CAST(Bcd, I64) {
    Bcd bcdTmp = get<Bcd>(in);
    bcdTmp.exponent = Qzl_Int16(bcdTmp.exponent + outScale);
    // Sixteen digits with exponent 3 reach nearly 10^19; a first digit of at most 8 keeps them
    // under 9 * 10^18 and so below 2^63.
    if (bcdTmp.exponent <= 2 || (bcdTmp.exponent == 3 && bcdTmp.mantissa[0] <= 8)) {
        put(out, bcdtoint64(&bcdTmp));
        return hap_OK;
    }
    int e = bcdTmp.exponent;
    // With exponent 0 the sixteen digits fit I64, and the exponent is then applied by the
    // saturating scale call, which supplies the happening.
    bcdTmp.exponent = 0;
    I64 r;
    Qzl_Happening hap = scum_safeScaleI64(&r, bcdtoint64(&bcdTmp), Qzl_Int16(e));
    put(out, r);
    return hap;
}

CAST(Bcd, F64) {
    Bcd bcdTmp = get<Bcd>(in);
    F64 r = 0.0;
    // Up to exponent 292, sixteen digits stay below 10^308, inside the F64 range. Beyond these
    // bounds the digits are converted first and scaled afterwards.
    if (bcdTmp.exponent >= -308 && bcdTmp.exponent <= 292) {
        cvt_BCD2Float64(&bcdTmp, &r, 0);
        put(out, r);
        return hap_OK;
    }
    int e = bcdTmp.exponent;
    bcdTmp.exponent = 0;
    cvt_BCD2Float64(&bcdTmp, &r, 0);
    Qzl_Happening hap = scum_safeScaleF64(&r, r, Qzl_Int16(e));
    put(out, r);
    return hap;
}

CAST(F64, Bcd) {
    Bcd b;
    cvt_Float642BCD(get<F64>(in), &b);
    put(out, b);
    return hap_OK;
}
