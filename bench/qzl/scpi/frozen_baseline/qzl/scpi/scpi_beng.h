// Build routines and formatters for the records of the older evaluation
// engine (Beng).  Each one goes through its Qzl twin on a temporary Se_Parm;
// the older record holds a valid value only when the result is hap_OK.
#pragma once

#include "qzl/scpi/scpi_conv.h"

// Declares the records of the older evaluation engine and the routines that fill and print them.
// Numeric records pair a value with a suffix, while string, expression and block records hold
// pointers to bytes kept elsewhere. The routines take a record as an untyped slot, so the caller
// has to pass the very type that belongs to the routine; the compiler cannot check it.
struct QVSL_INT16 { Qzl_Int16 num; Qzl_Int16 suffix; };
struct QVSL_UINT16 { Qzl_UInt16 num; Qzl_Int16 suffix; };
struct QVSL_INT32 { Qzl_Int32 num; Qzl_Int16 suffix; };
struct QVSL_UINT32 { Qzl_UInt32 num; Qzl_Int16 suffix; };
struct QVSL_FLOAT32 { Qzl_Float32 num; Qzl_Int16 suffix; };
struct QVSL_FLOAT64 { Qzl_Float64 num; Qzl_Int16 suffix; };
// value holds an unsigned 32-bit result as a signed bit pattern, so it can read as negative; base
// is the one the number was written in.
struct QVSL_NON_DECIMAL { Qzl_Int32 value; Qzl_Int16 base; };
// An alias for a plain integer and thus the same type as QVSL_ENUM, so overloads cannot tell the
// two apart. The builders store only 0 or 1.
typedef Qzl_Int16 QVSL_BOOLEAN;
typedef Qzl_Int16 QVSL_ENUM;
// Holds its text itself, with room for the longest mnemonic, the terminator and one spare byte, so
// a copy of the record is complete.
struct QVSL_CHAR { char text[SCPI_MAX_MNEMONIC + 2]; };
typedef char* QVSL_STRING;
// buffer refers to pool memory when the record comes from scpi_buildBengExpr; copying the record
// does not copy the text.
struct QVSL_EXPRESSION { Qzl_Int16 length; char* buffer; };
// length is the sole measure of the data, since a block may contain zero bytes and gets no
// terminator.
struct QVSL_LONG_BLOCK { Qzl_Int32 length; Qzl_UInt8* block; };
// Read by scpi_formBengArbAscii; none of the builders declared here fills it.
struct QVSL_ARB_ASCII { Qzl_Int32 length; Qzl_UInt8* buffer; };

// Expands to a whole declaration with its semicolon, which is why the uses below have none.
#define SCPI_BENG_DECIMAL(name) \
    Qzl_Happening name(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot, const Scpi_SuffixElement* table);
SCPI_BENG_DECIMAL(scpi_buildBengInt16)
SCPI_BENG_DECIMAL(scpi_buildBengUInt16)
SCPI_BENG_DECIMAL(scpi_buildBengInt32)
SCPI_BENG_DECIMAL(scpi_buildBengUInt32)
SCPI_BENG_DECIMAL(scpi_buildBengFloat32)
SCPI_BENG_DECIMAL(scpi_buildBengFloat64)
SCPI_BENG_DECIMAL(scpi_buildBengBoolNrf)
#undef SCPI_BENG_DECIMAL
Qzl_Happening scpi_buildBengBoolChar(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool,
                                     const Scpi_EnumTable* table);
// Ignores info, pool and table; they are there so that it has the same signature as the boolean
// and enumeration builders.
Qzl_Happening scpi_buildBengChar(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool,
                                 const Scpi_EnumTable* table);
Qzl_Happening scpi_buildBengEnum(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool,
                                 const Scpi_EnumTable* table);
Qzl_Happening scpi_buildBengNonD(Scpi_NondInput* in, Scpi_OpInfo* info, void* slot);
Qzl_Happening scpi_buildBengString(Scpi_StringInput* in, Scpi_OpInfo* info, void* slot);
Qzl_Happening scpi_buildBengExpr(Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling, STREAM* input,
                                 Scpi_MemoryPool* pool);
// The data bytes are consumed from input during the call; in only describes the block's header.
Qzl_Happening scpi_buildBengBlock(Scpi_BlockInput* in, Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling,
                                  STREAM* input, Scpi_MemoryPool* pool);

// All formatters share this signature and are interchangeable as function pointers. They read the
// record behind slot and do not change it.
#define SCPI_BENG_FORMATTER(name)                                                             \
    Qzl_Happening name(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info, \
                       const Scpi_SuffixElement* suffixTable);
SCPI_BENG_FORMATTER(scpi_formBengInt16)
SCPI_BENG_FORMATTER(scpi_formBengUInt16)
SCPI_BENG_FORMATTER(scpi_formBengInt32)
SCPI_BENG_FORMATTER(scpi_formBengUInt32)
SCPI_BENG_FORMATTER(scpi_formBengFloat64NR3)
SCPI_BENG_FORMATTER(scpi_formBengFloat32NR3)
SCPI_BENG_FORMATTER(scpi_formBengBoolean)
SCPI_BENG_FORMATTER(scpi_formBengEnum)
SCPI_BENG_FORMATTER(scpi_formBengStringUnquoted)
SCPI_BENG_FORMATTER(scpi_formBengStringQuoted)
SCPI_BENG_FORMATTER(scpi_formBengArbAscii)
SCPI_BENG_FORMATTER(scpi_formBengDefBlock)
SCPI_BENG_FORMATTER(scpi_formUnbuffBengDefBlock)
SCPI_BENG_FORMATTER(scpi_formBengIndefBlock)
SCPI_BENG_FORMATTER(scpi_formBengLrnDefBlock)
#undef SCPI_BENG_FORMATTER
