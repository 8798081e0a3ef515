// The CW meter-path range calibration of channel A or B: the range
// calibrator driven into the channel's CW input, the ratio of the two CW
// amplifiers measured and the scale factor that brings the low-gain path
// onto the high-gain path's scale stored.  Runs in the channel task.
#include "include/channel.h"
#include "include/rangeCalibratorCoord.h"
#include "src/hardware/pit.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// At most 140 readings are waited out, then 7 are discarded and 20 averaged, so one calibration
// takes between 28 and 167 readings.
constexpr int SETTLE_MAX_READINGS = 140, DISCARDED_READINGS = 7, AVERAGED_READINGS = 20;
constexpr float RATIO_LOW = 0.95f, RATIO_HIGH = 1.05f;
constexpr double MAX_SPREAD = 0.002;
constexpr int MODE_WAIT_TICKS = 2;
constexpr uint32_t USE_WAIT_US = 800000;

// Both limits count as plausible; a NaN fails both comparisons and is rejected.
bool plausible(float ratio) { return ratio >= RATIO_LOW && ratio <= RATIO_HIGH; }

}  // namespace

void ChannelAB::cwMeasPathRangeCal() {
    cwProcessingChannel* cw = path->cwChanProcessing;
    RangeCALCoord* coord = cwStuff != nullptr ? cwStuff->rangeCalCoord() : nullptr;
    if (cw == nullptr || coord == nullptr) return;
    path->CWSetSlowFilter(sensor->chop_freq);
    coord->CWEnableRangeCalForCAL(this);
    cw->setDoRangeCAL(true);
    taskDelay(MODE_WAIT_TICKS);
    restartCWProcessing(1);
    reconfigMeasInterrupt();

    // Waits without a timeout for the next measurement event and then reads the newest ratio, so
    // the measurement interrupt must already be running when this is first called.
    auto next = [&] {
        channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
        return cw->getLastRangeCal();
    };
    // Ends at the first plausible ratio, but also after 140 implausible ones; that case is left to
    // the check of the mean below.
    for (int n = 1; n <= SETTLE_MAX_READINGS; ++n) {
        const float r = next();
        vantor1_printf(logLevelDebug, "%d ignore range cal: %f\n", n, double(r));
        if (plausible(r)) break;
    }
    for (int i = 0; i < DISCARDED_READINGS; ++i) vantor1_printf(logLevelDebug, "ignore range cal: %f\n", double(next()));
    float max = -999.0f, min = 999.0f;
    double sum = 0;
    for (int i = 0; i < AVERAGED_READINGS; ++i) {
        const float r = next();
        if (r > max) max = r;
        if (r < min) min = r;
        sum += r;
        vantor1_printf(logLevelDebug, "range cal: %f\n", double(r));
    }
    float scaleFactor = static_cast<float>(sum / AVERAGED_READINGS);

    // The set-up is undone in reverse order: interrupt, processing mode, then the calibrator.
    stopMeasInterrupt();
    cw->setDoRangeCAL(false);
    coord->CWDisableRangeCal(this);
    vantor1_printf(logLevelDebug, "range cal: max %f, min %f, diff %f\n", double(max), double(min), double(max - min));
    CW_params_t& p = path->cwParams();
    p.obtained_rangeCalScaleFactor = scaleFactor;
    // A plausible mean is not enough: readings from 1.008 to 1.011 spread by 0.003, over the 0.002
    // limit, and are rejected. The previous factor is then kept if plausible, otherwise 1.0 is
    // used; obtained_rangeCalScaleFactor still holds the rejected mean.
    if (!plausible(scaleFactor) || double(max) - double(min) > MAX_SPREAD) {
        vantor1_printf(logLevelFault, "CW channel_mbRangeCal: BAD SCALE FACTOR, CHUCKING %f\n", double(scaleFactor));
        scaleFactor = plausible(p.write_rangeCalScaleFactor) ? p.write_rangeCalScaleFactor : 1.0f;
    }
    pell_printf("channel_mbRangeCal: using %f\n", double(scaleFactor));
    // Without pit the wait is 800000 / 10000 = 80 ticks.
    taskDelay(static_cast<int>(pit != nullptr ? pit->ticksPer_uS(pit, USE_WAIT_US) : USE_WAIT_US / 10000));
    p.write_rangeCalScaleFactor = scaleFactor;
    cw->setCalibrationFactor(scaleFactor);
    if (sensor->type.type <= NOT_KNOWN && istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, channel == CHANNEL_A ? IST_rangeCalScaleFactor_ChA : IST_rangeCalScaleFactor_ChB,
                                &scaleFactor, sensor->type.type, QZL_TYPE_F32);
}
