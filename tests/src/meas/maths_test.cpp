// Numeric helpers: bit search, rounding, the table logarithm, watts/dBm and
// PCHIP (shape preservation, extrapolation, the shared lock).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/int64.h"
#include "src/meas/maths.h"

namespace {

// The search starts at the given shift and halves it, so a shift of 8 reaches at most 8+4+2+1 =
// 15: bit 16 of 0x10000 is reported as 15. With no bit set the result is -1.
TEST(MathsTest, FindHighestBitSearchesWithinTheGivenShift) {
    struct Case { uint32_t data; uint8_t shift; int bit; } cases[] = {
        {0, 16, -1}, {1, 16, 0}, {0x80000000u, 16, 31}, {0x10000, 8, 15}, {0x1234, 16, 12}, {0xFFFF, 8, 15},
        {3, 8, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(findHighestBit(c.data, c.shift), c.bit) << c.data;
}

TEST(MathsTest, RoundingTakesHalvesUpwards) {
    struct Case { int32_t value; uint8_t bits; int32_t result; } cases[] = {
        {5, 1, 3}, {-5, 1, -2}, {6, 2, 2}, {5, 2, 1}, {-6, 2, -1}, {7, 3, 1},
    };
    for (const auto& c : cases) {
        // Equivalent to adding half a unit before an arithmetic shift: 5 by 1 bit is 6 >> 1 = 3,
        // and -5 is -4 >> 1 = -2. Halves thus move towards plus infinity, not away from zero.
        EXPECT_EQ(round32(c.value, c.bits), c.result) << c.value << " " << int(c.bits);
        EXPECT_EQ(qzl_i64(round64(qzl_mki64(c.value), c.bits)), c.result);
    }
    EXPECT_EQ(qzl_i64(round64(qzl_mki64(int64_t(3) << 40), 40)), 3);
}

TEST(MathsTest, LinearInterpolationWrapsTheDifferenceAndShiftsTheBase) {
    // Halfway down from 300 to 100 with 8 fraction bits.
    EXPECT_EQ(qzl_i64(linear_interpolation(qzl_mki64(128), 300, 100, 8, 0)), 200);
    // At fraction 0 only the base remains, shifted left by the last argument.
    EXPECT_EQ(qzl_i64(linear_interpolation(qzl_mki64(0), 7, 9, 8, 4)), 7 << 4);
}

TEST(MathsTest, LogTableHoldsTheFloorOfTheLogarithm) {
    for (int i = 0; i <= 512; ++i)
        EXPECT_EQ(log_table[i], uint32_t(std::floor(100000 * std::log10(1024.0 / (512 + i))))) << i;
}

TEST(MathsTest, LogLookupAgainstTheLogarithm) {
    const float F = 19.9f;
    // Full scale is 2^47, which maps to F, and each halving costs about 3.0103 dB. A reading of 1
    // lies 47 halvings down, and 0 is placed one further step below it instead of at minus
    // infinity.
    EXPECT_NEAR(log_lookup(qzl_mki64(0), F), F - 144.49429796208, 1e-9);
    EXPECT_NEAR(log_lookup(qzl_mki64(1), F), F - 141.48399800544, 1e-9);
    // 3.0102 and not 3.0103, because the table entry for log10(2) is floored to 30102.
    EXPECT_NEAR(log_lookup(qzl_mki64(int64_t(1) << 46), F), F - 3.0102, 1e-9);
    EXPECT_NEAR(log_lookup(qzl_mki64((int64_t(1) << 47) - 1), F), F, 1e-9);
    for (int64_t x : {int64_t(1000), int64_t(123456789), int64_t(987654321012), (int64_t(1) << 46) + 12345}) {
        double exact = F + 10 * std::log10(double(x) / std::ldexp(1.0, 47));
        EXPECT_NEAR(log_lookup(qzl_mki64(x), F), exact, 2.5e-4) << x;   // table floor plus interpolation
    }
}

TEST(MathsTest, WattsAndDbm) {
    // Zero has no logarithm and gets the fixed value -270; a negative power is converted by its
    // magnitude.
    EXPECT_DOUBLE_EQ(cvtWattsToDbm(0), -270);
    EXPECT_NEAR(cvtWattsToDbm(0.001), 0, 1e-12);
    EXPECT_NEAR(cvtWattsToDbm(-0.001), 0, 1e-12);
    EXPECT_DOUBLE_EQ(cvtDbmToWatts(0), 0.001);
    EXPECT_NEAR(cvtDbmToWatts(20), 0.1, 1e-15);
}

TEST(MathsTest, NearestPowerOfTwoTiesGoLow) {
    struct Case { int x, p; } cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 4}, {6, 4}, {7, 8}, {12, 8}, {13, 16}, {0, 1},
                                         {-5, 1}, {1 << 30, 1 << 30}};
    // 3 lies midway between 2 and 4, and 6 between 4 and 8: both go down, while 7 goes up to 8.
    // Zero and negative values give 1.
    for (const auto& c : cases) EXPECT_EQ(nearestPowerOfTwo(c.x), c.p) << c.x;
}

class PchipTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        // The global object outlives a test but its semaphore belongs to that test's kernel, so it
        // is rebuilt once the new kernel is up.
        delete pchip;
        pchip = nullptr;
        pchipCreate();
    }
    void TearDown() override { kernelShutdown(); }
};

TEST_F(PchipTest, TwoKnotsInterpolateLinearlyAndExtrapolate) {
    double x[] = {1, 3}, y[] = {10, 20}, u[] = {0, 1, 2, 3, 5}, v[5];
    pchip->pchip(x, y, 2, u, 5, v);
    const double want[] = {5, 10, 15, 20, 30};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(v[i], want[i]);
    float xf[] = {1, 3}, yf[] = {10, 20}, uf[] = {2}, vf[1];
    pchip->pchip32(xf, yf, 2, uf, 1, vf);
    EXPECT_FLOAT_EQ(vf[0], 15);
}

TEST_F(PchipTest, MonotoneDataStayMonotoneAndTurningPointsDoNotOvershoot) {
    double x[] = {0, 1, 2, 3, 4, 5}, y[] = {0, 1, 1.1, 5, 9, 9.2};
    std::vector<double> u, v(501);
    for (int i = 0; i <= 500; ++i) u.push_back(i / 100.0);
    pchip->pchip(x, y, 6, u.data(), 501, v.data());
    for (int i = 1; i <= 500; ++i) EXPECT_GE(v[i], v[i - 1]) << u[i];
    // Peak at knot 2: the slope there is 0 and nothing rises above it.
    double xp[] = {0, 1, 2, 3, 4}, yp[] = {0, 2, 5, 2, 0};
    pchip->pchip(xp, yp, 5, u.data(), 401, v.data());
    for (int i = 0; i <= 400; ++i) EXPECT_LE(v[i], 5.0 + 1e-12) << u[i];
    EXPECT_DOUBLE_EQ(v[200], 5.0);
    // Knots are met exactly.
    EXPECT_DOUBLE_EQ(v[100], 2.0);
}

TEST_F(PchipTest, QueriesBeyondTheEndsUseTheEndCubics) {
    double x[] = {0, 1, 2, 4}, y[] = {0, 1, 4, 16};
    // At -1 the first cubic has s = -1 and gives 2. At 5 the last one has s = 3: 27/7 + 3(8/7 -
    // 3/28) = 195/28, and times 3 that is 585/28.
    double u[] = {-1, 4, 5}, v[3];
    pchip->pchip(x, y, 4, u, 3, v);
    // Slopes by hand: d = {0, 3/2, 27/7, 8}; the first cubic is
    // s(0 + s(3/2 - s/2)), the last 4 + s(27/7 + s(8/7 - s/28)) from x = 2.
    EXPECT_NEAR(v[0], 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(v[1], 16.0);
    EXPECT_NEAR(v[2], 4 + 585.0 / 28, 1e-12);
}

TEST_F(PchipTest, ASecondCallerWaitsForTheFirst) {
    // The first caller holds the lock (as while interpolating); a task that
    // calls in meanwhile stays blocked until it is given.
    ASSERT_EQ(semTake(pchip->pchipAccessSem, WAIT_FOREVER), OK);
    // Static so that the task function, which captures nothing, can reach it; volatile because
    // another task writes it.
    static volatile bool done = false;
    done = false;
    TASK_ID t = taskSpawn("tPchip", 50, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
        double x[] = {0, 1}, y[] = {0, 1}, u[] = {0.5}, v[1];
        pchip->pchip(x, y, 2, u, 1, v);
        done = true;
        return 0;
    }, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(t, TASK_ID(0));
    // Five ticks are ample for the task to finish if nothing held it, since one tick is enough
    // after semGive. A flag still false therefore shows that the lock blocked it.
    kernelAdvance(5);
    EXPECT_FALSE(done);
    semGive(pchip->pchipAccessSem);
    kernelAdvance(1);
    EXPECT_TRUE(done);
}

}  // namespace
