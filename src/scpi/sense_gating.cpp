// [SENSe[n]]:SWEep[m]: the four time gates of a peak channel (A or B), their
// automatic placement on the measured pulse and the two references that say
// how far inside the pulse an automatic gate lies.  The channel is checked
// before any of its gate state is read or written: only A and B have gates.
#include <cmath>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/trace_panel_services.h"
#include "src/scpi/trace_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

enum autoGating_t { AUTO_OFF = 0, AUTO_ON = 1, AUTO_ONCE = 2 };
constexpr double MAX_REFERENCE_PERCENT = 100.0;

// The channel (first suffix) and the gate (second suffix); both checked.
Qzl_Happening checkGate(const Qzl_IntAlignStruct* subop, int* c, int* gate) {
    const Qzl_Happening hap = trace_checkChannel(subop, c);
    if (hap != hap_OK) return hap;
    *gate = scpi_suffixIndex(subop, 1);
    return *gate >= 0 && *gate < GATES ? hap_OK : HAP_HEADER_SUFFIX_OUT_OF_RANGE;
}

int flatIndex(int c, int gate) { return c * GATES + gate; }

const Is_IdStruct* perpetualStateItem(int c, int gate) {
    const Is_IdStruct* const items[2][GATES] = {
        {IST_perpetualGateStateOneChA, IST_perpetualGateStateTwoChA, IST_perpetualGateStateThreeChA,
         IST_perpetualGateStateFourChA},
        {IST_perpetualGateStateOneChB, IST_perpetualGateStateTwoChB, IST_perpetualGateStateThreeChB,
         IST_perpetualGateStateFourChB}};
    return items[c][gate];
}

// A gate start or length (already stored) goes to the channel, or the stored
// value goes back to what the channel applies.
Qzl_Happening applyGate(const Qzl_IntAlignStruct* subop, const Is_IdStruct* item,
                        Qzl_Float64 gateData_t::*applied) {
    int c = 0, gate = 0;
    const Qzl_Happening hap = checkGate(subop, &c, &gate);
    if (hap != hap_OK) return hap;
    Channel* ch = scpi_channel(c);
    if (!trace_hasSensor(c) || ch->mode != PEAK_MODE) {
        if (ch != nullptr) IstSafeWriteFloat64(item, ch->gateData[gate].*applied, flatIndex(c, gate));
        return HAP_SETTINGS_CONFLICT;
    }
    // A gate that perpetual gating places cannot be moved by hand.
    if (fpanel_isAnyPerpetualGateStateActive() && fpanel_activePerpetualGateState() == gate)
        return HAP_SETTINGS_CONFLICT;
    if (gate == 0) ch->gate1changed = 1;
    ch->dataValidChange(false);
    scpi_sendEventToChannelAndWait(ch, TRIGGER_PARAM_EVENT);
    return hap_OK;
}

Qzl_Happening gateQuery(Qzl_Float64* resp, const Se_Fop* fop, Qzl_Float64 stored, Qzl_Float64 min, Qzl_Float64 max,
                        const Qzl_IntAlignStruct* subop) {
    int c = 0, gate = 0;
    const Qzl_Happening hap = checkGate(subop, &c, &gate);
    if (hap != hap_OK) return hap;
    *resp = scpi_valueOrLimit(fop, stored, min, max);
    return hap_OK;
}

// Automatic gating needs a peak sensor measuring triggered captures.
Qzl_Happening autoGatingChecks(int c) {
    if (!trace_isPeakSensor(c)) return HAP_HARDWARE_MISSING;
    if (scpi_channel(c)->mode == CW_MODE || trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN)
        return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

// Placement has nothing to place on: the detector is not NORMal or the
// channel is not triggered by a signal.
bool nothingToPlace(int c) { return !fpanel_isSensorOnPeakPath(channel_t(c)) || !trace_realTriggerSource(c); }

Qzl_Happening checkReferenceCommand(const Qzl_IntAlignStruct* subop, int* c, int* gate, int* reference) {
    Qzl_Happening hap = checkGate(subop, c, gate);
    if (hap == hap_OK) hap = autoGatingChecks(*c);
    *reference = scpi_suffixIndex(subop, 2) + 1;
    return hap;
}

// Tenths taken in single precision, so that 39.9 (398.99999999999994 tenths
// in double) counts as one decimal.
bool moreThanOneDecimal(Qzl_Float64 percent) {
    const float tenths = float(percent * 10.0);
    return tenths - std::trunc(tenths) != 0.0f;
}

}  // namespace

Qzl_Happening sense_timeGatingStart_c(Qzl_Float64, Is_Handle, Qzl_IntAlignStruct* subop) {
    return applyGate(subop, IST_sense_timeGatingStart, &gateData_t::timeGatingStart);
}

Qzl_Happening sense_timeGatingLength_c(Qzl_Float64, Is_Handle, Qzl_IntAlignStruct* subop) {
    return applyGate(subop, IST_sense_timeGatingLength, &gateData_t::timeGatingLength);
}

Qzl_Happening sense_timeGatingStart_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_timeGatingStart,
                                      Qzl_Float64 ist_sense_timeGatingStart_min,
                                      Qzl_Float64 ist_sense_timeGatingStart_max, Qzl_IntAlignStruct* subop) {
    return gateQuery(resp1data, fop, istIndexed_sense_timeGatingStart, ist_sense_timeGatingStart_min,
                     ist_sense_timeGatingStart_max, subop);
}

Qzl_Happening sense_timeGatingLength_q(Qzl_Float64* resp1data, Se_Fop* fop,
                                       Qzl_Float64 istIndexed_sense_timeGatingLength,
                                       Qzl_Float64 ist_sense_timeGatingLength_min,
                                       Qzl_Float64 ist_sense_timeGatingLength_max, Qzl_IntAlignStruct* subop) {
    return gateQuery(resp1data, fop, istIndexed_sense_timeGatingLength, ist_sense_timeGatingLength_min,
                     ist_sense_timeGatingLength_max, subop);
}

// SWEep[m]:AUTO OFF|ON|ONCE: perpetual placement of the gate after every
// measurement, or one placement on the last measured pulse.
Qzl_Happening sense_autoGating_c(Qzl_GenericEnum par1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0, gate = 0;
    Qzl_Happening hap = checkGate(subop, &c, &gate);
    if (hap == hap_OK) hap = autoGatingChecks(c);
    if (hap != hap_OK) return hap;
    if (nothingToPlace(c)) return hap_OK;
    ChannelAB* ab = trace_channel(c);
    if (par1data == AUTO_ONCE) {
        if (ab->channel_autoGateOnce(Qzl_Int16(gate))) return hap_OK;
        if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, HAP_SETTINGS_CONFLICT, "%s", "Auto Once failed");
        return HAP_SETTINGS_CONFLICT;
    }
    const bool on = par1data == AUTO_ON;
    fpanel_perpetualGatingSetGates(channel_t(c), GateNo_t(gate), on ? ON : OFF);
    ab->channel_togglePerpetualGating(on, Qzl_Int16(gate));
    return hap_OK;
}

Qzl_Happening sense_autoGating_q(Qzl_Boolean* resp1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0, gate = 0;
    Qzl_Happening hap = checkGate(subop, &c, &gate);
    if (hap == hap_OK) hap = autoGatingChecks(c);
    if (hap != hap_OK || nothingToPlace(c)) return hap;
    *resp1data = istReadEnum(perpetualStateItem(c, gate), 0) != 0;
    return hap_OK;
}

// SWEep[m]:AUTO:REF[n]: a percentage with at most one decimal; the two
// references of a gate together stay below 100 %.
Qzl_Happening sense_autoGatingRef_c(Qzl_Float64 par1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0, gate = 0, reference = 0;
    const Qzl_Happening hap = checkReferenceCommand(subop, &c, &gate, &reference);
    if (hap != hap_OK) return hap;
    if (par1data < 0) return trace_reportRange(TRACE_LOWER_LIMIT_TEXT);
    if (moreThanOneDecimal(par1data)) return trace_reportRange("number of decimal points exceeded; no change");
    if (reference != 1 && reference != 2) return hap_OK;
    const int index = flatIndex(c, gate);
    const Qzl_Float64 other = istReadF64(reference == 1 ? IST_marker2_ref : IST_marker1_ref, index);
    if (par1data >= MAX_REFERENCE_PERCENT || par1data + other >= MAX_REFERENCE_PERCENT)
        return trace_reportRange(TRACE_UPPER_LIMIT_TEXT);
    IstSafeWriteFloat64(reference == 1 ? IST_marker1_ref : IST_marker2_ref, par1data, index);
    return hap_OK;
}

Qzl_Happening sense_autoGatingRef_q(Qzl_Float64* resp1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0, gate = 0, reference = 0;
    const Qzl_Happening hap = checkReferenceCommand(subop, &c, &gate, &reference);
    if (hap != hap_OK) return hap;
    if (reference == 1 || reference == 2)
        *resp1data = istReadF64(reference == 1 ? IST_marker1_ref : IST_marker2_ref, flatIndex(c, gate));
    return hap_OK;
}
