// Safe arithmetic of the units engine for I32, I64, F64 and F32: results
// saturate at the type's limits with hap_argOutOfRange, divisions round to
// nearest (ties away from zero), division by zero passes the dividend through
// with hap_SCUMDivByZero, float results below the smallest normal become 0.
// Every operation writes its result.  On top: the multiplier/offset steps that
// descriptors name and the guarded log10, power of ten and square root.
#pragma once

#include "qzl/core/qzl_types.h"
#include "qzl/core/scum.h"

// ---- I32 -------------------------------------------------------------------
Qzl_Happening scum_getPowerOfTenI32(Qzl_Int32* powerOfTen, Qzl_Int16 scale);
Qzl_Happening scum_safeMulI32(Qzl_Int32* out, Qzl_Int32 inNum, Qzl_Int32 multiplier);
Qzl_Happening scum_safeDivI32(Qzl_Int32* out, Qzl_Int32 inNum, Qzl_Int32 divisor);
Qzl_Happening scum_safeAddI32(Qzl_Int32* out, Qzl_Int32 inNum, Qzl_Int32 addend);
Qzl_Happening scum_safeSubI32(Qzl_Int32* out, Qzl_Int32 inNum, Qzl_Int32 addend);
Qzl_Happening scum_safeScaleI32(Qzl_Int32* out, Qzl_Int32 inNum, Qzl_Int16 scale);

// ---- I64 -------------------------------------------------------------------
Qzl_Happening scum_getPowerOfTenI64(Qzl_Int64* powerOfTen, Qzl_Int16 scale);
Qzl_Happening scum_safeMulI64(Qzl_Int64* out, Qzl_Int64 inNum, Qzl_Int64 multiplier);
Qzl_Happening scum_safeDivI64(Qzl_Int64* out, Qzl_Int64 inNum, Qzl_Int64 divisor);
Qzl_Happening scum_safeAddI64(Qzl_Int64* out, Qzl_Int64 inNum, Qzl_Int64 addend);
Qzl_Happening scum_safeSubI64(Qzl_Int64* out, Qzl_Int64 inNum, Qzl_Int64 addend);
Qzl_Happening scum_safeScaleI64(Qzl_Int64* out, Qzl_Int64 inNum, Qzl_Int16 scale);

// ---- F64 -------------------------------------------------------------------
Qzl_Happening scum_getPowerOfTenF64(Qzl_Float64* powerOfTen, Qzl_Int16 scale);
Qzl_Happening scum_safeMulF64(Qzl_Float64* out, Qzl_Float64 inNum, Qzl_Float64 multiplier);
Qzl_Happening scum_safeDivF64(Qzl_Float64* out, Qzl_Float64 inNum, Qzl_Float64 divisor);
Qzl_Happening scum_safeAddF64(Qzl_Float64* out, Qzl_Float64 inNum, Qzl_Float64 addend);
Qzl_Happening scum_safeSubF64(Qzl_Float64* out, Qzl_Float64 inNum, Qzl_Float64 addend);
Qzl_Happening scum_safeScaleF64(Qzl_Float64* out, Qzl_Float64 inNum, Qzl_Int16 scale);
Qzl_Happening scum_safeLog10F64(Qzl_Float64* out, Qzl_Float64 in);
Qzl_Happening scum_safePow10F64(Qzl_Float64* out, Qzl_Float64 in);
Qzl_Happening scum_safeSqrtF64(Qzl_Float64* out, Qzl_Float64 in);

// ---- F32 -------------------------------------------------------------------
Qzl_Happening scum_getPowerOfTenF32(Qzl_Float32* powerOfTen, Qzl_Int16 scale);
Qzl_Happening scum_safeMulF32(Qzl_Float32* out, Qzl_Float32 inNum, Qzl_Float32 multiplier);
Qzl_Happening scum_safeDivF32(Qzl_Float32* out, Qzl_Float32 inNum, Qzl_Float32 divisor);
Qzl_Happening scum_safeAddF32(Qzl_Float32* out, Qzl_Float32 inNum, Qzl_Float32 addend);
Qzl_Happening scum_safeSubF32(Qzl_Float32* out, Qzl_Float32 inNum, Qzl_Float32 addend);
Qzl_Happening scum_safeScaleF32(Qzl_Float32* out, Qzl_Float32 inNum, Qzl_Int16 scale);

// ---- multiplier/offset steps (Scum_MoffProc) ---------------------------------------
// mult: in / m going in, in * m going out.  offs: in - a going in, in + a going
// out.  moff: (in - a) / m going in, in * m + a going out.  m is read from
// position 0 of moffIsids, a from position 0 (offs) or 1 (moff).
#define SCUM_DECLARE_MOFF(T)                                                                          \
    Qzl_Happening scum_mult##T##With##T(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir, \
                                        const Scum_MultOffsetStruct* mod, Scum_ScaleType rscale);     \
    Qzl_Happening scum_offs##T##With##T(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir, \
                                        const Scum_MultOffsetStruct* mod, Scum_ScaleType rscale);     \
    Qzl_Happening scum_moff##T##With##T(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir, \
                                        const Scum_MultOffsetStruct* mod, Scum_ScaleType rscale);
SCUM_DECLARE_MOFF(I32)
SCUM_DECLARE_MOFF(I64)
SCUM_DECLARE_MOFF(F64)
SCUM_DECLARE_MOFF(F32)
#undef SCUM_DECLARE_MOFF
Qzl_Happening scum_multF64WithI16(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,
                                  const Scum_MultOffsetStruct* mod, Scum_ScaleType rscale);
