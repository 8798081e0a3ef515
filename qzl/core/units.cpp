// Unit routines of the units library: decimal-scale families and the power
// family with F64 dBm as base form.
#include "qzl/core/units.h"

#include <cmath>

#include "qzl/core/safe_arith.h"

const Scum_ImpedanceConstants scum_impedanceConstants[3] = {
    {50, 13.010299956639813, 46.98970004336019, 106.98970004336019},
    {75, 11.249387366083003, 48.750612633917, 108.750612633917},
    {600, 2.2184874961635614, 57.78151250383644, 117.78151250383644},
};

namespace {

const Scum_ImpedanceConstants* knownImpedance(Qzl_Int32 ohms) {
    for (const auto& c : scum_impedanceConstants)
        if (c.ohms == ohms) return &c;
    return nullptr;
}

Qzl_Float64 f64(const void* p) { return *static_cast<const Qzl_Float64*>(p); }
Qzl_Float64* f64out(void* p) { return static_cast<Qzl_Float64*>(p); }

// log10(in) * multiplier + adder, stopping at the first step that fails.
Qzl_Happening logMulAdd(Qzl_Float64* out, Qzl_Float64 in, Qzl_Float64 multiplier, Qzl_Float64 adder) {
    Qzl_Happening hap = scum_safeLog10F64(out, in);
    if (hap == hap_OK) hap = scum_safeMulF64(out, *out, multiplier);
    if (hap == hap_OK) hap = scum_safeAddF64(out, *out, adder);
    return hap;
}

// 10 ^ ((in + adder) / multiplier), stopping at the first step that fails.
Qzl_Happening addDivPow(Qzl_Float64* out, Qzl_Float64 in, Qzl_Float64 adder, Qzl_Float64 multiplier) {
    Qzl_Happening hap = scum_safeAddF64(out, in, adder);
    if (hap == hap_OK) hap = scum_safeDivF64(out, *out, multiplier);
    if (hap == hap_OK) hap = scum_safePow10F64(out, *out);
    return hap;
}

// Reads the routine's state variable; on failure the input is passed through.
template <typename T>
bool readVariable(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, Qzl_Type type,
                  T* value) {
    if (unit && scum_readIsid(hand, unit->unitIsids, unit->maxIsids, 0, value, type) == hap_OK) return true;
    *f64out(out) = f64(in);
    return false;
}

bool readImpedance(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, Qzl_Int32* ohms) {
    return readVariable(hand, out, in, unit, QZL_TYPE_I32, ohms);
}

bool readReference(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, Qzl_Float64* ref) {
    return readVariable(hand, out, in, unit, QZL_TYPE_F64, ref);
}

// M(R) or U(R): the stored constant, or base + 10 log10 R (into *value).
Qzl_Happening impedanceOffset(Qzl_Int32 ohms, bool micro, Qzl_Float64* value) {
    if (const Scum_ImpedanceConstants* c = knownImpedance(ohms)) {
        *value = micro ? c->u : c->m;
        return hap_OK;
    }
    return logMulAdd(value, Qzl_Float64(ohms), 10.0, micro ? 90.0 : 30.0);
}

Qzl_Happening dbvToDbm(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, bool micro,
                       bool toDbm) {
    Qzl_Int32 ohms;
    if (!readImpedance(hand, out, in, unit, &ohms)) return hap_SCUMISReadFail;
    Qzl_Float64 offset;
    Qzl_Happening hap = impedanceOffset(ohms, micro, &offset);
    if (hap != hap_OK) {
        *f64out(out) = offset;
        return hap;
    }
    return toDbm ? scum_safeSubF64(f64out(out), f64(in), offset) : scum_safeAddF64(f64out(out), f64(in), offset);
}

}  // namespace

// ---- decimal-scale families ----
#define SCUM_SCALE_PAIR(T, N, CT)                                                                             \
    Qzl_Happening scum_AnyTo##T##e##N(Scum_Handle*, void* out, const void* in, const Scum_UnitStruct*,        \
                                      Scum_ScaleType rscale) {                                                \
        return scum_safeScale##T(static_cast<CT*>(out), *static_cast<const CT*>(in), Qzl_Int16(N - rscale));  \
    }                                                                                                         \
    Qzl_Happening scum_AnyFrom##T##e##N(Scum_Handle*, void* out, const void* in, const Scum_UnitStruct*,      \
                                        Scum_ScaleType rscale) {                                              \
        return scum_safeScale##T(static_cast<CT*>(out), *static_cast<const CT*>(in), Qzl_Int16(rscale - N));  \
    }
SCUM_SCALE_PAIR(I32, 6, Qzl_Int32)
SCUM_SCALE_PAIR(I64, 1, Qzl_Int64)
SCUM_SCALE_PAIR(I64, 3, Qzl_Int64)
SCUM_SCALE_PAIR(I64, 6, Qzl_Int64)
SCUM_SCALE_PAIR(F64, 0, Qzl_Float64)
#undef SCUM_SCALE_PAIR

// ---- power family ----
Qzl_Happening scum_WattF64ToDbmF64(Scum_Handle*, void* out, const void* in, const Scum_UnitStruct*, Scum_ScaleType) {
    return logMulAdd(f64out(out), f64(in), 10.0, 30.0);
}

Qzl_Happening scum_WattF64FromDbmF64(Scum_Handle*, void* out, const void* in, const Scum_UnitStruct*, Scum_ScaleType) {
    Qzl_Float64* o = f64out(out);
    Qzl_Happening hap = scum_safeScaleF64(o, f64(in), -1);
    if (hap == hap_OK) hap = scum_safePow10F64(o, *o);
    if (hap == hap_OK) hap = scum_safeScaleF64(o, *o, -3);
    return hap;
}

Qzl_Happening scum_VoltF64ToDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                   Scum_ScaleType) {
    Qzl_Int32 ohms;
    if (!readImpedance(hand, out, in, unit, &ohms)) return hap_SCUMISReadFail;
    Qzl_Float64* o = f64out(out);
    Qzl_Float64 v = std::fabs(f64(in));
    if (const Scum_ImpedanceConstants* c = knownImpedance(ohms)) return logMulAdd(o, v, 20.0, c->k);
    Qzl_Happening hap = scum_safeMulF64(o, v, v);
    if (hap == hap_OK) hap = scum_safeDivF64(o, *o, Qzl_Float64(ohms));
    if (hap == hap_OK) hap = logMulAdd(o, *o, 10.0, 30.0);
    return hap;
}

Qzl_Happening scum_VoltF64FromDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                     Scum_ScaleType) {
    Qzl_Int32 ohms;
    if (!readImpedance(hand, out, in, unit, &ohms)) return hap_SCUMISReadFail;
    Qzl_Float64* o = f64out(out);
    if (const Scum_ImpedanceConstants* c = knownImpedance(ohms)) return addDivPow(o, f64(in), -c->k, 20.0);
    Qzl_Happening hap = addDivPow(o, f64(in), -30.0, 10.0);
    if (hap == hap_OK) hap = scum_safeMulF64(o, *o, Qzl_Float64(ohms));
    if (hap == hap_OK) hap = scum_safeSqrtF64(o, *o);
    return hap;
}

Qzl_Happening scum_DbmvF64ToDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                   Scum_ScaleType) {
    return dbvToDbm(hand, out, in, unit, false, true);
}
Qzl_Happening scum_DbmvF64FromDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                     Scum_ScaleType) {
    return dbvToDbm(hand, out, in, unit, false, false);
}
Qzl_Happening scum_DbuvF64ToDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                   Scum_ScaleType) {
    return dbvToDbm(hand, out, in, unit, true, true);
}
Qzl_Happening scum_DbuvF64FromDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                     Scum_ScaleType) {
    return dbvToDbm(hand, out, in, unit, true, false);
}

Qzl_Happening scum_DbpwF64ToDbmF64(Scum_Handle*, void* out, const void* in, const Scum_UnitStruct*, Scum_ScaleType) {
    return scum_safeSubF64(f64out(out), f64(in), 90.0);
}
Qzl_Happening scum_DbpwF64FromDbmF64(Scum_Handle*, void* out, const void* in, const Scum_UnitStruct*, Scum_ScaleType) {
    return scum_safeAddF64(f64out(out), f64(in), 90.0);
}

Qzl_Happening scum_DbRefF64ToDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                    Scum_ScaleType) {
    Qzl_Float64 ref;
    if (!readReference(hand, out, in, unit, &ref)) return hap_SCUMISReadFail;
    return scum_safeAddF64(f64out(out), f64(in), ref);
}
Qzl_Happening scum_DbRefF64FromDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                      Scum_ScaleType) {
    Qzl_Float64 ref;
    if (!readReference(hand, out, in, unit, &ref)) return hap_SCUMISReadFail;
    return scum_safeSubF64(f64out(out), f64(in), ref);
}

Qzl_Happening scum_WattRatRefF64ToDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                         Scum_ScaleType) {
    Qzl_Float64 ref;
    if (!readReference(hand, out, in, unit, &ref)) return hap_SCUMISReadFail;
    return logMulAdd(f64out(out), f64(in), 10.0, ref);
}
Qzl_Happening scum_WattRatRefF64FmDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                         Scum_ScaleType) {
    Qzl_Float64 ref;
    if (!readReference(hand, out, in, unit, &ref)) return hap_SCUMISReadFail;
    return addDivPow(f64out(out), f64(in), -ref, 10.0);
}

Qzl_Happening scum_VoltRatRefF64ToDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                         Scum_ScaleType) {
    Qzl_Float64 ref;
    if (!readReference(hand, out, in, unit, &ref)) return hap_SCUMISReadFail;
    return logMulAdd(f64out(out), f64(in), 20.0, ref);
}
Qzl_Happening scum_VoltRatRefF64FmDbmF64(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit,
                                         Scum_ScaleType) {
    Qzl_Float64 ref;
    if (!readReference(hand, out, in, unit, &ref)) return hap_SCUMISReadFail;
    return addDivPow(f64out(out), f64(in), -ref, 20.0);
}
