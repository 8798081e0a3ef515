// Settings applied from code, the handlers' shared rules and the feed texts.
#include "src/scpi/scpi_settings.h"

#include <algorithm>
#include <cstring>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor_change_services.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// One request of the front panel's evaluator: a command with one parameter.
Qzl_Happening applyParm(Se_Fcode fcode, int level1, int level2, Se_Parm* parm) {
    // Before the evaluator exists a setting is refused with a system error.
    if (semevalHandle == nullptr) return hap_systemError;
    // Both suffix levels are filled in; a command with one suffix gets 0 as the second.
    Qzl_IntAlignStruct levels[2];
    levels[0].levelValues[0] = Qzl_Int16(level1);
    levels[1].levelValues[0] = Qzl_Int16(level2);
    // The request points at the local levels and at the caller's parameter, so these must stay
    // alive until evaluate returns.
    Se_FopN<1> fop{fcode, SE_COMMAND, levels, 1, {&parm->op}};
    return semevalHandle->evaluate(semevalHandle, fop.fop(), nullptr, nullptr, 0);
}

// The three helpers differ in the type tag and the member they fill. The tag must match the
// member, as the request carries just the address of the parameter.
Qzl_Happening applyBool(Se_Fcode fcode, int level1, int level2, Qzl_Boolean value) {
    Se_Parm parm{};
    parm.boolean = {SE_DATA_BOOLEAN, value};
    return applyParm(fcode, level1, level2, &parm);
}

// Takes one suffix only; the second level is passed as 0.
Qzl_Happening applyEnum(Se_Fcode fcode, int level1, Qzl_GenericEnum value) {
    Se_Parm parm{};
    parm.enumeration = {SE_DATA_ENUM, value};
    return applyParm(fcode, level1, 0, &parm);
}

// The f64 record is filled by position, with the value last.
Qzl_Happening applyFloat(Se_Fcode fcode, int level1, int level2, Qzl_Float64 value) {
    Se_Parm parm{};
    parm.f64 = {SE_DATA_NUMERIC, SE_FLOAT64, 0, value};
    return applyParm(fcode, level1, level2, &parm);
}

bool isCD(channel_t channel) { return channel == CHANNEL_C || channel == CHANNEL_D; }

}  // namespace

// ---- settings through the evaluator -----------------------------------------------------------

Qzl_Happening scpi_sense_freq(channel_t channel, Qzl_Float64 hertz) {
    // Command suffixes count from 1 and channels from 0, so channel index 1 is sent as suffix 2.
    // The other setters add 1 in the same way.
    return applyFloat(FCOD_sense_freq, channel + 1, 0, hertz);
}
Qzl_Happening scpi_sense_corr_gain2_mag_fp(channel_t channel, Qzl_Float64 dB) {
    return applyFloat(FCOD_fcod_sense_corr_gain2_mag_fp, channel + 1, 0, dB);
}
// CSET1 or CSET2:STATe of the channel, as the remote command sets it.
void scpi_sense_corr_cset_state(channel_t channel, cset_table_t table, bool on) {
    // The table's own value serves as the second suffix; no 1 is added to it, unlike the gate
    // numbers further down. The evaluator's result is dropped, so a caller does not learn of a
    // refusal.
    applyBool(FCOD_fcod_sense_corr_cset_state, channel + 1, table, on);
}
// The channel's rate, as MRATe sets it; a channel C or D without a USB
// sensor has none and keeps its state.
void scpi_speed(channel_t channel, measurement_speed_t speed) { applyEnum(FCOD_fcod_sense_speed, channel + 1, speed); }
Qzl_Happening scpi_calc_rel_state(window_t window, Qzl_Boolean on) {
    return applyBool(FCOD_fcod_calc_rel_state, window + 1, 0, on);
}
Qzl_Happening scpi_videoAvgState(channel_t channel, Qzl_Boolean on) {
    // Channels C and D report success without sending a request, so callers can run through the
    // channels without a special case.
    if (isCD(channel)) return hap_OK;
    return applyBool(FCOD_fcod_sense_videoAvgState, channel + 1, 0, on);
}
// TRACe[n]:STATe of channel A or B as the remote command sets it.
void scpi_traceState(channel_t channel, bool on) {
    if (!isCD(channel)) applyBool(FCOD_fcod_trac_stat, channel + 1, 0, on);
}
Qzl_Happening scpi_senseTimeGatingStart(channel_t channel, int gate, Qzl_Float64 seconds) {
    // Channel and gate both count from 0 here: gate 0 of channel index 1 is sent with the suffixes
    // 2 and 1.
    return applyFloat(FCOD_fcod_sense_timeGatingStart, channel + 1, gate + 1, seconds);
}
Qzl_Happening scpi_senseTimeGatingLength(channel_t channel, int gate, Qzl_Float64 seconds) {
    return applyFloat(FCOD_fcod_sense_timeGatingLength, channel + 1, gate + 1, seconds);
}
// The trigger-source handler is reached through the evaluator, so its locks
// and checks are those of the remote command.
Qzl_Happening scpi_trig_source(trigger_source_t source, channel_t channel) {
    return applyEnum(FCOD_trig_source, channel + 1, source);
}
// The detector function is set by its handler directly, which does the whole
// change: checks, state, couplings and the channel's mode change.
Qzl_Happening scpi_sensorMode(sensorMode_t mode, channel_t channel) {
    // Bypassing the evaluator means building the suffix by hand: the handler gets the channel
    // counted from 1 in the first level, and the state handle directly.
    Qzl_IntAlignStruct subop{};
    subop.levelValues[0] = Qzl_Int16(channel + 1);
    return sense_sensorMode_c(mode, istateHandle, &subop);
}

// ---- what the handlers read of windows and channels -------------------------------------------

Channel* scpi_channel(channel_t channel) {
    // Null for a channel outside A to D, and also for one whose slot is empty, so callers test the
    // result before using it.
    return channel >= CHANNEL_A && channel <= CHANNEL_D ? channels[channel] : nullptr;
}
// A sensor object alone is not enough: one whose series is NO_SENSOR counts as no sensor.
bool scpi_channelHasSensor(channel_t channel) {
    const Channel* c = scpi_channel(channel);
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}
bool scpi_channelInPeakMode(channel_t channel) {
    const Channel* c = scpi_channel(channel);
    return c != nullptr && c->mode == PEAK_MODE;
}
// Reads the stored speed; scpi_windowFeedAtFastSpeed below looks at the running one.
bool scpi_channelAtFastSpeed(channel_t channel) {
    return istReadEnum(IST_sense_speed, channel, NORMAL_SPEED) == S_FAST_SPEED;
}

// The speed the channel runs at, not the one stored: the fast read-out of
// that channel has written the window's unit itself.
bool scpi_windowFeedAtFastSpeed(window_t window) {
    // The window is checked first because scpi_windowFeed uses it as an index without a check. The
    // first feed alone decides the answer.
    if (!scpi_isWindow(window)) return false;
    const Channel* c = scpi_channel(scpi_windowFeed(window, FEED1).channel);
    return c != nullptr && c->speed == S_FAST_SPEED;
}

void scpi_channelDataInvalid(channel_t channel) {
    if (Channel* c = scpi_channel(channel)) c->dataValidChange(0);
}

// The live window object goes before the stored state, which is used as long as no such object
// exists. The index is not checked, so the window must be a valid one.
function_t scpi_windowFunction(window_t window) {
    if (calculate != nullptr && calculate->windows[window] != nullptr)
        return calculate->windows[window]->measurementFunction;
    return function_t(istReadEnum(IST_function, window));
}

feedData_t scpi_windowFeed(window_t window, windowFeed_t feed) {
    if (calculate != nullptr && calculate->windows[window] != nullptr) return calculate->windows[window]->feed[feed];
    // The state holds two feeds per window in one row: window 2 with feed 1 is element 5.
    int element = window * 2 + feed;
    feedData_t data{};
    data.channel = channel_t(istReadEnum(IST_calc_feedChannel, element));
    data.measMode = measMode_t(istReadEnum(IST_calc_measMode, element));
    data.gateNumber = istRead<Qzl_UInt8>(IST_calc_gateNumber, element, QZL_TYPE_U8, 1);
    return data;
}

// ---- window resolution ----------------------------------------------------------------------------

namespace {

// The channel pair a single-channel function works on: this, other.
void channelPair(function_t f, channel_t* self, channel_t* other) {
    // Starts as A, so a function for which no channel is delivered still gives a valid index into
    // the partner table.
    channel_t c = CHANNEL_A, unused = CHANNEL_A;
    functionChannels(f, &c, &unused);
    *self = c;
    // Indexed by the channel: A and B are each other's partner, and so are C and D.
    static const channel_t partner[] = {CHANNEL_B, CHANNEL_A, CHANNEL_D, CHANNEL_C};
    *other = partner[c];
}

// disp_wind_res_uint16_c_utils stores channel settings only for functions that pass this test.
bool sameChannelTwice(function_t f) { return isOneChannelFunction(f); }

}  // namespace

// Works out the channel settings after the resolution of one window has changed.
// resolutions[window] must already hold the new value, while the two settings come in with their
// old values and are changed in place. Nothing is stored here; that is left to the caller.
void scpi_setChannelResolution(Qzl_GenericEnum* thisSetting, Qzl_GenericEnum* otherSetting,
                               const function_t functions[NUMBER_OF_WINDOWS],
                               const Qzl_GenericEnum resolutions[NUMBER_OF_WINDOWS], window_t window) {
    const Qzl_GenericEnum r = resolutions[window];
    const function_t f = functions[window];
    if (isTwoChannelFunction(f)) {
        // A resolution at or below both settings may not pull the channels under what another
        // window needs, so the highest of all windows wins: settings 3 and 3 with window
        // resolutions 1, 2, 0, 0 both become 2. Otherwise both take the new value: settings 1 and
        // 2 with a new 2 become 2 and 2.
        if (r <= *thisSetting && r <= *otherSetting) {
            Qzl_GenericEnum highest = *std::max_element(resolutions, resolutions + NUMBER_OF_WINDOWS);
            *thisSetting = *otherSetting = std::max(highest, r);
        } else {
            *thisSetting = *otherSetting = r;
        }
        return;
    }
    // Both maxima start at the new value, so neither can end below it. One covers the windows that
    // show the very same function, the other those that combine two channels.
    Qzl_GenericEnum sameHighest = r, combinationHighest = r;
    bool combination = false;
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        if (functions[w] == f) sameHighest = std::max(sameHighest, resolutions[w]);
        if (isTwoChannelFunction(functions[w])) {
            combination = true;
            combinationHighest = std::max(combinationHighest, resolutions[w]);
        }
    }
    // Raising takes effect at once, and the partner follows only if some window combines two
    // channels. Lowering from 3 to 1 without such a window, but with the same function at 2
    // elsewhere, gives 2 and leaves the partner alone. With a combining window at 2 both channels
    // become 2; with that window at 0 both become 1.
    if (r >= *thisSetting) {
        *thisSetting = r;
        if (combination) *otherSetting = r;
    } else if (!combination) {
        *thisSetting = sameHighest;
    } else if (combinationHighest > r) {
        *thisSetting = *otherSetting = combinationHighest;
    } else {
        *thisSetting = *otherSetting = r;
    }
}

// Stores the window's new resolution and brings the channel settings into line with it.
Qzl_Happening disp_wind_res_uint16_c_utils(window_t window, Is_Handle*, int digits) {
    Qzl_GenericEnum settings[NUMBER_OF_CHANNELS];
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) settings[c] = istReadEnum(IST_channel_resolution_setting, c);
    // Written before the resolutions are collected below, so that the new value is among them. The
    // state counts from 0: 3 digits are stored as 2.
    IstSafeWriteEnum(IST_disp_wind_res, digits - 1, window);
    function_t functions[NUMBER_OF_WINDOWS];
    Qzl_GenericEnum resolutions[NUMBER_OF_WINDOWS];
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        functions[w] = scpi_windowFunction(window_t(w));
        resolutions[w] = istReadEnum(IST_disp_wind_res, w);
    }
    const function_t f = functions[window];
    // Two different channels: the pair A and B is worked out but kept as it
    // is, since neither channel alone owns the window.
    channel_t self = CHANNEL_A, other = CHANNEL_B;
    if (sameChannelTwice(f)) channelPair(f, &self, &other);
    scpi_setChannelResolution(&settings[self], &settings[other], functions, resolutions, window);
    // Both settings are written back because the partner may have changed as well; an unchanged
    // value is simply stored again.
    if (sameChannelTwice(f)) {
        IstSafeWriteEnum(IST_channel_resolution_setting, settings[self], self);
        IstSafeWriteEnum(IST_channel_resolution_setting, settings[other], other);
    }
    return hap_OK;
}

// Needs two suffix levels: the display picks the upper or lower half, the numeric suffix the line
// in it. Display 1 with numeric 2 is UPPER_BOTTOM_WINDOW. A suffix other than 1 or 2 is reported
// as an assertion error and answered with UPPER_WINDOW.
window_t scpi_2x2subopcodeToWindow(const Qzl_IntAlignStruct* subop) {
    const Qzl_Int16 display = subop[0].levelValues[0], numeric = subop[1].levelValues[0];
    if (display < 1 || display > 2 || numeric < 1 || numeric > 2) {
        handle_assert_error("display and numeric suffixes 1 or 2", __FILE__, __LINE__);
        return UPPER_WINDOW;
    }
    if (display == 1) return numeric == 1 ? UPPER_WINDOW : UPPER_BOTTOM_WINDOW;
    return numeric == 1 ? LOWER_WINDOW : LOWER_BOTTOM_WINDOW;
}

// ---- checks at the fast rate ------------------------------------------------------------------------

Qzl_Happening scpi_allowCombinationFunction(window_t, function_t function) {
    // Codes up to FUNCTION_D pass at any speed; the test below concerns the functions after them.
    if (function <= FUNCTION_D) return hap_OK;
    channel_t first = CHANNEL_A, second = CHANNEL_A;
    if (!functionChannels(function, &first, &second)) return hap_illegalParmValue;
    // Keeps the speed test to the one channel the function uses, whatever was delivered as the
    // second.
    if (isOneChannelFunction(function)) second = first;
    if (scpi_channelAtFastSpeed(first) || scpi_channelAtFastSpeed(second)) return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

// Two channels can be involved: the detector function is read from the channel that supplies the
// trigger, the speed from the channel being triggered. With INTernal2 on channel A, B's detector
// function and A's speed decide. An external source checks both on the channel itself, and sources
// not listed here pass.
Qzl_Happening scpi_checkTriggerSource(trigger_source_t source, channel_t channel) {
    channel_t sourceChannel;
    switch (source) {
        case EXTernal: sourceChannel = channel; break;
        case INTernal1: case INTernal: case INTERNAL1_DUMMY: sourceChannel = CHANNEL_A; break;
        case INTernal2: case INTERNAL2_DUMMY: sourceChannel = CHANNEL_B; break;
        default: return hap_OK;
    }
    if (istReadEnum(IST_sense_sensorMode, sourceChannel) == 1 && scpi_channelAtFastSpeed(channel))
        return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

// Sources not listed, IMMEDIATE among them, answer false.
bool scpi_isRealTrigSource(channel_t channel) {
    switch (istReadEnum(IST_trig_source, channel, IMMEDIATE)) {
        case INTernal1: case INTernal2: case EXTernal: case INTernal: return true;
        default: return false;
    }
}

void scpi_cal_rcal(Qzl_Boolean on) {
    // The cast below is unchecked and relies on channels A and B being ChannelAB objects; C and D
    // are not touched.
    for (Channel* c : {channelA, channelB}) {
        auto* ab = static_cast<ChannelAB*>(c);
        if (ab == nullptr) continue;
        // Switching off unlocks without looking at the sensor. Switching on locks a channel whose
        // sensor lacks either step, for instance one that is zeroed but not calibrated; a channel
        // without a sensor, or with both steps done, keeps its lock state.
        if (!on) {
            ab->lock(0);
        } else if (ab->sensor != nullptr && ab->sensor->type.series != NO_SENSOR &&
                   !(ab->haveZeroed && ab->haveCalibrated)) {
            ab->lock(1);
        }
    }
}

// ---- feed texts ---------------------------------------------------------------------------------------

namespace {

// The first four entries are indexed by window. The bare form must stay last, because the parser
// recognises it by position 4.
const char* const recorderFeeds[] = {"CALC1", "CALC2", "CALC3", "CALC4", "CALC"};
// The texts per measurement mode: no gate, gates 1 to 4, and SWEEP without a number. Parser and
// writer both calculate with it, so each mode needs exactly six entries.
constexpr int GATE_FORMS = 6;
// One block of six per mode, in the order of measMode_t from AVERAGE to MIN_MEAS. The index is
// mode x 6 + gate.
const char* const measurementFeeds[] = {
    "POW:AVER", "POW:AVER ON SWEEP1", "POW:AVER ON SWEEP2", "POW:AVER ON SWEEP3", "POW:AVER ON SWEEP4",
    "POW:AVER ON SWEEP",
    "POW:PEAK", "POW:PEAK ON SWEEP1", "POW:PEAK ON SWEEP2", "POW:PEAK ON SWEEP3", "POW:PEAK ON SWEEP4",
    "POW:PEAK ON SWEEP",
    "POW:PTAV", "POW:PTAV ON SWEEP1", "POW:PTAV ON SWEEP2", "POW:PTAV ON SWEEP3", "POW:PTAV ON SWEEP4",
    "POW:PTAV ON SWEEP",
    "POW:MIN", "POW:MIN ON SWEEP1", "POW:MIN ON SWEEP2", "POW:MIN ON SWEEP3", "POW:MIN ON SWEEP4",
    "POW:MIN ON SWEEP"};
// The first two entries are channels A and B; the bare form is accepted as input and means A.
const char* const traceFeeds[] = {"SENS1", "SENS2", "SENS"};

// The table entry equal to the upper-cased text, or -1.
template <std::size_t N>
int lookUp(const char* text, const char* const (&table)[N]) {
    if (text == nullptr) return -1;
    // The length is passed in 16 bits; the limit keeps a longer text from wrapping round to a
    // short one. The tables must be in upper case, since the comparison is exact.
    const char* upper = scpi_stringToUpper(text, Qzl_UInt16(std::min<std::size_t>(std::strlen(text), 0xFFFF)));
    for (std::size_t i = 0; i < N; ++i)
        if (std::strcmp(upper, table[i]) == 0) return int(i);
    return -1;
}

}  // namespace

// The text "calc3" finds entry 2 and so window 2, while "calc" finds entry 4 and stands for window
// 0. A refused text leaves the caller's window unchanged.
Qzl_Happening scpi_getRecorderFeedFromString(const char* text, window_t* window) {
    int i = lookUp(text, recorderFeeds);
    if (i < 0) return hap_illegalParmValue;
    *window = window_t(i == 4 ? 0 : i);
    return hap_OK;
}

// A window outside the range is answered as CALC1, which also keeps the index inside the table.
const char* scpi_getRecorderFeedString(window_t window) {
    return window >= UPPER_WINDOW && window <= LOWER_BOTTOM_WINDOW ? recorderFeeds[window] : recorderFeeds[0];
}

// Splits the table position into mode and gate. "POW:PEAK ON SWEEP3" is entry 9: 9 / 6 gives mode
// 1 and 9 % 6 gives gate 3. "POW:MIN ON SWEEP" is entry 23: mode 3 and form 5, which is read as
// gate 1. Gate 0 means that no gate was named.
Qzl_Happening scpi_calcFeedExpr(const char* text, measMode_t* mode, Qzl_UInt8* gate) {
    int i = lookUp(text, measurementFeeds);
    if (i < 0) return hap_illegalParmValue;
    *mode = measMode_t(i / GATE_FORMS);
    int form = i % GATE_FORMS;
    *gate = Qzl_UInt8(form == GATE_FORMS - 1 ? 1 : form);
    return hap_OK;
}

// The reverse of scpi_calcFeedExpr: mode 1 with gate 3 is entry 9 again. An unknown mode is
// answered as AVERAGE, and a gate above 4 as if none were set. The form without a number is not
// given back, so "POW:PEAK ON SWEEP" returns as "POW:PEAK ON SWEEP1".
const char* scpi_getFeedExpr(measMode_t mode, Qzl_UInt8 gate) {
    int m = mode >= AVERAGE && mode <= MIN_MEAS ? mode : AVERAGE;
    return measurementFeeds[m * GATE_FORMS + (gate <= 4 ? gate : 0)];
}

// SENS2 alone selects channel B; SENS1 and SENS both select A. The feed is left as it was when the
// text is refused.
Qzl_Happening scpi_traceFeedExpr(const char* text, traceFeed_t* feed) {
    int i = lookUp(text, traceFeeds);
    if (i < 0) return hap_illegalParmValue;
    *feed = i == 1 ? TRACE_FEED_CHB : TRACE_FEED_CHA;
    return hap_OK;
}

// Anything but channel B's feed is answered as SENS1, so a feed set with SENS reads back as SENS1.
const char* scpi_getTraceFeedExpr(traceFeed_t feed) { return feed == TRACE_FEED_CHB ? traceFeeds[1] : traceFeeds[0]; }
