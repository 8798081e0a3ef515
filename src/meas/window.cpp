// A measurement window's result: creation and initialisation from the
// instrument state, the computation with offset, hold and relative, the limit
// test, the wait of FETCh for a result and the reactions to feed, hold and
// recorder changes.  The conditions are in window_conditions.cpp.
#include "src/meas/window.h"

#include <new>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/display/display.h"
#include "src/meas/meas_data_lock.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/recorder.h"
#include "src/meas/trigger.h"
#include "src/scpi/status_report.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr int FP_WATTS_UNITS = 1;   // fpUnits_t FP_WATTS

bool isOverload(Qzl_Float64 v) { return v == INVALID_VALUE_MARKER || v == NO_RESULT_MARKER; }
bool isRatio(int f) { return (f >= 5 && f <= 8) || (f >= 14 && f <= 19) || (f >= 26 && f <= 31); }
bool isDifference(int f) { return (f >= 9 && f <= 12) || (f >= 20 && f <= 25) || (f >= 32 && f <= 37); }

int feedIndex(const windowInst_t* w, int feed) { return static_cast<int>(w->window) * 2 + feed; }

Channel* channelOf(channel_t ch) { return ch >= CHANNEL_A && ch <= CHANNEL_D ? channels[ch] : nullptr; }

bool dataValid(channel_t ch) {
    Channel* c = channelOf(ch);
    return c != nullptr && c->dataValid;
}

acquisitionMode_t acquisitionMode(channel_t ch) {
    return channelOf(ch) == nullptr ? ACQ_FREE_RUN : trigger_getAcquisitionMode(ch);
}

// A peak channel gives the feed's gate and quantity, any other its average.
Qzl_Float64 feedValue(const feedData_t& f) {
    Channel* c = channelOf(f.channel);
    if (c == nullptr) return NO_RESULT_MARKER;
    if (c->mode == PEAK_MODE) {
        int gate = f.gateNumber >= 1 && f.gateNumber <= GATES ? f.gateNumber - 1 : 0;
        int quantity = f.measMode >= AVERAGE && f.measMode <= MIN_MEAS ? f.measMode : AVERAGE;
        return c->peakMeas[gate].peakBuff[quantity];
    }
    return c->cwMeas.cwData.average;
}

MeasWndInst_t* displayWindow(const windowInst_t* w) {
    return display == nullptr ? nullptr : display->meas_window[w->window];
}

void displayItem(const windowInst_t* w, WindowItemUpdates_t item) {
    if (display != nullptr && display->updateWindowItem != nullptr) display->updateWindowItem(display, w->window, item);
}

void logCondition(const windowInst_t* w, bool set) {
    if (display == nullptr) return;
    auto op = set ? display->setCondition : display->clearCondition;
    if (op != nullptr) op(display, LOG_ERROR, w->window);
}

void writeFinal(const windowInst_t* w, Qzl_Float64 p) {
    if (istateHandle != nullptr)
        istateHandle->safeWriteAtomic(istateHandle, IST_final_measurement, &p, w->window, QZL_TYPE_F64);
}

uint32_t settingsEventOf(window_t window) {
    switch (window) {
    case UPPER_WINDOW: return UPPER_WINDOW_SET_CHANGE_EVENT;
    case LOWER_WINDOW: return LOWER_WINDOW_SET_CHANGE_EVENT;
    case UPPER_BOTTOM_WINDOW: return UPPER_BOTTOM_WINDOW_SET_CHANGE_EVENT;
    case LOWER_BOTTOM_WINDOW: return LOWER_BOTTOM_WINDOW_SET_CHANGE_EVENT;
    }
    handle_assert_error("QZL_FALSE", "src/meas/window", __LINE__);
    return 0;
}

// ---- result -------------------------------------------------------------------------------

// The combined value of the feeds; false for no function.
bool combine(windowInst_t* w, Qzl_Float64* r, bool* overload) {
    int f = w->measurementFunction;
    if (f < END_SINGLE_FUNCTIONS) {
        *r = feedValue(w->feed[FEED1]);
        *overload = isOverload(*r);
        return true;
    }
    if (!isWindowFunction(f)) {
        handle_assert_error("0", "src/meas/window", __LINE__);
        return false;
    }
    Qzl_Float64 m1 = feedValue(w->feed[FEED1]);
    Qzl_Float64 m2 = feedValue(w->feed[FEED2]);
    *overload = isOverload(m1) || isOverload(m2);
    if (*overload) *r = INVALID_VALUE_MARKER;
    else if (isRatio(f)) *r = m2 == 0 ? WINDOW_DIV_ZERO_RESULT : m1 / m2;
    else *r = m1 - m2;
    return true;
}

void updateValidity(windowInst_t* w) {
    const feedData_t* feed = w->feed;
    if (isOneChannelFunction(w->measurementFunction)) {
        w->measValid = dataValid(feed[FEED1].channel);
        if (acquisitionMode(feed[FEED1].channel) == ACQ_SINGLE_TRIG) w->measInProgress = 0;
    } else {
        w->measValid = dataValid(feed[FEED1].channel) && dataValid(feed[FEED2].channel);
        if (acquisitionMode(feed[FEED1].channel) == ACQ_SINGLE_TRIG ||
            acquisitionMode(feed[FEED2].channel) == ACQ_SINGLE_TRIG)
            w->measInProgress = 0;
    }
}

// The whole computation holds the data lock: the function, the feeds and the
// channel results it reads belong together, and a FETCh registering in
// waitMeasComplete is either seen here or sees the new result.
void window_doMaths(windowInst_t* w) {
    measDataLock();
    Qzl_Float64 r = 0;
    bool overload = false;
    if (!combine(w, &r, &overload)) {
        measDataUnlock();
        return;
    }
    Qzl_Float64 p = r;
    if (!overload) {
        p = w->offsetCorr(w, r);
        IstSafeWriteFloat64(IST_preRel_measurement, p, w->window);
        p = w->doMinMax(w, p);
        p = w->doRelative(w, p);
        bool logError = isDifference(w->measurementFunction) && p == 0 &&
                        istReadEnum(IST_fpUnits, w->window) != FP_WATTS_UNITS;
        logCondition(w, logError);
    }
    writeFinal(w, p);
    updateValidity(w);
    w->settChangeInProgress = 0;
    w->settingsChange = 0;
    if (w->measValid) {
        ++w->validResults;
        window_wakeWaiters(w);
    }
    Recorder_Tag* rec = w->recorder;
    if (rec != nullptr && rec->state(rec)) rec->output_w(rec, p);
    measDataUnlock();
}

Qzl_Float64 window_offsetCorr(windowInst_t* w, Qzl_Float64 p) {
    return istReadBool(IST_calc_gain_state, w->window) ? p * istReadF64(IST_calc_gain_mag, w->window, 1.0) : p;
}

Qzl_Float64 window_doRelative(windowInst_t* w, Qzl_Float64 p) {
    if (!istReadBool(IST_calc_rel_state, w->window)) return p;
    Qzl_Float64 reference = istReadF64(IST_calc_rel_mag_watts, w->window);
    return reference == 0 ? WINDOW_DIV_ZERO_RESULT : p / reference;
}

// Strict comparisons: an equal value keeps the held one.
Qzl_Float64 window_doMinMax(windowInst_t* w, Qzl_Float64 p) {
    switch (istReadEnum(IST_meas_hold, w->window)) {
    case HOLD_MAX:
        if (w->resetMinMaxFlag) {
            w->resetMinMaxFlag = 0;
            w->maxHoldMeas = p;
        } else if (w->maxHoldMeas < p) {
            w->maxHoldMeas = p;
        }
        return w->maxHoldMeas;
    case HOLD_MIN:
        if (w->resetMinMaxFlag) {
            w->resetMinMaxFlag = 0;
            w->minHoldMeas = p;
        } else if (w->minHoldMeas > p) {
            w->minHoldMeas = p;
        }
        return w->minHoldMeas;
    default: return p;
    }
}

void window_resetMinMax(windowInst_t* w) {
    Qzl_GenericEnum hold = istReadEnum(IST_meas_hold, w->window);
    if (hold == HOLD_MIN || hold == HOLD_MAX) w->resetMinMaxFlag = 1;
}

void window_measHoldChange(windowInst_t* w) {
    displayItem(w, MEAS_HOLD_UPDATE);
    w->resetMinMax(w);
}

void failLimit(windowInst_t* w, condition_t condition, Qzl_Happening status) {
    w->setCondition(w, condition, CHANNEL_A);
    status_report_window(status, w->window);
    IstSafeWriteUint16(IST_calc_lim_fco, istReadU16(IST_calc_lim_fco, w->window) + 1, w->window);
    IstSafeWriteBool(IST_calc_lim_fail, 1, w->window);
}

void passLimit(windowInst_t* w, condition_t condition, Qzl_Happening status) {
    w->clearCondition(w, condition, CHANNEL_A);
    status_report_window(status, w->window);
}

// The test uses the magnitude; an overload is above every upper limit.
void window_doLimits(windowInst_t* w) {
    int i = w->window;
    Qzl_GenericEnum clearAuto = istReadEnum(IST_calc_lim_clear_auto, i);
    if (clearAuto == LIM_CLEAR_AUTO_ON || clearAuto == LIM_CLEAR_AUTO_ONCE) {
        IstSafeWriteUint16(IST_calc_lim_fco, 0, i);
        IstSafeWriteBool(IST_calc_lim_fail, 0, i);
        if (clearAuto == LIM_CLEAR_AUTO_ONCE) IstSafeWriteEnum(IST_calc_lim_clear_auto, LIM_CLEAR_AUTO_OFF, i);
    }
    if (!istReadBool(IST_calc_lim_state, i)) return;
    Qzl_Float64 p = istReadF64Atomic(IST_final_measurement, i);
    Qzl_Float64 upper = istReadF64(IST_calc_lim_upp, i);
    Qzl_Float64 lower = istReadF64(IST_calc_lim_low, i);
    if (p == INVALID_VALUE_MARKER) p = istReadF64(IST_calc_lim_upp_max, 0) + 100;
    if (p < 0) p = -p;
    if (p > upper) failLimit(w, OVER_LIMIT, STATUS_UPPER_LIMIT_FAIL_SET);
    else passLimit(w, OVER_LIMIT, STATUS_UPPER_LIMIT_FAIL_CLR);
    if (p < lower) failLimit(w, UNDER_LIMIT, STATUS_LOWER_LIMIT_FAIL_SET);
    else passLimit(w, UNDER_LIMIT, STATUS_LOWER_LIMIT_FAIL_CLR);
}

// ---- FETCh's wait -------------------------------------------------------------------------

// A valid result of a triggered acquisition is returned at once; in free run
// the caller waits for a fresh one.
bool triggeredResult(const windowInst_t* w) {
    if (isOneChannelFunction(w->measurementFunction)) return acquisitionMode(w->feed[FEED1].channel) != ACQ_FREE_RUN;
    return acquisitionMode(w->feed[FEED1].channel) != ACQ_FREE_RUN ||
           acquisitionMode(w->feed[FEED2].channel) != ACQ_FREE_RUN;
}

// The slot `task` takes among the window's waiters, -1 when all are taken.
int takeWaiterSlot(windowInst_t* w, TASK_ID task) {
    for (int i = 0; i < WINDOW_MAX_WAITERS; ++i)
        if (w->signalMeasComplete[i] == 0) {
            w->signalMeasComplete[i] = task;
            return i;
        }
    return -1;
}

// A waiter without a slot looks each tick for a new valid result, within the
// ticks given.
bool pollForResult(windowInst_t* w, Qzl_UInt32 seen, int timeoutTicks) {
    for (int waited = 0; timeoutTicks == WAIT_FOREVER || waited < timeoutTicks; ++waited) {
        uint32_t got = 0;
        if (eventReceive(w->measCompleteSignal, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, 1, &got) == OK) return true;
        measDataLock();
        bool fresh = w->validResults != seen;
        measDataUnlock();
        if (fresh) return true;
    }
    return false;
}

// Any number of tasks may wait for the same window (a LAN FETCh? beside the
// old-model language's talk, say): each has a slot and each is woken by the
// next valid result.  A waiter that times out gives its slot back.
Qzl_Happening window_waitMeasComplete(windowInst_t* w, int timeoutTicks) {
    measDataLock();
    if (!w->measInProgress && !w->settChangeInProgress) {
        Qzl_Happening hap = w->measValid ? hap_OK : HAP_DATA_CORRUPT_OR_STALE;
        measDataUnlock();
        return hap;
    }
    if (w->measValid && triggeredResult(w)) {
        measDataUnlock();
        return hap_OK;
    }
    const TASK_ID self = taskIdSelf();
    const int slot = takeWaiterSlot(w, self);
    const Qzl_UInt32 seen = w->validResults;
    uint32_t got = 0;
    eventReceive(w->measCompleteSignal, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &got);
    measDataUnlock();
    bool woken = slot >= 0 ? eventReceive(w->measCompleteSignal, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, timeoutTicks,
                                          &got) == OK
                           : pollForResult(w, seen, timeoutTicks);
    if (woken) return hap_OK;
    measDataLock();
    if (slot >= 0 && w->signalMeasComplete[slot] == self) w->signalMeasComplete[slot] = 0;
    measDataUnlock();
    pell_printf("waitMeasComplete(): window %d meas timed out\n", static_cast<int>(w->window));
    return hap_systemError;
}

// ---- settings -----------------------------------------------------------------------------

void window_measModeChange(windowInst_t* w) {
    measMode_t mode[2];
    for (int f = 0; f < 2; ++f)
        mode[f] = static_cast<measMode_t>(istReadEnum(IST_calc_measMode, feedIndex(w, f), w->feed[f].measMode));
    measDataLock();
    bool changed[2];
    for (int f = 0; f < 2; ++f) {
        changed[f] = mode[f] != w->feed[f].measMode;
        if (changed[f]) w->feed[f].measMode = mode[f];
    }
    bool counted = changed[FEED1] || (w->measurementFunction > FUNCTION_D && changed[FEED2]);
    measDataUnlock();
    if (!counted) return;
    w->calc->settingsChange(w->calc, w->window);
    displayItem(w, MEAS_MODE_UPDATE);
}

void window_gateNumberChange(windowInst_t* w, windowFeed_t f) {
    if (f != FEED1 && f != FEED2) return;
    Qzl_UInt8 gate = istRead<Qzl_UInt8>(IST_calc_gateNumber, feedIndex(w, f), QZL_TYPE_U8, w->feed[f].gateNumber);
    measDataLock();
    bool changed = gate != w->feed[f].gateNumber;
    if (changed) w->feed[f].gateNumber = gate;
    measDataUnlock();
    if (!changed) return;
    w->calc->settingsChange(w->calc, w->window);
    displayItem(w, FUNCTION_STRING_UPDATE);
}

// The window the recorder served before loses its recorder-output setting,
// unless that window is this one (the recorder goes on following it).
void attachRecorder(windowInst_t* w, int take, Qzl_Boolean autoScale, Qzl_Boolean fromFrontPanel) {
    int other = 1 - take;
    if (fromFrontPanel) IstSafeWriteBool(IST_recorderAutoScale, autoScale, take);
    if (recorders[other] != nullptr) recorders[other]->detachFromWindow(recorders[other], w, fromFrontPanel);
    if (recorders[take] == nullptr) return;
    int before = recorders[take]->attachToWindow(recorders[take], w, fromFrontPanel);
    if (before != RECORDER_NO_WINDOW && before != w->window)
        IstSafeWriteEnum(IST_calc_recorderOutput, REC_OUT_NONE, before);
}

void window_recorderOutputChange(windowInst_t* w, recorderOutput_t output, Qzl_Boolean fromFrontPanel) {
    switch (output) {
    case REC_OUT_1:
    case REC_OUT_AUTO_1: attachRecorder(w, RECORDER_1, output == REC_OUT_AUTO_1, fromFrontPanel); break;
    case REC_OUT_2:
    case REC_OUT_AUTO_2: attachRecorder(w, RECORDER_2, output == REC_OUT_AUTO_2, fromFrontPanel); break;
    case REC_OUT_NONE:
        for (RecorderInst_t* r : recorders)
            if (r != nullptr) r->detachFromWindow(r, w, fromFrontPanel);
        break;
    }
}

// ---- life ---------------------------------------------------------------------------------

void window_resetMeasurement(windowInst_t* w) {
    writeFinal(w, NO_RESULT_MARKER);
    w->measValid = 0;
    MeasWndInst_t* shown = displayWindow(w);
    if (shown != nullptr) shown->resetMeasurement(shown);
}

void attachRecorderFromState(windowInst_t* w) {
    Qzl_GenericEnum r = istReadEnum(IST_calc_recorderOutput, w->window, REC_OUT_NONE);
    if (r == REC_OUT_AUTO_1) r = REC_OUT_1;
    if (r == REC_OUT_AUTO_2) r = REC_OUT_2;
    if (r != REC_OUT_1 && r != REC_OUT_2) {
        w->recorder = nullptr;
        return;
    }
    if (recorders[r] != nullptr) recorders[r]->attachToWindow(recorders[r], w, 0);
}

void window_initialise(windowInst_t* w) {
    window_initialiseConditions(w);
    measDataLock();
    w->measurementFunction = static_cast<function_t>(istReadEnum(IST_function, w->window, w->measurementFunction));
    for (int f = 0; f < 2; ++f) {
        int i = feedIndex(w, f);
        w->feed[f].channel = static_cast<channel_t>(istReadEnum(IST_calc_feedChannel, i, w->feed[f].channel));
        w->feed[f].gateNumber = istRead<Qzl_UInt8>(IST_calc_gateNumber, i, QZL_TYPE_U8, w->feed[f].gateNumber);
        w->feed[f].measMode = static_cast<measMode_t>(istReadEnum(IST_calc_measMode, i, w->feed[f].measMode));
    }
    measDataUnlock();
    attachRecorderFromState(w);
    w->resetMeasurement(w);
    for (TASK_ID& waiter : w->signalMeasComplete) waiter = 0;
    w->settChangeInProgress = 0;
    w->settChangeEnabled = 1;
    w->settingsChange = 0;
    w->resetMinMax(w);
}

void window_makeConnections(windowInst_t* w, function_t f) { w->calc->windowFunctionChange(w->calc, w, f); }

}  // namespace

void window_wakeWaiters(windowInst_t* w) {
    for (TASK_ID& waiter : w->signalMeasComplete) {
        if (waiter == 0) continue;
        TASK_ID waiting = waiter;   // freed first: the waiter may run at the send
        waiter = 0;
        eventSend(waiting, w->measCompleteSignal);
    }
}

Qzl_Boolean window_hasWaiter(windowInst_t* w, TASK_ID task) {
    measDataLock();
    bool waiting = false;
    for (TASK_ID waiter : w->signalMeasComplete) waiting = waiting || (waiter != 0 && waiter == task);
    measDataUnlock();
    return waiting;
}

Qzl_Boolean window_isChannelAttached(windowInst_t* w, channel_t ch) {
    if (isOneChannelFunction(w->measurementFunction)) return w->feed[FEED1].channel == ch;
    return w->feed[FEED1].channel == ch || w->feed[FEED2].channel == ch;
}

windowInst_t* window_create(window_t window, CalculateInst_t* calc) {
    auto* w = new (std::nothrow) windowInst_t{};
    if (w == nullptr) {
        handle_assert_error("window != NULL", "src/meas/window", __LINE__);
        return nullptr;
    }
    w->calc = calc;
    w->window = window;
    w->measCompleteSignal = WINDOW_MEAS_COMPLETE_SIGNAL;
    w->settChangeEvent = settingsEventOf(window);
    w->measInProgress = 0;
    w->dropCurrentMeas = 0;
    w->feed[FEED1] = {CHANNEL_A, 1, AVERAGE};
    w->feed[FEED2] = {CHANNEL_B, 1, AVERAGE};
    w->isChannelAttached = window_isChannelAttached;
    w->initialise = window_initialise;
    w->makeConnections = window_makeConnections;
    w->setCondition = window_setCondition;
    w->clearCondition = window_clearCondition;
    w->conditionChange_q = window_conditionChange_q;
    w->conditionChange = window_conditionChange;
    w->clearAllConditions = window_clearAllConditions;
    w->getLastCondString = window_getLastCondString;
    w->resetMeasurement = window_resetMeasurement;
    w->doMaths = window_doMaths;
    w->doLimits = window_doLimits;
    w->offsetCorr = window_offsetCorr;
    w->doRelative = window_doRelative;
    w->waitMeasComplete = window_waitMeasComplete;
    w->measModeChange = window_measModeChange;
    w->gateNumberChange = window_gateNumberChange;
    w->recorderOutputChange = window_recorderOutputChange;
    w->doMinMax = window_doMinMax;
    w->resetMinMax = window_resetMinMax;
    w->measHoldChange = window_measHoldChange;
    w->initialise(w);
    return w;
}

void window_delete(windowInst_t* w) {
    if (w == nullptr) return;
    for (RecorderInst_t* r : recorders)
        if (r != nullptr && r->window == w) r->window = nullptr;
    delete w;
}

Qzl_UInt32 window_validResults(windowInst_t* w) {
    measDataLock();
    const Qzl_UInt32 n = w->validResults;
    measDataUnlock();
    return n;
}

bool window_waitResultAfter(windowInst_t* w, Qzl_UInt32 seen, int timeoutTicks) {
    return window_validResults(w) != seen || pollForResult(w, seen, timeoutTicks);
}
