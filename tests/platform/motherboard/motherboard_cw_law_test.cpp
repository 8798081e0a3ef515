// The CW front end's law on the range calibrator (MbCwLaw): the words of
// channel A's chops, with the expected ones computed from the written law.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "motherboard_fixture.h"

namespace {

using namespace mbreg;

constexpr double kChopSeconds = 179.0 / 78125.0;   // T-Series chop period
constexpr double kFullScale = 1073741824.0;        // counts, at the T-Series rate

class CwLawTest : public MotherboardTest {
protected:
    // Channel A's CW input on the running calibrator at `code`, chopped at
    // the T-Series rate.
    static void onCalibrator(int32_t code) {
        wr(PATH_CTRL_A, 0);   // range-cal input (low active)
        setCode(code);
        wr(RANGE_CAL_DATA + 10, 1);
        rd(INT_STATUS);
        wr(INT_STATUS, MB_INT_CHOP_A);
        wr(CHOPPER_CTRL_A, 0x0005);
    }
    static void setCode(int32_t code) {
        wr(RANGE_CAL_DATA, static_cast<uint16_t>(uint32_t(code) >> 16));
        wr(RANGE_CAL_DATA + 2, static_cast<uint16_t>(code));
    }
    static void setLaw(const MbCwLaw& law) {
        MbConditions k = motherboardConditions();
        k.cw[MB_CHANNEL_A] = law;
        motherboardSetConditions(k);
    }
    // The calibrator's level in counts at the T-Series rate.
    static double level(int32_t code, bool atten = false) {
        return code * 117.5 / 2.0 / (atten ? 153.7 : 1.0);
    }
    static int32_t low() { return static_cast<int32_t>(busRead32(MB_WINDOW + CW_RESULT_A)); }
    static int32_t high() { return static_cast<int32_t>(busRead32(MB_WINDOW + CW_RESULT_A + 4)); }
};

// Compression and ratio, each alone and together, against the law; the
// defaults give the calibrator's level and 100 times it, as before.
TEST_F(CwLawTest, CompressionAndRatioFollowTheLaw) {
    struct Case {
        const char* name;
        double compression, ratio;
        int32_t code;
    } cases[] = {
        {"defaults", 0.0, 100.0, 4759819},
        {"defaults, small", 0.0, 100.0, 1316},
        {"2 % compression", 0.02, 100.0, 4759819},
        {"ratio 100.5", 0.0, 100.5, 39597},
        {"both", 0.1, 99.0, 2000000},
    };
    onCalibrator(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MbCwLaw law;
        law.compression = c.compression;
        law.gainRatio = c.ratio;
        setLaw(law);
        setCode(c.code);
        kernelAdvance(2);
        const double x = level(c.code);
        const double w = x * (1.0 - c.compression * x / kFullScale);
        EXPECT_EQ(low(), std::lround(w));
        EXPECT_NEAR(high(), std::min(w * c.ratio, kFullScale - 1), 1.0);
    }
}

// A step of the calibrator's level (the attenuator in) is followed through
// exp(-t / tau) over the chops since the last one before the step.
TEST_F(CwLawTest, AStepIsFollowedWithTheTimeConstant) {
    MbCwLaw law;
    law.timeConstant = 0.01;
    setLaw(law);
    const int32_t code = 2000000;
    onCalibrator(code);
    kernelAdvance(3);
    EXPECT_EQ(low(), std::lround(level(code))) << "settled before the step";
    const uint64_t stepChop = motherboardChops(MB_CHANNEL_A);
    wr(RANGE_CAL_ROUTING, MB_RANGE_CAL_ATTEN_A);
    const double top = level(code), base = level(code, true);
    for (int ticks : {1, 2, 5}) {
        kernelAdvance(ticks);
        const double t = double(motherboardChops(MB_CHANNEL_A) - stepChop) * kChopSeconds;
        const double y = base + (top - base) * std::exp(-t / law.timeConstant);
        EXPECT_NEAR(low(), y, 1.0) << ticks;
        EXPECT_NEAR(high(), std::min(y * 100.0, kFullScale - 1), 100.0) << ticks;
    }
    wr(PATH_CTRL_A, 0x4);   // off the calibrator: the next time on it starts settled
    kernelAdvance(1);
    wr(RANGE_CAL_ROUTING, 0);
    wr(PATH_CTRL_A, 0);
    kernelAdvance(1);
    EXPECT_EQ(low(), std::lround(top));
}

// Seeded noise: the same seed gives the same words, another seed others;
// their scatter is the rms set.
TEST_F(CwLawTest, NoiseIsReproducibleFromItsSeed) {
    const int32_t code = 1000000;
    auto words = [&](uint64_t seed) {
        motherboardInstall();
        MbCwLaw law;
        law.noise = 1e-4;
        law.seed = seed;
        setLaw(law);
        onCalibrator(code);
        kernelAdvance(2);   // the chopper running
        std::vector<int32_t> w;
        for (int i = 0; i < 400; ++i) {
            kernelAdvance(1);
            w.push_back(low());
        }
        return w;
    };
    const std::vector<int32_t> first = words(7);
    EXPECT_EQ(words(7), first);
    EXPECT_NE(words(8), first);
    double sum = 0, squares = 0;
    for (int32_t v : first) {
        const double d = v - level(code);
        sum += d;
        squares += d * d;
    }
    const double rms = std::sqrt(squares / first.size()) / kFullScale;
    EXPECT_NEAR(rms, 1e-4, 0.15e-4);
    EXPECT_LT(std::fabs(sum / first.size()) / kFullScale, 0.3e-4);
}

class CwLawConfTest : public CwLawTest {
protected:
    CwLawConfTest() { confFile_ = true; }
};

// The keys of both channels are read from motherboard.conf; bad values and
// unknown keys are left out, the value before them kept.
TEST_F(CwLawConfTest, KeysPerChannelAreReadAndBadValuesLeftOut) {
    {
        std::ifstream in(dir_ / "motherboard.conf");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("cw_gain_ratio_b = 100\n"), std::string::npos) << text.str();
    }
    {
        std::ofstream out(dir_ / "motherboard.conf");
        out << "cw_compression_a = 0.02\ncw_gain_ratio_b = 100.5\ncw_time_constant_a = 2e-3\n"
               "cw_noise_b = 1e-4\ncw_seed_b = 42\n"
               "cw_compression_a = 0.7\ncw_gain_ratio_a = abc\ncw_gain_ratio_b = 0\ncw_noise_a = -1\n"
               "cw_seed_a = -3\ncw_bogus_a = 1\ncw_time_constant_c = 1\n";
    }
    kernelAdvance(1);
    const MbConditions k = motherboardConditions();
    EXPECT_EQ(k.cw[0].compression, 0.02);
    EXPECT_EQ(k.cw[0].gainRatio, 100.0);
    EXPECT_EQ(k.cw[0].timeConstant, 0.002);
    EXPECT_EQ(k.cw[0].noise, 0.0);
    EXPECT_EQ(k.cw[0].seed, 1u);
    EXPECT_EQ(k.cw[1].gainRatio, 100.5);
    EXPECT_EQ(k.cw[1].noise, 1e-4);
    EXPECT_EQ(k.cw[1].seed, 42u);
    EXPECT_EQ(k.cw[1].compression, 0.0);
    // The ratio read reaches the words.
    wr(PATH_CTRL_B, 0);
    setCode(39597);
    wr(RANGE_CAL_DATA + 10, 1);
    rd(INT_STATUS);
    wr(INT_STATUS, MB_INT_CHOP_B);
    wr(CHOPPER_CTRL_B, 0x0001);
    MbConditions quiet = motherboardConditions();
    quiet.cw[1].noise = 0;
    motherboardSetConditions(quiet);
    kernelAdvance(2);
    EXPECT_NEAR(static_cast<int32_t>(busRead32(MB_WINDOW + CW_RESULT_B + 4)), 39597 * 117.5 * 100.5, 1.0);
}

}  // namespace
