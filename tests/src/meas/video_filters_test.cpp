// The combined video-bandwidth response of channel A against the
// independent PCHIP of tests/src/meas/wexel_v2p_reference.py, and the merge
// of the video filters, with the standard filters for a sensor without
// filters of its own.
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "src/meas/maths.h"
#include "src/meas/mp.h"
#include "src/meas/vidfilt_table.h"
#include "src/meas/video_filters.h"
#include "tests/src/meas/channel_fixture.h"
#include "tests/src/meas/python_reference.h"

namespace {

class VideoFiltersTest : public ChannelFixture {
protected:
    // Set in the constructor, which runs before SetUp, so the flag already holds when
    // ChannelFixture::SetUp is entered.
    VideoFiltersTest() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        pchipCreate();
        // A fatal failure here keeps the test body from running, so no test compares against a
        // board response that was not read.
        ASSERT_EQ(ab[0]->path->ReadEeprom(), MB_EEPROM_READ_OK);   // the board's response, as start-up reads it
    }
    // Looked up on each call, so a call after instantiate gets the sensor the channel then holds.
    struct sensor* s() { return ab[0]->sensor; }
    void instantiate(sensor_t type) {
        sensorInstantiate(ab[0], type, FRONT);
        callTrace_take();
    }

    // "mag r k" / "phase r k" -> value of the reference for the channel's
    // board and the sensor block `sens`.
    std::map<std::string, double> reference(bool wexel, bool withSensor, const videoBandwidthBlock_t& sens) {
        const mb_EepromVBFR_t& b = ab[0]->path->boardEeprom().vbfr;
        std::ostringstream j;
        // Seventeen significant digits carry a double through text unchanged, so the reference
        // works on the same values as the channel.
        j.precision(17);
        // Writes any numeric array as a JSON list; the cast to double keeps narrow integer
        // elements from being printed as characters.
        auto list = [&](auto* v, int n) {
            j << "[";
            for (int i = 0; i < n; ++i) j << (i ? "," : "") << double(v[i]);
            j << "]";
        };
        j << "{\"wexel\": " << (wexel ? "true" : "false") << ", \"sensor\": " << (withSensor ? "true" : "false")
          << ", \"boardMag\": ";
        list(b.magnitude, b.nPoints);
        j << ", \"boardPhase\": ";
        list(b.phase, b.nPoints);
        j << ", \"sensorStep\": " << sens.freq_step << ", \"sensorMag\": [";
        list(sens.magnitude[0], 32);
        j << ",";
        list(sens.magnitude[1], 32);
        j << "], \"sensorPhase\": [";
        list(sens.phase[0], 32);
        j << ",";
        list(sens.phase[1], 32);
        j << "]}";
        std::map<std::string, double> out;
        for (const std::string& line : runPythonReference("wexel_v2p_reference.py", "combined", j.str())) {
            std::istringstream words(line);
            std::string key;
            int r, k;
            double v;
            words >> key >> r >> k >> v;
            // The key is rebuilt with single blanks, so a line "mag 1 7 0.93" is stored under "mag
            // 1 7", the form expectCombined looks up.
            out[key + " " + std::to_string(r) + " " + std::to_string(k)] = v;
        }
        return out;
    }

    void expectCombined(const std::map<std::string, double>& ref, const char* what) {
        // 120 values are magnitude and phase, 2 ranges each, 30 points per range. Stopping here on
        // a short answer also keeps ref.at below from throwing on a missing key.
        ASSERT_EQ(ref.size(), 120u) << "the reference did not run";
        const videoBandwidthBlock_t& c = ab[0]->combinedVBFR;
        EXPECT_EQ(c.no_of_points, 30);
        // The combined table keeps the board's frequency step, whatever step the sensor block has.
        EXPECT_EQ(c.freq_step, ab[0]->path->boardEeprom().vbfr.freqStep);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 30; ++k) {
                const std::string at = std::to_string(r) + " " + std::to_string(k);
                // The tolerance is relative with a small absolute floor, which keeps a reference
                // value near zero from demanding an exact match.
                EXPECT_NEAR(c.magnitude[r][k], ref.at("mag " + at), 1e-6 * std::fabs(ref.at("mag " + at)) + 1e-9)
                    << what << " magnitude " << at;
                EXPECT_NEAR(c.phase[r][k], ref.at("phase " + at), 1e-6 * std::fabs(ref.at("phase " + at)) + 1e-6)
                    << what << " phase " << at;
            }
    }
};

TEST_F(VideoFiltersTest, CombinedResponseMatchesThePCHIPReference) {
    ASSERT_GE(ab[0]->path->boardEeprom().vbfr.nPoints, 2);
    {   // A wexel head with its own magnitude and phase per range.
        instantiate(sensor_t{T_SERIES, WEXEL, STD, 4});
        // A reference into the sensor's own image, so what is written here is what the channel
        // combines. It has to be taken after instantiate, which sets up the sensor.
        videoBandwidthBlock_t& v = s()->eepromRamImage.formatDependent.format4.videoBandwidth;
        v.freq_step = 312500;
        v.no_of_points = 16;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 32; ++i) {
                // The slope differs per range, so swapped ranges would show. The bump at point 6
                // makes a local peak: in the upper range points 5, 6 and 7 are 0.90, 0.93 and
                // 0.86, so the interpolation is also tested where the curve turns.
                v.magnitude[r][i] = 1.0f - 0.01f * float(i * (r + 1)) + (i == 6 ? 0.05f : 0.0f);
                v.phase[r][i] = 0.3f * float(i) - 0.1f * float(r);
            }
        ab[0]->channel_generateCombinedVBFRTables();
        expectCombined(reference(true, true, v), "wexel");
    }
    {   // A dorrit head: lower range over 15 points at a third of the step, upper over 5.
        instantiate(sensor_t{T_SERIES, DORRIT, STD, 5});
        videoBandwidthBlock_t& v = s()->eepromRamImage.formatDependent.format5.videoBandwidth;
        v.freq_step = 6250000;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 32; ++i) {
                // A sawtooth of five points, 1.00 to 1.08 in the lower range and 0.03 less in the
                // upper. The 15 lower points cross three teeth, while the 5 upper points only
                // rise.
                v.magnitude[r][i] = 1.0f + 0.02f * float(i % 5) - 0.03f * float(r);
                v.phase[r][i] = 99.0f;   // not used for dorrit heads
            }
        ab[0]->channel_generateCombinedVBFRTables();
        expectCombined(reference(false, true, v), "dorrit");
    }
    {   // No sensor: the board's response alone.
        instantiate(NO_SENSOR_ID);
        ab[0]->channel_generateCombinedVBFRTables();
        expectCombined(reference(false, false, nullSensorBandwidthData), "no sensor");
    }
}

TEST_F(VideoFiltersTest, StandardFiltersAreUnitGainLowPassesWithTheirCentreTaps) {
    // Fractions of full scale, 2 to the power 31. With 80 taps there is no single middle one, so
    // taps 39 and 40 share the centre value.
    const double centre[3] = {0.15091, 0.34445, 0.54547};
    EXPECT_EQ(standardBandwidthBlock.filterType, 0u);
    for (int b = 0; b < 3; ++b) {
        const bandwidth_settings_t& f = standardBandwidthBlock.setting[b];
        // Fatal, because the loops and the mirrored index 79 - k below rely on exactly 80 taps.
        ASSERT_EQ(f.no_of_coeffs, 80);
        EXPECT_EQ(f.delay, 0);
        EXPECT_EQ(f.interpolationRate, 0);
        EXPECT_EQ(f.decimationRate, 0);
        double sum = 0, nyquist = 0;
        for (int k = 0; k < 80; ++k) {
            EXPECT_EQ(f.coeff[k], f.coeff[79 - k]) << b << " symmetric at " << k;
            sum += f.coeff[k];
            // Summing with alternating signs gives the gain at half the sample rate. Taps k and 79
            // - k have opposite signs here, so equal pairs cancel.
            nyquist += (k % 2 ? -1.0 : 1.0) * f.coeff[k];
        }
        EXPECT_NEAR(sum / 2147483648.0, 1.0, 1e-4) << b;
        EXPECT_NEAR(f.coeff[39] / 2147483648.0, centre[b], 1e-5) << b;
        EXPECT_NEAR(f.coeff[40] / 2147483648.0, centre[b], 1e-5) << b;
        EXPECT_LT(std::fabs(nyquist / 2147483648.0), 0.01) << b << " stops at half the sample rate";
        // The array has room for 150 taps; those beyond the count must be zero.
        for (int k = 80; k < 150; ++k) EXPECT_EQ(f.coeff[k], 0);
    }
}

// A sensor without format 4 or 5 merges the standard filters; the board's
// DSP scales what it was sent to unit DC gain, which these filters have.
TEST_F(VideoFiltersTest, ASensorWithoutItsOwnFiltersMergesTheStandardOnes) {
    // The merge takes its scaling from the board's DSP, so the test stops at once without one.
    ASSERT_NE(ab[0]->path->dsp, nullptr);
    instantiate(sensor_t{T_SERIES, KESTO, STD, 1});
    inTask([&] { ab[0]->channel_generateMergedFilterCoefficients(); });
    for (int range = 0; range < 2; ++range) {
        const bandwidthBlock_t& m = ab[0]->mergedBandwidthFilters[range];
        EXPECT_EQ(m.filterType, 0u);
        for (int b = 0; b < 3; ++b) {
            ASSERT_EQ(m.setting[b].no_of_coeffs, 80);
            // The allowance is one count of the integer coefficient, enough for rounding in the
            // scaling but not for a different filter.
            for (int k = 0; k < 80; ++k)
                ASSERT_NEAR(m.setting[b].coeff[k], standardBandwidthBlock.setting[b].coeff[k], 1.0)
                    << "range " << range << " bandwidth " << b << " tap " << k;
        }
    }
}

TEST_F(VideoFiltersTest, AHeadsOwnFiltersAreMergedAndACountBeyondTheBlockIsCut) {
    instantiate(sensor_t{T_SERIES, WEXEL, STD, 4});
    bandwidthBlock_t& own = s()->eepromRamImage.formatDependent.format4.bandwidth;
    own.filterType = 2;
    for (int b = 0; b < 3; ++b) {
        // Count, delay, interpolation and decimation, in that order; count and delay differ per
        // bandwidth, so a mixed-up setting shows. The empty braces zero the taps before the loop
        // fills the first 4, 5 or 6.
        own.setting[b] = bandwidth_settings_t{uint16_t(4 + b), uint16_t(10 + b), 2, 3, {}};
        for (int k = 0; k < 4 + b; ++k) own.setting[b].coeff[k] = 1 << 20;
    }
    // Only the last setting is damaged, which leaves setting 1 intact for the exact checks below.
    own.setting[2].no_of_coeffs = 400;   // a damaged block
    inTask([&] { ab[0]->channel_generateMergedFilterCoefficients(); });
    const bandwidthBlock_t& m = ab[0]->mergedBandwidthFilters[1];
    EXPECT_EQ(m.filterType, 2u);
    EXPECT_EQ(m.setting[1].no_of_coeffs, 5);
    EXPECT_EQ(m.setting[1].delay, 11);
    EXPECT_EQ(m.setting[1].interpolationRate, 2);
    EXPECT_EQ(m.setting[1].decimationRate, 3);
    // Five equal taps of 1 << 20 sum to far less than full scale; at unit gain each becomes a
    // fifth of it, about 429496729.
    EXPECT_NEAR(m.setting[1].coeff[0], 2147483647.0 / 5, 1.0) << "scaled to unit gain by the DSP";
    // The count of 400 is cut to 150, the number of taps a setting can hold.
    EXPECT_EQ(m.setting[2].no_of_coeffs, 150);
}

}  // namespace
