// The typed value accessors the discipline descriptors name: numeric rows
// per storage type (values in the user's current units), the readout
// formats, and the enumerated, Boolean and string accessors.  Each reads and
// writes through the evaluator with the active function's code.
#pragma once

#include "qzl/fpanel/fp2_disc.h"

#define FP2ACC_NUMERIC_ROWS(X) \
    X(Int8) X(UInt8) X(Int16) X(UInt16) X(Int32) X(UInt32) X(Int64) X(UInt64) X(Float32) X(Float64) X(RawFloat64)

#define FP2ACC_DECLARE_ROW(Name)                                                                               \
    Qzl_Happening fp2acc_get##Name(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SopcType*, ...);             \
    Qzl_Happening fp2acc_set##Name(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SuffixData*,                 \
                                   const Fp2_SopcType*, ...);
FP2ACC_NUMERIC_ROWS(FP2ACC_DECLARE_ROW)
#undef FP2ACC_DECLARE_ROW

#define FP2ACC_DECLARE_INCR(Name) \
    Qzl_Happening fp2acc_incr##Name(Fp2_AFHandle, Fp2_AFPtr, Qzl_Float64, const Fp2_SopcType*, ...);
FP2ACC_DECLARE_INCR(Int8) FP2ACC_DECLARE_INCR(UInt8) FP2ACC_DECLARE_INCR(Int16) FP2ACC_DECLARE_INCR(UInt16)
FP2ACC_DECLARE_INCR(Int32) FP2ACC_DECLARE_INCR(UInt32) FP2ACC_DECLARE_INCR(Int64) FP2ACC_DECLARE_INCR(Float32)
FP2ACC_DECLARE_INCR(Float64) FP2ACC_DECLARE_INCR(RawFloat64)
#undef FP2ACC_DECLARE_INCR
// Adds (direction 1) or subtracts the amount in 64-bit arithmetic.
Qzl_Happening fp2acc_incrUInt64(Fp2_AFHandle, Fp2_AFPtr, const Qzl_UInt64* amount, Qzl_Int32 direction,
                                const Fp2_SopcType*, ...);

#define FP2ACC_FORMATS(X) \
    X(numFormatLong) X(numFormatULong) X(numFormatDouble) X(binFormat) X(octFormat) X(decFormat) X(hexFormat) \
    X(intFormat) X(uint64hexFormat) X(enumFormat) X(booleanFormat) X(stringFormat)
#define FP2ACC_DECLARE_FORMAT(Name)                                                                            \
    Qzl_Happening fp2acc_##Name(Fp2_AFHandle, Fp2_AFPtr, const Fp2_Format*, char*, std::size_t,                \
                                const Fp2_SopcType*, ...);
FP2ACC_FORMATS(FP2ACC_DECLARE_FORMAT)
#undef FP2ACC_DECLARE_FORMAT

// The entry-area text of the discipline's active function in digit-cursor
// mode; records the cursor's column in the discipline's state.
Qzl_Happening fp2acc_numFmtForCursorMode(Fp2_DiscHandle d, char* buffer, std::size_t size, const Fp2_Format* format);

Qzl_Happening fp2acc_getEnum(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SopcType*, ...);
Qzl_Happening fp2acc_setEnum(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SuffixData*, const Fp2_SopcType*, ...);
Qzl_Happening fp2acc_getBoolean(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SopcType*, ...);
Qzl_Happening fp2acc_setBoolean(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SuffixData*, const Fp2_SopcType*,
                                ...);
Qzl_Happening fp2acc_getString(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SopcType*, ...);
Qzl_Happening fp2acc_setString(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SuffixData*, const Fp2_SopcType*, ...);
Qzl_Happening fp2acc_incrEnumNOP(Fp2_AFHandle, Fp2_AFPtr, Qzl_Float64, const Fp2_SopcType*, ...);
Qzl_Happening fp2acc_incrStrNOP(Fp2_AFHandle, Fp2_AFPtr, Qzl_Float64, const Fp2_SopcType*, ...);
