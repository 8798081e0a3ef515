// The display's observer of the channels and of the calculation: new window,
// gate and trace results become event bits for task DISP; a sensor lost or
// connected sets or clears its channel's condition, closes the graphical
// screen showing the lost channel and brings the windows' functions back.
#include "include/channel.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/disp";

// Attached with a null data pointer; the one display_observerUpdate reads has to come with the
// notification. A channel that is absent or has no subject is skipped without an error.
void ChannelAttachSubject(Qzl_UInt16 channel, Qzl_UInt16 topic, DisplayInst_t* d) {
    Channel* c = display_channel(channel);
    SubjectInst_t* s = c != nullptr ? c->subject : nullptr;
    if (s != nullptr) s->attach(s, Topic_t{topic, nullptr}, &d->observer);
}

// Draws nothing itself: it sets the window's bit, and task DISP redraws in its next cycle. BITS is
// indexed by window number, so window 2 sends UPPER_BOTTOM_WINDOW_MEAS_EVENT.
void windowResult(const windowInst_t* w) {
    static constexpr uint32_t BITS[NUMBER_OF_WINDOWS] = {UPPER_WINDOW_MEAS_EVENT, LOWER_WINDOW_MEAS_EVENT,
                                                         UPPER_BOTTOM_WINDOW_MEAS_EVENT, LOWER_BOTTOM_WINDOW_MEAS_EVENT};
    const int window = w->window;
    if (window < 0 || window >= NUMBER_OF_WINDOWS) {
        handle_assert_error("QZL_FALSE", SOURCE, __LINE__);
        return;
    }
    display_sendSignal(BITS[window]);
}

// Gate and trace results of A and B; C and D have none to show.
void channelResult(int channel, uint32_t bitA, uint32_t bitB) {
    if (channel == CHANNEL_A) display_sendSignal(bitA);
    else if (channel == CHANNEL_B) display_sendSignal(bitB);
}

void closeWithColumn(DisplayInst_t* d, ScreenWndInst_t* s) {
    s->hide(s, true);
    // Asked before the menu stack is cleared: clearing pops back towards the initial menu, after
    // which the answer would no longer tell where the user was. Without a menu handle the softkeys
    // window is shown.
    const bool initial = menuHandle != nullptr && menuHandle->isActiveMenu(menuHandle, MENU_initial_menu);
    velloch_show(initial ? fpWindows.summaryWindow : fpWindows.softkeysWindow);
    if (d->clearMenuStack != nullptr) d->clearMenuStack(d);
}
void close(DisplayInst_t* d, ScreenWndInst_t* s) {
    s->hide(s, true);
    if (d->clearMenuStack != nullptr) d->clearMenuStack(d);
}
// A null screen counts as not shown, so closeScreenOf can test screens that were never made.
bool shows(const ScreenWndInst_t* s, int channel) { return s != nullptr && s->isVisible && s->channel == channel; }
bool visible(const ScreenWndInst_t* s) { return s != nullptr && s->isVisible; }

// The first graphical screen in order that shows the lost channel is closed;
// the CCDF graph screens are told of the loss instead.
void closeScreenOf(DisplayInst_t* d, int ch) {
    // The chain stops at its first match, so one screen at most is handled per loss. The two CCDF
    // graph screens are tested for visibility alone and get the channel number as an argument,
    // with false for disconnected.
    if (shows(d->tagsWnd, ch)) close(d, d->tagsWnd);
    else if (shows(d->gtcsWnd, ch)) close(d, d->gtcsWnd);
    else if (shows(d->fullTraceWnd, ch)) closeWithColumn(d, d->fullTraceWnd);
    else if (shows(d->ccdfTableExpWnd, ch)) close(d, d->ccdfTableExpWnd);
    else if (shows(d->ccdfTableFullWnd, ch)) closeWithColumn(d, d->ccdfTableFullWnd);
    else if (visible(d->ccdfMarkerScreen)) d->ccdfMarkerScreen->onSensorUpdate(d->ccdfMarkerScreen, ch, false);
    else if (visible(d->ccdfFullScreen)) d->ccdfFullScreen->onSensorUpdate(d->ccdfFullScreen, ch, false);
}

// True for differences within A and B or within C and D: FUNCTION_A_MINUS_B qualifies,
// FUNCTION_A_MINUS_C does not.
bool isSamePairDifference(int f) {
    return f == FUNCTION_A_MINUS_A || f == FUNCTION_B_MINUS_B || f == FUNCTION_C_MINUS_C || f == FUNCTION_D_MINUS_D ||
           f == FUNCTION_A_MINUS_B || f == FUNCTION_B_MINUS_A || f == FUNCTION_C_MINUS_D || f == FUNCTION_D_MINUS_C;
}

// Null before a calculation has been handed down, or when the window has no record; both callers
// skip the window then.
const windowInst_t* windowRecord(int w) {
    const CalculateInst_t* calc = display_calculation();
    return calc != nullptr ? calc->windows[w] : nullptr;
}

bool wexelOn(int ch) {
    const Channel* c = display_channel(ch);
    const sensor* s = c != nullptr ? c->sensor : nullptr;
    return s != nullptr && s->type.series == T_SERIES && s->type.type == WEXEL;
}

}  // namespace

void display_onSensorDisconnect(DisplayInst_t* d, channel_t ch) {
    DisplaySetCondition(SENSOR_NOT_CONNECTED, ch);
    closeScreenOf(d, ch);
    // These conditions are held per channel, whereas LOG_ERROR below is cleared by window number.
    for (condition_t c : {OVERLOAD, ZERO_ERROR, CAL_ERROR, DUFF_KESTO, SENSOR_FRONT_REAR, ZERO_REQUIRED, CAP_BUFF_ERROR})
        DisplayClearCondition(c, ch);
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        if (const windowInst_t* r = windowRecord(w); r != nullptr && isSamePairDifference(r->measurementFunction))
            DisplayClearCondition(LOG_ERROR, w);
}

// Applies each window's recorded function again, leaving the active window until last: with window
// 1 active the order is 0, 2, 3, 1.
void display_onSensorConnect(DisplayInst_t*, channel_t ch) {
    DisplayClearCondition(SENSOR_NOT_CONNECTED, ch);
    const int active = fpWindows.active_window;
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        if (const windowInst_t* r = windowRecord(w); w != active && r != nullptr)
            display_setWindowFunction(w, r->measurementFunction);
    if (const windowInst_t* r = windowRecord(active)) display_setWindowFunction(active, r->measurementFunction);
    poll();
    // Only slots 0 and 1 are looked at. One goes back to SINGLE_NUMERIC when it is fed by this
    // channel, shows the CCDF table and the new sensor is a WEXEL.
    for (int slot : {0, 1})
        if (int(fpWindows.traceFeed[slot]) == int(ch) && wexelOn(ch) && fpWindows.windowFormat[slot] == CCDF_TABLE)
            display_setWindowFormat(slot, SINGLE_NUMERIC);
    // Flushed here so that the changes above need not wait for the flush of task DISP's cycle.
    velloch_flushSync();
}

// Results only send event bits, but connecting and disconnecting do their whole work inside this
// call, in the notifier's context.
void display_observerUpdate(ObserverInst_t* o, Topic_t topic) {
    auto* d = static_cast<DisplayInst_t*>(o->aggregator);
    if (topic.id == CALC_NEW_MEASUREMENT_TOPIC) {
        windowResult(static_cast<const windowInst_t*>(topic.ptr));
        return;
    }
    // What topic.ptr points to depends on the topic: a window record for the calculation, a
    // Channel for the rest. The calculation's topic must therefore be dealt with before this cast,
    // as must any new topic that carries something else.
    const auto ch = channel_t(static_cast<const Channel*>(topic.ptr)->channel);
    switch (topic.id) {
    case CHAN_NEW_GATE_MEASUREMENT_TOPIC: channelResult(ch, GATE_MEAS_CHA_EVENT, GATE_MEAS_CHB_EVENT); return;
    case CHAN_NEW_TRACE_TOPIC: channelResult(ch, TRACE_CHA_EVENT, TRACE_CHB_EVENT); return;
    case CHAN_SENSOR_CONNECT_TOPIC: display_onSensorConnect(d, ch); return;
    case CHAN_SENSOR_DISCONNECT_TOPIC: display_onSensorDisconnect(d, ch); return;
    default: handle_assert_error("QZL_FALSE", SOURCE, __LINE__);
    }
}

// display_setMeasurement has to come first; without it no channel and no calculation is found, and
// nothing is attached.
void display_initialiseObserver(DisplayInst_t* d) {
    d->observer = ObserverInst_t{d, display_observerUpdate};
    const int count = istRead<Qzl_UInt8>(IST_number_of_channels, 0, QZL_TYPE_U8, NUMBER_OF_CHANNELS);
    // The second bound keeps c inside the channel table whatever count was read. A count of 2
    // makes eight attachments, four topics for each channel.
    for (int c = 0; c < count && c < NUMBER_OF_CHANNELS; ++c)
        for (Qzl_UInt16 topic : {CHAN_SENSOR_CONNECT_TOPIC, CHAN_SENSOR_DISCONNECT_TOPIC, CHAN_NEW_GATE_MEASUREMENT_TOPIC,
                                 CHAN_NEW_TRACE_TOPIC})
            ChannelAttachSubject(Qzl_UInt16(c), topic, d);
    CalculateInst_t* calc = display_calculation();
    if (calc != nullptr && calc->subject != nullptr)
        calc->subject->attach(calc->subject, Topic_t{CALC_NEW_MEASUREMENT_TOPIC, nullptr}, &d->observer);
}
