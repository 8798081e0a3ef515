// The sensor record's range members on channel A: range change and third
// path, spike gate, switch points, temperature-compensation tables and the
// reverse lookups of the wexel tables.
#include <cmath>

#include "qzl/core/int64.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "tests/src/meas/channel_fixture.h"
#include "tests/src/meas/sensor_data_fixture.h"

namespace {

// Works on a Kesto record made directly, without a head or an EEPROM read, so each test fills in
// just the tables its lookup needs.
class SensorRangesTest : public ChannelFixture {
protected:
    // Instantiating the sensor may leave calls in the trace. They are dropped so that a test sees
    // its own calls alone.
    void SetUp() override {
        ChannelFixture::SetUp();
        sensorInstantiate(ab[0], sensor_t{T_SERIES, KESTO, STD, 1}, FRONT);
        callTrace_take();
    }
    struct sensor* s() { return ab[0]->sensor; }
    Format123EepromRamImage_t& f123() { return s()->eepromRamImage.formatDependent.format123; }
    TC_TABLE_t& tc() { return f123().TC_table; }
};

TEST_F(SensorRangesTest, TCValueByThePowerOfTwoOfTheReading) {
    tc().currentTable = 0;
    // The fields are the first octave, the first entry and the number of entries. An octave is the
    // reading's power of two less 15, so 2^30 is octave 15 and lands on entry 2 + (15 - 10) = 7.
    tc().tables[0] = TC_SUBTABLE_t{10, 2, 8};   // octaves 10..17 at entries 2..9
    tc().tables[1] = TC_SUBTABLE_t{0, 20, 2};
    // Steps of 100 make the entry visible in the answer: 16700 is entry 7, and 16750 is half way
    // to entry 8.
    for (int i = 0; i < TC_MAX_POLYS; ++i) tc().TC[i] = uint16_t(16000 + 100 * i);
    struct Case {
        int64_t reading;
        int64_t want;
    } cases[] = {
        {int64_t(1) << 30, 16700},                            // octave 15, fraction 0
        {(int64_t(1) << 30) + (int64_t(1) << 29), 16750},     // half way to the next entry
        {0, 16200},  {-5, 16200}, {int64_t(1) << 24, 16200},  // at or below the start
        {int64_t(1) << 46, 16900}, {INT64_MAX, 16900},        // at or above the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(qzl_i64(s()->getTCValue(s(), qzl_mki64(c.reading))), c.want) << c.reading;
    // The second table covers octaves 0 and 1 at entries 20 and 21. Octave 15 lies past its end,
    // so the last entry answers: 18100.
    tc().currentTable = 1;
    EXPECT_EQ(qzl_i64(s()->getTCValue(s(), qzl_mki64(int64_t(1) << 30))), 16000 + 100 * 21);
}

TEST_F(SensorRangesTest, TCTablesFromThePolynomialsAtTheHeadTemperature) {
    // Two polynomials are in use; the third entry keeps its marker value, which shows that the
    // update stops at the count.
    tc().numberOfPolys = 2;
    tc().zeroTable.numberOfEquations = 2;
    // TC = (c0 + c1 * T / 2^15) / 2^9 rounded; T = 0.5 (16384)
    tc().TC_coeffs[0][0] = qzl_mki64(16384 << 9);
    // The linear term adds 2^24 x 0.5 = 2^23, as much as the constant. The sum 2^24 divided by 2^9
    // gives 32768, twice the 16384 of the constant alone.
    tc().TC_coeffs[0][1] = qzl_mki64(1 << 24);
    tc().TC_coeffs[1][0] = qzl_mki64(16384 << 9);
    tc().TC_coeffs[1][1] = qzl_mki64(-(1 << 24));
    // The constant and linear terms cancel in this entry, leaving 8192 / 512 = 16 from the square
    // term.
    tc().TC_coeffs[1][2] = qzl_mki64(1 << 15);   // + c2 * T^2 / 2^30: 8192 before the rounding
    tc().TC[2] = 777;
    tc().zeroTable.coeff[0][0] = qzl_mki64(-100);
    // Zero corrections are not divided by 2^9: the constant -100 comes out as it is, and the
    // fourth-power term gives 2^33 / 16 = 2^29.
    tc().zeroTable.coeff[1][4] = qzl_mki64(int64_t(1) << 33);   // 2^33 * (1/2)^4
    s()->sensorControl->temperatureBrune = 16384;
    s()->updateTCTable(s());
    // The update notes the temperature it used, taken from the sensor control and not passed in.
    EXPECT_EQ(s()->temp_at_last_TC_table_update, 16384);
    EXPECT_EQ(tc().TC[0], 32768);
    EXPECT_EQ(tc().TC[1], (16384 * 512 - (1 << 23) + (1 << 13)) / 512);
    EXPECT_EQ(tc().TC[2], 777) << "only numberOfPolys entries";
    EXPECT_EQ(tc().zeroTC[0], -100);
    EXPECT_EQ(tc().zeroTC[1], 1 << 29);

    tc().numberOfPolys = 0;   // nothing to generate, nothing overrun
    s()->updateTCTable(s());
    EXPECT_EQ(tc().TC[2], 777);
}

TEST_F(SensorRangesTest, AWexelTableIsRegeneratedByTheChain) {
    s()->type.type = WEXEL;
    s()->type.eeprom_format = 4;
    // Regenerating the table needs this semaphore, so it must be available before the update is
    // called.
    semGive(ab[0]->v2pWrProtectSemaphore);   // as the handled sensor change leaves it
    Format4_V2P_table& t = s()->eepromRamImage.formatDependent.format4.V2P_table[0];
    t.mode = CW_MODE;
    t.chainStarted = true;   // as the set-up's first run of the chain leaves it
    t.no_of_sensor_ranges = 2;
    // The ranges have different lengths, so that a loop using one count for both would show up at
    // point 40 of the first range.
    t.no_of_array_points[0] = 40;
    t.no_of_array_points[1] = 65;
    // Coefficients are set for all points of both ranges, so a zero correction at point 40 can
    // come only from the point count.
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < F4_POINTS; ++p) {
            // With 16384 standing for 1.0, the constant 2^24 divided by 2^9 gives 32768, which is
            // 2.0.
            t.TC_table.coeff[r][p][0] = 16384 * 512 * 2;   // a correction of 2.0 at any temperature
            t.Varray_after_CF[r][p] = 1000 * p;
        }
    t.ZTC_table.coeff[1][0] = 77;
    s()->updateTCTable(s());
    EXPECT_EQ(t.TC_table.correction[0][39], 32768);
    EXPECT_EQ(t.TC_table.correction[0][40], 0) << "only the range's own points";
    EXPECT_EQ(t.TC_table.correction[1][64], 32768);
    EXPECT_EQ(t.ZTC_table.correction[1], 77);
    // A correction of 2.0 halves the input, 1000 x 39 becoming 500 x 39. The input was put in the
    // array after the CF stage, so the chain must start there.
    EXPECT_EQ(t.Varray_after_TC[0][39], 500 * 39) << "the chain ran from the temperature stage";
}

TEST_F(SensorRangesTest, SwitchPointsHalfADecibelEitherSide) {
    // No image is needed here: the reference just converts the two levels, half a decibel either
    // side of -14 dBm.
    auto ref = reference({}, "-13.5 -14.5");
    ASSERT_FALSE(ref.empty()) << "the reference did not run";
    // The argument is in 1/256 dB: -3584 / 256 = -14.
    s()->setRangeSwitchPoint(s(), -3584);
    EXPECT_EQ(f123().switch_point_dbm, -14.0);
    EXPECT_NEAR(f123().switch_point_w, 3.9810717e-05, 1e-11);
    // The lower range's point lies above the upper range's, which leaves an overlap of 1 dB
    // between the ranges.
    EXPECT_NEAR(double(qzl_i64(f123().switch_point_lower_range)), std::stod(ref["fromdbm -13.5"][0]), 2.0);
    EXPECT_NEAR(double(qzl_i64(f123().switch_point_upper_range)), std::stod(ref["fromdbm -14.5"][0]), 2.0);

    Format4_V2P_table& t = s()->eepromRamImage.formatDependent.format4.V2P_table[1];
    // The wexel form takes dBm and the half width directly and keeps its two levels in watts, not
    // in scaled integers.
    s()->setRangeSwitchPointWexel(s(), &t, -14.0f, 0.5f);
    EXPECT_EQ(t.switch_point_dbm, -14.0);
    EXPECT_NEAR(t.switch_point_lower_range, std::pow(10.0, -1.35) / 1000, 1e-15);
    EXPECT_NEAR(t.switch_point_upper_range, std::pow(10.0, -1.45) / 1000, 1e-15);
}

TEST_F(SensorRangesTest, RangeChangeSelectsTablesAndTheSpikeGate) {
    // Two CF tables but a single TC table: the range picks the CF table, while the TC index must
    // stay at 0 because there is no second table.
    f123().cf_table.header.numberOfTables = 2;
    tc().numberOfTables = 1;
    s()->eepromRamImage.misc.spikeGateWidthUpper = 7;
    s()->eepromRamImage.misc.spikeGateDelayUpper = 35;
    s()->eepromRamImage.misc.spikeGateWidthLower = 5;
    s()->eepromRamImage.misc.spikeGateDelayLower = 2;
    // The gate is set through this hook during a range change, so it must be in place before the
    // first one.
    s()->rangeDependentChopperSpikeCancellation = sensor_CW_rangeDependentChopperSpikeCancellation;

    s()->changeRange(s(), RANGE_UPPER);
    EXPECT_EQ(s()->range, RANGE_UPPER);
    EXPECT_EQ(s()->sensorControl->sensorLatch & 0x04, 0) << "the head's range bit selects the upper range";
    EXPECT_EQ(f123().cf_table.currentTable, 1);
    EXPECT_EQ(tc().currentTable, 0) << "a single TC table stays selected";
    EXPECT_EQ(ab[0]->path->cwParams().spikeGateDelay, 35u);
    // The blanking width is scaled by 1.8 and rounded: 7 gives 12.6, so 13, and 5 gives 9. The
    // delay is passed on unscaled.
    EXPECT_EQ(ab[0]->path->cwParams().spikeGateBlank, 13u);   // (7 * 18 + 9) / 10

    s()->changeRange(s(), RANGE_LOWER);
    EXPECT_EQ(f123().cf_table.currentTable, 0);
    EXPECT_EQ(ab[0]->path->cwParams().spikeGateBlank, 9u);
    EXPECT_EQ(ab[0]->path->cwParams().spikeGateDelay, 2u);

    // Back to the upper range first, so that the move to the lower one below is the third path's
    // doing.
    s()->changeRange(s(), RANGE_UPPER);
    s()->setThirdPathOn(s());
    EXPECT_EQ(s()->range, RANGE_LOWER);
    EXPECT_EQ(f123().cf_table.currentTable, 0);
    EXPECT_EQ(s()->sensorControl->sensorLatch, 0xFF) << "the third path's latch set-up";

    // A dorrit sensor keeps its range and the path is not touched.
    s()->type.type = DORRIT;
    // The record is in the lower range at this point, so a change that was carried out would show.
    s()->changeRange(s(), RANGE_UPPER);
    EXPECT_EQ(s()->range, RANGE_LOWER);
    // The trace was last emptied in SetUp, so this covers the earlier changes of the test as well.
    EXPECT_TRUE(callTrace_take().empty());
}

TEST_F(SensorRangesTest, AboveTheLastEntryTheLookupAnswersTheTopOfSegmentFour) {
    // A table whose last entry is far below the full scale.
    uint32_t(&V2P)[V2P_SEGMENTS][V2P_SEGMENT_POINTS] = f123().V2P_table.V2P;
    // Linear in every segment, with steps of 4^seg. The last entry is 64 x 256 = 16384, far below
    // 2^32 - 1.
    for (int seg = 0; seg < V2P_SEGMENTS; ++seg)
        for (int k = 0; k < V2P_SEGMENT_POINTS; ++k) V2P[seg][k] = uint32_t(k << (2 * seg));
    // Entry 64 of segment 4 stands for 64 x 2^41 = 2^47, which is the answer for powers above the
    // table.
    EXPECT_EQ(qzl_i64(s()->reverseV2P(s(), -10.0)), int64_t(1) << 47);
    EXPECT_EQ(qzl_i64(s()->reverseV2P(s(), 40.0)), int64_t(1) << 47) << "above the full scale";
    // Inside: the detector value of the power's place in its segment.
    const int64_t p = qzl_i64(s()->convertFromDbm(s(), -46.0));
    const int64_t X = p >> 15;   // entries of segment s step by 4^s
    // Finds the lowest segment whose last entry reaches X. For X = 100, segment 0 ends at 64 and
    // segment 1 at 256, so segment 1 is used, at place 25.
    int seg = 0;
    while (X > int64_t(64) << (2 * seg)) ++seg;
    // Computed from the unshifted power, so the fraction between two entries is kept.
    const double place = double(p) / double(int64_t(1) << (15 + 2 * seg));
    EXPECT_NEAR(double(qzl_i64(s()->reverseV2P(s(), -46.0))), place * std::ldexp(1.0, 2 * seg + 33),
                std::ldexp(1.0, 2 * seg + 33) * 1e-6);
}

// A wexel table whose power is 1e-12 W per detector unit (2e-12 in the upper range).
void linearWexelTable(float V2P[2][V2P_SEGMENTS][V2P_SEGMENT_POINTS]) {
    // An entry of segment seg is worth 2^(2 x seg + 17) detector units, so the table ends at 64 x
    // 2^25 = 2^31 units. The values are rounded to float, hence the tolerances in the checks.
    for (int r = 0; r < 2; ++r)
        for (int seg = 0; seg < V2P_SEGMENTS; ++seg)
            for (int k = 0; k < V2P_SEGMENT_POINTS; ++k)
                V2P[r][seg][k] = float(std::ldexp(double(k), 2 * seg + 17) * 1e-12 * (r + 1));
}

TEST_F(SensorRangesTest, WexelReverseLookupAndTheLimitedRangeCodes) {
    s()->type.type = WEXEL;
    s()->type.eeprom_format = 4;
    Format4_V2P_table& peak = s()->eepromRamImage.formatDependent.format4.V2P_table[1];
    linearWexelTable(peak.V2P);
    // Segment 0 ends at 2^23 units and segment 1 at 2^25, so 42.5 x 2^19 falls in segment 1.
    const double inside = 42.5 * std::ldexp(1.0, 19) * 1e-12;   // segment 1, between entries 42 and 43
    EXPECT_NEAR(sensor_reverseV2P_Wexel(s(), peak.V2P, RANGE_LOWER, inside), 42.5 * std::ldexp(1.0, 19), 8);
    // The upper range has twice the power per unit, so the same power gives half the detector
    // value, at place 21.25 of segment 1.
    EXPECT_NEAR(sensor_reverseV2P_Wexel(s(), peak.V2P, RANGE_UPPER, inside), 42.5 * std::ldexp(1.0, 18), 8);
    const double top = std::ldexp(1.0, 31) * 1e-12;
    EXPECT_NEAR(sensor_reverseV2P_Wexel(s(), peak.V2P, RANGE_LOWER, top * 0.999), std::ldexp(0.999, 31), 2000);
    // Above the table the answer is held at 2^31 - 1.
    EXPECT_EQ(sensor_reverseV2P_Wexel(s(), peak.V2P, RANGE_LOWER, top * 1.01), 0x7FFFFFFFu);

    int32_t dspLower = 0, dspUpper = 0;
    int16_t ll = 0, lu = 0, ul = 0, uu = 0;
    // A power above the table gives 8191, the highest code, for all four outputs, with or without
    // the gain.
    s()->getVForPowerByRange(s(), top * 1.01, 31.13f, &dspLower, &dspUpper, &ll, &lu, &ul, &uu);
    EXPECT_EQ((std::vector<int>{ll, lu, ul, uu}), (std::vector<int>{8191, 8191, 8191, 8191}));
    // Inside the table: code = (detector x 32 [/ gain] + peak zero) / 2^17
    s()->getVForPowerByRange(s(), inside, 2.0f, &dspLower, &dspUpper, &ll, &lu, &ul, &uu);
    // Worked out, the first code is 5440 + 1536 = 6976. Dividing the detector part by the gain of
    // 2 makes the second 2720 + 1536 = 4256.
    EXPECT_NEAR(ll, (42.5 * 32 * (1 << 19) + 201326592) / (1 << 17), 1);
    EXPECT_NEAR(lu, (42.5 * 16 * (1 << 19) + 201326592) / (1 << 17), 1);
    // The DSP value has neither the peak zero nor the shift: the upper range's 42.5 x 2^18 times
    // 32 / 2.
    EXPECT_NEAR(dspUpper, 42.5 * 16 * (1 << 18), 64);

    int16_t overload = 0;
    // The overload level is read from the channel in watts. One percent above the table's top, it
    // is limited to the same highest code.
    ab[0]->wexelOffsetData.overloadLevel_w = top * 1.01;
    s()->getOverload_radc(s(), &overload);
    EXPECT_EQ(overload, 8191);
}

}  // namespace
