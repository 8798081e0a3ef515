// 64-bit word-pair arithmetic, float conversions, classification, BCD and the
// exponent formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qzl/core/int64.h"

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Qzl_Int64 I(std::int64_t v) { return qzl_mki64(v); }
Qzl_UInt64 U(std::uint64_t v) { return qzl_mku64(v); }
std::int64_t H(Qzl_Int64 v) { return qzl_i64(v); }

// A record from a digit string: value = digits * 10^exponent (16 places).
Qzl_BCD int64Bcd(const char* digits, int exponent, bool negative = false) {
    // Starting from bcdzero leaves the places after the given digits at 0, so short strings are
    // left-aligned in the mantissa. The exponent belongs to the sixteenth place: "25" with -15 is
    // 2500000000000000 * 10^-15 = 2.5. Digits past the sixteenth are ignored.
    Qzl_BCD b = bcdzero;
    for (int i = 0; digits[i] && i < QZL_BCD_DIGITS; ++i) b.mantissa[i] = Qzl_UInt8(digits[i] - '0');
    b.exponent = Qzl_Int16(exponent);
    b.sign = negative ? 1 : 0;
    return b;
}

std::string digitsOf(const Qzl_BCD& b) {
    std::string s;
    // The string always has all the mantissa places, so expected values must spell out trailing
    // zeros.
    for (int i = 0; i < QZL_BCD_DIGITS; ++i) s += char('0' + b.mantissa[i]);
    return s;
}

bool sameBcd(const Qzl_BCD& a, const Qzl_BCD& b) {
    // Signs are compared as zero or nonzero, since a negative record is only known to carry some
    // nonzero sign.
    return (a.sign != 0) == (b.sign != 0) && a.exponent == b.exponent &&
           std::memcmp(a.mantissa, b.mantissa, QZL_BCD_DIGITS) == 0;
}

TEST(Int64Arithmetic, ShiftsRotationsAndBitwise) {
    // Counts of 64 or more empty the word for left64 and uright64, while right64 leaves copies of
    // the sign bit: -1 stays -1 and 5 becomes 0. A negative left64 count changes nothing, but a
    // negative rotate64 count turns right. uright64(-8, 60) keeps the top four bits, all ones,
    // hence 15. Rotating kMin | 1 left by one carries bit 63 to bit 0 and bit 0 to bit 1, which
    // makes 3.
    struct Case {
        const char* what;
        Qzl_Int64 got;
        std::int64_t want;
    } cases[] = {
        {"left64(1,63)", left64(I(1), 63), kMin},
        {"left64(1,64)", left64(I(1), 64), 0},
        {"left64(5,0)", left64(I(5), 0), 5},
        {"left64(5,-3)", left64(I(5), -3), 5},
        {"left64 across words", left64(I(0xFFFFFFFF), 4), 0xFFFFFFFF0LL},
        {"right64(-1,70)", right64(I(-1), 70), -1},
        {"right64(5,70)", right64(I(5), 70), 0},
        {"right64(-8,1)", right64(I(-8), 1), -4},
        {"uright64(-1,70)", uright64(I(-1), 70), 0},
        {"uright64(-8,60)", uright64(I(-8), 60), 15},
        {"rotate64 left", rotate64(I(kMin | 1), 1), 3},
        {"rotate64 right", rotate64(I(3), -1), kMin | 1},
        {"rotate64 by 64", rotate64(I(12345), 64), 12345},
        {"and64", and64(I(0xF0F0), I(0xFF00)), 0xF000},
        {"or64", or64(I(0xF0F0), I(0x0F0F)), 0xFFFF},
        {"xor64", xor64(I(-1), I(0)), -1},
        {"not64", not64(I(0)), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(H(c.got), c.want) << c.what;
    // The 32-bit rotation wraps the same way: the top bit comes round to bit 0, and a count of -1
    // undoes it.
    EXPECT_EQ(rotate32(0x80000001u, 1), 3u);
    EXPECT_EQ(rotate32(3u, -1), 0x80000001u);
}

TEST(Int64Arithmetic, AddMultiplyDivideWrapAndTruncate) {
    // Sums and products keep the low 64 bits, so kMax + 1 is kMin, and negating or dividing kMin
    // by -1 gives kMin again. Quotients truncate toward zero and the remainder takes the
    // dividend's sign: -7 / 2 is -3 with remainder -1. A zero divisor yields quotient 0 and hands
    // the dividend back as the remainder. Unsigned results are read through H as signed, so (2^32
    // + 1) * (2^32 - 1) = 2^64 - 1 shows as -1.
    struct Case {
        const char* what;
        Qzl_Int64 got;
        std::int64_t want;
    } cases[] = {
        {"add64 carry", add64(I(0xFFFFFFFF), I(1)), 0x100000000LL},
        {"add64 wraps", add64(I(kMax), I(1)), kMin},
        {"sub64(0,1)", sub64(I(0), I(1)), -1},
        {"neg64(min)", neg64(I(kMin)), kMin},
        {"mpy64(-3,4)", mpy64(I(-3), I(4)), -12},
        {"mpy64(-3,-4)", mpy64(I(-3), I(-4)), 12},
        {"mpy64(min,-1)", mpy64(I(kMin), I(-1)), kMin},
        {"umpy64 wraps", umpy64(I(0x100000001LL), I(0xFFFFFFFFLL)), -1},
        {"div64(-7,2)", div64(I(-7), I(2)), -3},
        {"mod64(-7,2)", mod64(I(-7), I(2)), -1},
        {"div64(7,-2)", div64(I(7), I(-2)), -3},
        {"mod64(7,-2)", mod64(I(7), I(-2)), 1},
        {"div64(min,-1)", div64(I(kMin), I(-1)), kMin},
        {"div64(min,min)", div64(I(kMin), I(kMin)), 1},
        {"div64(5,min)", div64(I(5), I(kMin)), 0},
        {"udiv64(3,5)", udiv64(I(3), I(5)), 0},
        {"udiv64(2^64-1,2)", udiv64(I(-1), I(2)), kMax},
        {"umod64(2^64-1,10)", umod64(I(-1), I(10)), 5},
        {"div64 by 0", div64(I(9), I(0)), 0},
        {"mod64 by 0", mod64(I(9), I(0)), 9},
        {"ltoint64(-5)", ltoint64(-5), -5},
        {"ultoint64(2^32-1)", ultoint64(0xFFFFFFFFu), 0xFFFFFFFFLL},
    };
    for (const auto& c : cases) EXPECT_EQ(H(c.got), c.want) << c.what;
}

TEST(Int64Arithmetic, Compare) {
    EXPECT_EQ(cmpr64(Qzl_Int64{0, 0xFFFFFFFFu}, Qzl_Int64{1, 0}), -1);
    EXPECT_EQ(cmpr64(I(-1), I(0)), -1);
    EXPECT_EQ(cmpr64(I(7), I(7)), 0);
    EXPECT_EQ(cmpr64(I(0x100000000LL), I(0xFFFFFFFFLL)), 1);
    // The same bits order differently here: -1 is below 0 when signed, but as unsigned it is 2^64
    // - 1, the largest value.
    EXPECT_EQ(ucmpr64(I(-1), I(0)), 1);
    EXPECT_EQ(ucmpr64(I(kMin), I(kMax)), 1);
}

TEST(Int64Conversions, ToFloatRoundsHalfwayUpInMagnitude) {
    const double two53 = 9007199254740992.0;
    // 2^53 + 1 lies exactly between two doubles. The usual ties-to-even rule would go down to
    // 2^53, so this case tells the two roundings apart.
    EXPECT_EQ(uint64tod(U((1ull << 53) + 1)), two53 + 2);
    EXPECT_EQ(uint64tod(U(12345)), 12345.0);
    EXPECT_EQ(uint64tod(U(~0ull)), 18446744073709551616.0);
    // The magnitude 2^63 has no positive signed counterpart, yet the conversion must still reach
    // it.
    EXPECT_EQ(int64tod(I(kMin)), -9223372036854775808.0);
    EXPECT_EQ(int64tod(I(-(std::int64_t(1) << 53) - 1)), -(two53 + 2));
    // A float holds 24 significant bits, so at this size its step is 2^32 and the added 2^31 is
    // exactly half. Rounding up carries through all 24 one bits and moves to the next power of
    // two, 2^24 * 2^32 = 2^56.
    EXPECT_EQ(uint64tof(U(((1ull << 24) - 1) * (1ull << 32) + (1ull << 31))), std::ldexp(1.0f, 56));
    // Just above 2^32 floats are 2^9 apart, so 2^8 is half a step and must go up; ties-to-even
    // would return 2^32.
    EXPECT_EQ(uint64tof(U((1ull << 32) + (1ull << 8))), float((1ull << 32) + (1ull << 9)));
    EXPECT_EQ(uint64tof(U((1u << 24) + 1)), float(1u << 24));  // below 2^32: ties to even
    EXPECT_EQ(int64tof(I(kMin)), -9223372036854775808.0f);
}

TEST(Int64Conversions, FromFloatRoundsHalfAwayAndSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two inputs catch rounding done by adding 0.5 and truncating. 0.49999999999999994 + 0.5
    // becomes 1.0 in double arithmetic and would give 1 instead of 0, and 2^52 + 1 plus 0.5
    // becomes 2^52 + 2. Values out of range stop at the nearer limit, and a NaN gives the maximum.
    struct Case {
        double d;
        std::int64_t want;
    } signedCases[] = {
        {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {0.49999999999999994, 0}, {1e19, kMax}, {-1e19, kMin},
        {9223372036854775808.0, kMax}, {-9223372036854775808.0, kMin}, {nan, kMax}, {-inf, kMin},
        {4503599627370497.0, 4503599627370497LL},
    };
    for (const auto& c : signedCases) EXPECT_EQ(H(dtoint64(c.d)), c.want) << c.d;
    // The unsigned conversion works on the magnitude and drops the sign, so -2.5 gives 3 rather
    // than 0.
    struct UCase {
        double d;
        std::uint64_t want;
    } unsignedCases[] = {
        {0.4, 0}, {0.5, 1}, {-2.5, 3}, {18446744073709551616.0, ~0ull}, {inf, ~0ull}, {nan, ~0ull},
        {1e19, 10000000000000000000ull},
    };
    for (const auto& c : unsignedCases) EXPECT_EQ(qzl_u64(dtouint64(c.d)), c.want) << c.d;
    EXPECT_EQ(H(ftoint64(-1.5f)), -2);
    EXPECT_EQ(qzl_u64(ftouint64(1e30f)), ~0ull);
}

TEST(FpClassify, FrameworkConventionsForInfinityAndNotANumber) {
    // Besides the IEEE special values, finite numbers have reserved meanings. A narrow band around
    // 9.91e37 of either sign is a quiet NaN: 9.9099e37 and 9.9101e37 are inside it, 9.9102e37 is
    // already infinity. Other magnitudes from 9.9e37 up are infinities with their sign, while
    // 9.8e37 is still an ordinary number.
    struct Case {
        double v;
        Qzl_FPClass want;
    } cases[] = {
        {9.91e37, QZL_FPCLASS_QNAN},
        {-9.91e37, QZL_FPCLASS_QNAN},
        {9.9099e37, QZL_FPCLASS_QNAN},
        {9.9101e37, QZL_FPCLASS_QNAN},
        {9.9102e37, QZL_FPCLASS_PLUS_INF},
        {9.9e37, QZL_FPCLASS_PLUS_INF},
        {-9.9e37, QZL_FPCLASS_MINUS_INF},
        {1e38, QZL_FPCLASS_PLUS_INF},
        {9.8e37, QZL_FPCLASS_PLUS_NORM},
        {-1.0, QZL_FPCLASS_MINUS_NORM},
        {0.0, QZL_FPCLASS_PLUS_ZERO},
        {-0.0, QZL_FPCLASS_MINUS_ZERO},
        {5e-324, QZL_FPCLASS_PLUS_DENORM},
        {-5e-324, QZL_FPCLASS_MINUS_DENORM},
        {std::numeric_limits<double>::infinity(), QZL_FPCLASS_PLUS_INF},
        {-std::numeric_limits<double>::infinity(), QZL_FPCLASS_MINUS_INF},
        {std::numeric_limits<double>::quiet_NaN(), QZL_FPCLASS_QNAN},
        {std::numeric_limits<double>::signaling_NaN(), QZL_FPCLASS_SNAN},
    };
    for (const auto& c : cases) EXPECT_EQ(qzl_fpclassify(c.v), c.want) << c.v;
    EXPECT_TRUE(qzl_isnan(9.91e37));
    EXPECT_FALSE(qzl_isnan(9.9e37));
    EXPECT_TRUE(qzl_isinf(-9.9e37));
    EXPECT_FALSE(qzl_isinf(1.0));
}

TEST(Bcd, ToIntegerRoundsByFirstDroppedDigitAndSaturates) {
    // Only the first digit after the units decides the rounding: 0.49 drops a 4 and gives 0, 0.05
    // drops a 0 and gives 0, 2.5 drops a 5 and gives 3. The largest unsigned value has 20 digits,
    // as do 1.5e19, which fits, and 1.9e19, which does not, so a digit count alone cannot detect
    // overflow.
    struct Case {
        const char* what;
        Qzl_BCD b;
        std::uint64_t want;
    } cases[] = {
        {"0.5", int64Bcd("5", -16), 1},
        {"0.49", int64Bcd("49", -16), 0},
        {"0.05", int64Bcd("5", -17), 0},
        {"2.5", int64Bcd("25", -15), 3},
        {"123", int64Bcd("123", -13), 123},
        {"1.5e19", int64Bcd("15", 4), 15000000000000000000ull},
        {"1.9e19 wraps", int64Bcd("19", 4), ~0ull},
        {"2.5e19", int64Bcd("25", 4), ~0ull},
        {"1e20", int64Bcd("1", 5), ~0ull},
        {"negative ignored", int64Bcd("7", -15, true), 7},
    };
    for (const auto& c : cases) EXPECT_EQ(qzl_u64(bcdtouint64(&c.b)), c.want) << c.what;

    // 9.3e18 fits in 64 unsigned bits but exceeds the signed maximum of about 9.22e18, so it tests
    // the signed limit itself.
    Qzl_BCD big = int64Bcd("93", 3), nbig = int64Bcd("93", 3, true), n = int64Bcd("25", -15, true);
    EXPECT_EQ(H(bcdtoint64(&big)), kMax);
    EXPECT_EQ(H(bcdtoint64(&nbig)), kMin);
    EXPECT_EQ(H(bcdtoint64(&n)), -3);
    Qzl_BCD b3 = int64Bcd("3", -6), nb3 = int64Bcd("3", -6, true);  // 3 * 10^9
    EXPECT_EQ(bcdtol(&b3), 0x7FFFFFFF);
    // The 32-bit conversion saturates symmetrically: the negative limit is -0x7FFFFFFF, one above
    // the type's minimum.
    EXPECT_EQ(bcdtol(&nb3), -0x7FFFFFFF);
}

TEST(Bcd, FromIntegerLeftAlignsAndRoundsTo16Digits) {
    Qzl_BCD b;
    uint64tobcd(U(~0ull), &b);
    // 2^64 - 1 and 2^64 differ only in the twentieth digit. Cut to 16 digits both drop a tail
    // starting with 1, round down and become the same record.
    EXPECT_TRUE(sameBcd(b, p2to64));
    EXPECT_EQ(p2to64.exponent, 4);
    EXPECT_EQ(digitsOf(p2to64), "1844674407370955");

    // 99999999999999995 has 17 digits, and dropping the final 5 rounds up. The carry runs through
    // all sixteen nines, so the mantissa restarts at 1 and the exponent rises from 1 to 2.
    uint64tobcd(U(100000000000000000ull - 5), &b);
    EXPECT_EQ(digitsOf(b), "1000000000000000");
    EXPECT_EQ(b.exponent, 2);

    uint64tobcd(U(123), &b);
    EXPECT_EQ(digitsOf(b), "1230000000000000");
    EXPECT_EQ(b.exponent, -13);

    uint64tobcd(U(0), &b);
    EXPECT_TRUE(sameBcd(b, bcdzero));

    uint64tobcd(U(12345678901234567ull), &b);  // 17 digits, last one rounds up
    EXPECT_EQ(digitsOf(b), "1234567890123457");
    EXPECT_EQ(b.exponent, 1);

    int64tobcd(I(-123), &b);
    EXPECT_NE(b.sign, 0);
    EXPECT_EQ(digitsOf(b), "1230000000000000");

    // The magnitude 9223372036854775808 loses its last three digits; the first of them, 8, rounds
    // the kept 775 up to 776.
    int64tobcd(I(kMin), &b);
    EXPECT_NE(b.sign, 0);
    EXPECT_EQ(digitsOf(b), "9223372036854776");
    EXPECT_EQ(b.exponent, 3);

    ultobcd(4294967295u, &b);
    EXPECT_EQ(digitsOf(b), "4294967295000000");
    EXPECT_EQ(b.exponent, -6);
    // The 32-bit minimum has a magnitude of 2147483648, one more than the type's maximum, and must
    // come out without wrapping.
    ltobcd(std::numeric_limits<Qzl_Int32>::min(), &b);
    EXPECT_NE(b.sign, 0);
    EXPECT_EQ(digitsOf(b), "2147483648000000");
}

TEST(Bcd, DoubleConversionsRoundTrip) {
    Qzl_BCD b = int64Bcd("25", -15);
    EXPECT_EQ(bcdtod(&b), 2.5);
    b = int64Bcd("123", -13, true);
    EXPECT_EQ(bcdtod(&b), -123.0);
    b = int64Bcd("1", -315);  // 1e-300: needs the split division
    EXPECT_DOUBLE_EQ(bcdtod(&b), 1e-300);
    EXPECT_EQ(bcdtod(&bcdzero), 0.0);

    dtobcd(123.456, &b);
    EXPECT_EQ(digitsOf(b), "1234560000000000");
    EXPECT_EQ(b.exponent, -13);
    EXPECT_EQ(bcdtod(&b), 123.456);

    // Sign and size are stored apart: the leading 1 stands for 10^15 in the mantissa, so 0.001
    // needs the exponent -18.
    dtobcd(-0.001, &b);
    EXPECT_NE(b.sign, 0);
    EXPECT_EQ(digitsOf(b), "1000000000000000");
    EXPECT_EQ(b.exponent, -18);

    // These values must survive the round trip bit for bit. The next loop uses EXPECT_DOUBLE_EQ,
    // which allows 4 units in the last place.
    for (double v : {1.0, 0.1, -42.125, 50.0, 123456789.0123}) {
        dtobcd(v, &b);
        EXPECT_EQ(bcdtod(&b), v) << v;
    }
    for (double v : {0.000123, 1e-300, 6.02214076e23, 9.91e37, 1e300}) {  // scaled by a power-of-ten product
        dtobcd(v, &b);
        EXPECT_DOUBLE_EQ(bcdtod(&b), v) << v;
    }
    dtobcd(0.0, &b);
    EXPECT_TRUE(sameBcd(b, bcdzero));
}

// Whole numbers up to 17 digits come out exact below 2^53 and, above it, with
// the halfway case rounded up in magnitude, as the integer conversion rounds;
// so do 16 significant digits with a fraction before their power of ten.
TEST(Bcd, WholeNumbersAndSixteenDigitsRoundAsTheIntegerConversion) {
    struct Case {
        const char* digits;
        int exponent;
        bool negative;
        double want;
    } cases[] = {
        {"125", -9, false, 1250000.0},                           // 7 digits, trailing zeros
        {"9", 1, true, -9e16},                                   // 17 digits, one significant
        {"1234567890123456", 1, false, 12345678901234560.0},     // 17 digits, 16 significant
        {"9007199254740993", 0, false, 9007199254740994.0},      // 2^53 + 1: the half goes up
        {"9007199254740993", 0, true, -9007199254740994.0},      // in magnitude
        {"9007199254740993", -1, false, 0.0},  // set below
        {"1", -15, false, 1.0},
    };
    // The index refers to the sixth row, so new rows belong after it. The product is formed in
    // double arithmetic because the result is rounded twice: ...993 goes to ...994 first, and
    // scaling by 0.1 rounds again.
    cases[5].want = 9007199254740994.0 * 0.1;  // the rounded digits, then their power of ten
    for (const auto& c : cases) {
        Qzl_BCD b = int64Bcd(c.digits, c.exponent, c.negative);
        EXPECT_EQ(bcdtod(&b), c.want) << c.digits << "E" << c.exponent;
    }
}

TEST(Bcd, PowersOfTenAndMostSignificantDigit) {
    EXPECT_EQ(getPower10(0), 1.0);
    EXPECT_EQ(getPower10(5), 1e5);
    EXPECT_EQ(getPower10(-5), 1e-5);
    EXPECT_DOUBLE_EQ(getPower10(100), 1e100);
    EXPECT_DOUBLE_EQ(getPower10(-100), 1e-100);
    // The result is the floor of the decimal logarithm of the magnitude: 0.01 gives -2, 0.0099
    // drops to -3, and the sign of -5e7 has no effect.
    struct Case {
        double v;
        int want;
    } cases[] = {{1.0, 0}, {9.99, 0}, {10.0, 1}, {123.456, 2}, {0.01, -2}, {0.0099, -3}, {-5e7, 7}, {1e300, 300}};
    for (const auto& c : cases) EXPECT_EQ(MSDpwr10(c.v), c.want) << c.v;
}

TEST(Bcd, TextAndExtendedRecords) {
    Qzl_BCD b;
    // Leading zeros take no mantissa places, and the point and the written exponent are merged:
    // 12.5E2 is 1250, stored as 1.25 * 10^15 with exponent -12.
    atobcd("-0012.5E2", &b);
    EXPECT_NE(b.sign, 0);
    EXPECT_EQ(digitsOf(b), "1250000000000000");
    EXPECT_EQ(b.exponent, -12);
    EXPECT_EQ(bcdtod(&b), -1250.0);
    atobcd("+3.25e-1", &b);
    EXPECT_EQ(bcdtod(&b), 0.325);

    // The extension digits continue the number after the sixteenth place. With exponent 1 the
    // mantissa ends at the tens, and the extra 7 fills the units.
    Qzl_UInt8 ext7[] = {7};
    Qzl_EBCD e{int64Bcd("1234567890123456", 1), {ext7, 1}};
    Qzl_UInt64 u;
    EXPECT_EQ(ebcdtouint64(&u, &e), hap_OK);
    EXPECT_EQ(qzl_u64(u), 12345678901234567ull);
    // Block 1 is the extension as a record of its own, weighted by its place in the whole number:
    // the exponent falls by 16, from 1 to -15, so the block is worth 7.
    Qzl_BCD block = ebcdtobcd(&e, 1);
    EXPECT_EQ(digitsOf(block), "7000000000000000");
    EXPECT_EQ(block.exponent, -15);

    Qzl_UInt8 ext1616[] = {1, 6, 1, 6};  // 18446744073709551616 = 2^64
    Qzl_EBCD over{int64Bcd("1844674407370955", 4), {ext1616, 4}};
    EXPECT_EQ(ebcdtouint64(&u, &over), hap_argOutOfRange);
    EXPECT_EQ(qzl_u64(u), ~0ull);

    // A negative value has no unsigned counterpart, so it is reported and stops at 0, not at its
    // magnitude as in bcdtouint64.
    Qzl_EBCD neg{int64Bcd("5", -15, true), {nullptr, 0}};
    EXPECT_EQ(ebcdtouint64(&u, &neg), hap_argOutOfRange);
    EXPECT_EQ(qzl_u64(u), 0u);

    Qzl_Int64 i;
    // 807 and 808 complete 2^63 - 1 and 2^63. The last digit therefore decides: 808 is out of
    // range for a positive record but exactly the minimum for a negative one.
    Qzl_UInt8 ext807[] = {8, 0, 7}, ext808[] = {8, 0, 8};
    Qzl_EBCD maxRec{int64Bcd("9223372036854775", 3), {ext807, 3}};
    EXPECT_EQ(ebcdtoint64(&i, &maxRec), hap_OK);
    EXPECT_EQ(H(i), kMax);
    Qzl_EBCD overRec{int64Bcd("9223372036854775", 3), {ext808, 3}};
    EXPECT_EQ(ebcdtoint64(&i, &overRec), hap_argOutOfRange);
    EXPECT_EQ(H(i), kMax);
    Qzl_EBCD minRec{int64Bcd("9223372036854775", 3, true), {ext808, 3}};
    EXPECT_EQ(ebcdtoint64(&i, &minRec), hap_OK);
    EXPECT_EQ(H(i), kMin);
    Qzl_EBCD sat{int64Bcd("1", 5), {nullptr, 0}};
    EXPECT_EQ(ebcdtoint64(&i, &sat), hap_argOutOfRange);
    EXPECT_EQ(H(i), kMax);
}

TEST(FrameworkConversions, BcdToFloatChecksTheScaledExponent) {
    Qzl_BCD b = int64Bcd("1", 290);
    Qzl_Float64 r = -1.0;
    // A refused conversion leaves r alone, but the scaling has already been added to the record,
    // 290 + 3 = 293. The record is changed on success too, so it must be rebuilt before it is used
    // again.
    EXPECT_EQ(cvt_BCD2Float64(&b, &r, 3), 1);
    EXPECT_EQ(r, -1.0);
    EXPECT_EQ(b.exponent, 293);

    b = int64Bcd("25", -15);
    EXPECT_EQ(cvt_BCD2Float64(&b, &r, 2), 0);
    EXPECT_EQ(r, 250.0);
    EXPECT_EQ(b.exponent, -13);

    EXPECT_EQ(cvt_Float642BCD(2.5, &b), 0);
    EXPECT_EQ(digitsOf(b), "2500000000000000");
}

TEST(FrameworkConversions, ExponentFormatter) {
    // mant counts the digit before the point, so 6 gives five decimals. res is the power of ten of
    // the last digit kept and digRes caps the significant digits; places cut off by either print
    // as 0. Rounding can carry into the exponent: 9.99996 at 10^-4 becomes 10.0000 and prints as
    // +1.00000E+01.
    struct Case {
        double v;
        int mant, exp, res, digRes;
        const char* want;
    } cases[] = {
        {123.456, 6, 2, -3, 5, "+1.23460E+02"},
        {9.99996, 6, 2, -4, 6, "+1.00000E+01"},
        {0.0004, 6, 2, -3, 6, "+0.00000E+00"},       // every digit below the resolution
        {-2.5, 3, 1, 0, 9, "-3.00E+0"},              // half away from zero at the units digit
        {-2.5, 3, 0, 0, 9, "-3.00E+0"},              // exp clamped to 1
        {1234.5, 6, 3, -9, 4, "+1.23500E+003"},      // dig_res limits the digits
        {0.0, 4, 2, -9, 9, "+0.000E+00"},
        {1.5, 1, 2, -9, 9, "+1.5E+00"},              // mant clamped to 2
    };
    for (const auto& c : cases) {
        char buf[64];
        // The filler makes a missing terminator visible, since stray x characters would follow the
        // text and fail the comparison.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(cvt_Float642String(c.v, buf, c.mant, c.exp, c.res, c.digRes), 0);
        EXPECT_STREQ(buf, c.want) << c.v << " mant " << c.mant;
    }
    char buf[64];
    // Infinity prints as a bare word, without padding to the mantissa or exponent width.
    cvt_Float642String(std::numeric_limits<double>::infinity(), buf, 6, 2, -3, 5);
    EXPECT_STREQ(buf, "+INF");
}

}  // namespace
