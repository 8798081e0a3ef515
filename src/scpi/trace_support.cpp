/*
 * Turns a header suffix into a channel index and makes the checks that come before a trace or gate
 * setting is used. trace_checkChannel goes first, since the other helpers work from the index it
 * yields. trace_peakCheck relies on trace_isPeakSensor to rule out a null channel before it reads
 * the mode. An accepted setting goes through trace_applyToChannel, which marks the data invalid
 * before it sends the event.
 */
#include "src/scpi/trace_support.h"

#include "qzl/core/scpi_status.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/trigger_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_table.h"

Qzl_Happening trace_checkChannel(const Qzl_IntAlignStruct* subop, int* c) {
    *c = subop != nullptr ? scpi_suffixIndex(subop) : -1;
    // A null subop has become -1 by now and is refused here like channels C and D.
    if (*c == CHANNEL_A || *c == CHANNEL_B) return hap_OK;
    vantor1_printf(logLevelDebug, "INVALID channel number!!!! Channel num: %i\n", *c);
    return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
}

bool trace_hasSensor(int c) { return scpi_hasSensor(scpi_channel(c)); }

bool trace_isPeakSensor(int c) {
    const Channel* ch = scpi_channel(c);
    if (ch == nullptr || ch->sensor == nullptr) return false;
    const sensor_t& s = ch->sensor->type;
    return s.series == T_SERIES && (s.type == WEXEL || s.type == DORRIT);
}

ChannelAB* trace_channel(int c) {
    // The dynamic_cast also gives null when the channel object is not a ChannelAB.
    return c == CHANNEL_A || c == CHANNEL_B ? dynamic_cast<ChannelAB*>(scpi_channel(c)) : nullptr;
}

Qzl_Happening trace_peakCheck(int c) {
    if (!trace_isPeakSensor(c)) return HAP_HARDWARE_MISSING;
    if (scpi_channel(c)->mode == CW_MODE) return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

bool trace_realTriggerSource(int c) { return scpi_isRealTrigSource(trigger_getTriggerSource(channel_t(c))); }

void trace_applyToChannel(int c) {
    Channel* ch = scpi_channel(c);
    if (ch == nullptr || !(ch->traceData.display_traceOn || ch->traceData.gpib_traceOn)) return;
    ch->dataValidChange(false);
    scpi_sendEventToChannelAndWait(ch, TRIGGER_PARAM_EVENT);
}

Qzl_Happening trace_reportRange(const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap_argOutOfRange, "%s", text);
    return hap_argOutOfRange;
}
