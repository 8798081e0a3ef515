// Unit routines of the units library (Scum_UnitProc): `to` brings a
// descriptor's representation into the base form of its unit family, `from`
// takes the base form back.  Plain decimal-scale families have an integer or
// float base form at a fixed scale; the power family's base form is F64 dBm.
// The routines that read a state variable (reference impedance in ohms as
// I32, or a reference level in dBm as F64) take it from position 0 of the
// descriptor's unitIsids.
#pragma once

#include "qzl/core/scum.h"

#define SCUM_UNIT_LIST(X)                                                                 \
    X(scum_AnyToI32e6) X(scum_AnyFromI32e6)                                               \
    X(scum_AnyToI64e1) X(scum_AnyFromI64e1)                                               \
    X(scum_AnyToI64e3) X(scum_AnyFromI64e3)                                               \
    X(scum_AnyToI64e6) X(scum_AnyFromI64e6)                                               \
    X(scum_AnyToF64e0) X(scum_AnyFromF64e0)                                               \
    X(scum_WattF64ToDbmF64) X(scum_WattF64FromDbmF64)                                     \
    X(scum_VoltF64ToDbmF64) X(scum_VoltF64FromDbmF64)                                     \
    X(scum_DbmvF64ToDbmF64) X(scum_DbmvF64FromDbmF64)                                     \
    X(scum_DbuvF64ToDbmF64) X(scum_DbuvF64FromDbmF64)                                     \
    X(scum_DbpwF64ToDbmF64) X(scum_DbpwF64FromDbmF64)                                     \
    X(scum_DbRefF64ToDbmF64) X(scum_DbRefF64FromDbmF64)                                   \
    X(scum_WattRatRefF64ToDbmF64) X(scum_WattRatRefF64FmDbmF64)                           \
    X(scum_VoltRatRefF64ToDbmF64) X(scum_VoltRatRefF64FmDbmF64)

#define SCUM_DECLARE_UNIT(name)                                                            \
    Qzl_Happening name(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, \
                       Scum_ScaleType rscale);
SCUM_UNIT_LIST(SCUM_DECLARE_UNIT)
#undef SCUM_DECLARE_UNIT

// Stored constants of the common reference impedances (50, 75, 600 ohms):
// K(R) = 30 - 10 log10 R, M(R) = 30 + 10 log10 R, U(R) = 90 + 10 log10 R.
struct Scum_ImpedanceConstants {
    Qzl_Int32 ohms;
    Qzl_Float64 k, m, u;
};
extern const Scum_ImpedanceConstants scum_impedanceConstants[3];
