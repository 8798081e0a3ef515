// The conditions of a measurement window: a missing sensor, a channel to be
// zeroed or calibrated, a result beyond its limits.  Setting and clearing only
// mark a condition bit, from any task; the display task applies the marks in
// its poll (conditionChange), highest bit first, and does all the drawing.
// The two masks are changed by several tasks: every change and the applying
// hold the measurement data lock, so no mark is lost between them.
#include <algorithm>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/meas/meas_data_lock.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/recorder.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

const char* const CONDITION_ICON = "!";
const char* const noSensorString[4] = {"No Sensor ChA", "No Sensor ChB", "No Sensor ChC", "No Sensor ChD"};
const char* const noSensorEitherChannelString = "No Sensor ChA or B";
const char* const noSensorBothChannelAandCString = "No Sensor ChA or C";
const char* const noSensorBothChannelAandDString = "No Sensor ChA or D";
const char* const noSensorBothChannelBandCString = "No Sensor ChB or C";
const char* const noSensorBothChannelBandDString = "No Sensor ChB or D";
const char* const noSensorBothChannelCandDString = "No Sensor ChC or D";
const char* const pleaseZeroString[4] = {"Please Zero ChA", "Please Zero ChB", "Please Zero ChC", "Please Zero ChD"};
const char* const pleaseCalString[4] = {"Please Cal ChA", "Please Cal ChB", "Please Cal ChC", "Please Cal ChD"};
const char* const pleaseZeroAndCalString[4] = {"Please Zero+Cal ChA", "Please Zero+Cal ChB", "Please Zero+Cal ChC",
                                               "Please Zero+Cal ChD"};

// Each constant is the first of four neighbouring bits, one per channel, so bit & 3 gives the
// channel and the rest gives the group: bit 6 is 4 + 2, the zero/cal bit of ChC. A group must
// start at a multiple of four. The order matters too: with the highest bit applied first, a sensor
// text is stored after a zero/cal text and replaces it.
constexpr int SENSOR_BIT = 0, ZERO_CAL_BIT = 4, TRACE_SENSOR_BIT = 8, TRACE_ZERO_CAL_BIT = 12, UNDER_BIT = 16,
              OVER_BIT = 20;

uint32_t bitOf(int n) { return 1u << n; }
// conditionMapping has to yield the same group starts as the constants above, because the show and
// hide switches compare against those.
int firstBit(condition_t c) { return conditionMapping[c]; }
bool validChannel(int ch) { return ch >= CHANNEL_A && ch <= CHANNEL_D; }
bool feeds(windowInst_t* w, int ch) { return validChannel(ch) && w->isChannelAttached(w, static_cast<channel_t>(ch)); }
int traceFeed(const windowInst_t* w) { return windowTraceFeed(w->window); }

MeasWndInst_t* shownWindow(const windowInst_t* w) {
    return display == nullptr ? nullptr : display->meas_window[w->window];
}
bool isTraceDisplay(const windowInst_t* w) {
    MeasWndInst_t* m = shownWindow(w);
    return m != nullptr && m->windowType == WND_TRACE;
}

// A channel number out of range, or a channel with no object, counts as having no sensor.
bool noSensor(int ch) {
    Channel* c = validChannel(ch) ? channels[ch] : nullptr;
    return c == nullptr || !c->sensorPresent();
}

// The zero/cal text of a channel; `held` when it has been zeroed and calibrated.
const char* zeroCalText(int ch, const char* held) {
    // The channel indexes the tables unchecked, so callers must pass a valid one. A channel
    // without an object reads as neither zeroed nor calibrated.
    Channel* c = channels[ch];
    bool zeroed = c != nullptr && c->haveZeroed, calibrated = c != nullptr && c->haveCalibrated;
    if (!zeroed && !calibrated) return pleaseZeroAndCalString[ch];
    if (!zeroed) return pleaseZeroString[ch];
    if (!calibrated) return pleaseCalString[ch];
    return held;
}

// Sorting the two channels first makes their order irrelevant: ChD with ChB gives lo = B, hi = D
// and "No Sensor ChB or D". The pair must be two different valid channels.
const char* pairText(int a, int b) {
    int lo = std::min(a, b), hi = std::max(a, b);
    if (lo == CHANNEL_A) return hi == CHANNEL_B ? noSensorEitherChannelString
                                : hi == CHANNEL_C ? noSensorBothChannelAandCString
                                                  : noSensorBothChannelAandDString;
    if (lo == CHANNEL_B) return hi == CHANNEL_C ? noSensorBothChannelBandCString : noSensorBothChannelBandDString;
    return noSensorBothChannelCandDString;
}

// Marks a bit to be shown afresh, even when it is shown already.
void markShown(windowInst_t* w, int bit) {
    // The poll toggles each changed bit against lastConditions, so clearing the bit here forces
    // its show branch. With bit 5 already shown, the poll finds it clear, sets it again and
    // redraws the text.
    w->lastConditions &= ~bitOf(bit);
    w->changedConditions |= bitOf(bit);
}
// Marks a bit to go away, even when it was never shown.
void markGone(windowInst_t* w, int bit) {
    // The reverse of markShown: with the bit set, the poll takes its hide branch. Until that poll,
    // lastConditions is preset for the toggle and need not match the screen.
    w->lastConditions |= bitOf(bit);
    w->changedConditions |= bitOf(bit);
}

void showArea(windowInst_t* w, conditionDataType_t type, const char* text) {
    // The text is stored even when nothing can be drawn, so that window_getLastCondString can
    // still hand it out.
    conditionData_t& area = w->conditionData[type];
    area.lastCondIcon = CONDITION_ICON;
    area.lastCondString = text;
    area.condWndActive = 1;
    bool trace = isTraceDisplay(w);
    MeasWndInst_t* m = shownWindow(w);
    // Both sides are booleans, so a trace display takes only trace texts and any other display
    // only calc texts.
    if (m != nullptr && trace == (type == TRACE_CONDITION_TYPE)) m->updateCondition(m, area.lastCondIcon, text);
}

void closeArea(windowInst_t* w, conditionDataType_t type) {
    conditionData_t& area = w->conditionData[type];
    area.condWndActive = 0;
    area.lastCondIcon = nullptr;
    // An empty text rather than null, since hideCalcCondition and zeroCalText may pass the stored
    // text on to be drawn.
    area.lastCondString = "";
}

void limitIndicator(windowInst_t* w, measWndInd_t indicator, bool on, limits_t state) {
    MeasWndInst_t* m = shownWindow(w);
    // Only the drawing depends on a shown window; the limit state below is written either way.
    if (m != nullptr) (on ? m->showIndicator : m->hideIndicator)(m, indicator);
    IstSafeWriteEnum(IST_limits, state, w->window);
}

// May the area close: no bit of its conditions is shown any more.
bool hideConditionWindow_q(windowInst_t* w, conditionDataType_t type) {
    uint32_t mask = 0;
    if (type == CALC_CONDITION_TYPE) {
        // Each attached channel adds its sensor and zero/cal bits and two more at 24 and 28: ChA
        // and ChB together give 0x33000033. The limit bits 16 to 23 are left out, so a limit alone
        // does not keep the text area open.
        for (int ch = 0; ch < NUMBER_OF_CHANNELS; ++ch)
            if (feeds(w, ch)) mask |= bitOf(ch) | bitOf(ch + 4) | bitOf(ch + 24) | bitOf(ch + 28);
        if (mask == 0) mask = 0xFF0000FFu;
    } else {
        const int tf = traceFeed(w);
        // 0x1100 is bits 8 and 12, the two trace bits of ChA; 0x2200 is bits 9 and 13, those of
        // ChB. In the remaining case any shown bit keeps the area open.
        mask = tf == CHANNEL_A ? 0x1100u : feeds(w, CHANNEL_B) ? 0x2200u : 0xFFFFFFFFu;
    }
    // The poll clears the departing bit before the hide functions run, so this test sees only what
    // remains.
    return (w->lastConditions & mask) == 0;
}

void showCalcCondition(windowInst_t* w, int m, int ch) {
    // The attachment is checked again here because it may have changed between the marking and the
    // poll.
    if (!feeds(w, ch)) return;
    MeasWndInst_t* shown = shownWindow(w);
    if (shown != nullptr && !isTraceDisplay(w)) {
        shown->show(shown, WND_SCR_CONDITION);
        w->resetMeasurement(w);
    }
    const char* text;
    if (m == SENSOR_BIT) {
        // With its sensor gone the channel has no reading to record, so an active recorder output
        // is set to zero.
        if (w->recorder != nullptr && w->recorder->state(w->recorder)) w->recorder->setToZero(w->recorder);
        const feedData_t* f = w->feed;
        // The pair text needs both sensors missing at this moment; otherwise only the channel of
        // this bit is named.
        bool both = isTwoChannelFunction(w->measurementFunction) && noSensor(f[FEED1].channel) &&
                    noSensor(f[FEED2].channel);
        text = both ? pairText(f[FEED1].channel, f[FEED2].channel) : noSensorString[ch];
    } else {
        // If the channel has been zeroed and calibrated by now, the text already stored is kept.
        text = zeroCalText(ch, w->conditionData[CALC_CONDITION_TYPE].lastCondString);
    }
    showArea(w, CALC_CONDITION_TYPE, text);
}

void showTraceCondition(windowInst_t* w, int m, int ch) {
    if (traceFeed(w) != ch) return;
    MeasWndInst_t* shown = shownWindow(w);
    if (shown != nullptr && isTraceDisplay(w)) shown->show(shown, WND_SCR_CONDITION);
    const char* text = m == TRACE_SENSOR_BIT ? noSensorString[ch]
                                             : zeroCalText(ch, w->conditionData[TRACE_CONDITION_TYPE].lastCondString);
    showArea(w, TRACE_CONDITION_TYPE, text);
}

void window_showCondition(windowInst_t* w, int bit, int ch) {
    // Removing the channel leaves the group: bit 13 with channel 1 gives 12, TRACE_ZERO_CAL_BIT.
    // Limit bits may come with CHANNEL_A, whose 0 leaves them unchanged.
    int m = bit - ch;
    switch (m) {
    case SENSOR_BIT:
    case ZERO_CAL_BIT: showCalcCondition(w, m, ch); break;
    case TRACE_SENSOR_BIT:
    case TRACE_ZERO_CAL_BIT: showTraceCondition(w, m, ch); break;
    case UNDER_BIT: limitIndicator(w, IND_UNDR_LMT_INFO, true, LIMITS_UNDER); break;
    case OVER_BIT: limitIndicator(w, IND_OVR_LMT_INFO, true, LIMITS_OVER); break;
    default:
        pell_printf("window_showCondition: mappingCond = %d \n", m);
        handle_assert_error("0", "src/meas/window", __LINE__);
    }
}

void hideCalcCondition(windowInst_t* w, int m, int ch) {
    if (!feeds(w, ch)) return;
    w->condition = NO_CONDITION;
    const feedData_t* f = w->feed;
    // The other feed of the pair; it is used only for a two-channel function.
    int other = ch == f[FEED1].channel ? f[FEED2].channel : f[FEED1].channel;
    bool two = isTwoChannelFunction(w->measurementFunction);
    conditionData_t& area = w->conditionData[CALC_CONDITION_TYPE];
    // For a two-channel function window_conditionAbsent comes here only when neither feed has this
    // bit shown, so the other sensor is asked directly instead of through the mask. The text
    // chosen is drawn only if another bit keeps the area open.
    if (m == SENSOR_BIT && two && noSensor(other)) {
        w->condition = SENSOR_NOT_CONNECTED;
        area.lastCondString = noSensorString[other];
    } else if (m == ZERO_CAL_BIT && two && !noSensor(other)) {
        area.lastCondString = zeroCalText(other, area.lastCondString);
    }
    if (hideConditionWindow_q(w, CALC_CONDITION_TYPE)) {
        MeasWndInst_t* shown = shownWindow(w);
        if (shown != nullptr && !isTraceDisplay(w)) shown->hide(shown, WND_SCR_CONDITION);
        closeArea(w, CALC_CONDITION_TYPE);
    } else {
        // Another condition remains, so the area stays and is redrawn with the text chosen above.
        showArea(w, CALC_CONDITION_TYPE, area.lastCondString);
    }
}

void hideTraceCondition(windowInst_t* w, int ch) {
    if (traceFeed(w) != ch) return;
    w->condition = NO_CONDITION;
    // While the mask still holds a shown bit, the screen and its text are left as they are.
    if (!hideConditionWindow_q(w, TRACE_CONDITION_TYPE)) return;
    MeasWndInst_t* shown = shownWindow(w);
    if (shown != nullptr && isTraceDisplay(w)) shown->hide(shown, WND_SCR_CONDITION);
    closeArea(w, TRACE_CONDITION_TYPE);
}

void window_hideCondition(windowInst_t* w, int bit, int ch) {
    int m = bit - ch;
    switch (m) {
    case SENSOR_BIT:
    case ZERO_CAL_BIT: hideCalcCondition(w, m, ch); break;
    case TRACE_SENSOR_BIT:
    case TRACE_ZERO_CAL_BIT: hideTraceCondition(w, ch); break;
    case UNDER_BIT: limitIndicator(w, IND_UNDR_LMT_INFO, false, LIMITS_NONE); break;
    case OVER_BIT: limitIndicator(w, IND_OVR_LMT_INFO, false, LIMITS_NONE); break;
    default: handle_assert_error("0", "src/meas/window", __LINE__);
    }
}

void window_channelConditionPresent(windowInst_t* w, int bit) {
    int ch = bit & 3;
    const feedData_t* f = w->feed;
    // The second feed counts only for a two-channel function, while the trace feed counts for
    // every function.
    if (f[FEED1].channel == ch || traceFeed(w) == ch ||
        (isTwoChannelFunction(w->measurementFunction) && f[FEED2].channel == ch))
        window_showCondition(w, bit, ch);
}

void window_conditionPresent(windowInst_t* w, int bit) {
    // With IST_calc_lim_state on, the first bit of either limit group skips the channel test;
    // every other bit must belong to a channel this window uses.
    if ((bit == UNDER_BIT || bit == OVER_BIT) && istReadBool(IST_calc_lim_state, w->window))
        window_showCondition(w, bit, CHANNEL_A);
    else
        window_channelConditionPresent(w, bit);
}

// A condition stays while the window's own channel(s) still have it.
void window_conditionAbsent(windowInst_t* w, int bit) {
    int ch = bit & 3, base = bit - ch;
    // The same group's bits for the window's own feeds. With feeds A and B and bit 0 going, bit 1
    // still shown makes lastConditions & 0x3 nonzero, and nothing is hidden.
    uint32_t own1 = bitOf(base + w->feed[FEED1].channel), own2 = bitOf(base + w->feed[FEED2].channel);
    if (isOneChannelFunction(w->measurementFunction)) {
        if (w->feed[FEED1].channel == ch || !(w->lastConditions & own1)) window_hideCondition(w, bit, ch);
    } else if (!(w->lastConditions & (own1 | own2))) {
        window_hideCondition(w, bit, ch);
    }
}

bool isChannelCondition(condition_t c) { return c == SENSOR_NOT_CONNECTED || c == PLEASE_ZERO_CAL; }
bool isLimitCondition(condition_t c) { return c == UNDER_LIMIT || c == OVER_LIMIT; }
condition_t traceConditionOf(condition_t c) {
    return c == SENSOR_NOT_CONNECTED ? TRACE_SENSOR_NOT_CONNECTED : TRACE_PLEASE_ZERO_CAL;
}

int highestBit(uint32_t v) {
    // The value must not be zero, or the search would run below bit 0. For 0x12 it returns 4.
    int b = 31;
    while (!(v & bitOf(b))) --b;
    return b;
}

}  // namespace

// The masks of a window are changed and applied under the data lock; a
// condition no window takes is reported before the lock is taken.
void window_initialiseConditions(windowInst_t* w) {
    measDataLock();
    w->condition = NO_CONDITION;
    w->lastConditions = 0;
    w->changedConditions = 0;
    for (int t = 0; t < NUMBER_OF_CONDITION_DATA_TYPES; ++t) closeArea(w, static_cast<conditionDataType_t>(t));
    measDataUnlock();
}

void window_setCondition(windowInst_t* w, condition_t cond, int ch) {
    // Trace conditions are not accepted from callers; they are derived below from the channel
    // condition.
    if (!isChannelCondition(cond) && !isLimitCondition(cond)) {
        handle_assert_error("0", "src/meas/window", __LINE__);
        return;
    }
    measDataLock();
    if (isChannelCondition(cond)) {
        // One call may mark two bits, when the channel feeds both the calculation and the trace.
        // Marking afresh lets a shown text follow the channel, from "Please Zero+Cal ChA" to
        // "Please Cal ChA" once it is zeroed.
        if (feeds(w, ch)) markShown(w, firstBit(cond) + ch);
        if (validChannel(ch) && traceFeed(w) == ch) markShown(w, firstBit(traceConditionOf(cond)) + ch);
    } else if (validChannel(ch) && !(w->lastConditions & bitOf(firstBit(cond) + ch))) {
        // A limit is marked only while not shown, so repeated settings cause no redraw.
        w->changedConditions |= bitOf(firstBit(cond) + ch);
    }
    measDataUnlock();
}

void window_clearCondition(windowInst_t* w, condition_t cond, int ch) {
    if (!isChannelCondition(cond) && !isLimitCondition(cond)) {
        pell_printf("window_clearConditions: unrecognised condition %d\n", static_cast<int>(cond));
        handle_assert_error("0", "src/meas/window", __LINE__);
        return;
    }
    measDataLock();
    if (isChannelCondition(cond)) {
        if (feeds(w, ch)) markGone(w, firstBit(cond) + ch);
        if (validChannel(ch) && traceFeed(w) == ch) markGone(w, firstBit(traceConditionOf(cond)) + ch);
    } else if (validChannel(ch) && (w->lastConditions & bitOf(firstBit(cond) + ch))) {
        // Only a shown limit is marked: the poll toggles, and would otherwise show it.
        w->changedConditions |= bitOf(firstBit(cond) + ch);
    }
    measDataUnlock();
}

Qzl_Boolean window_conditionChange_q(windowInst_t* w) {
    measDataLock();
    Qzl_Boolean changed = w->changedConditions != 0;
    measDataUnlock();
    return changed;
}

void window_conditionChange(windowInst_t* w) {
    // Under an active pop-up nothing is applied; the marks stay and a later poll takes them.
    if (popUpMgr->getActivePopUp(popUpMgr) != nullptr) return;
    measDataLock();
    while (w->changedConditions != 0) {
        int b = highestBit(w->changedConditions);
        // Both masks are updated before the handler runs, because the handlers read
        // lastConditions. With last 0x10 and changed 0x11, bit 4 is hidden first, then bit 0 is
        // shown, leaving last at 0x01.
        w->changedConditions &= ~bitOf(b);
        if (w->lastConditions & bitOf(b)) {
            w->lastConditions &= ~bitOf(b);
            window_conditionAbsent(w, b);
        } else {
            w->lastConditions |= bitOf(b);
            window_conditionPresent(w, b);
        }
    }
    measDataUnlock();
}

void window_clearAllConditions(windowInst_t* w, conditionDataType_t type) {
    static const int calcGroups[] = {SENSOR_BIT, ZERO_CAL_BIT, UNDER_BIT, OVER_BIT};
    static const int traceGroups[] = {TRACE_SENSOR_BIT, TRACE_ZERO_CAL_BIT};
    if (type != CALC_CONDITION_TYPE && type != TRACE_CONDITION_TYPE) {
        handle_assert_error("0", "src/meas/window", __LINE__);
        return;
    }
    // Marks only bits that are shown, so the poll's toggle can only hide them; the screen changes
    // at that poll, not here.
    auto mark = [w](int first) {
        for (int ch = 0; ch < NUMBER_OF_CHANNELS; ++ch)
            if (w->lastConditions & bitOf(first + ch)) w->changedConditions |= bitOf(first + ch);
    };
    measDataLock();
    if (type == CALC_CONDITION_TYPE) {
        for (int g : calcGroups) mark(g);
    } else {
        for (int g : traceGroups) mark(g);
    }
    measDataUnlock();
}

Qzl_Boolean window_getLastCondString(windowInst_t* w, conditionDataType_t type, const char** icon, const char** text) {
    // On a type out of range, icon and text are left unwritten.
    if (type >= NUMBER_OF_CONDITION_DATA_TYPES) {
        handle_assert_error("type < NUMBER_OF_CONDITION_DATA_TYPES", "src/meas/window", __LINE__);
        return 0;
    }
    // One lock covers all three reads, so icon, text and flag belong to the same condition. The
    // texts stored here are string constants, so the pointers stay valid after the unlock.
    measDataLock();
    const conditionData_t& area = w->conditionData[type];
    *icon = area.lastCondIcon;
    *text = area.lastCondString;
    Qzl_Boolean active = area.condWndActive;
    measDataUnlock();
    return active;
}
