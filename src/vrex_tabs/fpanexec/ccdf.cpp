// Menu actions of the CCDF menus: leaving the expanded and the full-screen
// CCDF tables, the marker, trace-display and trace-control menus of the CCDF
// graph with the trace keys in their traces' colours, the scale entry, and
// the store of a channel's CCDF trace as the reference, for which a running
// acquisition is stopped and started again.
#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// The store's notices stay this many steps of 200 ms.
constexpr int kStoreNoticeSteps = 10;
constexpr int kChannelStoreNoticeSteps = 12;

void goTo(const Fp2_MenuData* menu) {
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, menu);
}
void pop() {
    if (menuHandle != nullptr) menuHandle->popMenu(menuHandle);
}

bool lineShown(CCDFTrace_t trace) {
    MarkerCCDFWnd_Tag* m = ccdfMarkerWindow();
    return m != nullptr && m->statuscheckTraceLine(m, trace);
}
void traceCursor(CCDFTrace_t trace) {
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow()) m->updateTraceCursor(m, trace);
}
void traceLine(CCDFTrace_t trace) {
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow()) m->updateTraceLine(m, trace);
}
void saveReference(channel_t channel) {
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow()) m->SaveReferenceTrace(m, channel);
}
void span(bool taken) {
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow()) m->onMaxdB_Update(m, ccdfFullWindow(), taken);
}

const sensor* sensorOf(channel_t c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR ? ch->sensor : nullptr;
}

// A channel's trace may take the marker: a free-running T-Series dorrit
// whose line is shown.
bool channelTraceAvailable(channel_t c, CCDFTrace_t trace) {
    const sensor* s = sensorOf(c);
    return s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT &&
           trigger_getAcquisitionMode(c) == ACQ_FREE_RUN && lineShown(trace);
}

bool peakChannel(channel_t c) {
    const sensor* s = sensorOf(c);
    return s != nullptr && s->mode == PEAK_MODE;
}

// The run/stop key of each peak channel of A and B, and both windows' icons.
void setRunStop(triggerRunStop_t state) {
    for (const channel_t c : {CHANNEL_A, CHANNEL_B})
        if (peakChannel(c)) trigger_runStopKeyPressed(c, state);
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow()) m->SetTraceStatus(m, state);
    if (FullGraphCCDFWnd_Tag* f = ccdfFullWindow()) f->SetTraceStatus(f, state);
}

bool running() { return istReadEnum(IST_trig_runStop, 0, TRIG_RUN) == TRIG_RUN; }

// A running acquisition stopped for the time of the store, and started again.
class Paused {
public:
    Paused() : wasRunning(running()) {
        if (wasRunning) setRunStop(TRIG_STOP);
    }
    ~Paused() {
        if (wasRunning) setRunStop(TRIG_RUN);
    }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    bool wasRunning;
};

void notice(const char* text, int steps) {
    requestPopUp(ATTENTION_TITLE, text);
    const int stepTicks = sysClkRateGet() / 5;   // 200 ms
    for (int i = 0; i < steps; ++i) taskDelay(stepTicks);
    restorePopUpArea();
}

// The trace channel of the active window's half.
channel_t activeTraceChannel() {
    const channel_t feed = fpanel_traceFeedSelection();
    return feed <= CHANNEL_C ? feed : CHANNEL_D;
}

}  // namespace

// ---- the CCDF tables ----------------------------------------------------------------------
// The expanded table left for the measurement windows.
void W_c_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (display == nullptr) return;
    display->zoomedTrace = false;
    display->ccdfTableExpWnd->hide(display->ccdfTableExpWnd, false);
    if (sorrelDisplays != nullptr) sorrelDisplays->hideSmallCCDFWindow();
    display_restoreMeasurementWindows();
    if (menuHandle != nullptr) menuHandle->clearMenuStack(menuHandle);
}
void W_d_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fpanel_isStatSettTriggerSettingsValid()) goTo(MENU_StatisticalSettingsMenu);
}
// The full-screen table left for the expanded one.
void W_e_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (display == nullptr) return;
    velloch_hide(fpWindows.statusWindowSideTop);
    display->ccdfTableFullWnd->hide(display->ccdfTableFullWnd, true);
    display->fullTrace = false;
    goTo(MENU_CcdfTable);
    display->zoomedTrace = true;
    velloch_show(fpWindows.softkeysWindow);
    display->ccdfTableExpWnd->show(display->ccdfTableExpWnd, activeTraceChannel());
    if (sorrelDisplays != nullptr) sorrelDisplays->showSmallCCDFWindow();
    display_noteScreenFormat();
}

// ---- the marker menu ------------------------------------------------------------------------
void W_f_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (display != nullptr) display->ccdfMarkerScreen->hide(display->ccdfMarkerScreen, true);
}
void W_g_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fpanel_isStatSettTriggerSettingsValid()) goTo(MENU_StatisticalSettingsMenuOne);
}

// ---- the traces: availability, the marker's trace, the lines shown ----------------------------
void W_S_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = channelTraceAvailable(CHANNEL_A, CHANNEL_A_TRACE) ? 1 : 0;
}
void W_T_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = channelTraceAvailable(CHANNEL_B, CHANNEL_B_TRACE) ? 1 : 0;
}
void W_U_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = lineShown(GAUSSIAN_TRACE) ? 1 : 0;
}
void W_V_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = lineShown(REF_TRACE) ? 1 : 0;
}
void W_W_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = lineShown(CHANNEL_A_TRACE) && lineShown(CHANNEL_B_TRACE) ? 1 : 0;
}

void W_h_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceCursor(CHANNEL_A_TRACE);
}
void W_i_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceCursor(CHANNEL_B_TRACE);
}
void W_j_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceCursor(GAUSSIAN_TRACE);
}
void W_k_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceCursor(REF_TRACE);
}

// Each key of the trace display switches its line, shown or not.
void W_q_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(CHANNEL_A_TRACE);
}
void W_r_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(CHANNEL_A_TRACE);
}
void W_s_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(CHANNEL_B_TRACE);
}
void W_t_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(CHANNEL_B_TRACE);
}
void W_u_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(GAUSSIAN_TRACE);
}
void W_v_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(GAUSSIAN_TRACE);
}
void W_w_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(REF_TRACE);
}
void W_x_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    traceLine(REF_TRACE);
}

// ---- the scale entry --------------------------------------------------------------------------
void W_l_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}
// Enter: the graphs take the entered scale.
void W_n_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    span(true);
}
// Cancel: back to the scale last taken.
void W_o_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    span(false);
    pop();
}
void W_p_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }

// ---- the reference store -------------------------------------------------------------------------
// With at most one channel line shown: that channel's trace.  With neither
// there is nothing to store and the acquisition is left alone.
namespace {
void storeShownChannel(channel_t channel, const char* text) {
    const Paused paused;
    saveReference(channel);
    notice(text, kStoreNoticeSteps);
}
}  // namespace
void W_m_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (lineShown(CHANNEL_A_TRACE))
        storeShownChannel(CHANNEL_A, "Saving ChA Trace\nas Reference Trace");
    else if (lineShown(CHANNEL_B_TRACE))
        storeShownChannel(CHANNEL_B, "Saving ChB Trace\nas Reference Trace");
    else
        notice("Please Enable the\ntrace to be Saved", kStoreNoticeSteps);
}

// With both shown the channel is asked for.
void W_B_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(CONFIRM_TITLE, "Select ChA or ChB to save");
}
void W_y_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    const Paused paused;
    saveReference(CHANNEL_A);
    notice("Saving ChA Trace \nas Reference Trace", kChannelStoreNoticeSteps);
    pop();
}
void W_z_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    const Paused paused;
    saveReference(CHANNEL_B);
    notice("Saving ChB Trace\nas Reference Trace", kChannelStoreNoticeSteps);
    pop();
}
// Cancel only leaves: nothing in the choice stopped the acquisition, so
// nothing is started either.
void W_A_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { pop(); }
