// The information items of the measurement windows: what each stale item
// shows (indicators, function and feed strings, mode and hold labels,
// trigger icons), the frequency information, the state changes that make
// items stale, and the requests that make task DISP redraw a reading.
#include <cstdio>
#include <string>

#include "include/channel.h"
#include "src/common/language_state.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/display/window_items.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Turns changed state variables into redrawn labels and icons. A change enters at
// infoWindowUpdate, which chooses an item and marks it with UpdateWindowItem in the windows that
// are not dummies; display_updateItem then looks up the window's function and runs the matching
// operation. That operation reads the state table again, so it draws the values of that moment,
// and just the trigger icons also need to know which variable changed. Questions about a
// function's channels go through one table of groups. Readings and frequency information take
// another path, as signal bits sent to the display task.
constexpr const char* SOURCE = "src/display/disp";

// Gives null when there is no display or the number lies outside the windows, so callers can test
// one pointer instead of repeating both checks.
MeasWndInst_t* slotOf(window_t w) {
    const int i = w;
    return display != nullptr && i >= 0 && i < NUMBER_OF_WINDOWS ? display->meas_window[i] : nullptr;
}
// A missing object counts as WND_DUMMY, which lets callers compare kinds without a null test of
// their own.
measWndType_t kindOf(window_t w) {
    const MeasWndInst_t* m = slotOf(w);
    return m != nullptr ? m->windowType : WND_DUMMY;
}
bool analogOrTrace(window_t w) { return kindOf(w) == WND_ANALOG || kindOf(w) == WND_TRACE; }

// ---- the channels feeding a function ----------------------------------------------------------

// The groups in the order they are tested, the channel named first first.
struct FeedGroup {
    // Groups with three members leave the fourth zero-filled, and zero is itself a valid function
    // number; count keeps the search from matching it.
    function_t members[4];
    int count;
    // The order matters to display_trigModeUpdate, which tries the first channel before the second
    // when it looks for one on the peak path.
    channel_t channels[2];
    int channelCount;
};
// Both operand orders of a pair share one group, so the channel order here need not follow the
// function: A over C lists CHANNEL_C first, and C's trigger is shown when both channels are on the
// peak path. A function missing from this table fails the assertion in feedGroup.
constexpr FeedGroup FEED_GROUPS[] = {
    {{FUNCTION_A, FUNCTION_A_OVER_A, FUNCTION_A_MINUS_A}, 3, {CHANNEL_A}, 1},
    {{FUNCTION_B, FUNCTION_B_OVER_B, FUNCTION_B_MINUS_B}, 3, {CHANNEL_B}, 1},
    {{FUNCTION_C, FUNCTION_C_OVER_C, FUNCTION_C_MINUS_C}, 3, {CHANNEL_C}, 1},
    {{FUNCTION_D, FUNCTION_D_OVER_D, FUNCTION_D_MINUS_D}, 3, {CHANNEL_D}, 1},
    {{FUNCTION_A_OVER_B, FUNCTION_B_OVER_A, FUNCTION_A_MINUS_B, FUNCTION_B_MINUS_A}, 4, {CHANNEL_A, CHANNEL_B}, 2},
    {{FUNCTION_A_OVER_C, FUNCTION_A_MINUS_C, FUNCTION_C_OVER_A, FUNCTION_C_MINUS_A}, 4, {CHANNEL_C, CHANNEL_A}, 2},
    {{FUNCTION_B_OVER_C, FUNCTION_B_MINUS_C, FUNCTION_C_OVER_B, FUNCTION_C_MINUS_B}, 4, {CHANNEL_C, CHANNEL_B}, 2},
    {{FUNCTION_C_OVER_D, FUNCTION_D_OVER_C, FUNCTION_C_MINUS_D, FUNCTION_D_MINUS_C}, 4, {CHANNEL_C, CHANNEL_D}, 2},
    {{FUNCTION_A_OVER_D, FUNCTION_A_MINUS_D, FUNCTION_D_OVER_A, FUNCTION_D_MINUS_A}, 4, {CHANNEL_D, CHANNEL_A}, 2},
    {{FUNCTION_B_OVER_D, FUNCTION_B_MINUS_D, FUNCTION_D_OVER_B, FUNCTION_D_MINUS_B}, 4, {CHANNEL_D, CHANNEL_B}, 2},
};

// The group of a function; null (an assertion failure) for none.
const FeedGroup* feedGroup(function_t f) {
    // The result points into the constant table, so it stays valid and nobody has to release it.
    for (const FeedGroup& g : FEED_GROUPS)
        for (int i = 0; i < g.count; ++i)
            if (g.members[i] == f) return &g;
    handle_assert_error("0", SOURCE, __LINE__);
    return nullptr;
}

// True when any channel feeding `f` satisfies `test`.
template <typename Test>
bool anyFeedingChannel(function_t f, Test test) {
    // An unknown function answers false, which makes the indicator operations hide their
    // indicator.
    const FeedGroup* g = feedGroup(f);
    if (g == nullptr) return false;
    for (int i = 0; i < g->channelCount; ++i)
        if (test(g->channels[i])) return true;
    return false;
}

bool realTriggerSource(trigger_source_t s) { return s == INTernal || s == INTernal1 || s == INTernal2 || s == EXTernal; }
trigger_source_t triggerSource(int c) { return trigger_source_t(istReadEnum(IST_trig_source, c, IMMEDIATE)); }
acquisitionMode_t acquisitionMode(int c) { return acquisitionMode_t(istReadEnum(IST_acquisitionMode, c, ACQ_FREE_RUN)); }
// The front panel's test: the channel's detector is the peak path.
bool onPeakPath(int c) { return istReadEnum(IST_sense_sensorMode, c, SENS_CW) == SENS_PEAK; }
// Feeds are stored in pairs per window: window 2 has its feeds at indexes 4 and 5. The mask keeps
// the result within 0 to 3, so it can be used as a channel number directly.
int feedChannel(window_t w, int feed) { return int(istReadEnum(IST_calc_feedChannel, 2 * w + feed, feed)) & 3; }
measMode_t feedMode(window_t w, int feed) { return measMode_t(istReadEnum(IST_calc_measMode, 2 * w + feed, AVERAGE)); }

// The feed a mode or hold label follows: whether the window is on the peak
// path, through which feed, and whether its two feeds' modes differ.
struct PeakChoice {
    // The defaults describe a window off the peak path that follows its first feed.
    bool peak = false, mixed = false;
    int feed = 0;
};
PeakChoice peakChoice(window_t w, function_t f) {
    PeakChoice p;
    // Functions up to this one draw on a single channel, so the first feed decides alone and mixed
    // stays false.
    if (f <= FUNCTION_D_MINUS_D) {
        p.peak = onPeakPath(feedChannel(w, 0));
        return p;
    }
    // The first feed wins when both are on the peak path; the second is chosen just when the first
    // is not.
    if (onPeakPath(feedChannel(w, 0))) p.peak = true;
    else if (onPeakPath(feedChannel(w, 1))) p.peak = true, p.feed = 1;
    // Modes are compared even if one feed is off the peak path. An average feed beside a peak feed
    // therefore counts as mixed, which hides the mode label and lets the hold label appear.
    p.mixed = feedMode(w, 0) != feedMode(w, 1);
    return p;
}

// ---- the function string ----------------------------------------------------------------------

bool isRatio(function_t f) {
    // The ratios lie in three separate runs of the enumeration, with differences between them. The
    // test depends on that order, so a new ratio has to be placed inside one of these runs.
    return (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_OVER_D) || (f >= FUNCTION_A_OVER_B && f <= FUNCTION_B_OVER_D) ||
           (f >= FUNCTION_C_OVER_A && f <= FUNCTION_D_OVER_C);
}

// A feed's channel letter, and its gate digit when it measures a gated peak.
void appendChannel(std::string& text, window_t window, int feed) {
    // The letter comes from the feed's channel setting and not from the function, so channel 2
    // gives C.
    const int c = feedChannel(window, feed);
    text += char('A' + c);
    const Channel* channel = display_channel(c);
    const CalculateInst_t* calc = display_calculation();
    const windowInst_t* w = calc != nullptr ? calc->windows[window] : nullptr;
    // The digit needs a real trigger source, a channel in PEAK_MODE and a window record. Channel B
    // with gate 2 then reads "B2". One character is added, so gate numbers must stay within 0 to
    // 9.
    if (realTriggerSource(triggerSource(c)) && channel != nullptr && channel->mode == PEAK_MODE && w != nullptr)
        text += char('0' + w->feed[feed].gateNumber);
}

// ---- the trigger icons ------------------------------------------------------------------------

constexpr const char* TRIG_IDLE = "(";
constexpr const char* TRIG_FREE_RUN = "!";
constexpr const char* const trigSlopeLabel[] = {"'", "&", "+"};
// By trigger source; INTernal, the generic internal source, shows as A
// (chosen: it triggers on channel A's input).
const char* trigSourLabel(trigger_source_t s) {
    switch (s) {
    case INTernal1: return "A";
    case INTernal2: return "B";
    case EXTernal: return "E";
    case INTernal: return "A";
    default: return "";
    }
}

void showTrigger(window_t w, const char* text) { MeasWindowShowUpdateIndicator(w, IND_TRIG_INFO, text); }
void showSlopeAndSource(window_t w, int channel) {
    // The slope is read at index 0 whichever channel is shown, while the source is read for the
    // channel itself. A value other than 1 selects the first label.
    const int slope = int(istReadEnum(IST_trig_slope, 0, 0)) == 1 ? 1 : 0;
    showTrigger(w, trigSlopeLabel[slope]);
    MeasWindowShowUpdateIndicator(w, IND_TRIG_SOUR_INFO, trigSourLabel(triggerSource(channel)));
}

// A channel without a trigger object reports TRIGGER_IDLE, so in ACQ_SINGLE_TRIG showAcquisition
// gives it the idle icon.
trigger_state_t triggerState(int c) {
    const Channel* channel = display_channel(c);
    return channel != nullptr && channel->trigger != nullptr ? channel->trigger->trigger_state : TRIGGER_IDLE;
}

bool stopped(trigger_state_t s) {
    return s == TRIGGER_IDLE_STOPPED || s == TRIGGER_SINGLE_SHOT_STOPPED || s == TRIGGER_CONTINUOUS_STOPPED;
}

// The icons for a change of the sensor mode, acquisition mode or trigger source.
void showAcquisition(window_t w, int c) {
    const acquisitionMode_t a = acquisitionMode(c);
    const trigger_state_t s = triggerState(c);
    // Free run is tested first because the trigger source plays no part in it. The source letter
    // is hidden, and the icon changes to idle just for TRIGGER_CONTINUOUS_STOPPED.
    if (a == ACQ_FREE_RUN) {
        MeasWindowHideIndicator(w, IND_TRIG_SOUR_INFO);
        showTrigger(w, s == TRIGGER_CONTINUOUS_STOPPED ? TRIG_IDLE : TRIG_FREE_RUN);
    } else if ((a == ACQ_SINGLE_TRIG && s == TRIGGER_IDLE) || stopped(s)) {
        // This case comes before the source test, so a stopped channel shows the idle icon even
        // when its trigger source is a real one.
        MeasWindowHideIndicator(w, IND_TRIG_SOUR_INFO);
        showTrigger(w, TRIG_IDLE);
    } else if (realTriggerSource(triggerSource(c))) {
        showSlopeAndSource(w, c);
    } else {
        // The source is not a real trigger input, so there is no slope or source to show and icons
        // left from an earlier state are cleared.
        MeasWindowHideIndicator(w, IND_TRIG_INFO);
        MeasWindowHideIndicator(w, IND_TRIG_SOUR_INFO);
    }
}

// ---- the frequency information ----------------------------------------------------------------

constexpr size_t FREQ_TEXT_SIZE = 20, FREQ_INFO_SIZE = 40;

const sensor* sensorOf(int c) {
    // The range is checked before the lookup because the channel arrives as a plain number from
    // display_processFreqInfo.
    const Channel* channel = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return channel != nullptr ? channel->sensor : nullptr;
}

// Chooses the layout by sensor kind: a table number or calibration factor for the first group, a
// factor with the frequency for T_SERIES, and the plain frequency for the rest. A letter is added
// in each layout while the second correction set is on. Output is cut to size.
void composeFreqInfo(int c, const sensor_t& type, char* info, size_t size) {
    char freq[FREQ_TEXT_SIZE];
    formatFreq(c, freq, sizeof freq);
    const bool fdo = istReadBool(IST_sense_corr_cset2_state, c) != 0;
    // Selection 0 gives A and selection 12 gives M.
    const char fdoLetter = char('A' + istReadU16(IST_sense_corr_cset2_sel, c));
    if (type.series == QV622X || (type.type == SOLBAN && type.subtype == CFT)) {
        if (istReadBool(IST_sense_corr_cset_state, c) != 0) {
            // With the correction table on, its number replaces the factor. Table 20 with letter M
            // at 1 GHz reads "1.0GHz" above "(20,M)".
            const int table = istReadU16(IST_sense_corr_cset_sel, c);
            if (fdo) std::snprintf(info, size, "%s\n(%d,%c)", freq, table, fdoLetter);
            else std::snprintf(info, size, "%s\n(%d)", freq, table);
            return;
        }
        // The factor is stored as a fraction, so 0.985 reads "CF: 98.5%". In this branch the
        // frequency is added just when there is a letter to show beside it.
        const double cf = istReadF64(IST_sense_corr_gain1_mag, c, 1) * 100;
        if (fdo) std::snprintf(info, size, "CF: %.1f%%\n%s(%c)", cf, freq, fdoLetter);
        else std::snprintf(info, size, "CF: %.1f%%", cf);
        return;
    }
    if (type.series == T_SERIES) {
        // These sensors take their factor from gain5 and show two decimals, so 0.985 reads
        // "CF:98.50%". The frequency follows on the second line with or without the letter.
        const double cf = istReadF64(IST_sense_corr_gain5_mag, c, 1) * 100;
        if (fdo) std::snprintf(info, size, "CF:%.2f%%\n%s(%c)", cf, freq, fdoLetter);
        else std::snprintf(info, size, "CF:%.2f%%\n%s", cf, freq);
        return;
    }
    if (fdo) std::snprintf(info, size, "%s\n(%c)", freq, fdoLetter);
    else std::snprintf(info, size, "%s", freq);
}

// ---- the state changes ------------------------------------------------------------------------

void trigModeUpdate(const Is_IdStruct* istate) {
    // The cursored trace screen keeps its own trigger item, separate from the measurement windows.
    // The variable is stored before the bit is raised, so that whoever finds the bit set also
    // finds the variable.
    if (ScreenWndInst_t* s = display_cursoredTraceScreen()) {
        s->trigModeItemIST = istate;
        s->windowItemUpdates.fetch_or(1u << TRIGGER_MODE_UPDATE);
    }
    // The same order holds here: first the variable, then the mark. There is one entry per window,
    // so a later change replaces one that has not been drawn. The display is used unchecked
    // because infoWindowUpdate has already returned when there is none.
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        if (!MeasWindowIsNotDummy(window_t(w))) continue;
        display->trigModeItemIST[w] = istate;
        UpdateWindowItem(window_t(w), TRIGGER_MODE_UPDATE);
    }
}

// Falls back to FUNCTION_A when the calculation or the window's record does not exist. The window
// indexes the array directly and must be a valid one.
function_t windowFunction(window_t w) {
    const CalculateInst_t* calc = display_calculation();
    const windowInst_t* record = calc != nullptr ? calc->windows[w] : nullptr;
    return record != nullptr ? function_t(record->measurementFunction) : FUNCTION_A;
}

}  // namespace

// ---- the indicators ---------------------------------------------------------------------------

void display_limitsUpdate(window_t w) {
    if (analogOrTrace(w)) return;
    // Limits count as on through the window's own state or, when currentLang is not 0, through the
    // limit state of channel A or B. Those two channels are asked whatever the window measures.
    const bool on = istReadBool(IST_calc_lim_state, w) != 0 ||
                    (languageState().currentLang != 0 && (istReadBool(IST_sense_lim_state, CHANNEL_A) != 0 ||
                                          istReadBool(IST_sense_lim_state, CHANNEL_B) != 0));
    const auto limits = limits_t(istReadEnum(IST_limits, w, LIMITS_NONE));
    // Each indicator is set or hidden on its own, so a change from over to under clears the old
    // one in the same pass, and switching limits off clears both.
    if (on && limits == LIMITS_OVER) MeasWindowShowIndicator(w, IND_OVR_LMT_INFO);
    else MeasWindowHideIndicator(w, IND_OVR_LMT_INFO);
    if (on && limits == LIMITS_UNDER) MeasWindowShowIndicator(w, IND_UNDR_LMT_INFO);
    else MeasWindowHideIndicator(w, IND_UNDR_LMT_INFO);
}

namespace {
void showIf(window_t w, measWndInd_t indicator, bool shown) {
    if (shown) MeasWindowShowIndicator(w, indicator);
    else MeasWindowHideIndicator(w, indicator);
}
}  // namespace

void display_dutyCycleUpdate(window_t w, function_t f) {
    if (analogOrTrace(w)) return;
    // One corrected channel is enough: A/B shows the indicator when just B has its duty cycle on.
    showIf(w, IND_DTY_CYC_INFO, anyFeedingChannel(f, [](int c) { return istReadBool(IST_sense_corr_dcycle_state, c) != 0; }));
}

void display_rangeHoldUpdate(window_t w, function_t f) {
    if (analogOrTrace(w)) return;
    // A range setting other than 0 counts as held, and one held channel of a pair is enough.
    showIf(w, IND_RNG_HLD_INFO, anyFeedingChannel(f, [](int c) { return istReadEnum(IST_range_setting, c, 0) != 0; }));
}

void display_offsetUpdate(window_t w, function_t f) {
    if (analogOrTrace(w)) return;
    // Offsets exist at two levels, the window's gain and the channel's gain2, and either shows the
    // indicator. With the window's gain on, the channels are not looked up.
    const bool on = istReadBool(IST_calc_gain_state, w) != 0 ||
                    anyFeedingChannel(f, [](int c) { return istReadBool(IST_sense_corr_gain2_state, c) != 0; });
    showIf(w, IND_OFS_INFO, on);
}

void display_relUpdate(window_t w) {
    if (analogOrTrace(w)) return;
    // Relative mode belongs to the window, so no function or channel is needed.
    showIf(w, IND_REL_INFO, istReadBool(IST_calc_rel_state, w) != 0);
}

// ---- the texts and labels ---------------------------------------------------------------------

std::string display_functionString(window_t window, function_t function) {
    const int f = function;
    // The two END_ markers sit between real functions in the enumeration, so a plain range check
    // would let them through.
    if (f < 0 || f == END_SINGLE_FUNCTIONS || f == END_SINGLE_CHANNEL_FUNCTIONS || f >= NUMBER_OF_FUNCTIONS) {
        handle_assert_error("0", SOURCE, __LINE__);
        return "";
    }
    std::string text;
    appendChannel(text, window, 0);
    // Functions past this marker have two feeds even when both are the same channel, as in "A/A"
    // or, with gates, "A1/A2".
    if (f < END_SINGLE_FUNCTIONS) return text;
    text += isRatio(function) ? '/' : '-';
    appendChannel(text, window, 1);
    return text;
}

void display_functionStringUpdate(window_t window, function_t function) {
    MeasWndInst_t* m = slotOf(window);
    // Trace and CCDF table windows are left out because display_feedStringUpdate writes the feed
    // letter into the same text field.
    if (m == nullptr || m == display->dummyWnd || m->windowType == WND_TRACE || m->windowType == WND_CCDF_TABLE)
        return;
    const std::string text = display_functionString(window, function);
    // A refused function gives no text, and the label then keeps what it showed before.
    if (!text.empty()) velloch_reDrawText(m->windowFunction, text.c_str());
}

void display_feedStringUpdate(window_t window) {
    const measWndType_t kind = kindOf(window);
    if (kind != WND_TRACE && kind != WND_CCDF_TABLE) return;
    // The object to draw in belongs to the half, so both windows of a half lead to the same one.
    const int half = window == UPPER_WINDOW || window == UPPER_BOTTOM_WINDOW ? 0 : 1;
    // The mask keeps the letter within A to D, and the trailing 0 ends it as a C string.
    const char letter[2] = {char('A' + (fpWindows.traceFeed[half] & 3)), 0};
    MeasWndInst_t* m = kind == WND_TRACE ? display->traceWnd[half] : display->ccdfTabWnd[half];
    if (m != nullptr) velloch_reDrawText(m->windowFunction, letter);
}

void display_measModeUpdate(window_t w, function_t f) {
    MeasWndInst_t* m = slotOf(w);
    if (m == nullptr || m->windowType == WND_TRACE) return;
    const PeakChoice p = peakChoice(w, f);
    // The label shows the mode of the chosen feed. For A/B with just B on the peak path and equal
    // modes, that is feed 1. With unequal modes no single label would be true, so it is hidden.
    if (p.peak && !p.mixed) m->updateMeasMode(m, feedMode(w, p.feed));
    else m->hideMeasMode(m);
}

void display_measHoldUpdate(window_t w) {
    MeasWndInst_t* m = slotOf(w);
    if (m == nullptr || m->windowType == WND_TRACE) return;
    const PeakChoice p = peakChoice(w, function_t(istReadEnum(IST_function, w, FUNCTION_A)));
    const auto resetRuns = display_panelServices.resetInProgress;
    // The hold label gives way under the same condition that shows the mode label in
    // display_measModeUpdate, and also while a reset is running. The two tests must stay in step,
    // or both labels could appear together.
    if ((p.peak && !p.mixed) || (resetRuns != nullptr && resetRuns())) {
        m->hideMeasHoldStatus(m);
        return;
    }
    // The mode label is removed first, so that it does not remain beside the hold label. A hold
    // other than minimum or maximum has no label.
    m->hideMeasMode(m);
    const auto hold = measHold_t(istReadEnum(IST_meas_hold, w, HOLD_OFF));
    if (hold == HOLD_MIN || hold == HOLD_MAX) m->updateMeasHoldStatus(m, hold);
    else m->hideMeasHoldStatus(m);
}

void display_trigModeUpdate(const Is_IdStruct* istate, window_t w, function_t f) {
    const measWndType_t kind = kindOf(w);
    if (kind == WND_ANALOG || kind == WND_TRACE || kind == WND_DUAL_NUMERIC) return;
    const FeedGroup* g = feedGroup(f);
    if (g == nullptr) return;
    // Begins with the group's first channel; the steps below may move to another one.
    int channel = g->channels[0];
    bool peak = onPeakPath(channel), freeRun = false;
    if (g->channelCount == 1) {
        // Noted for single-channel functions alone, so a pair in free run passes the hiding step
        // below and can still show the free-run icon.
        freeRun = acquisitionMode(channel) == ACQ_FREE_RUN;
    } else if (!peak && onPeakPath(g->channels[1])) {
        // Just the second channel is on the peak path, so its trigger is the one to show.
        channel = g->channels[1];
        peak = true;
    } else if (!peak) {
        // With neither channel of the pair on the peak path, CHANNEL_A's trigger settings decide
        // the icons.
        channel = CHANNEL_A;
    }
    // A single channel off the peak path in free run has no trigger to report, whichever variable
    // changed.
    if (!peak && freeRun) {
        MeasWindowHideIndicator(w, IND_TRIG_INFO);
        MeasWindowHideIndicator(w, IND_TRIG_SOUR_INFO);
        return;
    }
    // The variable decides how much is redrawn. Sensor mode, acquisition mode and source can
    // change the whole icon set; slope matters just with a real source; a final measurement moves
    // the existing icon.
    if (istate == IST_sense_sensorMode || istate == IST_acquisitionMode || istate == IST_trig_source)
        showAcquisition(w, channel);
    else if (istate == IST_trig_slope && realTriggerSource(triggerSource(channel)))
        showSlopeAndSource(w, channel);
    else if (istate == IST_final_measurement)
        MeasWindowAnimateIndicator(w, IND_TRIG_INFO);
}

// ---- the requests -----------------------------------------------------------------------------

void display_measurementUpdate(window_t window, function_t function) {
    if (kindOf(window) == WND_TRACE) return;
    // One channel out of free run is enough for a pair to have its reading redrawn.
    if (!anyFeedingChannel(function, [](int c) { return acquisitionMode(c) != ACQ_FREE_RUN; })) return;
    // Indexed by window number, so the order must follow window_t.
    static constexpr uint32_t BITS[NUMBER_OF_WINDOWS] = {UPPER_WINDOW_MEAS_EVENT, LOWER_WINDOW_MEAS_EVENT,
                                                         UPPER_BOTTOM_WINDOW_MEAS_EVENT, LOWER_BOTTOM_WINDOW_MEAS_EVENT};
    if (const int w = window; w >= 0 && w < NUMBER_OF_WINDOWS) display_sendSignal(BITS[w]);
}

void processFreqInfo(channel_t channel, window_t) {
    // Indexed by channel number, so the order must follow channel_t.
    static constexpr uint32_t BITS[NUMBER_OF_CHANNELS] = {FREQ_INFO_CHA_EVENT, FREQ_INFO_CHB_EVENT, FREQ_INFO_CHC_EVENT,
                                                          FREQ_INFO_CHD_EVENT};
    if (const int c = channel; c >= 0 && c < NUMBER_OF_CHANNELS) display_sendSignal(BITS[c]);
}

void display_processFreqInfo(int channel, int window) {
    const sensor* s = sensorOf(channel);
    // Without a sensor the method leaves the indicator as it is; hiding it is the work of
    // display_nullFreqInfo.
    if (s == nullptr || s->type.series == NO_SENSOR) return;
    char info[FREQ_INFO_SIZE];
    composeFreqInfo(channel, s->type, info, sizeof info);
    MeasWindowShowUpdateIndicator(window_t(window & 3), IND_FREQ_INFO, info);
}

void display_nullFreqInfo(window_t window) { MeasWindowHideIndicator(window, IND_FREQ_INFO); }

void formatFreq(int channel, char* buff, size_t size) {
    const double f = istReadF64(IST_conf_frequency, channel, 50e6);
    // The tests have lower bounds alone, so they must run from the largest unit down. Each unit
    // starts slightly below its round value: 999995 Hz already reads "1.0MHz", and 50e6 reads
    // "50.0MHz".
    if (f >= 999995000000.0) std::snprintf(buff, size, "%.1fTHz", f / 1e12);
    else if (f >= 999995000.0) std::snprintf(buff, size, "%.1fGHz", f / 1e9);
    else if (f >= 999995.0) std::snprintf(buff, size, "%.1fMHz", f / 1e6);
    else if (f >= 999.995) std::snprintf(buff, size, "%.1fkHz", f / 1000);
    else std::snprintf(buff, size, "%.1fHz", f);
}

void UpdateInfoWindowsItem(WindowItemUpdates_t item) {
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        if (MeasWindowIsNotDummy(window_t(w))) UpdateWindowItem(window_t(w), item);
}

void infoWindowUpdate(const Is_IdStruct* istate) {
    if (istate == nullptr) {
        handle_assert_error("istate != IS_NO_ISID", SOURCE, __LINE__);
        return;
    }
    // Before the display exists there is no window to mark, so the change is dropped; the first
    // drawing reads the state table anyway.
    if (display == nullptr) return;
    // Variables are told apart by the address of their identifier. Both gain states lead to one
    // item, as display_offsetUpdate reads them together. A new trigger variable also needs a case
    // in display_trigModeUpdate, otherwise the item is marked but draws nothing.
    if (istate == IST_sense_corr_dcycle_state) UpdateInfoWindowsItem(DUTY_CYCLE_UPDATE);
    else if (istate == IST_range_setting) UpdateInfoWindowsItem(RANGE_HOLD_UPDATE);
    else if (istate == IST_sense_corr_gain2_state || istate == IST_calc_gain_state) UpdateInfoWindowsItem(OFFSET_UPDATE);
    else if (istate == IST_calc_rel_state) UpdateInfoWindowsItem(RELATIVE_UPDATE);
    else if (istate == IST_calc_measMode) UpdateInfoWindowsItem(MEAS_MODE_UPDATE);
    else if (istate == IST_sense_sensorMode || istate == IST_acquisitionMode || istate == IST_trig_source ||
             istate == IST_trig_slope || istate == IST_final_measurement)
        trigModeUpdate(istate);
    else handle_assert_error("0", SOURCE, __LINE__);
}

fpUnits_t MeasUnitsToFpUnits(units_t units, window_t window) {
    // The first feed's mode stands for the window. Peak-to-average is itself a ratio of two
    // powers, so it takes relative units: WATTS gives percent and other units give dB.
    const bool relative = istReadBool(IST_calc_rel_state, window) != 0 || feedMode(window, 0) == PEAK_TO_AVERAGE;
    if (relative) return units == WATTS ? FP_PERCENT : FP_DB;
    return units == WATTS ? FP_WATTS : FP_DBM;
}

void freqInfoTest(int which) {
    static const char* const TEXTS[] = {"CF: 199.9%", "CF: 199.9%\n999.9GHz(M)", "999.9GHz\n(20)",
                                        "999.9GHz\n(20,M)", "999.9GHz", "999.9GHz\n(M)"};
    pell_printf("freqInfoTest: %d\n", which);
    // Numbers from 1 to 6 select entries 0 to 5; other values are printed and show nothing.
    if (which >= 1 && which <= 6) MeasWindowShowUpdateIndicator(fpWindows.active_window, IND_FREQ_INFO, TEXTS[which - 1]);
}

namespace {

// A trace or analogue window's limits drawn again by its half's object of
// that kind (nothing when the slot shows another kind).
void limitsOf(window_t w, measWndType_t kind, MeasWndInst_t* const objects[2]) {
    const MeasWndInst_t* m = display != nullptr ? display->meas_window[w] : nullptr;
    // The window may have changed its kind since the item was marked, so the kind is checked again
    // before the half's object is used.
    if (m == nullptr || m->windowType != kind) return;
    MeasWndInst_t* o = objects[w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1];
    if (o == nullptr) return;
    if (kind == WND_TRACE) o->setTraceLimits(o);
    else o->setAnlgMtrLimits(o);
}

}  // namespace

// The stale item's operation, with the window's measurement function.
void display_updateItem(window_t w, WindowItemUpdates_t item, const Is_IdStruct* id) {
    // The function is read when the item is drawn, not when it was marked, so several marks lead
    // to the latest function.
    const function_t f = windowFunction(w);
    switch (item) {
    case TRIGGER_MODE_UPDATE: display_trigModeUpdate(id, w, f); return;
    case MEAS_MODE_UPDATE: display_measModeUpdate(w, f); return;
    case LIMITS_UPDATE: display_limitsUpdate(w); return;
    case TRACE_LIMITS_UPDATE: limitsOf(w, WND_TRACE, display->traceWnd); return;
    case ANALOG_LIMITS_UPDATE: limitsOf(w, WND_ANALOG, display->anlgWnd); return;
    case FUNCTION_STRING_UPDATE: display_functionStringUpdate(w, f); return;
    case FEED_STRING_UPDATE: display_feedStringUpdate(w); return;
    case DUTY_CYCLE_UPDATE: display_dutyCycleUpdate(w, f); return;
    case RANGE_HOLD_UPDATE: display_rangeHoldUpdate(w, f); return;
    case OFFSET_UPDATE: display_offsetUpdate(w, f); return;
    case RELATIVE_UPDATE: display_relUpdate(w); return;
    case MEAS_HOLD_UPDATE: display_measHoldUpdate(w); return;
    // An item without an operation here is passed over without an assertion failure.
    default: return;
    }
}
