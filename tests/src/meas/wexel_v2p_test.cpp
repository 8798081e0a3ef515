// The wexel V2P correction chain on channel A's record: the fixed-point
// stages with neutral and active factors, the peak extension and the CW
// range overlap (with the faults of a first run and of a short lower
// range), the offset stage, the spline resampling against the independent
// reference tests/src/meas/wexel_v2p_reference.py, the temperature
// polynomials, the calibration characteristics and the dorrit corrections.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "include/cwProcessing.h"
#include "src/meas/dorrit_temperature.h"
#include "src/meas/meas_state.h"
#include "src/meas/wexel_v2p.h"
#include "tests/src/meas/channel_fixture.h"
#include "tests/src/meas/python_reference.h"

namespace {

constexpr double TWO31 = 2147483648.0;

// The lower range's law: power of a lower-range detector value.
float lowerPower(double v) {
    const double x = v / TWO31;
    return static_cast<float>(1e-5 * x * (1.0 + 0.5 * x));
}

class WexelV2PTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        sensorInstantiate(ab[0], sensor_t{T_SERIES, WEXEL, STD, 4}, FRONT);
        semGive(ab[0]->v2pWrProtectSemaphore);   // as the handled sensor change leaves it
        callTrace_take();
    }
    struct sensor* s() { return ab[0]->sensor; }
    Format4_V2P_table& table(int which) { return s()->eepromRamImage.formatDependent.format4.V2P_table[which]; }

    // A table of neutral factors.  Lower range: nLow points up to 1.5e9.
    // Upper range (gain ratio 31): its point p >= 1 sits at lower-range value
    // 1.49e9 + (p - 1) * 1e8, so upper points 2..7 convert below 2^31.
    Format4_V2P_table& neutral(int which, int nLow, int nUp) {
        Format4_V2P_table& t = table(which);
        t.mode = which == 1 ? PEAK_MODE : CW_MODE;
        t.no_of_sensor_ranges = 2;
        t.no_of_array_points[0] = uint8_t(nLow);
        t.no_of_array_points[1] = uint8_t(nUp);
        t.gain_ratio = 31.0;
        t.cal_offset[0] = t.cal_offset[1] = 65536;
        t.FDLC_table.no_of_tables = 1;
        t.FDLC_table.table[0].freq = 50000;
        t.cf_table.header.numberOfTables = 1;
        t.cf_table.current[0].cfPowerLow = t.cf_table.current[1].cfPowerLow = 16384;
        for (int r = 0; r < 2; ++r)
            for (int p = 0; p < F4_POINTS; ++p) {
                t.FDLC_table.table[0].correction[r][p] = 16384;
                t.TC_table.correction[r][p] = 16384;
            }
        for (int p = 0; p < nLow; ++p) {
            const double v = p * (1.5e9 / 64);
            t.Varray_initial[0][p] = int32_t(v);
            t.Parray[0][p] = lowerPower(v);
        }
        for (int p = 0; p < nUp; ++p) {
            const double lowerScale = p == 0 ? 0.0 : 1.49e9 + (p - 1) * 1e8;
            t.Varray_initial[1][p] = int32_t(lowerScale / 31.0);
            t.Parray[1][p] = lowerPower(lowerScale);
        }
        return t;
    }

    // The reference's V2P values of both ranges through the given points.
    static std::map<std::string, double> reference(const std::vector<std::vector<double>>& V,
                                                   const std::vector<std::vector<double>>& P, bool peak) {
        std::ostringstream json;
        json.precision(17);
        auto list = [&](const std::vector<std::vector<double>>& a) {
            json << "[";
            for (size_t r = 0; r < a.size(); ++r) {
                json << (r ? ",[" : "[");
                for (size_t i = 0; i < a[r].size(); ++i) json << (i ? "," : "") << a[r][i];
                json << "]";
            }
            json << "]";
        };
        json << "{\"peak\": " << (peak ? "true" : "false") << ", \"V\": ";
        list(V);
        json << ", \"P\": ";
        list(P);
        json << "}";
        std::map<std::string, double> out;
        for (const std::string& line : runPythonReference("wexel_v2p_reference.py", "spline", json.str())) {
            std::istringstream words(line);
            std::string key;
            int r, seg, k;
            double v;
            words >> key >> r >> seg >> k >> v;
            out[std::to_string(r) + " " + std::to_string(seg) + " " + std::to_string(k)] = v;
        }
        return out;
    }
};

TEST_F(WexelV2PTest, NeutralFactorsKeepTheDetectorValuesAndEachFactorActs) {
    struct Case {
        const char* name;
        void (*set)(Format4_V2P_table&);
        double scale;   // of every detector value after the temperature stage
    } cases[] = {
        {"neutral", [](Format4_V2P_table&) {}, 1.0},
        {"cal_offset 131072", [](Format4_V2P_table& t) { t.cal_offset[0] = t.cal_offset[1] = 131072; }, 2.0},
        {"FDLC 8192",
         [](Format4_V2P_table& t) {
             for (auto& row : t.FDLC_table.table[0].correction)
                 for (uint16_t& c : row) c = 8192;
         },
         2.0},
        {"cal factor 32768", [](Format4_V2P_table& t) { t.cf_table.current[0].cfPowerLow = 32768; }, 2.0},
        {"temperature 32768",
         [](Format4_V2P_table& t) {
             for (auto& row : t.TC_table.correction)
                 for (int32_t& c : row) c = 32768;
         },
         0.5},
    };
    for (const Case& c : cases) {
        Format4_V2P_table& t = neutral(1, 40, 30);
        c.set(t);
        V2P_cal_correct(s(), &t);
        for (int r = 0; r < 2; ++r)
            for (int p = 0; p < t.no_of_array_points[r]; ++p)
                ASSERT_EQ(t.Varray_after_TC[r][p], int32_t(t.Varray_initial[r][p] * c.scale))
                    << c.name << " range " << r << " point " << p;
    }
}

TEST_F(WexelV2PTest, FDLCByFrequencyInterpolatedWith32FractionBits) {
    struct Case {
        uint32_t kHz;
        uint16_t want;
    } cases[] = {{500, 16000}, {1000, 16000}, {2000, 16200}, {3000, 16400}, {9000, 16400}, {1500, 16100}};
    for (const Case& c : cases) {
        Format4_V2P_table& t = neutral(1, 40, 30);
        t.FDLC_table.no_of_tables = 2;
        t.FDLC_table.table[0].freq = 1000;
        t.FDLC_table.table[1].freq = 3000;
        t.FDLC_table.table[0].correction[1][5] = 16000;
        t.FDLC_table.table[1].correction[1][5] = 16400;
        t.FDLC_table.currentFreq = c.kHz;
        V2P_FDLC_correct(s(), &t);
        EXPECT_EQ(t.FDLC_table.currentCorrectionTable[1][5], c.want) << c.kHz;
        EXPECT_EQ(t.Varray_after_FDLC[1][5], int32_t((int64_t(t.Varray_after_cal[1][5]) << 14) / c.want)) << c.kHz;
    }
}

TEST_F(WexelV2PTest, TwoCalFactorTablesServeOneRangeEach) {
    Format4_V2P_table& t = neutral(1, 40, 30);
    t.cf_table.header.numberOfTables = 2;
    t.cf_table.current[0].cfPowerLow = 8192;
    t.cf_table.current[1].cfPowerLow = 32768;
    V2P_cal_correct(s(), &t);
    EXPECT_EQ(t.Varray_after_CF[0][20], t.Varray_initial[0][20] / 2);
    EXPECT_EQ(t.Varray_after_CF[1][20], t.Varray_initial[1][20] * 2);
}

// The first run of a peak table: Varray_after_zero holds nothing of an
// earlier run, yet each range gains two points along its own last step.
TEST_F(WexelV2PTest, PeakRangesGainTwoPointsAlongTheirLastStep) {
    Format4_V2P_table& t = neutral(1, 40, 30);
    for (auto& row : t.Varray_after_zero)
        for (int32_t& v : row) v = 0x5A5A5A5A;   // left by nobody
    V2P_cal_correct(s(), &t);
    for (int r = 0; r < 2; ++r) {
        const int n = t.no_of_array_points[r];
        ASSERT_EQ(t.no_of_array_points_after_TC[r], n + 2);
        const int32_t step = t.Varray_initial[r][n - 1] - t.Varray_initial[r][n - 2];
        const float pStep = t.Parray[r][n - 1] - t.Parray[r][n - 2];
        EXPECT_EQ(t.Varray_after_TC[r][n], t.Varray_initial[r][n - 1] + step) << r;
        EXPECT_EQ(t.Varray_after_TC[r][n + 1], t.Varray_initial[r][n - 1] + 2 * step) << r;
        EXPECT_FLOAT_EQ(t.Parray_after_TC[r][n + 1], t.Parray[r][n - 1] + 2 * pStep) << r;
        for (int p = 0; p < n + 2; ++p) EXPECT_EQ(t.Varray_after_zero[r][p], t.Varray_after_TC[r][p]);
    }
}

TEST_F(WexelV2PTest, PeakTableMatchesTheNaturalSplineReference) {
    Format4_V2P_table& t = neutral(1, 65, 30);
    V2P_cal_correct(s(), &t);
    std::vector<std::vector<double>> V(2), P(2);
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < t.no_of_array_points[r]; ++p) {
            V[r].push_back(t.Varray_initial[r][p]);
            P[r].push_back(t.Parray[r][p]);
        }
    auto ref = reference(V, P, true);
    ASSERT_EQ(ref.size(), 2u * V2P_SEGMENTS * V2P_SEGMENT_POINTS) << "the reference did not run";
    for (int r = 0; r < 2; ++r)
        for (int seg = 0; seg < V2P_SEGMENTS; ++seg)
            for (int k = 0; k < V2P_SEGMENT_POINTS; ++k) {
                const double want = ref[std::to_string(r) + " " + std::to_string(seg) + " " + std::to_string(k)];
                // Far beyond the last point the extrapolated cubic magnifies
                // the single precision of the second derivatives: compared up
                // to the two added points.
                if (double(k) * double(1 << (17 + 2 * seg)) > V[r].back() * 1.1) continue;
                ASSERT_NEAR(t.V2P[r][seg][k], want, 1e-4 * std::fabs(want) + 1e-13)
                    << "range " << r << " segment " << seg << " point " << k;
            }
    EXPECT_EQ(t.V2P[0][2][0], 0.0f) << "every segment starts at detector value 0";
}

TEST_F(WexelV2PTest, CWOverlapAddsSevenUpperAndTheConvertiblePointsLower) {
    Format4_V2P_table& t = neutral(0, 65, 40);
    s()->zero_lower_range = 100;
    s()->zero_upper_range = -50;
    t.ZTC_table.correction[0] = 20;
    t.ZTC_table.correction[1] = 5;
    V2P_cal_correct(s(), &t);
    EXPECT_EQ(t.no_of_array_points_after_TC[1], 40 + 7);
    EXPECT_EQ(t.no_of_array_points_after_TC[0], 65 + 6) << "upper points 2..7 convert below 2^31";
    // The lower range's new points: the upper range's points 2.. in its scale.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.Varray_after_TC[0][65 + i], int32_t(double(t.Varray_initial[1][i + 2]) * 31.0 + 0.5)) << i;
        EXPECT_EQ(t.Parray_after_TC[0][65 + i], t.Parray[1][i + 2]) << i;
    }
    // The upper range's gap: lower points 57..63 in its scale; its own points moved up by 7.
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(t.Varray_after_TC[1][i], int32_t(std::trunc(t.Varray_initial[0][56 + i] / 31.0 + 0.5))) << i;
        EXPECT_EQ(t.Parray_after_TC[1][i], t.Parray[0][56 + i]) << i;
    }
    EXPECT_EQ(t.Varray_after_TC[1][8], t.Varray_initial[1][1]);
    EXPECT_EQ(t.Varray_after_TC[1][46], t.Varray_initial[1][39]);
    EXPECT_EQ(t.Varray_after_zero[0][10], t.Varray_after_TC[0][10] + 120);
    EXPECT_EQ(t.Varray_after_zero[1][46], t.Varray_after_TC[1][46] - 45);
    for (int r = 0; r < 2; ++r)
        for (int p = 1; p < t.no_of_array_points_after_TC[r]; ++p)
            ASSERT_GT(t.Varray_after_zero[r][p], t.Varray_after_zero[r][p - 1]) << r << " " << p;
    EXPECT_NEAR(t.V2P[0][4][32], lowerPower(32.0 * (1 << 25)), 1e-4 * lowerPower(32.0 * (1 << 25)));
}

// A lower range of fewer than 9 points has no points nLow - 8 .. nLow - 2 to
// fill the upper range's gap with: the overlap is refused and both ranges
// keep their own points, powers included.
TEST_F(WexelV2PTest, ACWLowerRangeShorterThanNinePointsGetsNoOverlap) {
    for (int nLow : {8, 3}) {
        Format4_V2P_table& t = neutral(0, nLow, 40);
        for (auto& row : t.Parray_after_TC)
            for (float& v : row) v = -1.0f;
        V2P_cal_correct(s(), &t);
        EXPECT_EQ(t.no_of_array_points_after_TC[0], nLow);
        EXPECT_EQ(t.no_of_array_points_after_TC[1], 40);
        for (int p = 0; p < 40; ++p) {
            EXPECT_EQ(t.Varray_after_TC[1][p], t.Varray_initial[1][p]) << p;
            EXPECT_EQ(t.Parray_after_TC[1][p], t.Parray[1][p]) << p;
        }
        EXPECT_EQ(t.Parray_after_TC[0][nLow - 1], t.Parray[0][nLow - 1]);
        EXPECT_TRUE(std::isfinite(t.V2P[0][4][64]) && std::isfinite(t.V2P[1][4][64]));
    }
}

TEST_F(WexelV2PTest, OffsetAndFrequencyDependentOffsetScaleThePowers) {
    struct Case {
        bool offsetOn, fdoOn;
        double offset, fdo, factor;
    } cases[] = {{false, false, 2.0, 2.0, 1.0}, {true, true, 2.0, 2.0, 1.0}, {true, false, 2.0, 4.0, 2.0},
                 {false, true, 3.0, 4.0, 0.25}};
    for (const Case& c : cases) {
        Format4_V2P_table& t = neutral(1, 40, 30);
        V2P_cal_correct(s(), &t);
        for (auto& row : t.Parray_after_offset)
            for (float& v : row) v = -1.0f;
        setBool(IST_sense_corr_gain2_state, 0, c.offsetOn);
        setBool(IST_sense_corr_cset2_state, 0, c.fdoOn);
        double offset = c.offset, fdo = c.fdo;
        istateHandle->safeWrite(istateHandle, IST_sense_corr_gain2_mag, &offset, 0, QZL_TYPE_F64);
        istateHandle->safeWrite(istateHandle, IST_sense_corr_gain4_mag, &fdo, 0, QZL_TYPE_F64);
        V2P_offset_correct(s(), &t, 0);
        if (!c.offsetOn && !c.fdoOn) EXPECT_EQ(t.Parray_after_offset[0][10], -1.0f) << "not written";
        else EXPECT_FLOAT_EQ(t.Parray_after_offset[0][10], float(t.Parray_after_TC[0][10] * c.factor));
        const double at = 20.0 * (1 << 23);   // inside the lower range's 40 points
        EXPECT_NEAR(t.V2P[0][3][20], lowerPower(at) * c.factor, 1e-4 * lowerPower(at) * c.factor)
            << c.offsetOn << c.fdoOn;
    }
}

TEST_F(WexelV2PTest, TemperaturePolynomials) {
    Format4_V2P_table& t = neutral(0, 40, 30);
    for (UInt1_14 T : {UInt1_14(0), UInt1_14(16384), UInt1_14(65535)}) {
        t.TC_table.coeff[1][3][0] = 16384 * 512;
        t.TC_table.coeff[1][4][0] = 1 << 23;   // (c1 T + c0) / 2^9 at T = 1/2: 32768
        t.TC_table.coeff[1][4][1] = 1 << 24;
        V2P_generateTCTable(s(), &t, T, 1, 3, 4);
        EXPECT_EQ(t.TC_table.correction[1][3], 16384) << T;
        EXPECT_EQ(t.TC_table.correction[1][4], uint16_t(((int64_t(1 << 24) * T >> 15) + (1 << 23) + 256) >> 9)) << T;
    }
    EXPECT_EQ(t.TC_table.correction[1][5], 16384) << "outside the points asked for";

    t.ZTC_table.coeff[0][0] = -100;
    t.ZTC_table.coeff[1][4] = 1 << 30;   // 2^30 * (1/2)^4 = 2^26
    V2P_generateZeroTCTable(s(), &t, 16384);
    EXPECT_EQ(t.ZTC_table.correction[0], -100);
    EXPECT_EQ(t.ZTC_table.correction[1], 1 << 26);
    setBool(IST_diag_ZTC_correction, 0, false);
    V2P_generateZeroTCTable(s(), &t, 16384);
    EXPECT_EQ(t.ZTC_table.correction[0], 0);
    EXPECT_EQ(t.ZTC_table.correction[1], 0);
}

TEST_F(WexelV2PTest, CalibrationCharacteristicsAtTheCalibrationPower) {
    static int calls;
    s()->updateCurrentCFTable = [](struct sensor*) -> int16_t { return int16_t(++calls); };
    s()->eepromRamImage.misc.calPower = 0;   // 0 dBm: 1 mW
    s()->eepromRamImage.misc.calADC = 12345;
    for (int which : {1, 0}) {
        Format4_V2P_table& t = neutral(which, 65, 40);
        // 1 mW at lower-range detector value 1e9, upper-range value 1e9 / 31.
        for (int p = 0; p < F4_POINTS; ++p) {
            t.Parray[0][p] = float(double(t.Varray_initial[0][p]) * 1e-12);
            t.Parray[1][p] = float(double(t.Varray_initial[1][p]) * 31e-12);
        }
        t.cal_offset[0] = 70000;
        t.cal_offset[1] = 60000;
        t.cf_table.currentFreq = 1234;
        t.FDLC_table.currentFreq = 4321;
        calls = 0;
        V2P_calc_cal_char(s(), &t);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(t.cf_table.currentFreq, 1234u);
        EXPECT_EQ(t.FDLC_table.currentFreq, 4321u);
        EXPECT_EQ(t.cal_offset[0], 70000u);
        EXPECT_EQ(t.cal_offset[1], 60000u);
        EXPECT_NEAR(t.cal_char[1], 1e9 / 31, 100.0) << which;
        if (which == 1) EXPECT_NEAR(t.cal_char[0], 1e9, 2000.0);
        else EXPECT_EQ(t.cal_char[0], 12345) << "the CW lower range takes the misc block's calADC";
    }
}

TEST_F(WexelV2PTest, SplineHelpersAndLines) {
    // y = x^3 on 0..3: the natural spline through 4 points, against values
    // worked by hand (second derivatives 0, 36/5*... solved below).
    const float X[] = {0, 1, 2, 3}, Y[] = {0, 1, 8, 27};
    float Y2[4];
    spline(X, Y, 4, Y2);
    // Tridiagonal system: 4 y2[1] + y2[2] = 36, y2[1] + 4 y2[2] = 72.
    EXPECT_NEAR(Y2[0], 0.0, 1e-6);
    EXPECT_NEAR(Y2[1], 4.8, 1e-5);
    EXPECT_NEAR(Y2[2], 16.8, 1e-5);
    EXPECT_NEAR(Y2[3], 0.0, 1e-6);
    EXPECT_NEAR(splint(X, Y, Y2, 1, 1.5f), 0.5 * 1 + 0.5 * 8 + (-0.375 * 4.8 - 0.375 * 16.8) / 6, 1e-5);

    EXPECT_EQ(interpolate_int32_int32(2000, 1000, 3000, 16000, 16400), 16200);
    EXPECT_EQ(interpolate_int32_int32(5, 5, 5, 7, 9), 7) << "equal inputs";
    EXPECT_FLOAT_EQ(interpolate_int32_float32(15, 10, 20, 1.0f, 3.0f), 2.0f);
    EXPECT_EQ(interpolate_float32_int32(0.5f, 0.0f, 1.0f, 0, int32_t(0x80000000u)), int32_t(0xC0000000u))
        << "the top of segment 4";
}

TEST_F(WexelV2PTest, DorritCorrectionsFromTheDCDataCubics) {
    Format5_V2P_table& t = s()->eepromRamImage.formatDependent.format5.V2P_table;
    float* vz = t.DCData[DZ_VZERO];
    vz[0] = 1e-3f, vz[1] = 2e-3f, vz[2] = 0, vz[3] = 0;   // p(0.5) = 2e-3
    float* az = t.DCData[DZ_AUTO_ZERO_ERROR];
    az[0] = -1e-3f, az[1] = az[2] = az[3] = 0;
    float* th = t.DCData[DZ_VTHERM_2_TEMP];
    th[0] = 25, th[1] = 10, th[2] = 4, th[3] = 8;   // 25 + 5 + 1 + 1 at 0.5
    // The path gain 2400 (the default): p * 2400 * 2^-14 in Q31 = p * 2400 * 2^17.
    generateDorritZeroTCcorrection(s(), &t, 0.5f);
    EXPECT_NEAR(t.ZTCcorrection, 2e-3 * 2400 * 131072, 2.0);
    generateDorritAutoZeroErrorcorrection(s(), &t, 0.5f);
    EXPECT_NEAR(t.autoZeroErrorCorrection, -1e-3 * 2400 * 131072, 2.0);
    EXPECT_FLOAT_EQ(convertDorritTempToDegrees(&t, 0.5f), 32.0f);
}

}  // namespace
