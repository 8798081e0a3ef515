// Switching a channel between single-triggered, continuously triggered and
// free-run acquisition, with the peak channel that follows its signal and
// the windows that show its trace.
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int FRONT_PANEL_WINDOWS = 2;

channel_t otherOf(channel_t chan) { return chan == CHANNEL_A ? CHANNEL_B : CHANNEL_A; }
// The source that is this channel's own signal.
trigger_source_t ownInternal(channel_t chan) { return chan == CHANNEL_A ? INTernal1 : INTernal2; }
sensorMode_t sensorModeOf(channel_t chan) {
    return static_cast<sensorMode_t>(istReadEnum(IST_sense_sensorMode, chan, SENS_CW));
}

// The source a channel takes when it leaves free run: its own signal in
// peak mode, else external; the other channel's signal source wins.
trigger_source_t sourceLeavingFreeRun(channel_t chan, sensorMode_t sensorMode) {
    trigger_source_t other = trigger_getTriggerSource(otherOf(chan));
    trigger_source_t chosen = sensorMode == SENS_PEAK ? ownInternal(chan) : EXTernal;
    if (scpi_isRealTrigSource(other) && other != chosen) chosen = other;
    return chosen;
}

Qzl_Happening setSource(channel_t chan, trigger_source_t source) {
    IstSafeWriteEnum(IST_trig_source, source, chan);
    return TrigSource(chan, source);
}

Qzl_Happening goToSingleTrigAcq(channel_t chan, acquisitionMode_t old, sensorMode_t sensorMode) {
    Channel* c = channels[chan];
    c->cachedFilterState = istReadBool(IST_sense_average_state, chan);
    c->cachedVideoAvgState = istReadBool(IST_sense_videoAvgState, chan);
    c->peakData.video_AvgState = 0;
    IstSafeWriteBool(IST_sense_videoAvgState, 0, chan);
    IstSafeWriteBool(IST_sense_average_state, 0, chan);
    IstSafeWriteEnum(IST_filterMode, FILTER_OFF, chan);
    if (old == ACQ_CONT_TRIG) {
        IstSafeWriteBool(IST_init_continuous, 0, chan);
        return InitContinuous(chan, 0);
    }
    if (old != ACQ_FREE_RUN) return hap_OK;
    trigger_source_t source = sourceLeavingFreeRun(chan, sensorMode);
    IstSafeWriteBool(IST_init_continuous, 0, chan);
    Qzl_Happening hap = InitContinuous(chan, 0);
    if (hap != hap_OK) return hap;
    return setSource(chan, source);
}

Qzl_Happening goToContTrigAcq(channel_t chan, acquisitionMode_t old, sensorMode_t sensorMode) {
    if (old == ACQ_SINGLE_TRIG) {
        IstSafeWriteBool(IST_init_continuous, 1, chan);
        return InitContinuous(chan, 1);
    }
    if (old == ACQ_FREE_RUN) return setSource(chan, sourceLeavingFreeRun(chan, sensorMode));
    return hap_OK;
}

Qzl_Happening goToFreeRunAcq(channel_t chan, acquisitionMode_t old) {
    Qzl_Happening hap = scpi_usbChan_setToFreeRun(chan);
    if (hap != hap_OK) return hap;
    if (old == ACQ_SINGLE_TRIG) {
        hap = setSource(chan, IMMEDIATE);
        if (hap != hap_OK) return hap;
        IstSafeWriteBool(IST_init_continuous, 1, chan);
        Channel* c = channels[chan];
        if (c->measurement_in_progress) c->abortMeasurement = 1;
        return InitContinuous(chan, 1);
    }
    if (old == ACQ_CONT_TRIG) return setSource(chan, IMMEDIATE);
    return hap_OK;
}

using TriggeredAcq = Qzl_Happening (*)(channel_t, acquisitionMode_t, sensorMode_t);

// A dorrit sensor's CCDF table cannot follow a triggered acquisition.
void dropCcdfTables(channel_t chan) {
    const sensor* s = channels[chan]->sensor;
    bool dorrit = s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT;
    for (int w = 0; w < FRONT_PANEL_WINDOWS; ++w)
        if (dorrit && int(fpWindows.traceFeed[w]) == int(chan) && fpWindows.windowFormat[w] == CCDF_TABLE)
            display_setWindowFormat(w, SINGLE_NUMERIC);
}

// Single or continuous triggering; a peak channel that triggers from a
// signal takes the other channel with it when that one does too.
Qzl_Happening toTriggered(channel_t chan, acquisitionMode_t old, acquisitionMode_t mode, sensorMode_t sensorMode,
                          TriggeredAcq go) {
    Qzl_Happening hap = go(chan, old, sensorMode);
    dropCcdfTables(chan);
    if (hap != hap_OK || sensorMode != SENS_PEAK) return hap;
    channel_t other = otherOf(chan);
    if (!scpi_isRealTrigSource(trigger_getTriggerSource(chan)) || !scpi_isRealTrigSource(trigger_getTriggerSource(other)))
        return hap;
    acquisitionMode_t otherMode = trigger_getAcquisitionMode(other);
    if (otherMode == mode) return hap;
    return go(other, otherMode, sensorModeOf(other));
}

void removeTraceWindowsOf(channel_t chan) {
    for (int w = 0; w < FRONT_PANEL_WINDOWS; ++w)
        if (int(fpWindows.traceFeed[w]) == int(chan)) display_removeTraceWindow(w);
}

// The graphical trace screen showing the channel closes.
void closeTraceScreenOf(channel_t chan) {
    if (display == nullptr) return;
    for (ScreenWndInst_t* screen : {display->tagsWnd, display->gtcsWnd}) {
        if (screen == nullptr || !screen->isVisible || screen->channel != chan) continue;
        screen->hide(screen, true);
        DisplayClearMenuStack();
        return;
    }
}

Qzl_Happening toFreeRun(channel_t chan, acquisitionMode_t old, sensorMode_t sensorMode) {
    Qzl_Happening hap = goToFreeRunAcq(chan, old);
    scpi_traceState(chan, false);
    removeTraceWindowsOf(chan);
    channel_t other = otherOf(chan);
    if (hap != hap_OK || sensorMode != SENS_PEAK || trigger_getTriggerSource(other) != ownInternal(chan)) return hap;
    hap = goToFreeRunAcq(other, trigger_getAcquisitionMode(other));
    closeTraceScreenOf(other);
    scpi_traceState(other, false);
    removeTraceWindowsOf(other);
    return hap;
}

}  // namespace

Qzl_Happening trigger_acquisitionModeChange(channel_t chan, acquisitionMode_t mode) {
    if (chan < CHANNEL_A || chan >= NUMBER_OF_CHANNELS || channels[chan] == nullptr) return HAP_HARDWARE_MISSING;
    sensorMode_t sensorMode = sensorModeOf(chan);
    acquisitionMode_t old = trigger_getAcquisitionMode(chan);
    if (old == mode) return hap_OK;
    switch (mode) {
        case ACQ_SINGLE_TRIG: return toTriggered(chan, old, mode, sensorMode, goToSingleTrigAcq);
        case ACQ_CONT_TRIG: return toTriggered(chan, old, mode, sensorMode, goToContTrigAcq);
        case ACQ_FREE_RUN: return toFreeRun(chan, old, sensorMode);
        default: return hap_OK;
    }
}
