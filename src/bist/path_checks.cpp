#include "src/bist/path_checks.h"

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "platform/kernel.h"
#include "src/bist/path_test_steps.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

const int32_t i_AoutCDacVal[CW_CHECK_AOUT_LEVELS] = {3964, 39597, 434107};
const int32_t i_AinCDacVal[CW_CHECK_AIN_LEVELS] = {39597, 434107};

namespace {

constexpr int SETTLE_TICKS = 25;
constexpr int AIN_READINGS = 128, AOUT_READINGS = 16;
constexpr double CW_ZERO_LIMIT = 0.001;

// Peak-path limits, inclusive.
constexpr double LO_GAIN_MIN = 0.42, LO_GAIN_MAX = 0.48;
constexpr double HI_GAIN_MIN = 13.0, HI_GAIN_MAX = 15.0;
constexpr double RATIO_MIN = 29.0, RATIO_MAX = 33.0;
constexpr double ZERO_LO_MIN = -0.5, ZERO_LO_MAX = 0.475;
constexpr double ZERO_HI_MIN = -0.5, ZERO_HI_MAX = 0.5;

// CW windows: [row][0] without a sensor, [row][1] with one.
constexpr double AoutThreshold[6][2] = {
    {0.000208559, 0.000189031}, {0.000225284, 0.000247832}, {0.002065744, 0.002061921},
    {0.002258125, 0.002260799}, {0.022683367, 0.022637569}, {0.024833227, 0.024770813}};
constexpr double AinThreshold[4][2] = {{1.15e-05, -7.73e-05}, {1.67e-05, 9.38e-05}, {0.000139, -0.000485},
                                       {0.00017, 0.000648}};

double d_AoutMeasVal[2][CW_CHECK_AOUT_LEVELS];
double d_AinMeasVal[2][CW_CHECK_AIN_LEVELS];

// One comparison, traced; a value outside [lower, upper] fails the test.
// The readings are single precision, so they are compared with the limits
// at that precision: a reading equal to a limit passes.
void check(result_t& result, const char* name, double lower, double value, double upper) {
    const float v = static_cast<float>(value);
    if (!(v >= static_cast<float>(lower) && v <= static_cast<float>(upper))) {
        result = TESTFAIL;
        vantor1_printf(logLevelWarning, "%s FAILED\n", name);
    }
    vantor1_printf(logLevelWarning, "%s result %d, %g->%g<-:%g\n", name, int(result), lower, value, upper);
}

bool tSeriesOf(const ChannelAB* c, sensor_type_t type) {
    return c->sensor->type.series == T_SERIES && c->sensor->type.type == type;
}

// The channel zeroed with its sensor hidden from the channel task.  The
// peak test zeroes the peak path on an immediate trigger; the CW test has
// its CW zero.  False when the zero did not finish.
bool hiddenZero(ChannelAB* c, bool peak) {
    if (c->channel_init_mode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, WAIT_MODE_EVENT);
    semTake(c->TCUpdateSemaphore, WAIT_FOREVER);
    c->sensor->type.series = NO_SENSOR;
    if (peak) c->mode = PEAK_MODE;
    semGive(c->TCUpdateSemaphore);
    Qzl_GenericEnum trigSource = 0;
    if (peak) {
        trigSource = istReadEnum(IST_trig_source, c->channel);
        istWriteEnum(IST_trig_source, c->channel, IMMEDIATE);
    }
    const bool done = pathTestZeroCal(c, peak ? CHAN_DO_PEAK_ZERO_COMMAND : CHAN_DO_ZERO_COMMAND);
    c->enableTCUpdateProcess = 0;
    if (peak) istWriteEnum(IST_trig_source, c->channel, trigSource);
    return done;
}

// A channel test under the channel's sensor-detection lock.
SelfTestResults_t lockedTest(Channel* channel, SelfTestResults_t& r, result_t (*test)(ChannelAB*)) {
    auto* c = static_cast<ChannelAB*>(channel);
    if (c == nullptr) return selfTestVerdict(r, false);
    semTake(c->sensorDetectSemaphore, WAIT_FOREVER);
    const result_t result = test(c);
    semGive(c->sensorDetectSemaphore);
    return selfTestVerdict(r, result == TESTPASS);
}

// The CW path fed by the range calibrator at `code`: the mean of `count`
// results as a fraction of full scale (0 and a failure when results stop).
double levelReading(ChannelAB* c, int32_t code, int count, result_t& result, int32_t* raw) {
    pathTestCalDac(static_cast<uint32_t>(code));
    taskDelay(SETTLE_TICKS);
    *raw = 0;
    if (!getNextCWMeas(c, count, raw)) {
        result = TESTFAIL;
        vantor1_printf(logLevelWarning, "no CW results at code %d\n", int(code));
    }
    return pathTestFraction(*raw);
}

// The chopper and CW processing a channel without a sensor (or a dorrit or
// wexel head) needs for the test, with the range calibrator forced onto it.
void cwSetUp(ChannelAB* c) {
    MeasPath* path = c->path;
    path->T_Series_setup();
    if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, true);
    c->setMeasSpeed(CW_NORMAL_X1);
    path->CWSetChopRate(START_CHOP);
    path->CWSetFastFilter(CW_NORMAL_X1, pathTestChopFreq(c));
    pathTestForceRangeCal(c);
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setV2Pcorrection(false);
}

}  // namespace

const double* cwCheckAoutReadings(int channel) { return d_AoutMeasVal[channel == CHANNEL_B ? 1 : 0]; }
const double* cwCheckAinReadings(int channel) { return d_AinMeasVal[channel == CHANNEL_B ? 1 : 0]; }

bool getNextCWMeas(ChannelAB* c, int count, int32_t* mean) {
    c->restartCWProcessing(1);
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        int32_t result = 0;
        if (!pathTestNextCWResult(c, &result)) return false;
        sum += result;
    }
    *mean = static_cast<int32_t>(sum / count);
    return true;
}

result_t testPeakPath(ChannelAB* c) {
    const channel_initiation_mode_t initMode = c->channel_init_mode;
    const m_mode_t mode = c->mode;
    const sensor_series_t series = c->sensor->type.series;
    result_t result = TESTPASS;
    if (!hiddenZero(c, true)) result = TESTFAIL;

    check(result, "LoGainValue", LO_GAIN_MIN, c->getPeakPathLoGainValue(), LO_GAIN_MAX);
    check(result, "HiGainValue", HI_GAIN_MIN, c->getPeakPathHiGainValue(), HI_GAIN_MAX);
    check(result, "GainRatioValue", RATIO_MIN, c->getPeakPathGainRatioValue(), RATIO_MAX);
    check(result, "peakZeroLo", ZERO_LO_MIN, pathTestFraction(c->sensor->peak_zero[0][0]), ZERO_LO_MAX);
    check(result, "peakZeroHi", ZERO_HI_MIN, pathTestFraction(c->sensor->peak_zero[0][1]), ZERO_HI_MAX);

    c->sensor->type.series = series;
    c->mode = mode;
    c->path->T_Series_setup();
    if (pathTestSensorAttached(c)) {
        scpi_sendEventToChannelAndWait(c, WAIT_MODE_EVENT);
        scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
        if (initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, CONTINUOUS_MODE_EVENT);
    } else {
        c->channel_init_mode = initMode;
    }
    return result;
}

result_t testCWPath(ChannelAB* c) {
    const channel_initiation_mode_t initMode = c->channel_init_mode;
    const m_mode_t mode = c->mode;
    const sensor_series_t series = c->sensor->type.series;
    const uint16_t chopFreq = c->sensor->chop_freq;
    c->mode = CW_MODE;
    result_t result = TESTPASS;
    if (!hiddenZero(c, false)) result = TESTFAIL;
    check(result, "d_meterCWZero", -CW_ZERO_LIMIT, c->cwZero, CW_ZERO_LIMIT);

    c->sensor->type.series = series;
    c->path->SetMeterMode(CW_MODE);
    const bool attached = pathTestSensorAttached(c);
    const bool ownChopper = !attached || tSeriesOf(c, DORRIT) || tSeriesOf(c, WEXEL);
    if (ownChopper) cwSetUp(c);
    RangeCALCoord* rc = pathTestRangeCal();
    if (rc != nullptr) rc->CWEnableRangeCalForCAL(c);
    pathTestAttenuator(c->channel, true);

    double atten[CW_CHECK_AIN_LEVELS] = {};
    for (int i = 0; i < CW_CHECK_AIN_LEVELS; ++i) {
        int32_t raw = 0;
        atten[i] = levelReading(c, i_AinCDacVal[i], AIN_READINGS, result, &raw);
        vantor1_printf(logLevelWarning, "d_CWmeasValAtten%i is %g (%d)\n", i + 2, atten[i], int(raw));
    }
    pathTestAttenuator(c->channel, false);
    double level[CW_CHECK_AOUT_LEVELS] = {};
    for (int i = 0; i < CW_CHECK_AOUT_LEVELS; ++i) {
        int32_t raw = 0;
        level[i] = levelReading(c, i_AoutCDacVal[i], AOUT_READINGS, result, &raw);
        vantor1_printf(logLevelWarning, "d_CWmeasVal%i is %g (%d)\n", i + 1, level[i], int(raw));
    }

    const int col = attached ? 1 : 0;
    check(result, "d_CWmeasVal1", AoutThreshold[0][col], level[0], AoutThreshold[1][col]);
    check(result, "d_CWmeasValAtten2", AinThreshold[0][col], atten[0], AinThreshold[1][col]);
    check(result, "d_CWmeasVal2", AoutThreshold[2][col], level[1], AoutThreshold[3][col]);
    check(result, "d_CWmeasValAtten3", AinThreshold[2][col], atten[1], AinThreshold[3][col]);
    check(result, "d_CWmeasVal3", AoutThreshold[4][col], level[2], AoutThreshold[5][col]);

    if (rc != nullptr) {
        rc->setForceRangeCalChan(RANG_CAL_NONE);
        rc->CWDisableRangeCal(c);
    }
    c->mode = mode;
    c->sensor->chop_freq = chopFreq;
    if (ownChopper) {
        c->path->CWSetChopRate(STOP_CHOP);
        if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, false);
    }
    if (attached) {
        if (c->sensor->type.series == QV622X) {
            c->path->CWSetChopRate(STOP_CHOP);
            c->path->QV622X_setup();
        } else if (c->sensor->type.series == T_SERIES) {
            c->path->CWSetChopRate(STOP_CHOP);
            c->path->T_Series_setup();
        }
        scpi_sendEventToChannelAndWait(c, WAIT_MODE_EVENT);
        if (initMode == CONTINUOUS_MODE) {
            scpi_sendEventToChannelAndWait(c, CONTINUOUS_MODE_EVENT);
            scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
        } else {
            scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
        }
    } else {
        c->channel_init_mode = initMode;
    }
    const int n = c->channel == CHANNEL_B ? 1 : 0;
    for (int i = 0; i < CW_CHECK_AOUT_LEVELS; ++i) d_AoutMeasVal[n][i] = level[i];
    for (int i = 0; i < CW_CHECK_AIN_LEVELS; ++i) d_AinMeasVal[n][i] = atten[i];
    return result;
}

SelfTestResults_t selfTestChAPeakPath() {
    static SelfTestResults_t r;
    return lockedTest(channelA, r, testPeakPath);
}

SelfTestResults_t selfTestChBPeakPath() {
    static SelfTestResults_t r;
    return lockedTest(channelB, r, testPeakPath);
}

SelfTestResults_t selfTestChACWPath() {
    static SelfTestResults_t r;
    return lockedTest(channelA, r, testCWPath);
}

SelfTestResults_t selfTestChBCWPath() {
    static SelfTestResults_t r;
    return lockedTest(channelB, r, testCWPath);
}

// DIAGnostic:BIST:PEAK[1]:PCHeck?: 0 passed, 1 failed.
Qzl_Happening checkPeakPath(Qzl_UInt8* resp1data, Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = testPeakPath(c) == TESTPASS ? 0 : 1;
    return hap_OK;
}

// DIAGnostic:BIST:CW[1]:PCHeck?: a peak zero with the sensor in place, then
// the CW path test; a dorrit head passes at once.
Qzl_Happening checkCWPath(Qzl_UInt8* resp1data, Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (tSeriesOf(c, DORRIT)) {
        *resp1data = 0;
        return hap_OK;
    }
    const bool zeroed = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
    *resp1data = zeroed && testCWPath(c) == TESTPASS ? 0 : 1;
    return hap_OK;
}
