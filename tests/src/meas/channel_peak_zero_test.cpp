// The peak path's offset adjustment, gain ratio and zero on the analogue
// model of the peak front end behind the motherboard's registers, measured
// by the simulated acquisition board's raw statistics; and the dorrit
// automatic-zero filter.
#include <cmath>
#include <cstring>

#include "channel_fixture.h"
#include "platform/peak_front_end.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/utils/logging.h"

namespace {

constexpr double kCode = 131072.0;   // one range-ADC code in units of 2^-31 of full scale

class PeakZeroTest : public ChannelFixture {
protected:
    PeakZeroTest() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        motherboardPlug(MB_CHANNEL_A, &fe);
        dapBoard(0)->setInput(fe.input());
        a()->mode = PEAK_MODE;
        dsp()->peakContinousOn = false;
        // What the zero's capture set-up leaves: immediate, full-rate captures.
        dsp()->writeTriggerData(0, 2000, 0, 0, 0.0f, 0);
        a()->path->dapAssemblyCtrl->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
        a()->path->SetOffsetDACsDefault();
    }
    void TearDown() override {
        dapBoard(0)->setInput(nullptr);
        motherboardPlug(MB_CHANNEL_A, nullptr);
        ChannelFixture::TearDown();
    }
    ChannelAB* a() { return ab[0]; }
    dspInterface* dsp() { return a()->path->dsp; }
    void model(double ratio, double frontEndOffset = 0.0) {
        PeakFrontEndSettings s;
        s.ratio = ratio;
        s.frontEndOffset = frontEndOffset;
        fe.set(s);
    }
    struct Dacs {
        uint16_t f, l, h;
    };
    Dacs dacs() {
        Dacs d{};
        a()->path->GetOffsetDACs(&d.f, &d.l, &d.h);
        return d;
    }

    PeakFrontEnd fe;
};

TEST_F(PeakZeroTest, OffsetAdjustmentMovesBothPathsIntoTheAdcRange) {
    struct Case {
        const char* name;
        double frontEndOffset;   // high-gain codes
        Dacs start;
        int result;
        Dacs end;
    };
    const Case cases[] = {
        {"already inside: one measurement, the DACs as they were", 0, {32400, 850, 2050}, 0, {32400, 850, 2050}},
        {"high gain clipped low: H up 1000", -1000, {32500, 900, 2100}, 0, {32500, 900, 3100}},
        // H taken below 0 wraps above 32000: the front end steps down instead.
        {"high gain too high: H wraps, F - 3000", 12000, {32500, 900, 2100}, 0, {29500, 900, 2100}},
        {"clipped at full scale: H runs out, the DACs are restored", 40000, {31000, 950, 2200}, -1, {31000, 950, 2200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model(31.0, c.frontEndOffset);
        a()->path->SetOffsetDACs(c.start.f, c.start.l, c.start.h);
        int result = 99;
        inTask([&] { result = a()->offsetAdjust(); });
        EXPECT_EQ(result, c.result);
        const Dacs d = dacs();
        EXPECT_EQ(d.f, c.end.f);
        EXPECT_EQ(d.l, c.end.l);
        EXPECT_EQ(d.h, c.end.h);
    }
}

TEST_F(PeakZeroTest, GainRatioIsMeasuredOrTheRatioInUseKeptOrDefaulted) {
    struct Case {
        const char* name;
        double modelRatio;
        float inUse;
        int result;
        float ratio;      // the path's afterwards
        float tolerance;
    };
    const Case cases[] = {
        {"the model's ratio within 0.1 %", 31.0, 31.13f, 0, 31.0f, 0.031f},
        {"29.9 measured, 31.0 in use: kept", 29.9, 31.0f, -1, 31.0f, 0.0f},
        {"29.9 measured, 40.0 in use: default", 29.9, 40.0f, -1, 31.13f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model(c.modelRatio);
        a()->path->setGainRatio(c.inUse, 1.0f / c.inUse);
        int result = 99;
        inTask([&] { result = a()->calPeakPathRatio(); });
        EXPECT_EQ(result, c.result);
        EXPECT_NEAR(a()->path->gainRatio(), c.ratio, c.tolerance);
        EXPECT_NEAR(a()->path->invertedGainRatio() * a()->path->gainRatio(), 1.0f, 2e-6f);
        EXPECT_NEAR(a()->getPeakPathGainRatioValue(), c.modelRatio, 0.001 * c.modelRatio);
    }
    EXPECT_FLOAT_EQ(a()->path->invertedGainRatio(), 0.03212335f);
    // The calibration input is routed away again.
    EXPECT_NE(motherboardOutputs(MB_CHANNEL_A).meterLatch & 0x8, 0);
}

TEST_F(PeakZeroTest, BasicZeroWithoutSensorMeasuresOneRangeIntoBothRows) {
    a()->autoFiltered_zero[0][0] = a()->autoFiltered_zero[0][1] = 7;
    Qzl_Boolean failed = 1;
    inTask([&] { failed = !a()->measurePeakPathBasicZero(); });
    EXPECT_FALSE(failed);
    // The input grounded: each path shows its own offset.
    const PeakFrontEndSettings own;
    const int32_t hi = int32_t(own.hiOffset * kCode), lo = int32_t(own.loOffset * kCode);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(a()->measured_zero[r][0], hi) << r;
        EXPECT_EQ(a()->measured_zero[r][1], lo) << r;
        EXPECT_EQ(a()->measured_zero_sd[r][0], 0) << r;
    }
    EXPECT_EQ(a()->autoFiltered_zero[0][0], hi);
    EXPECT_EQ(a()->autoFiltered_zero[0][1], lo);
    EXPECT_NEAR(a()->path->gainRatio(), 31.0f, 0.031f);
}

// A zero whose acquisitions are not taken (refused while the DSP measures
// continuously, as one given up after its bound is) is a failed zero that
// keeps the zeros it had, instead of zeros of 0.
TEST_F(PeakZeroTest, AZeroWhoseAcquisitionIsNotTakenFailsAndKeepsTheOldZero) {
    Qzl_Boolean failed = 1;
    inTask([&] { failed = !a()->measurePeakPathBasicZero(); });
    ASSERT_FALSE(failed);
    int32_t zero[2][2], sd[2][2], filtered[2][2];
    std::memcpy(zero, a()->measured_zero, sizeof zero);
    std::memcpy(sd, a()->measured_zero_sd, sizeof sd);
    std::memcpy(filtered, a()->autoFiltered_zero, sizeof filtered);
    ASSERT_NE(zero[0][0], 0);

    dsp()->peakContinousOn = true;
    failed = 0;
    inTask([&] { failed = !a()->measurePeakPathBasicZero(); });
    EXPECT_TRUE(failed);
    EXPECT_EQ(std::memcmp(zero, a()->measured_zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(sd, a()->measured_zero_sd, sizeof sd), 0);
    EXPECT_EQ(std::memcmp(filtered, a()->autoFiltered_zero, sizeof filtered), 0);
}

// The zero the board measures is the one the conversion of a range-ADC code
// (the CCDF's power table, the pulse search) takes off: through a V2P table
// whose power is the detector value in 2^-31 W, the grounded input's codes
// read 0 on both gain paths and 100 codes above them 100 codes of detector
// value (the low-gain path's times the gain ratio).
TEST_F(PeakZeroTest, TheZeroTheBoardMeasuresIsTheOneARangeCodeLosesInItsConversion) {
    Qzl_Boolean failed = 1;
    inTask([&] { failed = !a()->measurePeakPathBasicZero(); });
    ASSERT_FALSE(failed);
    struct sensor* s = a()->sensor;
    s->setType(s, T_SERIES, WEXEL, STD);
    std::memcpy(s->peak_zero, a()->measured_zero, sizeof s->peak_zero);
    Format4_V2P_table& t = s->eepromRamImage.formatDependent.format4.V2P_table[1];
    t.ZTC_table.correction[0] = t.ZTC_table.correction[1] = 0;
    for (int r = 0; r < 2; ++r)
        for (int seg = 0; seg < 5; ++seg)
            for (int i = 0; i < 65; ++i) t.V2P[r][seg][i] = float(std::ldexp(double(i), 2 * seg + 17 - 31));
    const float g = a()->path->gainRatio();
    const double detectorCode = std::ldexp(1.0, 12 - 31);   // one high-gain code of detector value, in 2^-31 W
    struct Case {
        const char* name;
        int code;
        bool upperMeter;
        double watts;
    };
    const int hi = int(PeakFrontEndSettings().hiOffset), lo = int(PeakFrontEndSettings().loOffset);
    const Case cases[] = {
        {"high gain at the zero", hi, false, 0.0},
        {"high gain 100 codes up", hi + 100, false, 100 * detectorCode},
        {"low gain at the zero", lo, true, 0.0},
        {"low gain 100 codes up", lo + 100, true, 100 * double(g) * detectorCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t raw = uint16_t(c.code & 0x3FFF);   // 14-bit two's complement
        const float w = a()->path->convertRADCtoPower(raw, c.upperMeter, false, false);
        EXPECT_NEAR(w, c.watts, 2 * detectorCode + 1e-3 * c.watts);
    }
}

TEST_F(PeakZeroTest, ActualWexelZeroTakesTheTemperatureCorrectionScaledOnTheHighGainPath) {
    struct sensor* s = a()->sensor;
    s->setType(s, T_SERIES, WEXEL, STD);
    Format4EepromRamImage_t& image = s->eepromRamImage.formatDependent.format4;
    image.V2P_table[1].ZTC_table.correction[0] = 1000;
    image.V2P_table[1].ZTC_table.correction[1] = -2000;
    a()->path->setGainRatio(31.0f, 1.0f / 31.0f);
    const int32_t measured[2][2] = {{5000000, 400000}, {6000000, 300000}};
    std::memcpy(a()->measured_zero, measured, sizeof measured);

    a()->peakGenerateActualZero(false);

    EXPECT_EQ(s->peak_zero[0][0], 5000000 - 31000);
    EXPECT_EQ(s->peak_zero[0][1], 400000 - 1000);
    EXPECT_EQ(s->peak_zero[1][0], 6000000 + 62000);
    EXPECT_EQ(s->peak_zero[1][1], 300000 + 2000);
    EXPECT_EQ(a()->ZTC_corr_zadj_pk_lower, 1000);
    EXPECT_EQ(a()->ZTC_corr_zadj_pk_upper, -2000);
    for (int r = 0; r < 2; ++r)
        for (int m = 0; m < 2; ++m) {
            const Is_Index i = is_->calcFlatIndex(is_, IST_sensor_zero_peak_ChA, 2, r, m);
            Qzl_Int32 stored = 0;
            is_->safeRead(is_, IST_sensor_zero_peak_ChA, &stored, i, QZL_TYPE_I32);
            EXPECT_EQ(stored, s->peak_zero[r][m]) << r << m;
        }
}

TEST_F(PeakZeroTest, DorritAutoZeroFilterWeighsByTheTimeSinceTheLastReading) {
    struct Case {
        const char* name;
        uint64_t ticksAgo;   // 25 a microsecond
        int64_t n;           // the old value's weight
    };
    const Case cases[] = {
        {"no time at all (taken as 1 ms): N = 20000", 0, 20000},
        {"2 ms: N = 10000", 2 * 25000 + 100, 10000},
        {"10 s: N = 2, raised to 5", 250000000ull, 5},
        {"30 s counts as 20 s: N = 1, raised to 5", 750000000ull, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a()->autoFiltered_zero[0][0] = 100000;
        a()->autoFiltered_zero[0][1] = 100000;
        uint64_t now = 0;
        tb_get(&now);
        a()->lastMeasTime_ticks = now - c.ticksAgo;
        a()->processAutoDorritZero(0, 1);
        EXPECT_EQ(a()->autoFiltered_zero[0][0], int32_t(100000 * c.n / (c.n + 1)));
        EXPECT_EQ(a()->autoFiltered_zero[0][1], int32_t((100000 * c.n + 16) / (c.n + 1)));   // a reading counts 16-fold
    }
}

}  // namespace
