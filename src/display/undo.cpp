/*
 * Keeps the old value of the one variable being edited on the front panel and gives it back on
 * Cancel. display_saveCurrentIState files the value in the global fpWindows, in a field chosen by
 * which variable it is; display_restoreCurrentIState tests the same variable and reads that field,
 * so the save must run first and both sides must agree on the field. Values go back either through
 * the engine behind afHandle or by direct writes. display_actOnCurrentIState and FP_filterAvgTest
 * use the same record but read the variable's present value, so they belong after the entry has
 * been stored.
 */
#include "src/display/undo.h"

#include <initializer_list>

#include "include/ist_safe_write.h"
#include "include/meas_types.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/language_switch.h"
#include "src/display/panel_hold.h"
#include "src/display/panel_services.h"
#include "src/display/popupmgr.h"
#include "src/meas/meas_state.h"
#include "src/meas/trace_unit.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int GATES_PER_CHANNEL = 4;
constexpr int OLD_LANGUAGE_MAX_AVERAGING = 512;
constexpr int AVERAGING_NOTICE_STEPS = 40;   // 6 s
constexpr uint32_t AVERAGING_NOTICE_STEP_MS = 150;
// Passed where the table variants pass fp2_useTables; the engine call then carries a count and
// that many 1-based sub-operations as trailing arguments.
constexpr Fp2_SopcType USE_SOPC{FP2_USE_SOPC};

fp_windows& record() { return fpWindows; }

void assertFailed(const char* expression, int line) { handle_assert_error(expression, "src/display/undo", line); }

bool isOneOf(const Is_IdStruct* id, std::initializer_list<const Is_IdStruct*> ids) {
    // Compares descriptor addresses, not contents, so an id matches only if it is the very same
    // descriptor object.
    for (const Is_IdStruct* each : ids)
        if (id == each) return true;
    return false;
}

// A numeric value in whatever type its variable holds.
double readNumber(const Is_IdStruct* id, Is_Index index) {
    // Dispatches on the type held in the descriptor. Each integer type here is at most 32 bits
    // wide and so fits a double exactly; a type without a case reads as 0.
    switch (id->type) {
    case QZL_TYPE_F64: return istReadF64(id, index);
    case QZL_TYPE_I32: return istReadI32(id, index);
    case QZL_TYPE_I16: return istRead<Qzl_Int16>(id, index, QZL_TYPE_I16, 0);
    case QZL_TYPE_U32: return istRead<Qzl_UInt32>(id, index, QZL_TYPE_U32, 0);
    case QZL_TYPE_U16: return istReadU16(id, index);
    case QZL_TYPE_U8: return istRead<Qzl_UInt8>(id, index, QZL_TYPE_U8, 0);
    case QZL_TYPE_ENUM: return istReadEnum(id, index);
    case QZL_TYPE_BOOLEAN: return istReadBool(id, index);
    default: return 0;
    }
}
void writeNumber(const Is_IdStruct* id, Is_Index index, double v) {
    // The mirror of readNumber. The casts drop a fraction (12.9 would be written as 12), but a
    // value that came from the same variable through readNumber returns unchanged.
    switch (id->type) {
    case QZL_TYPE_F64: IstSafeWriteFloat64(id, v, index); break;
    case QZL_TYPE_I32: IstSafeWriteInt32(id, Qzl_Int32(v), index); break;
    case QZL_TYPE_I16: ist_detail::write(id, Qzl_Int16(v), index, QZL_TYPE_I16); break;
    case QZL_TYPE_U32: ist_detail::write(id, Qzl_UInt32(v), index, QZL_TYPE_U32); break;
    case QZL_TYPE_U16: IstSafeWriteUint16(id, Qzl_UInt16(v), index); break;
    case QZL_TYPE_U8: IstSafeWriteUint8(id, Qzl_UInt8(v), index); break;
    case QZL_TYPE_ENUM: IstSafeWriteEnum(id, Qzl_GenericEnum(v), index); break;
    default: break;
    }
}

// The saved value, copied into the linear editor's value where the front
// panel edits that in its place.
void saveFloat(const Is_IdStruct* id, Is_Index index, bool linearCopy) {
    // Goes through readNumber, so the float field is filled even when the variable holds an
    // integer or enum type.
    record().ist_float64 = readNumber(id, index);
    // Copies from the record just filled, so this has to follow the read above. The editor's value
    // is a single one at index 0, whatever index was saved.
    if (linearCopy) IstSafeWriteFloat64(IST_linear_editing_value, record().ist_float64, 0);
}

// The list ends with nullptr and isLanOctet walks until it meets it, so new entries go before that
// end mark. Membership alone decides that a variable is saved in ist_int32 and written back
// directly, in both cases at index 0.
const Is_IdStruct* const* lanOctets() {
    static const Is_IdStruct* const octets[] = {
        IST_pavo_SystemHardkey_comms_lanIP1Address, IST_pavo_SystemHardkey_comms_lanIP2Address,
        IST_pavo_SystemHardkey_comms_lanIP3Address, IST_pavo_SystemHardkey_comms_lanIP4Address,
        IST_pavo_SystemHardkey_comms_subnetMaskIP1Address, IST_pavo_SystemHardkey_comms_subnetMaskIP2Address,
        IST_pavo_SystemHardkey_comms_subnetMaskIP3Address, IST_pavo_SystemHardkey_comms_subnetMaskIP4Address,
        IST_pavo_SystemHardkey_comms_defaultGatewayIP1Address, IST_pavo_SystemHardkey_comms_defaultGatewayIP2Address,
        IST_pavo_SystemHardkey_comms_defaultGatewayIP3Address, IST_pavo_SystemHardkey_comms_defaultGatewayIP4Address,
        IST_LAN_DNS1_IP_addr1, IST_LAN_DNS1_IP_addr2, IST_LAN_DNS1_IP_addr3, IST_LAN_DNS1_IP_addr4,
        IST_LAN_DNS2_IP_addr1, IST_LAN_DNS2_IP_addr2, IST_LAN_DNS2_IP_addr3, IST_LAN_DNS2_IP_addr4,
        IST_LAN_DNS3_IP_addr1, IST_LAN_DNS3_IP_addr2, IST_LAN_DNS3_IP_addr3, IST_LAN_DNS3_IP_addr4, nullptr};
    return octets;
}
bool isLanOctet(const Is_IdStruct* id) {
    for (const Is_IdStruct* const* o = lanOctets(); *o != nullptr; ++o)
        if (*o == id) return true;
    return false;
}

// Edits whose variable itself is not kept: they work on a text or on a
// value the front panel keeps elsewhere.
bool keepsNothing(const Is_IdStruct* id) {
    // The save accepts these without recording a value and the restore returns at once for them;
    // without this list both would end in their assertion.
    return isOneOf(id, {IST_secure_blank_act_passwd, IST_lanHostNameStr, IST_lanDomainNameStr,
                        IST_meas_config_ref1_val, IST_meas_config_ref2_val, IST_meas_config_durref_val,
                        IST_ccdf_xscaledB, IST_ccdf_yscalePer});
}

// Through the active-function engine as an entry: with the engine's own
// sub-operation tables, or with the one or two 1-based sub-operations given.
void setFloatTables(Fp2_AFPtr af, double v, const Fp2_SuffixData* suffix) {
    // Takes no index: which sub-operation is meant is left to the engine's tables. As in the other
    // setters here, nothing is sent while afHandle is null.
    if (afHandle != nullptr) afHandle->setFloat64(afHandle, af, v, suffix, &fp2_useTables);
}
void setEnumTables(Fp2_AFPtr af, Qzl_GenericEnum v) {
    if (afHandle != nullptr) afHandle->setEnum(afHandle, af, v, &fp2_useTables);
}
void setFloat(Fp2_AFPtr af, double v, const Fp2_SuffixData* suffix, int sub) {
    if (afHandle != nullptr) afHandle->setFloat64(afHandle, af, v, suffix, &USE_SOPC, 1, sub);
}
void setFloat2(Fp2_AFPtr af, double v, const Fp2_SuffixData* suffix, int sub1, int sub2) {
    // The count 2 must match the number of sub-operations that follow it, since they travel as
    // variable arguments that the language does not check.
    if (afHandle != nullptr) afHandle->setFloat64(afHandle, af, v, suffix, &USE_SOPC, 2, sub1, sub2);
}
void setEnum(Fp2_AFPtr af, Qzl_GenericEnum v, int sub) {
    if (afHandle != nullptr) afHandle->setEnum(afHandle, af, v, &USE_SOPC, 1, sub);
}

Fp2_AFPtr markerRefAf(bool first) {
    // Holds the addresses of the AFUN_ pointers rather than their values, so the pointer is read
    // at the time of the call and not when the table is set up.
    static const Fp2_AF* const* const refs[2][4] = {
        {&AFUN_marker1RefAutoGate1Setting, &AFUN_marker1RefAutoGate2Setting, &AFUN_marker1RefAutoGate3Setting,
         &AFUN_marker1RefAutoGate4Setting},
        {&AFUN_marker2RefAutoGate1Setting, &AFUN_marker2RefAutoGate2Setting, &AFUN_marker2RefAutoGate3Setting,
         &AFUN_marker2RefAutoGate4Setting}};
    // The gate is the one selected now, not one kept with the saved value. Gates 0 to 2 pick their
    // own column and a higher number picks the last, so 2 gives the Gate3 setting and 3 or 7 the
    // Gate4 setting.
    const Qzl_GenericEnum gate = istReadEnum(IST_traceCtrl_gateNoEnum, 0);
    return *refs[first ? 0 : 1][gate <= 2 ? gate : 3];
}

// The rows of the restore whose value goes back through one active
// function with one sub-operation, the instance + 1.
struct FloatRestore {
    // The address of the IST_ pointer, followed once at lookup to get the descriptor to compare
    // with.
    const Is_IdStruct* const* variable;
    const Fp2_AF* const* af;
    const Fp2_SuffixData* const* suffix;
};
// A variable belongs here only if the save puts it in ist_float64 and its function takes the
// instance as its one sub-operation; anything else needs a branch in restoreSpecial.
const FloatRestore FLOAT_RESTORES[] = {
    {&IST_sense_traceStart, &AFUN_traceStart, &SUFF_sec},
    {&IST_sense_traceLength, &AFUN_traceLength, &SUFF_sec},
    {&IST_sense_traceXScaleDiv, &AFUN_traceXScaleDiv, &SUFF_sec},
    {&IST_sens_trac_lim_low, &AFUN_traceMin_W, &SUFF_watt},
    {&IST_sens_trac_lim_upp, &AFUN_traceMax_W, &SUFF_watt},
    {&IST_trig_level, &AFUN_trigLevel, &SUFF_watt},
    {&IST_trig_delay, &AFUN_trigDelay, &SUFF_sec},
    {&IST_sample_counts, &AFUN_sampleCounts, &SUFF_unitLessCounts},
    {&IST_trig_holdoff, &AFUN_trigHoldoff, &SUFF_sec},
    {&IST_trig_hysteresis, &AFUN_trigHysteresis, &SUFF_watt},
};
struct EnumRestore {
    const Is_IdStruct* const* variable;
    const Fp2_AF* const* af;
};
// The same for variables saved in ist_enum. These three are the ones the save reads with
// istReadEnum.
const EnumRestore ENUM_RESTORES[] = {
    {&IST_disp_wind_res, &AFUN_resolution},
    {&IST_calc_recorderOutput, &AFUN_recorderOutput},
    {&IST_sense_sensorMode, &AFUN_sensorMode},
};

// sub is already 1-based. True means that a row matched and its value was handed on, false that
// the variable is in neither table.
bool restoreByTable(const Is_IdStruct* id, int sub) {
    const fp_windows& r = record();
    for (const FloatRestore& row : FLOAT_RESTORES)
        if (*row.variable == id) {
            setFloat(*row.af, r.ist_float64, *row.suffix, sub);
            return true;
        }
    for (const EnumRestore& row : ENUM_RESTORES)
        if (*row.variable == id) {
            setEnum(*row.af, r.ist_enum, sub);
            return true;
        }
    return false;
}

// The edits that the front panel makes on the linear editor's value: the
// variable itself is unchanged, so a Cancel has nothing to give back.
bool editedLinearly(const Is_IdStruct* id) {
    // Saving still matters for these, because it loads the linear editor with the starting value.
    // The restore tests this list first, so the saved number is not pushed back.
    return isOneOf(id, {IST_disp_wind_met_upp, IST_disp_wind_met_low, IST_freq_field_A, IST_freq_field_B,
                        IST_freq_field_C, IST_freq_field_D, IST_conf_frequency, IST_display_freq, IST_calc_lim_upp,
                        IST_calc_lim_low, IST_recorderMax, IST_recorderMin});
}

bool restoreSpecial(const Is_IdStruct* id, int index) {
    const fp_windows& r = record();
    // Records count instances from 0 and the engine from 1, so index 0 becomes sub-operation 1.
    const int sub = index + 1;
    if (id == IST_sense_corr_gain2_mag) {
        // The value goes back before its on/off state, as in the other paired branches below. Both
        // were saved together, so both have to be returned for the edit to be undone.
        setFloatTables(AFUN_Offset, r.ist_float64, SUFF_watt);
        setEnumTables(AFUN_OffsetOnOff, r.ist_state);
    } else if (id == IST_sense_average_count) {
        setFloat(AFUN_setFilter, double(r.ist_int32), SUFF_watt, sub);
    } else if (id == IST_sense_corr_dcycle_mag) {
        setFloatTables(AFUN_dutyCycle, r.ist_float64, SUFF_watt);
        setEnumTables(AFUN_dutyCycleOnOff, r.ist_state);
    } else if (id == IST_calc_gain_mag) {
        setFloat(AFUN_displayOffset, r.ist_float64, SUFF_watt, sub);
        setEnum(AFUN_displayOffsetOnOff, r.ist_state, sub);
    } else if (id == IST_sense_traceYScaleDiv) {
        // The channel comes from the input settings at the time of the restore and its trace unit
        // selects the dB or the watt function; the sub-operation still follows the saved index.
        const int ch = istReadEnum(IST_inputSettingsChannel, 0);
        const bool dB = traceUnitsLogarithmic(readTraceUnit(ch));
        setFloat(dB ? AFUN_traceYScaleDiv_dB : AFUN_traceYScaleDiv_W, r.ist_float64, SUFF_watt, sub);
    } else if (id == IST_cal_rcf) {
        setFloatTables(index == 0 ? AFUN_refCalFacChA : AFUN_refCalFacChB, r.ist_float64, SUFF_watt);
    } else if (id == IST_sense_corr_gain1_mag) {
        setFloatTables(index == 0 ? AFUN_calFacChA : AFUN_calFacChB, r.ist_float64, SUFF_watt);
    } else if (id == IST_qvibAddress) {
        // Written straight into the variable, not through an active function, and at index 0
        // because the save read it there.
        writeNumber(id, 0, r.ist_int16);
    } else if (id == IST_sense_timeGatingStart || id == IST_sense_timeGatingLength) {
        // One flat index holds channel and gate. Index 5 gives 5 / 4 + 1 = 2 and 5 % 4 + 1 = 2,
        // the second gate of the second channel; index 3 gives channel 1, gate 4.
        setFloat2(id == IST_sense_timeGatingStart ? AFUN_timeGatingStart : AFUN_timeGatingLength, r.ist_float64,
                  SUFF_sec, index / GATES_PER_CHANNEL + 1, index % GATES_PER_CHANNEL + 1);
    } else if (id == IST_sense_videoAvgCount) {
        setFloat(AFUN_videoAvgCount, double(r.ist_int32), SUFF_watt, sub);
        setEnum(AFUN_videoAvgState, r.ist_state, sub);
    } else if (id == IST_marker1_ref || id == IST_marker2_ref) {
        // Both markers share this branch; the flag picks the row of the table and the selected
        // gate its column.
        setFloat(markerRefAf(id == IST_marker1_ref), r.ist_float64, SUFF_refPercentage, sub);
    } else if (id == IST_calc_feedChannel || id == IST_calc_gateNumber) {
        writeNumber(id, index, r.ist_int8);
    } else if (isLanOctet(id)) {
        writeNumber(id, 0, r.ist_int32);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void display_saveCurrentIState(const Is_IdStruct* istate, const Is_IdStruct* companion, uint16_t index) {
    fp_windows& r = record();
    // Set before the null check, so that after a failed save the record names no variable and a
    // later restore asserts instead of pushing back an earlier edit's value.
    r.currentAFIstate = istate;
    r.currentAFIstate_state = companion;
    r.currentAFIndex = index;
    if (istate == nullptr) return assertFailed("istate != IS_NO_ISID", __LINE__);
    const Is_IdStruct* id = istate;
    if (isOneOf(id, {IST_sense_corr_gain2_mag, IST_sense_corr_dcycle_mag, IST_calc_gain_mag})) {
        saveFloat(id, index, false);
        // The state is kept as 0 when no companion is given, and the restore sends it together
        // with the value, so callers pass the on/off variable for these three.
        r.ist_state = companion != nullptr ? istReadBool(companion, index) : 0;
    } else if (isOneOf(id, {IST_calc_lim_upp, IST_calc_lim_low, IST_cal_rcf, IST_freq_field_A, IST_freq_field_B,
                            IST_freq_field_C, IST_freq_field_D, IST_conf_frequency, IST_display_freq,
                            IST_sense_corr_gain1_mag, IST_sens_trac_lim_upp, IST_sens_trac_lim_low,
                            IST_sense_traceYScaleDiv, IST_recorderMax, IST_recorderMin})) {
        // The four frequency fields exist once and are read at index 0; the others in this branch
        // are read at the index given.
        const bool perChannel = !isOneOf(id, {IST_freq_field_A, IST_freq_field_B, IST_freq_field_C, IST_freq_field_D});
        saveFloat(id, perChannel ? index : 0, true);
    } else if (isOneOf(id, {IST_disp_wind_met_upp, IST_disp_wind_met_low})) {
        // Windows 0 and 2 share element 0, windows 1 and 3 element 1.
        saveFloat(id, index == 0 || index == 2 ? 0 : 1, true);   // the upper or the lower windows' scale
    } else if (id == IST_qvibAddress) {
        r.ist_int16 = Qzl_Int16(readNumber(id, 0));
    } else if (isOneOf(id, {IST_calc_recorderOutput, IST_disp_wind_res, IST_sense_sensorMode})) {
        r.ist_enum = istReadEnum(id, index);
    } else if (id == IST_sense_average_count) {
        r.ist_int32 = istReadI32(id, index);
    } else if (isOneOf(id, {IST_sense_timeGatingStart, IST_sense_timeGatingLength, IST_trig_level, IST_trig_delay,
                            IST_trig_holdoff, IST_trig_hysteresis, IST_sense_traceStart, IST_sense_traceLength,
                            IST_sense_traceXScaleDiv, IST_sample_counts, IST_marker1_ref, IST_marker2_ref})) {
        saveFloat(id, index, false);
    } else if (id == IST_sense_videoAvgCount) {
        // The count goes to ist_int32 and the state to ist_state, and the restore returns the
        // count first.
        r.ist_int32 = Qzl_Int32(readNumber(id, index));
        r.ist_state = companion != nullptr ? istReadBool(companion, index) : 0;
    } else if (id == IST_calc_feedChannel || id == IST_calc_gateNumber) {
        r.ist_int8 = Qzl_Int16(readNumber(id, index));
    } else if (isLanOctet(id)) {
        r.ist_int32 = Qzl_Int32(readNumber(id, 0));
    } else if (!keepsNothing(id)) {
        // Reached by a variable that no branch knows. A newly editable variable needs a branch
        // here and a matching one on the restore side, or an entry in keepsNothing.
        assertFailed("0", __LINE__);
    }
}

void display_actOnCurrentIState() {
    const fp_windows& r = record();
    const Is_IdStruct* id = r.currentAFIstate;
    const int index = r.currentAFIndex;
    const DisplayPanelServices& s = display_panelServices;
    Qzl_IntAlignStruct subop[2] = {};
    // Handlers take the instance 1-based, like the engine. The second element stays zero except
    // for time gating.
    subop[0].levelValues[0] = Qzl_Int16(index + 1);
    // A handler that is not installed makes its test fail and no later branch matches, so the call
    // ends without effect.
    if (id == IST_trig_holdoff && s.trigHoldoff != nullptr) {
        s.trigHoldoff(istateHandle, istReadF64(IST_trig_holdoff, 0), subop);
    } else if (id == IST_trig_delay && s.trigDelay != nullptr) {
        s.trigDelay(istateHandle, istReadF64(IST_trig_delay, 0), subop);
    } else if (id == IST_sample_counts && s.sampleCounts != nullptr) {
        s.sampleCounts(istateHandle);
    } else if (id == IST_sense_traceStart && s.traceOffsetTime != nullptr) {
        s.traceOffsetTime(subop);
    } else if (id == IST_sense_traceLength && s.traceTime != nullptr) {
        s.traceTime(subop);
    } else if (id == IST_sense_timeGatingStart || id == IST_sense_timeGatingLength) {
        auto handler = id == IST_sense_timeGatingStart ? s.gatingStart : s.gatingLength;
        // Overwrites the plain instance set above with the same channel and gate split that the
        // restore uses.
        subop[0].levelValues[0] = Qzl_Int16(index / GATES_PER_CHANNEL + 1);
        subop[1].levelValues[0] = Qzl_Int16(index % GATES_PER_CHANNEL + 1);
        if (handler != nullptr) handler(istReadF64(id, index), istateHandle, subop);
    }
}

void display_restoreCurrentIState() {
    const Is_IdStruct* id = record().currentAFIstate;
    const int index = record().currentAFIndex;
    if (id == nullptr) return assertFailed("0", __LINE__);
    // Must come before the lookups, which do not know these variables and would let them fall
    // through to the assertion.
    if (editedLinearly(id) || keepsNothing(id)) return;
    if (restoreSpecial(id, index) || restoreByTable(id, index + 1)) return;
    assertFailed("0", __LINE__);
}

int FP_filterAvgTest() {
    const fp_windows& r = record();
    if (r.currentAFIstate != IST_sense_average_count || istReadEnum(IST_lang_mode, 0) == LANG_SCPI) return 0;
    // Looks at the stored count, so the entry must already be in the variable. 512 passes and 513
    // is refused.
    if (istReadI32(IST_sense_average_count, r.currentAFIndex) <= OLD_LANGUAGE_MAX_AVERAGING) return 0;
    requestPopUp(ATTENTION_TITLE, "In QV653A Language,\nmaximum filter length\nallowed is 512.");
    display_noticeWait(AVERAGING_NOTICE_STEPS, AVERAGING_NOTICE_STEP_MS);
    // Runs after the wait, so the notice stays up for its whole time. The variable is left as
    // entered; the result 1 tells the caller of the refusal.
    restorePopUpArea();
    return 1;
}
