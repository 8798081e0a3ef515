// The peak path's range-ADC holds and the conversion of a range-ADC code to
// watts through the head's peak V2P table, on channel A with acquisition
// boards fitted.  The table is the identity (every node holds its own input
// as a fraction of 2^31), so the watts are the corrected code itself and the
// expected values follow from the conversion's arithmetic in doubles.
#include <cmath>

#include "platform/bus.h"
#include "sensor_head_fixture.h"
#include "tests/support/call_trace.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/ccdf_ctrl.h"

namespace {

class RadcTest : public SensorHeadFixture {
protected:
    RadcTest() { dapBoards_ = true; }
    MeasPath* path() { return ab[0]->path; }

    // Node i of segment s holds the input that lands on it: i * 2^(17 + 2s)
    // as a fraction of 2^31; `scale` tells the two ranges apart.
    static void identity(float (*v2p)[5][65], float scale) {
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 5; ++s)
                for (int i = 0; i < 65; ++i)
                    v2p[r][s][i] = float(std::ldexp(double(i), 17 + 2 * s - 31)) * (r == 1 ? scale : 1.0f);
    }
};

TEST_F(RadcTest, ACodeIsCorrectedByZeroGainAndTheRangesTable) {
    struct Case {
        const char* name;
        sensor_type_t family;
        uint16_t code;
        bool upperMeter, rounding, upperSensor;
    } cases[] = {
        {"upper meter range", WEXEL, 0x0800, true, false, false},
        {"upper meter range, rounding", WEXEL, 0x0800, true, true, false},
        {"lower meter range: zero correction times the gain ratio", WEXEL, 0x1FFF, false, false, false},
        {"upper sensor range takes the second table", WEXEL, 0x0400, true, false, true},
        {"most negative code", WEXEL, 0x2000, true, true, false},
        {"dorrit: one range, its own correction", DORRIT, 0x0800, true, false, true},
    };
    const double g = path()->gainRatio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        family(c.family);
        struct sensor* s = record();
        auto& f4 = s->eepromRamImage.formatDependent.format4.V2P_table[1];
        auto& f5 = s->eepromRamImage.formatDependent.format5.V2P_table;
        const int range = c.family == DORRIT ? 0 : c.upperSensor;
        int32_t ztc;
        if (c.family == DORRIT) {
            identity(f5.V2P, 2.0f);
            f5.ZTCcorrection = ztc = 3000;
        } else {
            identity(f4.V2P, 2.0f);
            f4.ZTC_table.correction[0] = 1000;
            f4.ZTC_table.correction[1] = -2000;
            ztc = f4.ZTC_table.correction[range];
        }
        s->peak_zero[range][0] = 40000;
        s->peak_zero[range][1] = 50000;

        const int signedCode = c.code & 0x2000 ? int(c.code) - 0x4000 : int(c.code);
        const double offset = c.upperMeter ? 50000.0 + ztc : std::trunc(40000.0 + ztc * g);
        const double gain = std::trunc(std::ldexp(c.upperMeter ? g / 32 : 1.0 / 32, 31));
        const double v = signedCode * 131072.0 + (c.rounding ? 65536.0 : 0.0) - offset;
        double expected = std::ldexp(v * gain, -62);
        if (range == 1) expected *= 2;
        const float got = path()->convertRADCtoPower(c.code, c.upperMeter, c.rounding, c.upperSensor);
        EXPECT_NEAR(got, expected, std::fabs(expected) * 1e-6 + std::ldexp(1.0, -30));
    }
}

TEST_F(RadcTest, TheMaximumHoldIsRestartedAndGoesToTheCcdfTheMinimumIsNot) {
    auto writes = [](const std::vector<BusAccess>& log) {
        int n = 0;
        for (const BusAccess& a : log) n += a.write;
        return n;
    };
    uint16_t raw = 0xFFFF;
    Qzl_Boolean sensorUpper = 2, meterUpper = 2;
    callTrace_take();
    busLogStart();
    path()->ReadMinHoldData(&raw, &sensorUpper, &meterUpper);
    busLogStop();
    EXPECT_EQ(writes(busLogTake()), 0) << "reading the minimum leaves the holds running";
    EXPECT_NE(raw, 0xFFFF);
    EXPECT_TRUE(callTrace_take().empty());

    busLogStart();
    path()->ReadMaxHoldData(&raw, &sensorUpper, &meterUpper);
    busLogStop();
    EXPECT_GE(writes(busLogTake()), 1) << "the holds are restarted before the maximum is read";
    EXPECT_LE(sensorUpper, 1);
    EXPECT_LE(meterUpper, 1);
    // The CCDF control of the channel keeps the maximum and its gain path.
    EXPECT_EQ(ab[0]->ccdf->rawMaxRADC, raw);
    EXPECT_EQ(ab[0]->ccdf->currMaxAdcRange, meterUpper ? LOW_GAIN_UPPER : HI_GAIN_LOWER);
}

}  // namespace
