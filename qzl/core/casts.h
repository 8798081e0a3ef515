// Casts between the framework's numeric types, moving between decimal scales
// at the same time: the `to` and `from` entries of the descriptors' type
// arrays.  Each is a Scum_CvtProc: (out, in, inScale, outScale).  An integer at
// scale s holds the value times 10^s; floats always hold the true value; a
// BCD record carries its own exponent.  Out-of-range values saturate with
// hap_argOutOfRange; every cast writes its output.
#pragma once

#include "qzl/core/scum.h"

#define SCUM_CAST_LIST(X)                                                                         \
    X(I32, I32) X(I64, I64)                                                                       \
    X(F64, F64) X(F32, F32) X(U64, U64) X(U128, U128)                                             \
    X(I8, I32) X(I16, I32) X(U8, I32) X(U16, I32)                                                 \
    X(I8, I64) X(I16, I64) X(I32, I64) X(U8, I64) X(U16, I64) X(U32, I64)                         \
    X(I32, I8) X(I32, I16) X(I32, U8) X(I32, U16)                                                 \
    X(I64, I8) X(I64, I16) X(I64, I32) X(I64, U8) X(I64, U16) X(I64, U32)                         \
    X(I32, U32) X(U32, I32)                                                                       \
    X(I8, F64) X(I16, F64) X(I32, F64) X(I64, F64) X(U8, F64) X(U16, F64) X(U32, F64)             \
    X(I32, F32) X(I64, F32)                                                                       \
    X(F64, I8) X(F64, I16) X(F64, I32) X(F64, U8) X(F64, U16) X(F64, U32) X(F32, I32)             \
    X(F64, I64) X(F32, I64)                                                                       \
    X(F64, F32) X(F32, F64)                                                                       \
    X(Bcd, I32) X(I32, Bcd) X(Bcd, I64) X(I64, Bcd) X(Bcd, F64) X(F64, Bcd)

#define SCUM_DECLARE_CAST(A, B) \
    Qzl_Happening scum_cast##A##To##B(void* out, const void* in, Scum_ScaleType inScale, Scum_ScaleType outScale);
SCUM_CAST_LIST(SCUM_DECLARE_CAST)
#undef SCUM_DECLARE_CAST
