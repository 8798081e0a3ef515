// Menu actions of the display-format, display-type, trace-feed, units and
// analog-scaling menus: the conditions that make their keys available, the
// colours of the units keys, and the maximum and minimum entries of the
// analog scaling and the limits in the window's units.
#include "qzl/core/mcat.h"
#include "qzl/core/scum.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/undo.h"
#include "src/display/watt_multiplier.h"
#include "src/display/window_items.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Fp2_SopcType USE_SOPC{FP2_USE_SOPC};

bool windowed() { return fpWindows.displayFormat == WINDOWED; }

// The display window of the active window: 1 for the upper and the
// upper-bottom window, 2 otherwise.
int displayWindow() {
    const window_t w = fpWindows.active_window;
    return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 1 : 2;
}
// The active window as the command set numbers it.
int selectedWindow() { return int(fpWindows.active_window) + 1; }

const Channel* channelOf(int ch) {
    return ch >= 0 && ch < NUMBER_OF_CHANNELS ? display_channel(ch) : nullptr;
}
const sensor* sensorOf(int ch) {
    const Channel* c = channelOf(ch);
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR ? c->sensor : nullptr;
}
bool realTriggerSource(channel_t ch) {
    const trigger_source_t s = trigger_getTriggerSource(ch);
    return s == INTernal || s == INTernal1 || s == INTernal2 || s == EXTernal;
}
bool freeRun(channel_t ch) { return trigger_getAcquisitionMode(ch) == ACQ_FREE_RUN; }
// The channel the trace feed of display window d (1 or 2) names.
int traceFeedChannel(int d) { return int(fpWindows.traceFeed[d - 1]); }

// A feed channel that shows a trace: a sensor, and free running or a real
// trigger source.
bool feedQualifies(channel_t ch) { return sensorOf(ch) != nullptr && (freeRun(ch) || realTriggerSource(ch)); }
// A CCDF feed: a T-Series DORRIT head free running.
bool ccdfFeed(int ch) {
    const sensor* s = sensorOf(ch);
    return s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT && freeRun(channel_t(ch));
}

Qzl_GenericEnum readEnum(const Is_IdStruct* id, Is_Index index) {
    Qzl_GenericEnum v = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, id, &v, index, QZL_TYPE_ENUM);
    return v;
}
Qzl_Boolean readBool(const Is_IdStruct* id, Is_Index index) {
    Qzl_Boolean v = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, id, &v, index, QZL_TYPE_BOOLEAN);
    return v;
}

// The active window's result is a ratio in dB: relative mode, a ratio
// function, or peak-to-average on its first feed.  Differences are not.
bool ratioResult() {
    const int w = fpWindows.active_window;
    const Qzl_GenericEnum f = readEnum(IST_function, w);
    const bool ratioFunction = (f >= 5 && f <= 8) || (f >= 14 && f <= 19) || (f >= 26 && f <= 31);
    return readBool(IST_calc_rel_state, w) != 0 || ratioFunction || readEnum(IST_calc_measMode, 2 * w) == 2;
}

// A feed channel of the format menu's trace key: a peak-path sensor whose
// trigger source is real or which runs free.
bool peakFeed(channel_t ch) {
    return sensorOf(ch) != nullptr && fpanel_isSensorOnPeakPath(ch) && (realTriggerSource(ch) || freeRun(ch));
}

// A units key: the window's units changed (the analog maximum's suffix
// follows) and the window redrawn in them.
void unitsKey(Fp2_AFHandle af, fpUnits_t units) {
    const window_t w = fpWindows.active_window;
    fpanel_unitsKeyPressed(units, af, AFUN_fpUnits, AFUN_anaMax, w);
    const windowInst_t* wnd = calculate != nullptr ? calculate->windows[w] : nullptr;
    if (wnd != nullptr) display_measurementUpdate(w, wnd->measurementFunction);
}

void answer(std::ptrdiff_t* retVal, bool value) {
    if (retVal != nullptr) *retVal = value ? 1 : 0;
}

// One maximum or minimum entry in the window's units: the value kept for
// Cancel, the function's suffix set from the units, then the termination menu
// of the units pushed and the entry opened; W and % through the linear
// editor, titled by the catalogue language.
struct LimitEntry {
    const Is_IdStruct* istate;
    Is_Index index;
    Fp2_AFPtr logFunction;
    int subop;
    Mcat_Language linearTitle;
};
void startLimitEntry(Fp2_AFHandle af, const LimitEntry& e) {
    if (af == nullptr || menuHandle == nullptr) return;
    display_saveCurrentIState(e.istate, nullptr, uint16_t(e.index));
    display_setAFunSuffix(e.logFunction, e.istate, windowUnits(), e.index);
    const fpUnits_t units = windowUnits();
    switch (units) {
    case 0:
    case 2:
        menuHandle->pushKey(menuHandle, Qzl_Int16(units + 1), MENU_hiddenUnitsMenu);
        af->activate(af, e.logFunction, FP2_ROLE_ALL, &USE_SOPC, 1, e.subop);
        return;
    case 1:
    case 3:
        menuHandle->pushKey(menuHandle, Qzl_Int16(units + 1), MENU_hiddenUnitsMenu);
        if (af->mcatHandle != nullptr) af->mcatHandle->setLanguage(af->mcatHandle, e.linearTitle);
        af->activate(af, AFUN_afun_linear_editing, FP2_ROLE_ALL, &USE_SOPC, 1, selectedWindow());
        return;
    default:
        handle_assert_error("0", "src/vrex_tabs/fpanexec/display_format", __LINE__);
    }
}

}  // namespace

// ---- conditions ------------------------------------------------------------------------
void W_A_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed());
}
void W_R_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed());
}
void W_B_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed() && (peakFeed(CHANNEL_A) || peakFeed(CHANNEL_B)));
}
// Resolution and units: not for a trace window.
void W_C_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, !fpanel_windowIsTrace(fpWindows.active_window));
}
// Analog scaling: an analog window only.
void W_X_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, fpanel_windowIsAnalog(fpWindows.active_window));
}
// Trace: the feed channel of the active display window in peak mode, its
// trigger source real.
void W_S_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const int ch = traceFeedChannel(displayWindow());
    const Channel* c = channelOf(ch);
    answer(r, windowed() && sensorOf(ch) != nullptr && c->mode == PEAK_MODE && realTriggerSource(channel_t(ch)));
}
void W_T_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed() && feedQualifies(CHANNEL_A));
}
void W_U_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed() && feedQualifies(CHANNEL_B));
}
void W_f_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed() && ccdfFeed(traceFeedChannel(displayWindow())));
}
void W_g_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    answer(r, windowed() && (ccdfFeed(traceFeedChannel(1)) || ccdfFeed(traceFeedChannel(2))));
}

// ---- the units keys' colours: dBm and W greyed for a ratio, dB and % otherwise ----------
void W_V_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    if (r != nullptr) *r = ratioResult() ? 9 : 1;
}
void W_W_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    if (r != nullptr) *r = ratioResult() ? 1 : 9;
}

// ---- the units keys --------------------------------------------------------------------
void W_o_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { unitsKey(af, FP_DBM); }
void W_p_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { unitsKey(af, FP_WATTS); }
void W_q_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { unitsKey(af, FP_DB); }
void W_r_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { unitsKey(af, FP_PERCENT); }

// ---- the maximum and minimum entries ---------------------------------------------------
void W_s_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const int d = displayWindow();
    startLimitEntry(af, {IST_disp_wind_met_upp, d - 1, AFUN_anaMax, d, mcat_language1});
}
void W_t_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const int d = displayWindow();
    startLimitEntry(af, {IST_disp_wind_met_low, d - 1, AFUN_anaMin, d, mcat_language2});
}
void W_E_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    startLimitEntry(af, {IST_calc_lim_upp, fpWindows.active_window, AFUN_calcLimMax, selectedWindow(), mcat_language1});
}
void W_F_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    startLimitEntry(af, {IST_calc_lim_low, fpWindows.active_window, AFUN_calcLimMin, selectedWindow(), mcat_language2});
}
