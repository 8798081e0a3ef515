// Parameter build routines (token to evaluator parameter slot) and response
// formatters (result slot to response text), with the helpers that the
// application's own routines use.
#pragma once

#include "qzl/scpi/scpi.h"

// ---- decimal to integer ------------------------------------------------------------
Qzl_Happening scpi_cvtAcdInt16(const Qzl_BCD* n, Qzl_Int16* out, Qzl_Index16 scale);
Qzl_Happening scpi_cvtAcdUInt16(const Qzl_BCD* n, Qzl_UInt16* out, Qzl_Index16 scale);
Qzl_Happening scpi_cvtAcdInt32(const Qzl_BCD* n, Qzl_Int32* out, Qzl_Index16 scale);
Qzl_Happening scpi_cvtAcdUInt32(const Qzl_BCD* n, Qzl_UInt32* out, Qzl_Index16 scale);

// ---- build routines -------------------------------------------------------------------
#define SCPI_DECIMAL_BUILDER(name) \
    Qzl_Happening name(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot, const Scpi_SuffixElement* table);
SCPI_DECIMAL_BUILDER(scpi_buildQzlInt8)
SCPI_DECIMAL_BUILDER(scpi_buildQzlUInt8)
SCPI_DECIMAL_BUILDER(scpi_buildQzlInt16)
SCPI_DECIMAL_BUILDER(scpi_buildQzlUInt16)
SCPI_DECIMAL_BUILDER(scpi_buildQzlInt32)
SCPI_DECIMAL_BUILDER(scpi_buildQzlUInt32)
SCPI_DECIMAL_BUILDER(scpi_buildQzlInt64)
SCPI_DECIMAL_BUILDER(scpi_buildQzlUInt64)
SCPI_DECIMAL_BUILDER(scpi_buildQzlFloat32)
SCPI_DECIMAL_BUILDER(scpi_buildQzlFloat64)
SCPI_DECIMAL_BUILDER(scpi_buildQzlBoolNrf)
SCPI_DECIMAL_BUILDER(scpi_buildQzlAutoNrf)
SCPI_DECIMAL_BUILDER(scpi_buildQzlEnumNrf)
#undef SCPI_DECIMAL_BUILDER

#define SCPI_CHAR_BUILDER(name)                                                                          \
    Qzl_Happening name(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool, \
                       const Scpi_EnumTable* table);
SCPI_CHAR_BUILDER(scpi_buildQzlBoolChar)
SCPI_CHAR_BUILDER(scpi_buildQzlChar)
SCPI_CHAR_BUILDER(scpi_buildQzlEnum)
SCPI_CHAR_BUILDER(scpi_buildQzlIntEnum)
SCPI_CHAR_BUILDER(scpi_buildQzlFloat32Enum)
SCPI_CHAR_BUILDER(scpi_buildQzlFloat64Enum)
#undef SCPI_CHAR_BUILDER

#define SCPI_NOND_BUILDER(name) Qzl_Happening name(Scpi_NondInput* in, Scpi_OpInfo* info, void* slot);
SCPI_NOND_BUILDER(scpi_buildQzlNonD2Int8)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2UInt8)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2Int16)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2UInt16)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2Int32)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2UInt32)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2Int64)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2UInt64)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2Float32)
SCPI_NOND_BUILDER(scpi_buildQzlNonD2Float64)
#undef SCPI_NOND_BUILDER

Qzl_Happening scpi_buildQzlString(Scpi_StringInput* in, Scpi_OpInfo* info, void* slot);
Qzl_Happening scpi_buildQzlExpr(Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling, STREAM* input,
                                Scpi_MemoryPool* pool);
Qzl_Happening scpi_buildQzlBlock(Scpi_BlockInput* in, Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling,
                                 STREAM* input, Scpi_MemoryPool* pool);

// ---- formatters -------------------------------------------------------------------------
#define SCPI_FORMATTER(name)                                                                 \
    Qzl_Happening name(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info, \
                       const Scpi_SuffixElement* suffixTable);
SCPI_FORMATTER(scpi_formQzlInt8)
SCPI_FORMATTER(scpi_formQzlInt16)
SCPI_FORMATTER(scpi_formQzlInt32)
SCPI_FORMATTER(scpi_formQzlInt8NR1)
SCPI_FORMATTER(scpi_formQzlInt16NR1)
SCPI_FORMATTER(scpi_formQzlInt32NR1)
SCPI_FORMATTER(scpi_formQzlInt8NR3)
SCPI_FORMATTER(scpi_formQzlInt16NR3)
SCPI_FORMATTER(scpi_formQzlInt32NR3)
SCPI_FORMATTER(scpi_formQzlUInt8)
SCPI_FORMATTER(scpi_formQzlUInt16)
SCPI_FORMATTER(scpi_formQzlUInt32)
SCPI_FORMATTER(scpi_formQzlUInt8NR1)
SCPI_FORMATTER(scpi_formQzlUInt16NR1)
SCPI_FORMATTER(scpi_formQzlUInt32NR1)
SCPI_FORMATTER(scpi_formQzlUInt8NR3)
SCPI_FORMATTER(scpi_formQzlUInt16NR3)
SCPI_FORMATTER(scpi_formQzlUInt32NR3)
SCPI_FORMATTER(scpi_formQzlInt64)
SCPI_FORMATTER(scpi_formQzlInt64NR1)
SCPI_FORMATTER(scpi_formQzlInt64NR3)
SCPI_FORMATTER(scpi_formQzlUInt64)
SCPI_FORMATTER(scpi_formQzlFloat64NR3)
SCPI_FORMATTER(scpi_formQzlFloat32NR3)
SCPI_FORMATTER(scpi_formQzlBoolean)
SCPI_FORMATTER(scpi_formQzlAuto)
SCPI_FORMATTER(scpi_formQzlEnum)
SCPI_FORMATTER(scpi_formQzlChar)
SCPI_FORMATTER(scpi_formQzlStringUnquoted)
SCPI_FORMATTER(scpi_formQzlStringQuoted)
SCPI_FORMATTER(scpi_formQzlArbAscii)
SCPI_FORMATTER(scpi_formQzlDefBlock)
SCPI_FORMATTER(scpi_formUnbuffQzlDefBlock)
SCPI_FORMATTER(scpi_formQzlIndefBlock)
// Keyword listings and the learn block.
SCPI_FORMATTER(scpi_formDptFullPrunedBlock)
SCPI_FORMATTER(scpi_formDptSelectedBlock)
SCPI_FORMATTER(scpi_formDptFullBlock)
SCPI_FORMATTER(scpi_formQzlLrnDefBlock)
#undef SCPI_FORMATTER

// ---- helpers -------------------------------------------------------------------------------
Qzl_Happening scpi_findOutputSud(const Scpi_SuffixElement* table, const Scum_ScalingUnitStruct** sud);
// Digits of n right-aligned before index *start of buf; *start becomes the first digit.
Qzl_Happening scpi_formIntToAscii(Qzl_UInt32 n, char* buf, Qzl_Index16* start);
Qzl_Happening scpi_getSubopsFromInfo(Scpi_OpInfo* info, const Qzl_IntAlignStruct** subops);
bool scpi_check754Specials(STREAM* out, Qzl_Float64 value);
// NR3 text of a double (16 characters and a NUL) with 15 or 7 significant digits.
void scpi_nr3Text(Qzl_Float64 value, char* text, int significant);
