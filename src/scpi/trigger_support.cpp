// Trigger sources, the master trigger channel, the trigger count and the
// return to front-panel operation.
#include "src/scpi/trigger_support.h"

#include "include/ist_safe_write.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/trigger.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr int TRACE_WINDOWS = 2;  // the upper and lower display windows

// The partner of a source change: B for A and C, A for B and D.
channel_t sourcePartner(channel_t c) { return channel_t((c + 1) % 2); }

// The source that triggers from the channel's own signal.
trigger_source_t ownSignal(channel_t c) { return c == CHANNEL_A ? INTernal1 : INTernal2; }

bool isInternal(trigger_source_t s) { return s == INTernal1 || s == INTernal2 || s == INTernal; }

trigger_source_t storedSource(channel_t c) { return trigger_source_t(istReadEnum(IST_trig_source, c, IMMEDIATE)); }

bool hasSensor(channel_t c) { return scpi_channelHasSensor(c); }

bool sensorIs(channel_t c, sensor_type_t type) {
    const Channel* ch = scpi_channel(c);
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series == T_SERIES &&
           ch->sensor->type.type == type;
}

// Both channels start running linked: their INIT:CONTinuous settings are made
// equal, the partner taking the channel's when the channel triggers from its
// own signal, else the channel taking the partner's.
Qzl_Happening link(channel_t c, channel_t partner, trigger_source_t source) {
    const bool own = int(source) == int(c);
    const channel_t giver = own ? c : partner;
    const channel_t taker = own ? partner : c;
    const Qzl_Boolean on = istReadBool(IST_init_continuous, giver);
    IstSafeWriteBool(IST_init_continuous, on, taker);
    return InitContinuous(taker, on);
}

void removeTraces(channel_t c) {
    scpi_traceState(c, false);
    for (int w = 0; w < TRACE_WINDOWS; ++w)
        if (int(fpWindows.traceFeed[w]) == int(c)) display_removeTraceWindow(w);
}

// A window tracing a signal-triggered channel shows no CCDF.
void leaveCcdfWindows(channel_t c) {
    for (int w = 0; w < TRACE_WINDOWS; ++w) {
        if (int(fpWindows.traceFeed[w]) != int(c)) continue;
        const bool dorritTable = sensorIs(c, DORRIT) && fpWindows.windowFormat[w] == CCDF_TABLE;
        if (dorritTable || display_ccdfWindowVisible()) display_setWindowFormat(w, SINGLE_NUMERIC);
    }
}

// The master of an internal source: the channel whose signal it names.
Qzl_Happening internalMaster(trigger_source_t source, channel_t* master, trigger_source_t* masterSource) {
    *master = source == INTernal2 ? CHANNEL_B : CHANNEL_A;
    *masterSource = source;
    return hasSensor(*master) ? hap_OK : HAP_HARDWARE_MISSING;
}

}  // namespace

bool scpi_isRealTrigSource(trigger_source_t source) { return isInternal(source) || source == EXTernal; }

trigger_source_t scpi_storedTrigSource(trigger_source_t requested) {
    switch (requested) {
        case INTernal: case INTERNAL1_DUMMY: return INTernal1;
        case INTERNAL2_DUMMY: return INTernal2;
        default: return requested;
    }
}

Qzl_Happening trig_source_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_trig_source_tmp) {
    const int index = scpi_suffixIndex(subop);
    if (!scpi_isChannel(index)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;  // before any state of it is read
    const channel_t c = channel_t(index);
    const channel_t partner = sourcePartner(c);
    const bool cw = istReadEnum(IST_sense_sensorMode, c) == SENS_CW;
    const trigger_source_t source = scpi_storedTrigSource(trigger_source_t(istIndexed_trig_source_tmp));
    const trigger_source_t old = storedSource(c);
    if (old == source) return hap_OK;
    const trigger_source_t partnerSource = trigger_getTriggerSource(partner);
    const bool real = scpi_isRealTrigSource(source);
    const bool tellB = c == CHANNEL_A && partnerSource == EXTernal &&
                       ((!scpi_isRealTrigSource(old) && source == EXTernal) || (old == EXTernal && !real));

    Qzl_Happening hap = hap_OK;
    if (!scpi_isRealTrigSource(old) && real && scpi_isRealTrigSource(partnerSource)) {
        hap = link(c, partner, source);
        if (hap != hap_OK) return hap;
    }
    hap = scpi_checkTriggerSource(source, c);
    if (hap != hap_OK) return hap;
    if (!real && partnerSource == ownSignal(c)) return HAP_SETTINGS_CONFLICT;

    IstSafeWriteEnum(IST_trig_source, source, c);
    if (!real || cw) removeTraces(c);
    hap = TrigSource(c, source);
    if (hap == hap_OK && real && scpi_isRealTrigSource(partnerSource) && partnerSource != source) {
        IstSafeWriteEnum(IST_trig_source, source, partner);
        hap = TrigSource(partner, source);
    }
    if (tellB && scpi_channel(CHANNEL_B) != nullptr) scpi_sendEventToChannelAndWait(channelB, TRIGGER_PARAM_EVENT);
    if (real && hap == hap_OK) leaveCcdfWindows(c);
    const Channel* ch = scpi_channel(c);
    if (sensorIs(c, WEXEL) && ch->mode == PEAK_MODE && sorrelDisplays != nullptr) {
        IInputSettingsScreen& shown = sorrelDisplays->inputSettingsScreen();
        if (shown.isCurrentScreen()) shown.refreshScreen();
    }
    return hap;
}

Qzl_Happening scpi_trigSettingsCheckForMasterTrig(channel_t* masterChannel, trigger_source_t* masterTrigSource) {
    const trigger_source_t a = trigger_getTriggerSource(CHANNEL_A);
    const trigger_source_t b = trigger_getTriggerSource(CHANNEL_B);
    if (!scpi_isRealTrigSource(a) && !scpi_isRealTrigSource(b)) return HAP_SETTINGS_CONFLICT;
    if (isInternal(a)) return internalMaster(a, masterChannel, masterTrigSource);
    if (isInternal(b)) return internalMaster(b, masterChannel, masterTrigSource);
    *masterTrigSource = EXTernal;
    if (scpi_isRealTrigSource(a) && hasSensor(CHANNEL_A)) {
        *masterChannel = CHANNEL_A;
    } else if (scpi_isRealTrigSource(b) && hasSensor(CHANNEL_B)) {
        *masterChannel = CHANNEL_B;
    } else {
        *masterChannel = CHANNEL_A;
        return HAP_HARDWARE_MISSING;
    }
    return hap_OK;
}

Qzl_Happening scpi_trig_count(Is_Handle handle_istate, Qzl_UInt16 istIndexed_trig_count_tmp,
                              Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_sense_speed) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (istIndexed_trig_count_tmp != 1 && istIndexed_sense_speed != S_FAST_SPEED) return HAP_SETTINGS_CONFLICT;
    Qzl_UInt16 count = istIndexed_trig_count_tmp;
    Is_Handle is = handle_istate != nullptr ? handle_istate : istateHandle;
    if (is != nullptr) is->safeWrite(is, IST_trig_count, &count, c, QZL_TYPE_U16);
    if (Channel* ch = scpi_channel(channel_t(c))) {
        ch->dataValidChange(0);
        scpi_sendEventToChannelAndWait(ch, TRIGGER_PARAM_EVENT);
    }
    return hap_OK;
}

void scpi_initialiseLocalMode() {
    for (int c = CHANNEL_A; c <= CHANNEL_D; ++c) scpi_speed(channel_t(c), NORMAL_SPEED);
    for (int c = CHANNEL_A; c <= CHANNEL_D; ++c)
        if (!scpi_isRealTrigSource(trigger_getTriggerSource(channel_t(c))) && hasSensor(channel_t(c)))
            trigger_acquisitionModeChange(channel_t(c), ACQ_FREE_RUN);
}

void determineFilterModeSetting(channel_t channel) {
    filterMode_t mode = FILTER_MAN;
    if (!istReadBool(IST_sense_average_state, channel)) mode = FILTER_OFF;
    else if (istReadBool(IST_sense_average_count_auto, channel)) mode = FILTER_AUTO;
    IstSafeWriteEnum(IST_filterMode, mode, channel);
}
