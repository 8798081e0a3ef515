// The CW pipeline's steps on channel A with a kesto record and tables of
// our own: the V2P lookup at its segment edges, the range switch points,
// the hysteresis and limits of automatic averaging, step detection, the
// fast speed's result period, the frequency kept in whole kilohertz, the
// duty cycle, the zero-drift check, the limits and the triggered-reading
// buffer's bounds.
#include <cmath>

#include "qzl/core/int64.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/language.h"
#include "tests/src/meas/sensor_head_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr int64_t P2(int n) { return int64_t(1) << n; }

class CwPipelineStepsTest : public SensorHeadFixture {
protected:
    void SetUp() override {
        SensorHeadFixture::SetUp();
        sensorInstantiate(ab[0], sensor_t{T_SERIES, KESTO, STD, 1}, FRONT);
        record()->range = RANGE_LOWER;
        // A table whose every entry is told apart: entry [s][k] = 1000 s + k + 1.
        for (int seg = 0; seg < V2P_SEGMENTS; ++seg)
            for (int k = 0; k < V2P_SEGMENT_POINTS; ++k) v2p().V2P[seg][k] = uint32_t(1000 * seg + k + 1);
        callTrace_take();
    }
    V2P_TABLE_t& v2p() { return f123().V2P_table; }
    Format123EepromRamImage_t& f123() { return record()->eepromRamImage.formatDependent.format123; }
    ChannelAB* a() { return ab[0]; }
    int64_t V2P(int64_t x) { return qzl_i64(a()->channel_V2P(qzl_mki64(x))); }

    // Automatic averaging of the upper range (index 0): breaks at 1000 and
    // 4000 with +-0.5 dB hysteresis, lengths by level in column 0.
    void averagingTable(uint16_t l0, uint16_t l1, uint16_t l2) {
        struct sensor* s = record();
        s->auto_average_number_of_break_points[0] = 2;
        const double breaks[2] = {1000, 4000};
        for (int k = 0; k < 2; ++k) {
            s->auto_average_index[0][k].i64 = qzl_mki64(int64_t(breaks[k]));
            s->auto_average_hysteresis[0][k][0].i64 = qzl_mki64(int64_t(breaks[k] * std::pow(10.0, 0.05)));
            s->auto_average_hysteresis[0][k][1].i64 = qzl_mki64(int64_t(breaks[k] * std::pow(10.0, -0.05)));
        }
        for (uint16_t& l : lengths_) l = 4;
        lengths_[0 * 4] = l0;
        lengths_[1 * 4] = l1;
        lengths_[2 * 4] = l2;
        s->auto_average_lengths = lengths_;
        s->lastAutoAverageIndex = 0;
    }
    short lengthAt(int64_t level) {
        return a()->channel_calcFilterLength(qzl_mki64(level), ZERO, 0);
    }

    uint16_t lengths_[2 * 11 * 4] = {};
};

TEST_F(CwPipelineStepsTest, V2PAtTheSegmentEdgesAndBeyond) {
    const int64_t line = 2;   // V2P[0][1]: the straight line from zero ends there
    const struct {
        int64_t x, want;
    } cases[] = {
        {P2(33) - 1, ((P2(33) - 1) * line) >> 18},   // below the first point: the line
        {P2(33), line << 15},                        // segment 0, index 1, fraction 0
        {P2(45), int64_t(4000 + 16 + 1) << 15},      // segment 4, index 16
        {P2(45) + P2(40), (int64_t(4017) << 15) + ((P2(40) >> 8) >> 18)},   // half a step
        {P2(47) - 1, (int64_t(4064) << 15) + (((P2(41) - 1) >> 8) >> 18)},  // the top of segment 4
        {P2(47), (int64_t(4064) << 15) + (((P2(41) - 1) >> 8) >> 18)},      // clamped to 2^47 - 1
        {P2(60), (int64_t(4064) << 15) + (((P2(41) - 1) >> 8) >> 18)},
        {-P2(34), (-P2(34) * line) >> 18},          // negative: negative power on the line
    };
    for (const auto& c : cases) EXPECT_EQ(V2P(c.x), c.want) << std::hex << c.x;
}

TEST_F(CwPipelineStepsTest, TheLowerRangeSwitchesUpOnlyAboveItsSwitchPoint) {
    f123().switch_point_lower_range = qzl_mki64(5000000);
    f123().switch_point_upper_range = qzl_mki64(4000000);
    const struct {
        sensor_range_t from;
        int64_t power;
        bool switched;
        sensor_range_t to;
    } cases[] = {
        {RANGE_LOWER, 5000000, false, RANGE_LOWER}, {RANGE_LOWER, 5000001, true, RANGE_UPPER},
        {RANGE_UPPER, 4000000, false, RANGE_UPPER}, {RANGE_UPPER, 3999999, true, RANGE_LOWER},
    };
    for (const auto& c : cases) {
        record()->range = c.from;
        Qzl_Boolean overload = 0, block = 0;
        bool switched = false;
        inTask([&] { switched = a()->channel_rangeSwitch(qzl_mki64(c.power), &overload, 0, &block); });
        EXPECT_EQ(switched, c.switched) << c.power;
        EXPECT_EQ(record()->range, c.to) << c.power;
        EXPECT_EQ(overload, 0);
    }
    // Held low, an over-range reading is an overload instead.
    a()->rangeHoldState = RANGE_LOWER;
    record()->range = RANGE_LOWER;
    Qzl_Boolean overload = 0, block = 0;
    EXPECT_FALSE(a()->channel_rangeSwitch(qzl_mki64(5000001), &overload, 0, &block));
    EXPECT_EQ(overload, 1);
}

TEST_F(CwPipelineStepsTest, AutomaticAveragingBreaksHaveHalfADecibelOfHysteresis) {
    averagingTable(64, 16, 4);
    const double up = std::pow(10.0, 0.05), down = std::pow(10.0, -0.05);
    const struct {
        int64_t level;
        short want;
    } steps[] = {
        {999, 64},                          // level 0
        {1001, 64},                         // above the break, below its upper hysteresis: stays
        {int64_t(1000 * up) + 1, 16},       // past it: level 1
        {999, 16},                          // below the break, above its lower hysteresis: stays
        {int64_t(1000 * down) - 1, 64},     // past it: level 0
        {5000, 4},                          // two levels at once: no hysteresis
        {500, 64},
    };
    for (const auto& s : steps) EXPECT_EQ(lengthAt(s.level), s.want) << s.level;
}

TEST_F(CwPipelineStepsTest, AnAutomaticLengthIsLimitedToTheFilterBuffer) {
    averagingTable(60000, 16, 4);   // an EEPROM's u16 beyond the 1024 readings the filter holds
    EXPECT_EQ(lengthAt(10), 1024);
    record()->auto_average_lengths = nullptr;   // no table: the length stays
    EXPECT_EQ(lengthAt(10), 0);
    setBool(IST_sense_average_count_auto, 0, true);
    const Qzl_UInt16 before = a()->measFilters[0].mainFilter->ma_length;
    a()->channel_doFilteringAndStepDetect(qzl_mki64(10), 0, 0);
    EXPECT_EQ(a()->measFilters[0].mainFilter->ma_length, before);
}

// The 651 emulation's second filter mode shortens automatic lengths: 128
// becomes 16, and in dB-reference mode nothing above 3 is kept.
TEST_F(CwPipelineStepsTest, TheOldModelFilterModeShortensTheAutomaticLength) {
    struct Case {
        int32_t lang, channelMode;
        qv651FilterMode_t filterMode;
        int displayMode;
        int64_t level;   // 10 chooses 128, 2000 chooses 64
        Qzl_UInt16 length;
    };
    const Case cases[] = {
        {0, 1, FILT_MODE_2, 0, 10, 128},            {1, 1, FILT_MODE_2, 0, 10, 16},
        {1, 1, FILT_MODE_2, 0, 2000, 64},           {1, 1, FILT_MODE_2, dB_ref_units, 10, 3},
        {1, 1, FILT_MODE_2, dB_ref_units, 2000, 3}, {1, 1, FILT_MODE_1, dB_ref_units, 10, 128},
        {1, 2, FILT_MODE_2, 0, 10, 128},            {2, 1, FILT_MODE_2, 0, 10, 128},
    };
    setBool(IST_sense_average_count_auto, 0, true);
    setBool(IST_sense_average_sdet, 0, false);
    ScopedGlobal lang(languageState().currentLang), mode(languageState().Channel_Mode_65x);
    ScopedGlobal language(languageState().qv651);
    Qv651Language settings;
    for (const Case& c : cases) {
        averagingTable(128, 64, 4);
        for (int res = 1; res < 4; ++res)   // whatever resolution the channel has
            for (int k = 0; k < 3; ++k) lengths_[k * 4 + res] = lengths_[k * 4];
        filter* main = a()->measFilters[0].mainFilter;
        main->change_length(main, 2);
        languageState().currentLang = c.lang;
        languageState().Channel_Mode_65x = c.channelMode;
        settings.filter_mode = c.filterMode;
        settings.mode = c.displayMode;
        languageState().qv651 = &settings;
        a()->channel_doFilteringAndStepDetect(qzl_mki64(c.level), 0, 0);
        const std::string what = "language " + std::to_string(c.lang) + " mode " + std::to_string(c.channelMode) +
                                 " filter " + std::to_string(c.filterMode) + " display " +
                                 std::to_string(c.displayMode) + " level " + std::to_string(c.level);
        EXPECT_EQ(main->ma_length, c.length) << what;
        EXPECT_EQ(istReadI32(IST_sense_average_count, 0), c.length) << what;
    }
}

// With three shifts and a main average of 16, a doubled input is a step at
// its first reading: the average restarts at that reading.
TEST_F(CwPipelineStepsTest, ADoubledInputIsDetectedAtOnce) {
    setBool(IST_sense_average_count_auto, 0, false);
    a()->channel_init_mode = CONTINUOUS_MODE;
    record()->eepromRamImage.misc.stepDetectParamsSpecified = true;
    record()->eepromRamImage.misc.stepDetectModeChangeLevel[1] = qzl_mki64(100);
    record()->eepromRamImage.misc.stepDetectThresholdShifts[1] = 3;
    for (bool detect : {true, false}) {
        setBool(IST_sense_average_sdet, 0, detect);
        a()->clearMovingAverageFilters();
        a()->measFilters[0].mainFilter->change_length(a()->measFilters[0].mainFilter, 16);
        for (int i = 0; i < 16; ++i) a()->channel_doFilteringAndStepDetect(qzl_mki64(1000000), 0, 1);
        const int64_t out = qzl_i64(a()->channel_doFilteringAndStepDetect(qzl_mki64(2000000), 0, 1));
        EXPECT_EQ(out, detect ? 2000000 : 1062500) << detect;
    }
}

TEST_F(CwPipelineStepsTest, TheFastSpeedsResultPeriodFollowsTheChopper) {
    const struct {
        uint16_t chop;
        uint32_t ms;
    } cases[] = {{440, 2}, {220, 4}};
    for (const auto& c : cases) {
        a()->speed = NORMAL_SPEED;
        record()->chop_freq = c.chop;
        Qzl_GenericEnum fast = S_FAST_SPEED;
        is_->safeWrite(is_, IST_sense_speed, &fast, 0, QZL_TYPE_ENUM);
        inTask([&] { a()->channel_speedChange(); });
        EXPECT_EQ(a()->speed, S_FAST_SPEED);
        EXPECT_EQ(a()->currentDspTimerVal, c.ms) << c.chop;
        EXPECT_EQ(path[0]->cwParams().filter_mode, CW_FILTER_OFF);
    }
}

TEST_F(CwPipelineStepsTest, TheFrequencyIsKeptInWholeKilohertz) {
    inTask([&] { a()->channel_changeFrequency(50123456.7); });
    EXPECT_EQ(istReadF64(IST_conf_frequency, 0), 50123000.0);
    EXPECT_EQ(istReadI32(IST_meas_freq, 0), 50123);
}

TEST_F(CwPipelineStepsTest, ADutyCycleOfAHalfDoublesTheReadingWhenOn) {
    Qzl_Float64 half = 0.5;
    is_->safeWrite(is_, IST_sense_corr_dcycle_mag, &half, 0, QZL_TYPE_F64);
    for (bool on : {true, false}) {
        setBool(IST_sense_corr_dcycle_state, 0, on);
        EXPECT_DOUBLE_EQ(a()->channel_dutyCycleCorr(1e-3), on ? 2e-3 : 1e-3) << on;
    }
}

// A reading below the sensor's small negative limit in the lower range asks
// for a zero; the upper range never does.
TEST_F(CwPipelineStepsTest, TheZeroDriftLimitIsTheSensors) {
    const struct {
        sensor_type_t type;
        sensor_range_t range;
        bool offsetOn;
        double watts;
        bool asks;
    } cases[] = {
        {KESTO, RANGE_LOWER, false, -1e-9, true},  {KESTO, RANGE_LOWER, false, -8e-10, false},
        {KESTO, RANGE_UPPER, false, -1e-3, false}, {VIRNA, RANGE_LOWER, false, -1e-8, false},
        {VIRNA, RANGE_LOWER, false, -1e-7, true},  {WEXEL, RANGE_LOWER, false, -3e-8, true},
        {WEXEL, RANGE_LOWER, true, -3e-8, false},  {WEXEL, RANGE_LOWER, true, -2e-6, true},
        {DORRIT, RANGE_LOWER, false, -1.0, false},
    };
    a()->wexelOffsetData.zeroLimitWithOffset = -1e-6;
    for (const auto& c : cases) {
        record()->type.type = c.type;
        record()->range = c.range;
        a()->wexelOffsetData.offsetOn = c.offsetOn;
        EXPECT_EQ(a()->channel_pleaseZeroCheck(c.watts), c.asks) << c.type << " " << c.range << " " << c.watts;
    }
}

// The old-model limits test the reading's magnitude.
TEST_F(CwPipelineStepsTest, LimitsTestTheMagnitude) {
    setBool(IST_sense_lim_state, 0, true);
    Qzl_Float64 upper = 1e-3, lower = 1e-6;
    is_->safeWrite(is_, IST_sense_lim_upp_data, &upper, 0, QZL_TYPE_F64);
    is_->safeWrite(is_, IST_sense_lim_low_data, &lower, 0, QZL_TYPE_F64);
    callTrace_take();
    a()->channel_doLimits(-2e-3);
    std::vector<std::string> t = callTrace_take();
    EXPECT_TRUE(has(t, "setCondition " + std::to_string(OVER_LIMIT) + " 0"));
    EXPECT_TRUE(has(t, "clearCondition " + std::to_string(UNDER_LIMIT) + " 0"));
    a()->channel_doLimits(-1e-7);
    t = callTrace_take();
    EXPECT_TRUE(has(t, "clearCondition " + std::to_string(OVER_LIMIT) + " 0"));
    EXPECT_TRUE(has(t, "setCondition " + std::to_string(UNDER_LIMIT) + " 0"));
}

// The triggered-reading buffer holds 2048 readings: a longer count is
// limited where it is set, and a reading past the end is never stored.
TEST_F(CwPipelineStepsTest, TheTriggeredReadingBufferIsNeverOverrun) {
    const struct {
        int32_t asked, kept;
    } cases[] = {{1, 1}, {2048, 2048}, {2049, 2048}, {100000, 2048}, {-5, 0}};
    for (const auto& c : cases) {
        a()->setMeasBuffCount(c.asked);
        EXPECT_EQ(a()->measBuffCount, c.kept) << c.asked;
    }

    f123().switch_point_lower_range = qzl_mki64(P2(62));   // never switch
    record()->overloadLevel_scw = qzl_mki64(P2(62));
    setBool(IST_sense_average_state, 0, false);
    a()->cwExtTrig.enable = true;
    a()->measBuffCount = 4096;   // as an unchecked setter would leave it
    a()->measBuffIdx = CW_BUFFER_SIZE;
    a()->cwExtTrig.triggered = true;
    const int32_t after[2] = {a()->displayTraceData[0], a()->displayTraceData[1]};
    inTask([&] { a()->channel_doMeasurement(); });
    EXPECT_EQ(a()->measBuffIdx, CW_BUFFER_SIZE);
    EXPECT_EQ(a()->displayTraceData[0], after[0]) << "the memory after the buffer is untouched";
    EXPECT_EQ(a()->displayTraceData[1], after[1]);

    a()->measBuffCount = 3;   // not the last reading: the buffer is not handed on yet
    a()->measBuffIdx = 1;
    inTask([&] { a()->channel_doMeasurement(); });
    EXPECT_EQ(a()->measBuffIdx, 2) << "a reading inside the buffer is stored";
    EXPECT_FALSE(a()->cwExtTrig.triggered);
}

}  // namespace
