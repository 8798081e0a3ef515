// Casts between framework numeric types with scale changes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "qzl/core/casts.h"
#include "qzl/core/int64.h"

namespace {

constexpr Qzl_Happening OK = hap_OK, OOR = hap_argOutOfRange;

// Builds a BCD number whose first digit weighs 10^(exponent + 15), the mantissa being an integer
// of 16 digits filled up with zeros. So "25" with -15 is 2.5, and "6" with -16 is 0.6. Digits
// beyond QZL_BCD_DIGITS are dropped.
Qzl_BCD bcd(const char* digits, int exponent, bool negative = false) {
    Qzl_BCD b = bcdzero;
    for (int i = 0; digits[i] && i < QZL_BCD_DIGITS; ++i) b.mantissa[i] = Qzl_UInt8(digits[i] - '0');
    b.exponent = Qzl_Int16(exponent);
    b.sign = negative ? 1 : 0;
    return b;
}

// Runs a cast from In to Out and returns the written value and happening.
template <typename Out, typename In>
std::pair<Out, Qzl_Happening> run(Scum_CvtProc cast, In in, int inScale = 0, int outScale = 0) {
    // Every cast has the same function type whatever it converts, so the compiler cannot check the
    // pairing: Out and In must be the types the chosen cast works on.
    Out out{};
    Qzl_Happening hap = cast(&out, &in, Scum_ScaleType(inScale), Scum_ScaleType(outScale));
    return {out, hap};
}

// A scale is the power of ten by which a stored integer is multiplied, so a cast multiplies by
// 10^(outScale - inScale). Results that do not fit become the nearest limit of the target and
// report OOR.
TEST(Casts, IntegerWideningNarrowingAndScale) {
    struct Case {
        const char* what;
        std::pair<std::int64_t, Qzl_Happening> got;
        std::int64_t want;
        Qzl_Happening hap;
    };
    auto n = [](auto p) { return std::pair<std::int64_t, Qzl_Happening>(std::int64_t(p.first), p.second); };
    // Qzl_Int64 is unpacked with qzl_i64, where the other results can simply be widened.
    auto n64 = [](std::pair<Qzl_Int64, Qzl_Happening> p) {
        return std::pair<std::int64_t, Qzl_Happening>(qzl_i64(p.first), p.second);
    };
    // Examples of the scaling: 1249 from e3 to e0 is 1.249 and gives 1, while 1500 is 1.5 and
    // gives 2, a half being rounded away from zero. 3000000 from e0 to e3 would be 3000000000,
    // above 2147483647, so it is clamped.
    Case cases[] = {
        {"I32->I8 300", n(run<Qzl_Int8>(scum_castI32ToI8, Qzl_Int32(300))), 127, OOR},
        {"I32->I8 -129", n(run<Qzl_Int8>(scum_castI32ToI8, Qzl_Int32(-129))), -128, OOR},
        {"I32->U8 -1", n(run<Qzl_UInt8>(scum_castI32ToU8, Qzl_Int32(-1))), 0, OOR},
        {"I32->U16 65536", n(run<Qzl_UInt16>(scum_castI32ToU16, Qzl_Int32(65536))), 65535, OOR},
        {"I32->I16 -32768", n(run<Qzl_Int16>(scum_castI32ToI16, Qzl_Int32(-32768))), -32768, OK},
        {"I8->I32 -5 e0->e3", n(run<Qzl_Int32>(scum_castI8ToI32, Qzl_Int8(-5), 0, 3)), -5000, OK},
        {"U8->I32 200", n(run<Qzl_Int32>(scum_castU8ToI32, Qzl_UInt8(200))), 200, OK},
        {"I32->I8 1249 e3->e0", n(run<Qzl_Int8>(scum_castI32ToI8, Qzl_Int32(1249), 3, 0)), 1, OK},
        {"I32->I8 1500 e3->e0", n(run<Qzl_Int8>(scum_castI32ToI8, Qzl_Int32(1500), 3, 0)), 2, OK},
        {"I32->I8 -1500 e3->e0", n(run<Qzl_Int8>(scum_castI32ToI8, Qzl_Int32(-1500), 3, 0)), -2, OK},
        {"I32->I32 7 e0->e3", n(run<Qzl_Int32>(scum_castI32ToI32, Qzl_Int32(7), 0, 3)), 7000, OK},
        {"I32->I32 3e6 e0->e3", n(run<Qzl_Int32>(scum_castI32ToI32, Qzl_Int32(3000000), 0, 3)), 2147483647, OOR},
        {"I32->U32 -7", n(run<Qzl_UInt32>(scum_castI32ToU32, Qzl_Int32(-7))), 0, OOR},
        {"I32->U32 5 e0->e3", n(run<Qzl_UInt32>(scum_castI32ToU32, Qzl_Int32(5), 0, 3)), 5000, OK},
        {"I32->U32 e0->e10", n(run<Qzl_UInt32>(scum_castI32ToU32, Qzl_Int32(1), 0, 10)), 4294967295LL, OOR},
        {"U32->I32 4e9", n(run<Qzl_Int32>(scum_castU32ToI32, Qzl_UInt32(4000000000u))), 2147483647, OOR},
        {"U32->I32 7", n(run<Qzl_Int32>(scum_castU32ToI32, Qzl_UInt32(7))), 7, OK},
        {"I64->U32 -1", n(run<Qzl_UInt32>(scum_castI64ToU32, qzl_mki64(-1))), 0, OOR},
        {"I64->I32 2^40", n(run<Qzl_Int32>(scum_castI64ToI32, qzl_mki64(1LL << 40))), 2147483647, OOR},
        {"I64->I32 2500000 e6->e3", n(run<Qzl_Int32>(scum_castI64ToI32, qzl_mki64(2500000), 6, 3)), 2500, OK},
        {"U32->I64 4e9 e0->e6", n64(run<Qzl_Int64>(scum_castU32ToI64, Qzl_UInt32(4000000000u), 0, 6)),
         4000000000000000LL, OK},
        {"I16->I64 -3 e0->e19", n64(run<Qzl_Int64>(scum_castI16ToI64, Qzl_Int16(-3), 0, 19)),
         std::numeric_limits<std::int64_t>::min(), OOR},
        {"I64->I64 2500 e3->e0", n64(run<Qzl_Int64>(scum_castI64ToI64, qzl_mki64(2500), 3, 0)), 3, OK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.first, c.want) << c.what;
        EXPECT_EQ(c.got.second, c.hap) << c.what;
    }
}

TEST(Casts, FloatToIntegerRoundsHalfAwayAndClamps) {
    struct Case {
        const char* what;
        Scum_CvtProc cast;
        double in;
        int outScale;
        std::int64_t want;
        Qzl_Happening hap;
    } cases[] = {
        {"2147483647.4", scum_castF64ToI32, 2147483647.4, 0, 2147483647, OK},
        {"2147483647.5", scum_castF64ToI32, 2147483647.5, 0, 2147483647, OOR},
        {"-2147483648.4", scum_castF64ToI32, -2147483648.4, 0, -2147483648LL, OK},
        {"-2147483648.5", scum_castF64ToI32, -2147483648.5, 0, -2147483648LL, OOR},
        {"-0.5", scum_castF64ToI32, -0.5, 0, -1, OK},
        {"0.49", scum_castF64ToI32, 0.49, 0, 0, OK},
        {"2.5", scum_castF64ToI32, 2.5, 0, 3, OK},
        {"1.5 e3", scum_castF64ToI32, 1.5, 3, 1500, OK},
        {"1e12", scum_castF64ToI32, 1e12, 0, 2147483647, OOR},
        {"U8 -0.4", scum_castF64ToU8, -0.4, 0, 0, OK},
        {"U8 -0.5", scum_castF64ToU8, -0.5, 0, 0, OOR},
        {"U8 255.4", scum_castF64ToU8, 255.4, 0, 255, OK},
        {"U8 255.5", scum_castF64ToU8, 255.5, 0, 255, OOR},
        {"I8 -128.4", scum_castF64ToI8, -128.4, 0, -128, OK},
        {"I8 127.6", scum_castF64ToI8, 127.6, 0, 127, OOR},
        {"I16 -32768.6", scum_castF64ToI16, -32768.6, 0, -32768, OOR},
        {"U16 65535.49", scum_castF64ToU16, 65535.49, 0, 65535, OK},
        {"U32 4294967295.4", scum_castF64ToU32, 4294967295.4, 0, 4294967295LL, OK},
        {"U32 NaN", scum_castF64ToU32, std::nan(""), 0, 0, OOR},
    };
    for (const auto& c : cases) {
        // One output place for all the target types; a cast writes only the bytes of its own type.
        union {
            Qzl_Int8 i8;
            Qzl_Int16 i16;
            Qzl_Int32 i32;
            Qzl_UInt8 u8;
            Qzl_UInt16 u16;
            Qzl_UInt32 u32;
        } out{};
        Qzl_Happening hap = c.cast(&out, &c.in, 0, Scum_ScaleType(c.outScale));
        // The cast itself selects the member to read. A cast to a new target type needs a branch
        // of its own here, or its result would be read as u32.
        std::int64_t got = c.cast == scum_castF64ToI32   ? out.i32
                           : c.cast == scum_castF64ToU8  ? out.u8
                           : c.cast == scum_castF64ToI8  ? out.i8
                           : c.cast == scum_castF64ToI16 ? out.i16
                           : c.cast == scum_castF64ToU16 ? out.u16
                                                         : std::int64_t(out.u32);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(hap, c.hap) << c.what;
    }

    // F32 input: 2147483647 has no float value, the limit is 2^31 itself.
    auto f32 = [](float v) { return run<Qzl_Int32>(scum_castF32ToI32, v); };
    EXPECT_EQ(f32(2147483648.0f), std::make_pair(Qzl_Int32(2147483647), OK));
    // The next float above 2^31, since floats are 256 apart there; it is the first one reported as
    // out of range.
    EXPECT_EQ(f32(2147483904.0f), std::make_pair(Qzl_Int32(2147483647), OOR));
    // Written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    EXPECT_EQ(f32(-2147483648.0f), std::make_pair(Qzl_Int32(-2147483647 - 1), OK));
    EXPECT_EQ(f32(-1.5f), std::make_pair(Qzl_Int32(-2), OK));

    auto i64 = [](double v, int outScale = 0) {
        auto r = run<Qzl_Int64>(scum_castF64ToI64, v, 0, outScale);
        return std::make_pair(qzl_i64(r.first), r.second);
    };
    // This is 2^63, one more than the largest 64-bit integer, which no double can represent. As
    // with F32 above, the value at the limit counts as OK, and only larger ones such as 1e19 are
    // refused.
    EXPECT_EQ(i64(9223372036854775808.0), std::make_pair(std::numeric_limits<std::int64_t>::max(), OK));
    EXPECT_EQ(i64(1e19), std::make_pair(std::numeric_limits<std::int64_t>::max(), OOR));
    EXPECT_EQ(i64(-9223372036854775808.0), std::make_pair(std::numeric_limits<std::int64_t>::min(), OK));
    EXPECT_EQ(i64(-1e19), std::make_pair(std::numeric_limits<std::int64_t>::min(), OOR));
    EXPECT_EQ(i64(-2.5), std::make_pair(std::int64_t(-3), OK));
    EXPECT_EQ(i64(2.5, 6), std::make_pair(std::int64_t(2500000), OK));
    // With outScale 1 the 1.5 is multiplied by ten before rounding, giving 15 and not 20.
    auto f32i64 = run<Qzl_Int64>(scum_castF32ToI64, 1.5f, 0, 1);
    EXPECT_EQ(qzl_i64(f32i64.first), 15);
}

TEST(Casts, IntegerToFloatAndBetweenFloats) {
    // Towards floating point only the input scale counts: 1500 at e3 is 1.5.
    EXPECT_EQ(run<double>(scum_castI32ToF64, Qzl_Int32(1500), 3), std::make_pair(1.5, OK));
    EXPECT_EQ(run<double>(scum_castI32ToF64, Qzl_Int32(1500), 3, 9), std::make_pair(1.5, OK));  // outScale unused
    EXPECT_EQ(run<double>(scum_castU32ToF64, Qzl_UInt32(4000000000u)), std::make_pair(4e9, OK));
    EXPECT_EQ(run<double>(scum_castI64ToF64, qzl_mki64(-2500000), 6), std::make_pair(-2.5, OK));
    EXPECT_EQ(run<float>(scum_castI32ToF32, Qzl_Int32(25), 1), std::make_pair(2.5f, OK));
    EXPECT_EQ(run<float>(scum_castI64ToF32, qzl_mki64(1LL << 40)), std::make_pair(1099511627776.0f, OK));

    // 1e-40 lies below the smallest normal float, about 1.2e-38. It becomes zero and is still OK;
    // only values that are too large are reported.
    EXPECT_EQ(run<float>(scum_castF64ToF32, 1e-40), std::make_pair(0.0f, OK));
    EXPECT_EQ(run<float>(scum_castF64ToF32, -1e-40), std::make_pair(0.0f, OK));
    EXPECT_EQ(run<float>(scum_castF64ToF32, 1e39), std::make_pair(FLT_MAX, OOR));
    EXPECT_EQ(run<float>(scum_castF64ToF32, -1e39), std::make_pair(-FLT_MAX, OOR));
    EXPECT_EQ(run<float>(scum_castF64ToF32, 0.1), std::make_pair(0.1f, OK));
    // Widening is exact, so the result is the float's own value, which differs from the double
    // 0.1.
    EXPECT_EQ(run<double>(scum_castF32ToF64, 0.1f), std::make_pair(double(0.1f), OK));
    EXPECT_EQ(run<double>(scum_castF64ToF64, 2.5, 3, 6), std::make_pair(2.5, OK));  // scales ignored
}

TEST(Casts, Bcd) {
    auto toI32 = [](Qzl_BCD b, int outScale = 0) { return run<Qzl_Int32>(scum_castBcdToI32, b, 0, outScale); };
    // The 2.5 rounds away from zero to 3, and with the sign set to -3.
    EXPECT_EQ(toI32(bcd("25", -15)), std::make_pair(Qzl_Int32(3), OK));
    EXPECT_EQ(toI32(bcd("25", -15, true)), std::make_pair(Qzl_Int32(-3), OK));
    EXPECT_EQ(toI32(bcd("12345678901", -5)), std::make_pair(Qzl_Int32(2147483647), OOR));
    // Exactly -2147483648, the lowest value that fits; the next line is one below and is clamped
    // to it.
    EXPECT_EQ(toI32(bcd("2147483648", -6, true)), std::make_pair(Qzl_Int32(-2147483647 - 1), OK));
    EXPECT_EQ(toI32(bcd("2147483649", -6, true)), std::make_pair(Qzl_Int32(-2147483647 - 1), OOR));
    EXPECT_EQ(toI32(bcd("3", -6)), std::make_pair(Qzl_Int32(2147483647), OOR));  // 10 digits, first above 2
    // Scaling comes before rounding: 2.5 times 10^3 gives 2500, where rounding first would give
    // 3000.
    EXPECT_EQ(toI32(bcd("25", -15), 3), std::make_pair(Qzl_Int32(2500), OK));
    // 0.6 rounds up to 1, while 0.06 on the next line rounds to 0.
    EXPECT_EQ(toI32(bcd("6", -16)), std::make_pair(Qzl_Int32(1), OK));
    EXPECT_EQ(toI32(bcd("6", -17)), std::make_pair(Qzl_Int32(0), OK));

    auto toI64 = [](Qzl_BCD b, int outScale = 0) {
        auto r = run<Qzl_Int64>(scum_castBcdToI64, b, 0, outScale);
        return std::make_pair(qzl_i64(r.first), r.second);
    };
    EXPECT_EQ(toI64(bcd("25", -15), 6), std::make_pair(std::int64_t(2500000), OK));
    EXPECT_EQ(toI64(bcd("8999999999999999", 3)), std::make_pair(std::int64_t(8999999999999999000LL), OK));
    // 95 followed by 14 zeros, times 10^3, is 9.5 * 10^18, just above the 64-bit limit of about
    // 9.22 * 10^18. The case before it, near 9.0 * 10^18, still fits.
    EXPECT_EQ(toI64(bcd("95", 3)), std::make_pair(std::numeric_limits<std::int64_t>::max(), OOR));
    EXPECT_EQ(toI64(bcd("95", 3, true)), std::make_pair(std::numeric_limits<std::int64_t>::min(), OOR));

    auto toF64 = [](Qzl_BCD b) { return run<double>(scum_castBcdToF64, b); };
    EXPECT_EQ(toF64(bcd("25", -15)), std::make_pair(2.5, OK));
    EXPECT_EQ(toF64(bcd("1", 300)), std::make_pair(DBL_MAX, OOR));  // 10^315
    // 10^-325 is smaller than the smallest double, so the result is 0 and, as with F32, no error.
    EXPECT_EQ(toF64(bcd("1", -340)), std::make_pair(0.0, OK));
    Qzl_BCD keep = bcd("1", 295);
    double out;
    // Called directly because run passes the address of its own copy, which would hide a change to
    // the caller's record.
    scum_castBcdToF64(&out, &keep, 0, 0);
    EXPECT_EQ(keep.exponent, 295);  // the caller's record is not changed

    auto fromI32 = run<Qzl_BCD>(scum_castI32ToBcd, Qzl_Int32(-1500), 3);
    EXPECT_EQ(fromI32.second, OK);
    // The BCD results are checked through bcdtod, so the test does not depend on how the digits
    // are laid out.
    EXPECT_EQ(bcdtod(&fromI32.first), -1.5);
    auto fromI64 = run<Qzl_BCD>(scum_castI64ToBcd, qzl_mki64(2500000), 6);
    EXPECT_EQ(bcdtod(&fromI64.first), 2.5);
    auto fromF64 = run<Qzl_BCD>(scum_castF64ToBcd, 123.456);
    // Exact equality holds because a decimal of up to 15 significant digits survives the way
    // through 16 BCD digits and back to double.
    EXPECT_EQ(bcdtod(&fromF64.first), 123.456);
}

}  // namespace
