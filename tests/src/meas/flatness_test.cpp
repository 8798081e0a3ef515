// Cal factors against frequency: interpolation, the per-reading correction
// between the reference powers, the move to a new frequency and the
// diagnostic pattern.
#include "platform/kernel.h"
#include "src/meas/flatness.h"
#include "src/utils/logging.h"
#include "tests/src/meas/sensor_data_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

class FlatnessTest : public ::testing::Test {
protected:
    CF_TABLE_t& cf() { return rec.image->formatDependent.format123.cf_table; }
    // One table of factors between 1000 and 2000 kHz, reference powers 1000 and 3000.
    void oneTable(CALFCT low0, CALFCT low1, CALFCT high0, CALFCT high1) {
        cf().header.numberOfTables = 1;
        cf().header.ptMac = 2;
        cf().currentTable = 0;
        cf().CF_tables[0][0] = {1000, low0, high0};
        cf().CF_tables[0][1] = {2000, low1, high1};
        // Only the reference powers of current[0] are set here. Its factors and slope come from
        // UpdateCurrent_CFTABLE, so a test sets currentFreq and calls that before apply().
        cf().current[0].pwrscw_Low = qzl_mki64(1000);
        cf().current[0].pwrscw_High = qzl_mki64(3000);
    }
    int64_t apply(int64_t p) { return qzl_i64(ApplyCorrection_CFTABLE(&rec.link, qzl_mki64(p))); }
    TestSensorRecord rec;
};

TEST_F(FlatnessTest, InterpolationOverFrequency) {
    struct Case { CALFCT a, b; FRQHZ x; CALFCT want; } cases[] = {
        {16000, 17000, 1500, 16500}, {16000, 17000, 1250, 16250}, {16000, 16001, 1500, 16000},
        {17000, 16000, 1250, 16750}, {16000, 17000, 1000, 16000},
    };
    // The factor moves by (b - a) * (x - 1000) / 1000: from 17000 to 16000 at 1250 gives 16750.
    // Fractions are dropped, so 16000.5 becomes 16000.
    for (const auto& c : cases) EXPECT_EQ(CALFCT_Interp(c.a, c.b, 1000, 2000, c.x), c.want) << c.x;
    oneTable(16000, 17000, 16384, 32768);
    // The two factors are interpolated separately: at 1500 the high one is (16384 + 32768) / 2 =
    // 24576. Frequencies outside the points, 500 and 9000, take the nearest end's factors instead
    // of extrapolating.
    for (auto [f, low, high] : {std::tuple<FRQHZ, int, int>{500, 16000, 16384}, {1000, 16000, 16384},
                                {1500, 16500, 24576}, {2000, 17000, 32768}, {9000, 17000, 32768}}) {
        cf().currentFreq = f;
        UpdateCurrent_CFTABLE(&cf());
        EXPECT_EQ(cf().current[0].cfPowerLow, low) << f;
        EXPECT_EQ(cf().current[0].cfPowerHigh, high) << f;
    }
}

TEST_F(FlatnessTest, CorrectionBetweenTheReferencePowers) {
    oneTable(16384, 16384, 32768, 32768);
    cf().currentFreq = 1000;
    UpdateCurrent_CFTABLE(&cf());
    // 16384 is the factor of one, and the power is divided by the factor: p * 16384 / factor. At
    // 2000, halfway between 1000 and 3000, the factor is 24576 and the result 1333.
    EXPECT_EQ(apply(500), 500) << "below the low power: the low factor";
    EXPECT_EQ(apply(8000), 4000) << "above the high power: 32768 halves";
    EXPECT_EQ(apply(2000), 2000 * 16384 / (16384 + 8192)) << "halfway: the factor halfway";
    EXPECT_NEAR(double(apply(3000)), 1500, 1) << "at the high power up to the slope's truncation";
    // Equal reference powers: no slope, the low factor.
    cf().current[0].pwrscw_High = cf().current[0].pwrscw_Low;
    // The slope runs over High - Low, here 0. It is worked out in the update and not in apply(),
    // so the update has to run again after a reference power changes.
    UpdateCurrent_CFTABLE(&cf());
    EXPECT_EQ(qzl_i64(cf().current[0].dividend), 0);
    EXPECT_EQ(apply(1000), 1000);
}

TEST_F(FlatnessTest, AFactorOfZeroMeansNoCorrectionLoggedOnce) {
    kernelInit(KernelClock::Virtual);
    {
        ScopedGlobal warnings(v1printfLogThresholdLevel, logLevelWarning);
        OutputCapture out;
        oneTable(0, 0, 0, 0);
        cf().zeroFactorLogged = false;
        cf().currentFreq = 1000;
        UpdateCurrent_CFTABLE(&cf());
        // 500 lies below the low reference power and 5000 above the high one, so both zero factors
        // are met, yet the message comes out once.
        EXPECT_EQ(apply(500), 500);
        EXPECT_EQ(apply(5000), 5000);
        EXPECT_EQ(out.log(), "Cal factor of 0 in the sensor's table, no correction applied\n");
    }
    kernelShutdown();
}

TEST_F(FlatnessTest, AFrequencyChangeRecomputesOnlyWhenItCan) {
    rec.eepromFormat = 2;
    oneTable(16000, 17000, 16000, 17000);
    cf().header.numberOfTables = 2;
    cf().CF_tables[1][0] = {1000, 16000, 16000};
    cf().CF_tables[1][1] = {2000, 17000, 17000};
    cf().new_data = true;
    EXPECT_FALSE(Set_TABLE_Freq(&rec.link, 0, 1500, true)) << "format 1-3: false";
    EXPECT_EQ(cf().current[1].cfPowerLow, 16500);
    EXPECT_FALSE(cf().new_data);
    // 1 is a marker that these tables cannot produce by interpolation: it survives only if the
    // call skips the recomputation.
    cf().current[1].cfPowerLow = 1;
    Set_TABLE_Freq(&rec.link, 0, 1500, true);
    EXPECT_EQ(cf().current[1].cfPowerLow, 1) << "the same frequency again";
    // Going from 1500 to 3000 passes the last point at 2000, so the factors change to the end
    // values. Going on to 4000 would yield the same ones, so that step is skipped.
    Set_TABLE_Freq(&rec.link, 0, 3000, true);
    EXPECT_EQ(cf().current[1].cfPowerLow, 17000);
    cf().current[1].cfPowerLow = 1;
    Set_TABLE_Freq(&rec.link, 0, 4000, true);
    EXPECT_EQ(cf().current[1].cfPowerLow, 1) << "beyond the last points on both sides";
}

TEST_F(FlatnessTest, AWexelMovesOnlyItsModesTables) {
    rec.eepromFormat = 4;
    static int rebuilds = 0, fromFdlc = 0, posted = 0;
    // The callbacks capture nothing and so count in statics, which would keep their values if the
    // test ran again in the same process.
    rebuilds = fromFdlc = posted = 0;
    rec.link.rebuildV2P = [](void*, Format4_V2P_table*, bool fdlc) {
        ++rebuilds;
        fromFdlc += fdlc;
    };
    rec.link.postV2PUpdate = [](void*) { ++posted; };
    Format4_V2P_table* t = rec.image->formatDependent.format4.V2P_table;
    for (int m = 0; m < 2; ++m) {
        t[m].cf_table.header = {2, 2, 6, 1};
        for (int k = 0; k < 2; ++k) {
            t[m].cf_table.CF_tables[k][0] = {1000, 16000, 16000};
            t[m].cf_table.CF_tables[k][1] = {2000, 17000, 17000};
        }
        t[m].FDLC_table.no_of_tables = 2;
        t[m].FDLC_table.table[0].freq = 1000;
        t[m].FDLC_table.table[1].freq = 2000;
        t[m].cf_table.currentFreq = t[m].FDLC_table.currentFreq = 700;
        t[m].updatedByParamChange = false;
    }
    EXPECT_TRUE(Set_TABLE_Freq(&rec.link, 1, 1500, true));
    EXPECT_EQ(t[1].cf_table.current[0].cfPowerLow, 16500);
    EXPECT_EQ(t[1].FDLC_table.currentFreq, 1500u);
    EXPECT_EQ(t[0].cf_table.currentFreq, 700u) << "the CW path keeps its frequency";
    EXPECT_TRUE(t[1].updatedByParamChange);
    // The move changes both the cal factors and the FDLC table but costs a single rebuild, flagged
    // as coming from the FDLC side, and a single post.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(fromFdlc, 1);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(Set_TABLE_Freq(&rec.link, 1, 1600, false)) << "no full update: no rebuild";
    EXPECT_EQ(rebuilds, 1);
    rec.eepromFormat = 5;
    EXPECT_TRUE(Set_TABLE_Freq(&rec.link, 0, 1500, true)) << "a dorrit has no table";
}

TEST_F(FlatnessTest, TheDiagnosticPattern) {
    rec.eepromFormat = 1;
    MakeDummy_CFTABLE(&rec.link, 0);
    const CF_TABLE_t& t = cf();
    EXPECT_EQ(t.header.numberOfTables, 2);
    EXPECT_EQ(t.header.ptMac, 16);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(t.CF_tables[k][3].freq, 64u);
        // The two factors of this point add up to 65536: 12288 + 53248. At point 0 the low one is
        // 0, which is 65536 cut to 16 bits.
        EXPECT_EQ(t.CF_tables[k][3].cfPowerHigh, 12288);
        EXPECT_EQ(t.CF_tables[k][3].cfPowerLow, 53248);
        EXPECT_EQ(t.CF_tables[k][0].cfPowerLow, 0);
    }
    EXPECT_EQ(qzl_i64(t.current[1].pwrscw_Low), qzl_i64(rec.link.convertFromDbm(&rec, -30.0)));
}

}  // namespace
