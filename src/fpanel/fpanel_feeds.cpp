// The window function derived from the feeds, the feed modes kept in step
// with the channels, the units after a change of measurement mode, and the
// questions the trigger, recorder and settings menus ask.
#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/window.h"
#include "src/scpi/calculate_ceng.h"
#include "src/scpi/scpi_settings.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

enum { FEED_SINGLE = 0, FEED_COMB = 1 };
// Values of IST_feedCombination as fpanel_changeWindowFunction reads them; it asserts on any other
// value when the window combines its feeds.
enum { FEED1_OVER_FEED2 = 2, FEED1_MINUS_FEED2 = 3 };

// Rows feed 1, columns feed 2: the ratio and the difference function.
const function_t ratioOf[4][4] = {
    {FUNCTION_A_OVER_A, FUNCTION_A_OVER_B, FUNCTION_A_OVER_C, FUNCTION_A_OVER_D},
    {FUNCTION_B_OVER_A, FUNCTION_B_OVER_B, FUNCTION_B_OVER_C, FUNCTION_B_OVER_D},
    {FUNCTION_C_OVER_A, FUNCTION_C_OVER_B, FUNCTION_C_OVER_C, FUNCTION_C_OVER_D},
    {FUNCTION_D_OVER_A, FUNCTION_D_OVER_B, FUNCTION_D_OVER_C, FUNCTION_D_OVER_D}};
// Same indexing as ratioOf: feed 1 on B and feed 2 on A pick [1][0], B minus A. Both tables rely
// on the channel numbers running from 0 to 3.
const function_t differenceOf[4][4] = {
    {FUNCTION_A_MINUS_A, FUNCTION_A_MINUS_B, FUNCTION_A_MINUS_C, FUNCTION_A_MINUS_D},
    {FUNCTION_B_MINUS_A, FUNCTION_B_MINUS_B, FUNCTION_B_MINUS_C, FUNCTION_B_MINUS_D},
    {FUNCTION_C_MINUS_A, FUNCTION_C_MINUS_B, FUNCTION_C_MINUS_C, FUNCTION_C_MINUS_D},
    {FUNCTION_D_MINUS_A, FUNCTION_D_MINUS_B, FUNCTION_D_MINUS_C, FUNCTION_D_MINUS_D}};

// A stored value outside A to D becomes channel A, so the result can index the two function tables
// without a further test.
int channelIndex(Qzl_GenericEnum c) { return c >= CHANNEL_A && c <= CHANNEL_D ? int(c) : CHANNEL_A; }

// A window number from a caller may be out of range (the enum holds more).
bool isWindow(window_t w) { return int(w) >= 0 && int(w) < NUMBER_OF_WINDOWS; }

// Null for a bad window number and also before the calculate object exists, so callers test the
// result instead of both conditions.
const window_tag* windowRecord(window_t w) {
    return calculate != nullptr && isWindow(w) ? calculate->windows[w] : nullptr;
}

const MeasWndInst_t* measWindow(window_t w) {
    return display != nullptr && isWindow(w) ? display->meas_window[w] : nullptr;
}

Channel* channelOf(channel_t c) { return c >= 0 && c < NUMBER_OF_CHANNELS ? channels[c] : nullptr; }

// The pointer leads into the channel's own sensor object, so use it at once and do not keep it
// across a change of sensor.
const sensor_t* sensorOf(channel_t c) {
    const Channel* ch = channelOf(c);
    return ch != nullptr && ch->sensor != nullptr ? &ch->sensor->type : nullptr;
}

// A sensor object may be there with the series NO_SENSOR, so a non-null record alone does not mean
// that a sensor is connected.
bool hasSensor(channel_t c) {
    const sensor_t* s = sensorOf(c);
    return s != nullptr && s->series != NO_SENSOR;
}

bool canBeTriggered(channel_t c) { return trigger_getAcquisitionMode(c) != ACQ_FREE_RUN && hasSensor(c); }

bool isReal(Qzl_GenericEnum source) {
    return source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal;
}

trigger_source_t sourceOf(channel_t c) { return trigger_source_t(istReadEnum(IST_trig_source, c, INTernal1)); }

}  // namespace

Qzl_Boolean fpanel_windowIsAnalog(window_t window) {
    const MeasWndInst_t* m = measWindow(window);
    return m != nullptr && m->windowType == WND_ANALOG;
}

Qzl_Boolean fpanel_windowIsTrace(window_t window) {
    const MeasWndInst_t* m = measWindow(window);
    return m != nullptr && m->windowType == WND_TRACE;
}

// The feed channels lie in one flat list, two per window: window 1 owns entries 2 and 3. With B
// and A stored there and the combination 2, the function becomes ratioOf[1][0], B over A. A
// single-feed window takes feed 1's channel number directly as its function, so those numbers must
// match.
void fpanel_changeWindowFunction(window_t window) {
    const int f1 = channelIndex(istReadEnum(IST_calc_feedChannel, window * 2));
    const int f2 = channelIndex(istReadEnum(IST_calc_feedChannel, window * 2 + 1));
    function_t function = function_t(f1);
    if (istReadEnum(IST_feedFunction, window) != FEED_SINGLE) {
        const Qzl_GenericEnum combination = istReadEnum(IST_feedCombination, window);
        if (combination == FEED1_OVER_FEED2) {
            function = ratioOf[f1][f2];
        } else if (combination == FEED1_MINUS_FEED2) {
            function = differenceOf[f1][f2];
        } else {
            // Returning before the first write keeps the stored function, the math expression and
            // the input selection in agreement.
            handle_assert_error("fpanel_changeWindowFunction: feed combination", __FILE__, __LINE__);
            return;
        }
    }
    istWriteEnum(IST_function, window, function);
    calc_math_expr_update_forFunction(function, window);
    inputSelectRequest(function, window);
}

// Expects the new channel to be in the state already. A channel in CW mode gets the average
// measurement only, so a feed in another mode is switched to it first, and the window's function
// is derived afterwards.
void fpanel_feedChannelChange(windowFeed_t feed, window_t window) {
    const channel_t c = channel_t(channelIndex(istReadEnum(IST_calc_feedChannel, window * 2 + feed)));
    const window_tag* w = windowRecord(window);
    const Channel* ch = channelOf(c);
    if (w != nullptr && w->feed[feed].measMode != AVERAGE && ch != nullptr && ch->mode == CW_MODE)
        (void)scpi_calcMeasModeChangeReq(window, feed, AVERAGE);
    fpanel_changeWindowFunction(window);
}

void fpanel_feedCombinationChange(window_t window) { fpanel_changeWindowFunction(window); }
void fpanel_feedFunctionChange(window_t window) { fpanel_changeWindowFunction(window); }

// Only entering or leaving peak-to-average matters here, so a change from average to peak returns
// early. fpanel_unitsKeyPressed tests the stored measurement mode again and ignores a unit that
// does not fit it, so the new mode must be in the state before this is called.
void fpanel_checkForUnitsChange(window_t window, measMode_t newMode, measMode_t oldMode) {
    if (newMode == oldMode) return;
    if (newMode != PEAK_TO_AVERAGE && oldMode != PEAK_TO_AVERAGE) return;
    // Any unit but watts is logarithmic; a logarithmic window keeps its own.
    const bool linear = istReadEnum(IST_meas_units, window, DBM) == WATTS;
    const window_tag* w = windowRecord(window);
    const int function = w != nullptr ? int(w->measurementFunction) : int(FUNCTION_A);
    const bool ratioLike =
        newMode == PEAK_TO_AVERAGE || istReadBool(IST_calc_rel_state, window) || fpanel_isRatioFunction(function);
    // The linear or logarithmic character survives the change: a window in watts goes to percent
    // on entering peak-to-average, one in dBm goes to dB. On leaving, watts return only if neither
    // relative mode nor a ratio function still calls for percent.
    const fpUnits_t units = ratioLike ? (linear ? FP_PERCENT : FP_DB) : (linear ? FP_WATTS : FP_DBM);
    fpanel_unitsKeyPressed(units, afHandle, AFUN_fpUnits, AFUN_anaMax, window);
    display_measurementUpdate(window, function_t(function));
}

// Gives a zero-based output number. REC_OUT_NONE also yields 0, so ask
// fpanel_isValidRecorderOutput first where that matters.
int fpanel_selectedRecorderOutput(window_t window) {
    const Qzl_GenericEnum out = istReadEnum(IST_calc_recorderOutput, window, REC_OUT_1);
    return out == REC_OUT_2 || out == REC_OUT_AUTO_2 ? 1 : 0;
}

Qzl_Boolean fpanel_isValidRecorderOutput(window_t window) {
    return istReadEnum(IST_calc_recorderOutput, window, REC_OUT_1) != REC_OUT_NONE;
}

// Looks at the calculation's own record and at feed 1 only; relative mode does not count as a
// ratio here, unlike in the units rule above.
Qzl_Boolean fpanel_isRatioMeasurement(window_t window) {
    const window_tag* w = windowRecord(window);
    return w != nullptr && (fpanel_isRatioFunction(w->measurementFunction) || w->feed[0].measMode == PEAK_TO_AVERAGE);
}

channel_t fpanel_inputSettingsCh() {
    return channel_t(channelIndex(istReadEnum(IST_inputSettingsChannel, 0, CHANNEL_A)));
}

// Channel A wins when both can be triggered. A is also the answer when neither can, so the result
// alone does not prove that a triggered channel exists.
channel_t fpanel_getTriggeredChannel() {
    if (canBeTriggered(CHANNEL_A)) return CHANNEL_A;
    if (canBeTriggered(CHANNEL_B)) return CHANNEL_B;
    return CHANNEL_A;
}

channel_t fpanel_triggerSettingsChannel() { return CHANNEL_A; }

// Callers get one of the sources isReal accepts, as anything else reads as INTernal1.
// fpanel_isTriggerSettingsValid therefore reads the stored source itself, where an unusable one
// still shows.
trigger_source_t fpanel_selectedTriggerSource() {
    const trigger_source_t source = sourceOf(fpanel_getTriggeredChannel());
    return isReal(source) ? source : INTernal1;
}

Qzl_Boolean fpanel_isRealTriggerSource() { return isReal(fpanel_selectedTriggerSource()); }

bool fpanel_isTriggerSettingsValid() {
    return (canBeTriggered(CHANNEL_A) || canBeTriggered(CHANNEL_B)) && isReal(sourceOf(fpanel_getTriggeredChannel()));
}

Qzl_Boolean fpanel_checkTriggerSource(trigger_source_t source, channel_t channel) {
    if (!isReal(source)) return false;
    // An external trigger depends on the acquisition mode of the asking channel, an internal one
    // on that of the channel that supplies it. For INTernal2 asked by channel A, B must not be in
    // free run.
    const channel_t sourceChannel = source == EXTernal ? channel : source == INTernal1 ? CHANNEL_A : CHANNEL_B;
    if (trigger_getAcquisitionMode(sourceChannel) == ACQ_FREE_RUN) return false;
    const Channel* ch = channelOf(channel);
    // With a sensor in peak mode the asking channel accepts each source that got this far; without
    // one, only the external source remains.
    if (ch != nullptr && ch->sensor != nullptr && ch->sensor->mode == PEAK_MODE) return true;
    return source == EXTernal;
}

Qzl_Boolean fpanel_isFreeRunSensorConn(channel_t channel) {
    const sensor_t* s = sensorOf(channel);
    return trigger_getAcquisitionMode(channel) == ACQ_FREE_RUN && s != nullptr && s->series == T_SERIES &&
           s->type == DORRIT;
}

bool fpanel_isStatSettTriggerSettingsValid() {
    return fpanel_isFreeRunSensorConn(CHANNEL_A) || fpanel_isFreeRunSensorConn(CHANNEL_B);
}

Qzl_Boolean fpanel_isSensorOnPeakPath(channel_t channel) {
    return istReadEnum(IST_sense_sensorMode, channel, SENS_CW) == SENS_PEAK;
}
