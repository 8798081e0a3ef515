// Step routines of the trace and CCDF scale settings: the arrow keys move
// these settings through fixed 1-2-5 style sequences.  A routine first puts
// a value that is off the sequence onto the member next to it on the side
// opposite to the step, then lets the evaluator's numeric-enumeration set
// operation take the step.
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {
constexpr Qzl_Type TYPE_FLOAT64 = 10;

// Watts per division (the last entry ends the list).
const Qzl_Float64 wattStepValues[] = {
    1e-9, 2e-9, 5e-9, 1e-8, 2e-8, 5e-8, 1e-7, 2e-7, 5e-7, 1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4,
    5e-4, 1e-3, 2e-3, 5e-3, 1e-2, 2e-2, 5e-2, 1e-1, 2e-1, 5e-1, 1e0,  2e0,  5e0,  1e1,  2e1,  5e1,  1e2,
    2e2,  5e2,  1e3,  2e3,  5e3,  1e4,  2e4,  5e4,  1e5,  2e5,  5e5,  1e6,  2e6,  5e6,  1e7,  -1.0};
// Decibels per division, held as the power that many dB above 1 mW
// (0.001, 0.002, 0.005 ... 10 dB), with the stored digits.
const Qzl_Float64 dBStepValues[] = {
    0.00100023028502, 0.00100046062307, 0.00100115195553, 0.00100230523807, 0.00100461579027,
    0.00101157945425, 0.00102329299228, 0.00104712854805, 0.0011220184543,  0.00125892541179,
    0.00158489319246, 0.00316227766016, 0.01,             -1.0};
// Seconds per division.
const Qzl_Float64 secStepValues[] = {2e-9, 5e-9, 1e-8, 2e-8, 5e-8, 1e-7, 2e-7, 5e-7, 1e-6, 2e-6, 5e-6, 1e-5, 2e-5,
                                     5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 1e-2, 2e-2, 5e-2, 0.1,  -1.0};
// CCDF scale per division (a fraction).
const Qzl_Float64 ccdfStepValues[] = {0.001, 0.0015, 0.002, 0.003, 0.005, 0.0075, 0.01, 0.015, 0.02, 0.03, 0.05, -1.0};

template <int N>
constexpr int members(const Qzl_Float64 (&)[N]) {
    return N - 1;
}

// The element of `isid` that the request addresses; -1 when it has none.
Is_Index element(Is_Handle is, const Is_IdStruct* isid, const Se_SetPdb* sd) {
    if (isid->dimInfo == nullptr) return 0;
    return is->calcFlatSubopIndex(is, isid, sd->fop ? sd->fop->subopcodes : nullptr);
}

Qzl_Happening stepThrough(Se_SetPdb* sd, Is_Handle is, Qzl_Float64 v, const Qzl_Float64* t, int n,
                          const Is_IdStruct* isid) {
    Qzl_Step steps = sd->fopPar ? sd->fopPar->step.value : 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && v == t[i]) break;
        if (i == n || v < t[i]) {
            Qzl_Float64 snapped = steps < 0 ? (i < n ? t[i] : t[0]) : (i > 0 ? t[i - 1] : t[n - 1]);
            Is_Index e = element(is, isid, sd);
            if (e >= 0) is->safeWriteAtomic(is, isid, &snapped, e, TYPE_FLOAT64);
            break;
        }
    }
    return se_enumNum(sd, t, &se_nEnumCalcF64);
}

// The stub side: the present value at the request's element, then the routine.
Qzl_Happening stepStub(Se_SetPdb* sd, const Is_IdStruct* isid,
                       Qzl_Happening (*routine)(Se_SetPdb*, Is_Handle, Qzl_Float64)) {
    Is_Handle is = sd->is;
    Is_Index e = element(is, isid, sd);
    if (e < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    Qzl_Float64 value = 0;
    is->safeReadAtomic(is, isid, &value, e, TYPE_FLOAT64);
    return routine(sd, is, value);
}
}  // namespace

Qzl_Happening stepYScaleWatt(Se_SetPdb* set_data, Is_Handle handle_istate, Qzl_Float64 value) {
    return stepThrough(set_data, handle_istate, value, wattStepValues, members(wattStepValues),
                       IST_sense_traceYScaleDiv);
}

Qzl_Happening stepYScaledBm(Se_SetPdb* set_data, Is_Handle handle_istate, Qzl_Float64 value) {
    return stepThrough(set_data, handle_istate, value, dBStepValues, members(dBStepValues), IST_sense_traceYScaleDiv);
}

Qzl_Happening stepXScale(Se_SetPdb* set_data, Is_Handle handle_istate, Qzl_Float64 value) {
    return stepThrough(set_data, handle_istate, value, secStepValues, members(secStepValues), IST_sense_traceXScaleDiv);
}

Qzl_Happening stepCCDFScale(Se_SetPdb* set_data, Is_Handle handle_istate, Qzl_Float64 value) {
    return stepThrough(set_data, handle_istate, value, ccdfStepValues, members(ccdfStepValues),
                       IST_CCDFtraceCtrl_scalediv);
}

Qzl_Happening W_stepYScaleWatt(Se_SetPdb* sd) { return stepStub(sd, IST_sense_traceYScaleDiv, stepYScaleWatt); }
Qzl_Happening W_stepYScaledBm(Se_SetPdb* sd) { return stepStub(sd, IST_sense_traceYScaleDiv, stepYScaledBm); }
Qzl_Happening W_stepXScale(Se_SetPdb* sd) { return stepStub(sd, IST_sense_traceXScaleDiv, stepXScale); }
Qzl_Happening W_stepCCDFScale(Se_SetPdb* sd) { return stepStub(sd, IST_CCDFtraceCtrl_scalediv, stepCCDFScale); }
