// DIAGnostic:CORRection:TABLe: each stage of a wexel sensor's voltage-to-power
// chain as a raw big-endian block, and the hand load of one segment of the
// final table.
#include <cstring>

#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/diag_support.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int SEGMENT_BYTES = V2P_SEGMENT_POINTS * 4;

// The range parameter: LOWer (1) is range index 0, UPPer (2) index 1.
bool rangeIndex(Qzl_GenericEnum range, int* index) {
    if (range != 1 && range != 2) return false;
    *index = int(range) - 1;
    return true;
}

Qzl_Happening wexelTable(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, int* index,
                         Format4_V2P_table** table) {
    if (!rangeIndex(range, index)) return hap_illegalParmValue;
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeriesType(s, WEXEL)) return HAP_HARDWARE_MISSING;
    *table = diag_format4Table(s);
    return hap_OK;
}

void putBig(Qzl_UInt8* out, uint32_t word, int bytes) {
    for (int b = 0; b < bytes; ++b) out[b] = Qzl_UInt8(word >> (8 * (bytes - 1 - b)));
}
template <class T>
uint32_t wordOf(T value) {
    uint32_t w = 0;
    std::memcpy(&w, &value, sizeof value);   // float, int32 or uint16
    return w;
}

// The first `points` elements of one range's array, big-endian.  A point count
// beyond what the array holds is refused rather than read past its end.
template <class T, int N>
Qzl_Happening dump(const T (&array)[N], int points, Qzl_Block* answer) {
    if (points > N) return hap_argOutOfRange;
    auto* out = reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff);
    for (int i = 0; i < points; ++i) putBig(out + i * int(sizeof(T)), wordOf(array[i]), int(sizeof(T)));
    return diag_blockAnswer(answer, out, points * int(sizeof(T)));
}

enum class Stage {
    VoltInitial, VoltAfterCal, VoltAfterFdlc, VoltAfterCf, VoltAfterTc, VoltAfterZero, PowInitial, PowAfterTc,
    PowAfterOffset, Fdlc, Tc
};

Qzl_Happening dumpStage(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Stage stage, Qzl_Block* answer) {
    answer->count = 0;
    int r = 0;
    Format4_V2P_table* t = nullptr;
    Qzl_Happening hap = wexelTable(subop, range, &r, &t);
    if (hap != hap_OK) return hap;
    const int basic = t->no_of_array_points[r];
    const int afterTc = t->no_of_array_points_after_TC[r];
    switch (stage) {
        case Stage::VoltInitial: return dump(t->Varray_initial[r], basic, answer);
        case Stage::VoltAfterCal: return dump(t->Varray_after_cal[r], basic, answer);
        case Stage::VoltAfterFdlc: return dump(t->Varray_after_FDLC[r], basic, answer);
        case Stage::VoltAfterCf: return dump(t->Varray_after_CF[r], basic, answer);
        case Stage::VoltAfterTc: return dump(t->Varray_after_TC[r], afterTc, answer);
        case Stage::VoltAfterZero: return dump(t->Varray_after_zero[r], afterTc, answer);
        case Stage::PowInitial: return dump(t->Parray[r], basic, answer);
        case Stage::PowAfterTc: return dump(t->Parray_after_TC[r], afterTc, answer);
        case Stage::PowAfterOffset: return dump(t->Parray_after_offset[r], afterTc, answer);
        case Stage::Fdlc: return dump(t->FDLC_table.currentCorrectionTable[r], basic, answer);
        case Stage::Tc: return dump(t->TC_table.correction[r], basic, answer);
    }
    return hap_OK;
}

// The final table of the channel's sensor: the dorrit table, or the wexel
// table of the sensor's present mode.
Qzl_Happening finalTable(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Qzl_UInt8 segment, int* r,
                         float (**values)[V2P_SEGMENT_POINTS], struct sensor** record) {
    if (!rangeIndex(range, r)) return hap_illegalParmValue;
    if (segment >= V2P_SEGMENTS) return hap_illegalParmValue;
    struct sensor* s = diag_sensor(subop);
    if (diag_isTSeriesType(s, DORRIT)) {
        *values = s->eepromRamImage.formatDependent.format5.V2P_table.V2P[*r];
    } else if (diag_isTSeriesType(s, WEXEL)) {
        *values = diag_format4Table(s)->V2P[*r];
    } else {
        return HAP_HARDWARE_MISSING;
    }
    *record = s;
    return hap_OK;
}

}  // namespace

Qzl_Happening diag_corr_tabl_v2p_volt_init(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::VoltInitial, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_volt_aftercal(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                               Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::VoltAfterCal, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_volt_afterfdlc(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                                Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::VoltAfterFdlc, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_volt_aftercf(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                              Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::VoltAfterCf, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_volt_aftertc(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                              Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::VoltAfterTc, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_volt_afterzero(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                                Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::VoltAfterZero, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_pow_init(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::PowInitial, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_pow_aftertc(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                             Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::PowAfterTc, resp1data);
}
Qzl_Happening diag_corr_tabl_v2p_pow_afteroff(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                              Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::PowAfterOffset, resp1data);
}
Qzl_Happening diag_corr_tabl_fdlc(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::Fdlc, resp1data);
}
Qzl_Happening diag_corr_tabl_TC_correction(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range,
                                           Qzl_Block* resp1data) {
    return dumpStage(subop, range, Stage::Tc, resp1data);
}

Qzl_Happening diag_corr_tabl_ZTC_correction(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Qzl_Int32* resp1data) {
    int r = 0;
    Format4_V2P_table* t = nullptr;
    Qzl_Happening hap = wexelTable(subop, range, &r, &t);
    if (hap == hap_OK) *resp1data = t->ZTC_table.correction[r];
    return hap;
}

Qzl_Happening diag_corr_tabl_v2p_pow_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, Qzl_UInt8 segment,
                                       Qzl_Block* resp1data) {
    resp1data->count = 0;
    int r = 0;
    float(*values)[V2P_SEGMENT_POINTS] = nullptr;
    struct sensor* s = nullptr;
    Qzl_Happening hap = finalTable(subop, range, segment, &r, &values, &s);
    if (hap != hap_OK) return hap;
    return dump(values[segment], V2P_SEGMENT_POINTS, resp1data);
}

// Parameters: range, segment, then exactly one segment's 65 values.
Qzl_Happening diag_corr_tabl_v2p_pow_c(Qzl_IntAlignStruct* subop, Se_Fop* fop) {
    if (fop == nullptr || fop->nparms < 2) return hap_illegalParmValue;
    Qzl_GenericEnum range = se_parm(fop->parmPtr[0])->enumeration.value;
    Qzl_UInt8 segment = diag_parmType(fop, 1) == SE_DATA_NUMERIC ? se_parm(fop->parmPtr[1])->u8.value : 0;
    int r = 0;
    float(*values)[V2P_SEGMENT_POINTS] = nullptr;
    struct sensor* s = nullptr;
    Qzl_Happening hap = finalTable(subop, range, segment, &r, &values, &s);
    if (hap != hap_OK) return hap;
    int numeric = 0;
    for (int i = 2; i < fop->nparms; ++i)
        if (diag_parmType(fop, i) == SE_DATA_NUMERIC) ++numeric;
    if (numeric * 4 != SEGMENT_BYTES) {
        HrScpiHandle* shr = hrScpiHandle;
        if (shr != nullptr)
            shr->writeString(shr, HAP_SETTINGS_CONFLICT, "%s", " New data block is too large for space allocated");
        return HAP_DUMMY_HAPPENING;
    }
    int point = 0;
    for (int i = 2; i < fop->nparms; ++i)
        if (diag_parmType(fop, i) == SE_DATA_NUMERIC)
            values[segment][point++] = float(se_parm(fop->parmPtr[i])->f64.value);
    scpi_sendEventToChannel(s->channel, DSP_UPDATE_V2P_EVENT);
    return hap_OK;
}
