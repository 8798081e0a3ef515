/*
 * Binds the trace start, scales and vertical references to their instrument-state cells and keeps
 * their active functions in step with the trace channel. open binds the five arrays to one channel
 * index and watches four of them; synch, run before a draw, writes the active window's feed to the
 * cell behind that index and chooses the watt or dB forms for it. A change of a watched member
 * reaches update, which refreshes the scale line and signals the front panel's display.
 */
#include "src/display/sorrelScreens/small_trace_setup_params.h"

#include <initializer_list>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/trace_setup_units.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

SmallTraceSetupParamCollection* smallTraceSetupParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new SmallTraceSetupParamCollection;
    p->open();
    return p;
}

SmallTraceSetupParamCollection::~SmallTraceSetupParamCollection() {
    // Done in this body while the watched members still exist: they are destroyed before the base
    // class's destructor runs.
    stopWatching();
    leaveCoupling();
}

int SmallTraceSetupParamCollection::channel() { return int(channelIndex.get()); }

void SmallTraceSetupParamCollection::open() {
    CQzlParamCollection::open();
    IQzlHandles* handles = getQzlHandles();
    channelIndex.setQzlHandles(handles);
    channelIndex.setIstate(&IST_ist_traceChannel);
    channelIndex.setMinMaxIstate(&IST_ist_channel_min, &IST_ist_channel_max);
    struct Binding {
        CQzlFloat64ArrayObj& member;
        Qzl_IstCell istate;
        Qzl_FcodCell fcode;
        Qzl_AfunCell afun;
        const Mcat_MessageNode* message;
    };
    const Binding bindings[] = {
        {traceStartParam, &IST_sense_traceStart, &FCOD_fcod_traceStart, &AFUN_traceStart, MESS_sorrelTraceStart},
        {xScaleDivParam, &IST_sense_traceXScaleDiv, &FCOD_fcod_senseXScaleDiv_fp, &AFUN_traceXScaleDiv,
         MESS_sorrelXScaleDiv},
        {traceMaxParam, &IST_sens_trac_lim_upp, &FCOD_fcod_sens_trac_lim_upp_fp, &AFUN_traceMax_dBm,
         MESS_sorrelTraceMax},
        {traceMinParam, &IST_sens_trac_lim_low, &FCOD_fcod_sens_trac_lim_low, &AFUN_traceMin_dBm, MESS_sorrelTraceMin},
        // Chosen: the Y scale's function code is that of its active function
        // (the watts or the dB per division form), switched with it.
        {yScaleDivParam, &IST_sense_traceYScaleDiv, &FCOD_fcod_senseYScaleDivdB, &AFUN_traceYScaleDiv_dB,
         MESS_sorrelYScaleDiv},
    };
    for (const Binding& b : bindings) {
        b.member.setQzlHandles(handles);
        b.member.setIstate(b.istate, kTraceChannels);
        b.member.setSize(kTraceChannels);
        b.member.setFcode(b.fcode);
        b.member.setAfun(b.afun);
        b.member.setNameMess(b.message);
        b.member.setLabelMess(b.message);
        b.member.setpIndex(&channelIndex, &channelIndex, &channelIndex);
    }
    // Needs channelIndex bound, since channel() reads it. The table above starts the Y fields in
    // their dB forms; this puts in the watt forms where the channel's units are linear.
    chooseActiveFunctions(channel());
    for (ISubject* s : std::initializer_list<ISubject*>{&traceStartParam, &yScaleDivParam, &traceMinParam,
                                                        &traceMaxParam})
        watch(s);
}

void SmallTraceSetupParamCollection::chooseActiveFunctions(int c) {
    const bool available = hasTraceSettings(c);
    for (CQzlFloat64ArrayObj* m : {&traceStartParam, &xScaleDivParam, &traceMaxParam, &traceMinParam, &yScaleDivParam})
        setTraceMemberAvailable(*m, available);
    // For a channel without settings the units are not asked for, and the earlier active functions
    // stay until a channel with settings is chosen.
    if (!available) return;
    const bool log = traceUnitsLogarithmic(fpanel_traceUnits(channel_t(c)));
    traceMaxParam.setAfun(log ? &AFUN_traceMax_dBm : &AFUN_traceMax_W);
    traceMinParam.setAfun(log ? &AFUN_traceMin_dBm : &AFUN_traceMin_W);
    yScaleDivParam.setAfun(log ? &AFUN_traceYScaleDiv_dB : &AFUN_traceYScaleDiv_W);
    yScaleDivParam.setFcode(log ? &FCOD_fcod_senseYScaleDivdB : &FCOD_fcod_senseYScaleDivWatts);
}

void SmallTraceSetupParamCollection::synch() {
    const window_t active = fpWindows.active_window;
    // A window other than the two upper ones takes the second half. With traceFeed[1] at 2 (C),
    // the cell gets 2 and the five members become unavailable.
    const int half = active == UPPER_WINDOW || active == UPPER_BOTTOM_WINDOW ? 0 : 1;
    const int c = int(fpWindows.traceFeed[half]);
    IstSafeWriteInt32(IST_ist_traceChannel, c, 0);
    // c is passed on directly, so the choice does not depend on channelIndex having followed the
    // write.
    chooseActiveFunctions(c);
}

void SmallTraceSetupParamCollection::update(ISubject*) {
    // The subject is ignored, as the refresh is the same for the watched members. The scale line
    // is updated even when there is no front-panel handle for the rest.
    gtcsWnd_updateScaleInfo(fpanel_inputSettingsCh());
    IQzlHandles* handles = getQzlHandles();
    Fp2_Handle fp = handles != nullptr ? handles->Fp2() : nullptr;
    if (fp == nullptr) return;
    // The changes are handed over before the display is signalled, so that they are in place when
    // it reacts.
    fp->updateChanges(fp, FP2_ALL_CHANGES);
    fp->signalDisplay(fp);
}
