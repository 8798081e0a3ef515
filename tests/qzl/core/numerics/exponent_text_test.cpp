// The exponent formatter against the printf-based one it replaced: the same
// text, byte for byte, over a table of edge values and a few million random
// doubles, at the responses' settings and at others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "qzl/core/int64.h"
#include "tests/support/printf_exponent_text.h"

namespace {

struct Settings {
    int mant, exp, res, digRes;
};

// The responses' settings first (every significant-digit count a response
// asks for), then the clamps and resolutions that round inside the digits.
constexpr Settings kSettings[] = {
    {9, 3, -308, 15}, {9, 3, -308, 9}, {9, 3, -308, 5}, {9, 3, -308, 1}, {9, 3, -308, 0},
    {6, 2, -3, 5},    {6, 2, -4, 6},   {3, 1, 0, 9},    {3, 0, 0, 9},    {6, 3, -9, 4},
    {1, 2, -9, 9},    {17, 3, -308, 20}, {32, 4, -400, 40}, {12, 4, 2, 30},  {2, 1, 5, 1},
};

std::string ours(double v, const Settings& s) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(cvt_Float642String(v, text, s.mant, s.exp, s.res, s.digRes), 0);
    return text;
}

std::string reference(double v, const Settings& s) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    reference::printfExponentText(v, text, s.mant, s.exp, s.res, s.digRes);
    return text;
}

double fromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(ExponentText, EdgeValuesReadAsBefore) {
    using L = std::numeric_limits<double>;
    const double values[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 2.5, -2.5, 0.125, 1.25e-3, 9.5, 99.5, 999999999.5, 9.999999995,
        9.9999999949, 1e-308, 2.2250738585072014e-308, L::denorm_min(), -L::denorm_min(), L::min(), L::max(),
        -L::max(), L::epsilon(), 1e308, 9.999999999e307, 1e22, 1e23, 123456789.0, 1234567890.0, 0.1, 0.3,
        1.0 / 3.0, -2.0 / 3.0, 1e-5, 4.35e-9, 1.2345678949999999e-3, 9.91e37, 9.9e37, -9.9e37, 1e100, 5e-324,
        L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(),
    };
    for (const Settings& s : kSettings)
        for (double v : values)
            EXPECT_EQ(ours(v, s), reference(v, s)) << v << " mant " << s.mant << " res " << s.res << " digRes "
                                                    << s.digRes;
}

TEST(ExponentText, RandomDoublesReadAsBefore) {
    std::mt19937_64 rng(20260101);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> decade(-40, 40);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kSettings) - 1);
    int mismatches = 0;
    constexpr long kDraws = 2'000'000;
    for (long i = 0; i < kDraws && mismatches < 10; ++i) {
        // Any bit pattern (every exponent, subnormals, NaNs), and readings
        // a meter gives (a few digits, near the decades).
        double v = i % 2 ? fromBits(bits(rng)) : std::round(mantissa(rng) * 1e4) / 1e4 * std::pow(10.0, decade(rng));
        const Settings& s = i % 4 < 2 ? kSettings[0] : kSettings[pick(rng)];
        std::string got = ours(v, s), want = reference(v, s);
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << std::hexfloat << v << " mant " << s.mant << ": " << got << " != " << want;
        }
    }
}

}  // namespace
