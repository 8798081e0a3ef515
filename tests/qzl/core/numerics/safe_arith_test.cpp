// Safe arithmetic: saturation, rounding of divisions and scalings, division by
// zero, float flushing, the guarded float functions and the multiplier/offset
// steps.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "fake_istate.h"
#include "qzl/core/int64.h"
#include "qzl/core/safe_arith.h"

namespace {

// Pins the result and the status of arithmetic that stops at a type's limits instead of wrapping
// or producing infinity. The integer and double tables name an operation, and a switch sends each
// row to the matching function before both outcomes are checked. The last test drives the
// multiplier and offset steps, which fetch their operands through the state vector handle that
// FakeIstate provides. Throughout, the output is checked on failure as well, because callers still
// receive a value then.
constexpr Qzl_Int32 MIN32 = std::numeric_limits<Qzl_Int32>::min();
constexpr Qzl_Int32 MAX32 = std::numeric_limits<Qzl_Int32>::max();
constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
constexpr Qzl_Happening ARITH_OK = hap_OK, ARITH_OOR = hap_argOutOfRange, DIV0 = hap_SCUMDivByZero;

// For SCALE the second operand is a power-of-ten exponent, narrowed to Qzl_Int16 at the call; for
// the others it is a plain operand.
enum Op { MUL, DIV, ADD, SUB, SCALE };

TEST(SafeArithI32, TableOfCases) {
    // Inexact quotients and down-scalings round to nearest with halves away from zero: -7 / 2 is
    // -4, -4 / 3 is -1, and 15 scaled by -1 is 2. Overflow gives the limit on the result's side
    // with ARITH_OOR, while a zero divisor passes the dividend through with DIV0. Scaling
    // 214748364 by ten still fits, but one more would be 2147483650, past MAX32. Zero scales to
    // zero for any exponent shown, without an error.
    struct Case {
        Op op;
        Qzl_Int32 a, b;
        Qzl_Int32 want;
        Qzl_Happening hap;
    } cases[] = {
        {SCALE, 15, -1, 2, ARITH_OK},          {SCALE, -15, -1, -2, ARITH_OK},
        {SCALE, 14, -1, 1, ARITH_OK},          {SCALE, MIN32, -1, -214748365, ARITH_OK},
        {SCALE, MAX32, -1, 214748365, ARITH_OK}, {SCALE, 214748365, 1, MAX32, ARITH_OOR},
        {SCALE, 214748364, 1, 2147483640, ARITH_OK}, {SCALE, 5, 10, MAX32, ARITH_OOR},
        {SCALE, -5, 10, MIN32, ARITH_OOR},     {SCALE, 5, -10, 0, ARITH_OK},
        {SCALE, -214748365, 1, MIN32, ARITH_OOR}, {SCALE, 0, 5, 0, ARITH_OK},
        {SCALE, 7, 0, 7, ARITH_OK},            {SCALE, 2500, 3, 2500000, ARITH_OK},
        {DIV, 7, 0, 7, DIV0},            {DIV, -7, 2, -4, ARITH_OK},
        {DIV, 7, -2, -4, ARITH_OK},            {DIV, 7, 2, 4, ARITH_OK},
        {DIV, -5, 3, -2, ARITH_OK},            {DIV, -4, 3, -1, ARITH_OK},
        {DIV, MIN32, -1, MAX32, ARITH_OOR},    {DIV, MIN32, 2, -1073741824, ARITH_OK},
        {DIV, MAX32, 2, 1073741824, ARITH_OK}, {DIV, MAX32, -2, -1073741824, ARITH_OK},
        {DIV, MIN32, MIN32, 1, ARITH_OK},      {DIV, 0, 5, 0, ARITH_OK},
        {DIV, MIN32 + 1, MIN32, 1, ARITH_OK},
        {MUL, 1073741824, -2, MIN32, ARITH_OOR}, {MUL, -1073741824, 2, MIN32, ARITH_OK},
        {MUL, 65536, 65536, MAX32, ARITH_OOR}, {MUL, -65536, 65536, MIN32, ARITH_OOR},
        {MUL, -3, -4, 12, ARITH_OK},           {MUL, MIN32, -1, MAX32, ARITH_OOR},
        {MUL, 0, MIN32, 0, ARITH_OK},
        {ADD, MAX32, 1, MAX32, ARITH_OOR},     {ADD, MIN32, -1, MIN32, ARITH_OOR},
        {ADD, 5, -7, -2, ARITH_OK},            {ADD, 0, MIN32, MIN32, ARITH_OK},
        {SUB, 0, MIN32, MAX32, ARITH_OOR},     {SUB, MIN32, 1, MIN32, ARITH_OOR},
        {SUB, -1, MAX32, MIN32, ARITH_OK},     {SUB, 5, 7, -2, ARITH_OK},
    };
    for (const auto& c : cases) {
        // No row expects 12345, so a function that returns without writing its output fails the
        // check.
        Qzl_Int32 out = 12345;
        Qzl_Happening hap = ARITH_OK;
        switch (c.op) {
            case MUL: hap = scum_safeMulI32(&out, c.a, c.b); break;
            case DIV: hap = scum_safeDivI32(&out, c.a, c.b); break;
            case ADD: hap = scum_safeAddI32(&out, c.a, c.b); break;
            case SUB: hap = scum_safeSubI32(&out, c.a, c.b); break;
            case SCALE: hap = scum_safeScaleI32(&out, c.a, Qzl_Int16(c.b)); break;
        }
        EXPECT_EQ(out, c.want) << "op " << c.op << " " << c.a << ", " << c.b;
        EXPECT_EQ(hap, c.hap) << "op " << c.op << " " << c.a << ", " << c.b;
    }
    Qzl_Int32 p;
    // 10^9 is the largest power of ten in 32 signed bits; the next one saturates and reports it.
    EXPECT_EQ(scum_getPowerOfTenI32(&p, 9), ARITH_OK);
    EXPECT_EQ(p, 1000000000);
    EXPECT_EQ(scum_getPowerOfTenI32(&p, 10), ARITH_OOR);
    EXPECT_EQ(p, MAX32);
}

TEST(SafeArithI64, TableOfCases) {
    // 10^18 is the largest power of ten that fits. Scaling 1 by 19 therefore fails on the power
    // itself, while 10 by 18 fails only in the product. A scaling of -19 also has an
    // unrepresentable divisor, but the answer is simply 0 with ARITH_OK. MIN64 scaled by -1 is
    // -922337203685477580.8, which rounds away from zero to ...581.
    struct Case {
        Op op;
        std::int64_t a, b;
        std::int64_t want;
        Qzl_Happening hap;
    } cases[] = {
        {SCALE, 1, 18, 1000000000000000000LL, ARITH_OK}, {SCALE, 1, 19, MAX64, ARITH_OOR},
        {SCALE, 10, 18, MAX64, ARITH_OOR},   {SCALE, -10, 18, MIN64, ARITH_OOR},
        {SCALE, -15, -1, -2, ARITH_OK},      {SCALE, MIN64, -1, -922337203685477581LL, ARITH_OK},
        {SCALE, 5, -19, 0, ARITH_OK},        {SCALE, 2500000, -3, 2500, ARITH_OK},
        {DIV, MIN64, -1, MAX64, ARITH_OOR},  {DIV, -7, 2, -4, ARITH_OK},
        {DIV, 7, 0, 7, DIV0},          {DIV, MIN64, MIN64, 1, ARITH_OK},
        {DIV, MAX64, 2, 4611686018427387904LL, ARITH_OK},
        {MUL, 4611686018427387904LL, -2, MIN64, ARITH_OOR}, {MUL, 3000000000LL, 3000000000LL, 9000000000000000000LL, ARITH_OK},
        {MUL, 4000000000LL, 4000000000LL, MAX64, ARITH_OOR},
        {ADD, MAX64, 1, MAX64, ARITH_OOR},   {SUB, 0, MIN64, MAX64, ARITH_OOR},
        {SUB, 10000000, 1000000, 9000000, ARITH_OK},
    };
    for (const auto& c : cases) {
        // The table keeps native integers, which are packed into the pair type here and unpacked
        // again for the comparison.
        Qzl_Int64 out = qzl_mki64(12345), a = qzl_mki64(c.a), b = qzl_mki64(c.b);
        Qzl_Happening hap = ARITH_OK;
        switch (c.op) {
            case MUL: hap = scum_safeMulI64(&out, a, b); break;
            case DIV: hap = scum_safeDivI64(&out, a, b); break;
            case ADD: hap = scum_safeAddI64(&out, a, b); break;
            case SUB: hap = scum_safeSubI64(&out, a, b); break;
            case SCALE: hap = scum_safeScaleI64(&out, a, Qzl_Int16(c.b)); break;
        }
        EXPECT_EQ(qzl_i64(out), c.want) << "op " << c.op << " " << c.a << ", " << c.b;
        EXPECT_EQ(hap, c.hap) << "op " << c.op << " " << c.a << ", " << c.b;
    }
}

TEST(SafeArithF64, TableOfCases) {
    // Overflow stops at DBL_MAX with the result's sign. Products, quotients and scalings too small
    // for a normal double become 0 with ARITH_OK: 1e-300 * 1e-10 would be the subnormal 1e-310 but
    // must read 0.0. Addition does not flush, so 1e-320 + 0 is kept. 2.0 scaled by 308 overflows
    // although 10^308 itself is representable, and 0.0 scaled by 500 stays 0 although 10^500 is
    // not.
    struct Case {
        Op op;
        double a, b;
        double want;
        Qzl_Happening hap;
    } cases[] = {
        {MUL, 1e300, 1e10, DBL_MAX, ARITH_OOR},   {MUL, -1e300, 1e10, -DBL_MAX, ARITH_OOR},
        {MUL, -1e300, -1e10, DBL_MAX, ARITH_OOR}, {MUL, 1e-300, 1e-10, 0.0, ARITH_OK},
        {MUL, 3.0, 0.5, 1.5, ARITH_OK},           {MUL, 0.0, 1e308, 0.0, ARITH_OK},
        {DIV, 5.0, 0.0, 5.0, DIV0},         {DIV, 1e-300, 1e10, 0.0, ARITH_OK},
        {DIV, 3.0, 0.5, 6.0, ARITH_OK},           {DIV, 1e300, 1e-10, DBL_MAX, ARITH_OOR},
        {DIV, -10.0, 4.0, -2.5, ARITH_OK},
        {ADD, DBL_MAX, 1e300, DBL_MAX, ARITH_OOR}, {ADD, -DBL_MAX, -1e300, -DBL_MAX, ARITH_OOR},
        {ADD, 1e-320, 0.0, 1e-320, ARITH_OK},     {SUB, -DBL_MAX, 1e300, -DBL_MAX, ARITH_OOR},
        {SUB, DBL_MAX, -1e300, DBL_MAX, ARITH_OOR}, {SUB, 1.5, 0.25, 1.25, ARITH_OK},
        {SCALE, 1.0, 400, DBL_MAX, ARITH_OOR},    {SCALE, -1.0, 400, -DBL_MAX, ARITH_OOR},
        {SCALE, 1.0, -400, 0.0, ARITH_OK},        {SCALE, 2.5, 3, 2500.0, ARITH_OK},
        {SCALE, 2500.0, -3, 2.5, ARITH_OK},       {SCALE, 1e300, 10, DBL_MAX, ARITH_OOR},
        {SCALE, 2.0, 308, DBL_MAX, ARITH_OOR},    {SCALE, 1e-300, -10, 0.0, ARITH_OK},
        {SCALE, 0.0, 500, 0.0, ARITH_OK},
    };
    for (const auto& c : cases) {
        double out = 12345;
        Qzl_Happening hap = ARITH_OK;
        switch (c.op) {
            case MUL: hap = scum_safeMulF64(&out, c.a, c.b); break;
            case DIV: hap = scum_safeDivF64(&out, c.a, c.b); break;
            case ADD: hap = scum_safeAddF64(&out, c.a, c.b); break;
            case SUB: hap = scum_safeSubF64(&out, c.a, c.b); break;
            case SCALE: hap = scum_safeScaleF64(&out, c.a, Qzl_Int16(c.b)); break;
        }
        // The comparison is exact, so a result one unit off in the last place fails.
        EXPECT_EQ(out, c.want) << "op " << c.op << " " << c.a << ", " << c.b;
        EXPECT_EQ(hap, c.hap) << "op " << c.op << " " << c.a << ", " << c.b;
    }
    double p;
    EXPECT_EQ(scum_getPowerOfTenF64(&p, 309), ARITH_OOR);
    EXPECT_EQ(p, DBL_MAX);
    // The powers must equal the compiler's own literals exactly, so error accumulated over
    // repeated multiplication would show here.
    EXPECT_EQ(scum_getPowerOfTenF64(&p, 31), ARITH_OK);
    EXPECT_EQ(p, 1e31);
    EXPECT_EQ(scum_getPowerOfTenF64(&p, 64), ARITH_OK);
    EXPECT_EQ(p, 1e64);
}

TEST(SafeArithF32, SaturatesAtFloatLimits) {
    float out;
    // 10^39 is finite as a double but beyond FLT_MAX, about 3.4 * 10^38, so the limit applied has
    // to be that of float.
    EXPECT_EQ(scum_safeScaleF32(&out, 1.0f, 39), ARITH_OOR);
    EXPECT_EQ(out, FLT_MAX);
    EXPECT_EQ(scum_safeScaleF32(&out, 1.0f, -50), ARITH_OK);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(scum_safeMulF32(&out, 1e30f, 1e10f), ARITH_OOR);
    EXPECT_EQ(out, FLT_MAX);
    // The quotient 1e-40 would be a subnormal float, and it is flushed to 0 as in the double
    // version.
    EXPECT_EQ(scum_safeDivF32(&out, 1e-30f, 1e10f), ARITH_OK);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(scum_safeScaleF32(&out, 1.5f, 3), ARITH_OK);
    EXPECT_EQ(out, 1500.0f);
    EXPECT_EQ(scum_safeSubF32(&out, -FLT_MAX, 1e38f), ARITH_OOR);
    EXPECT_EQ(out, -FLT_MAX);
}

TEST(SafeArithF64, GuardedFunctionsLeaveTheArgumentOnFailure) {
    double out;
    // These functions do not saturate. Outside their domain they copy the argument to the output,
    // so the status is the only sign that no logarithm, power or root was taken.
    EXPECT_EQ(scum_safeLog10F64(&out, 0.0), ARITH_OOR);
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(scum_safeLog10F64(&out, -2.0), ARITH_OOR);
    EXPECT_EQ(out, -2.0);
    EXPECT_EQ(scum_safeLog10F64(&out, 1000.0), ARITH_OK);
    EXPECT_EQ(out, 3.0);
    EXPECT_EQ(scum_safePow10F64(&out, 309.0), ARITH_OOR);
    EXPECT_EQ(out, 309.0);
    // An exponent that is too negative is rejected as well, unlike scaling, where underflow
    // quietly gives 0.
    EXPECT_EQ(scum_safePow10F64(&out, -309.0), ARITH_OOR);
    EXPECT_EQ(scum_safePow10F64(&out, 0.0), ARITH_OK);
    EXPECT_EQ(out, 1.0);
    EXPECT_EQ(scum_safePow10F64(&out, 2.0), ARITH_OK);
    // The tolerance leaves room for a power computed in floating point, while an exponent of 0
    // must give exactly 1.
    EXPECT_NEAR(out, 100.0, 1e-12);
    EXPECT_EQ(scum_safeSqrtF64(&out, -4.0), ARITH_OOR);
    EXPECT_EQ(out, -4.0);
    EXPECT_EQ(scum_safeSqrtF64(&out, 6.25), ARITH_OK);
    EXPECT_EQ(out, 2.5);
}

TEST(MultOffsetSteps, ReadTheirStateVariables) {
    FakeIstate is;
    Scum_Handle hand{};
    hand.isHandle = is.handle();
    // The type tag must match the template argument, because the fake copies sizeof(T) bytes into
    // a destination the step chose from the tag.
    Scum_IsidRef mult = is.add<Qzl_Int64>(QZL_TYPE_I64, qzl_mki64(2));
    Scum_IsidRef offs = is.add<Qzl_Int64>(QZL_TYPE_I64, qzl_mki64(1000000));
    Scum_IsidRef both[] = {mult, offs};
    // The combined step takes the multiplier from position 0 and the addend from position 1; the
    // last member says how many references may be used.
    Scum_MultOffsetStruct moff{scum_moffI64WithI64, both, 2};
    Qzl_Int64 in = qzl_mki64(10000000), out;

    // SCUM_IN undoes what SCUM_OUT does, so the order of operations flips as well: subtract before
    // dividing on the way in, multiply before adding on the way out.
    EXPECT_EQ(scum_moffI64WithI64(&hand, &out, &in, SCUM_IN, &moff, 6), ARITH_OK);
    EXPECT_EQ(qzl_i64(out), 4500000);  // (10000000 - 1000000) / 2
    EXPECT_EQ(scum_moffI64WithI64(&hand, &out, &in, SCUM_OUT, &moff, 6), ARITH_OK);
    EXPECT_EQ(qzl_i64(out), 21000000);  // 10000000 * 2 + 1000000
    EXPECT_EQ(scum_multI64WithI64(&hand, &out, &in, SCUM_IN, &moff, 6), ARITH_OK);
    EXPECT_EQ(qzl_i64(out), 5000000);
    // An offset step on its own reads its addend from position 0. The array shared with the
    // combined step has the multiplier 2 there, hence 10000000 + 2.
    EXPECT_EQ(scum_offsI64WithI64(&hand, &out, &in, SCUM_OUT, &moff, 6), ARITH_OK);  // the addend of offs is position 0
    EXPECT_EQ(qzl_i64(out), 10000002);

    // Only one identifier named: the addend cannot be read, the value passes.
    Scum_MultOffsetStruct onlyOne{scum_moffI64WithI64, both, 1};
    // The multiplier at position 0 could be read, but no half-applied result appears: the output
    // is the untouched input.
    EXPECT_EQ(scum_moffI64WithI64(&hand, &out, &in, SCUM_IN, &onlyOne, 6), hap_SCUMISReadFail);
    EXPECT_EQ(qzl_i64(out), 10000000);

    // A saturating first operation is the output.
    Qzl_Int64 huge = qzl_mki64(MAX64 - 1);
    // Doubling MAX64 - 1 overflows, and the status of that first operation must reach the caller.
    EXPECT_EQ(scum_moffI64WithI64(&hand, &out, &huge, SCUM_OUT, &moff, 6), ARITH_OOR);
    EXPECT_EQ(qzl_i64(out), MAX64);

    // A multiplier of 0 going in divides by zero and passes the dividend.
    Scum_IsidRef zero = is.add<Qzl_Float64>(QZL_TYPE_F64, 0.0);
    Scum_MultOffsetStruct fmult{scum_multF64WithF64, &zero, 1};
    double fin = 7.5, fout;
    EXPECT_EQ(scum_multF64WithF64(&hand, &fout, &fin, SCUM_IN, &fmult, 0), DIV0);
    EXPECT_EQ(fout, 7.5);

    // The multiplier's stored type is independent of the value's: a 16-bit -4 is applied to the
    // double 7.5, giving -30.
    Scum_IsidRef i16 = is.add<Qzl_Int16>(QZL_TYPE_I16, Qzl_Int16(-4));
    Scum_MultOffsetStruct m16{scum_multF64WithI16, &i16, 1};
    EXPECT_EQ(scum_multF64WithI16(&hand, &fout, &fin, SCUM_OUT, &m16, 0), ARITH_OK);
    EXPECT_EQ(fout, -30.0);

    // No state vector registered.
    Scum_Handle bare{};
    // With a value-initialized handle the failure is reported as a read failure, and the input
    // still reaches the output.
    EXPECT_EQ(scum_multI64WithI64(&bare, &out, &in, SCUM_OUT, &moff, 6), hap_SCUMISReadFail);
    EXPECT_EQ(qzl_i64(out), 10000000);
}

}  // namespace
