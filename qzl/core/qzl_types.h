// Basic types of the instrument framework and the framework's happening codes.
//
// Every value exchanged with the framework uses these types.  64-bit (and
// wider) values are records of 32-bit words and are computed only through the
// 64-bit library.
//
// Results in the framework: modules and handlers return a Qzl_Happening
// (hap_OK, else the happening); the drivers, LAN, instrument I/O and IEEE-488
// layers int error numbers, 0 for none; the OS wrappers OS_Return (OS_OK or
// OS_FAIL); the reporters' write slots a Qzl_Boolean that is true when the
// report was dropped.
#pragma once

#include <cstdint>
#include <cstddef>

typedef std::int8_t Qzl_Int8;
typedef std::uint8_t Qzl_UInt8;
typedef std::int16_t Qzl_Int16;
typedef std::uint16_t Qzl_UInt16;
typedef std::int32_t Qzl_Int32;
typedef std::uint32_t Qzl_UInt32;

struct Qzl_Int64 {
    Qzl_Int32 msh;   // signed high word
    Qzl_UInt32 lsh;  // unsigned low word
};
struct Qzl_UInt64 {
    Qzl_UInt32 msh;
    Qzl_UInt32 lsh;
};
struct Qzl_Int128 {
    Qzl_Int64 msh;
    Qzl_UInt64 lsh;
};
struct Qzl_UInt128 {
    Qzl_UInt64 msh;
    Qzl_UInt64 lsh;
};

typedef Qzl_Int8 Qzl_Index8;
typedef Qzl_UInt8 Qzl_UIndex8;
typedef Qzl_Int16 Qzl_Index16;
typedef Qzl_UInt16 Qzl_UIndex16;
typedef Qzl_Int32 Qzl_Index32;
typedef Qzl_UInt32 Qzl_UIndex32;
typedef Qzl_Int64 Qzl_Index64;
typedef Qzl_UInt64 Qzl_UIndex64;

typedef float Qzl_Float32;
typedef double Qzl_Float64;
static_assert(sizeof(Qzl_Float32) == 4 && sizeof(Qzl_Float64) == 8, "IEEE 754 floats expected");

typedef Qzl_UInt8 Qzl_Boolean;  // 0 false, non-zero true

struct Qzl_Complex32 {
    Qzl_Float32 real;
    Qzl_Float32 imag;
};
struct Qzl_Complex64 {
    Qzl_Float64 real;
    Qzl_Float64 imag;
};

#define QZL_BCD_DIGITS 16
struct Qzl_BCD {
    Qzl_Int16 sign;
    Qzl_UInt8 mantissa[QZL_BCD_DIGITS];  // one decimal digit per byte
    Qzl_Int16 exponent;
};
struct Qzl_EBCD {
    Qzl_BCD bcd;
    struct {
        Qzl_UInt8* mantissa;  // further digits, one per byte
        Qzl_UIndex8 length;   // count of those digits
    } ext;
};

union Qzl_Numeric {
    Qzl_Int8 i8;
    Qzl_UInt8 u8;
    Qzl_Int16 i16;
    Qzl_UInt16 u16;
    Qzl_Int32 i32;
    Qzl_UInt32 u32;
    Qzl_Int64 i64;
    Qzl_UInt64 u64;
    Qzl_UInt128 u128;
    Qzl_Float32 f32;
    Qzl_Float64 f64;
    Qzl_Complex32 c32;
    Qzl_Complex64 c64;
    Qzl_BCD bcd;
    Qzl_EBCD ebcd;
};

typedef Qzl_Int16 Qzl_Happening;  // 0 (hap_OK) is success
typedef Qzl_Int32 Qzl_GenericEnum;
typedef Qzl_Int16 Qzl_IntAlign;

// Sub-operation values of a command (channel, window ...): an open array.
struct Qzl_IntAlignStruct {
    Qzl_Int16 levelValues[1];
};

struct Qzl_Block {
    Qzl_Int32 count;      // byte count
    Qzl_UInt8* blockPtr;  // the bytes
};

typedef char Qzl_Char;
typedef char* Qzl_StringPtr;
typedef char* Qzl_ExprPtr;
typedef char* Qzl_CharPtr;
typedef void* Qzl_VoidPtr;
typedef Qzl_Int16 Qzl_Rpg;   // rotary-knob clicks
typedef Qzl_Int16 Qzl_Step;  // up/down steps
typedef Qzl_UInt8 Qzl_Type;  // type code of a value (codes with the units engine)

typedef int (*Qzl_PrintFunction)(void* context, const char* text);

// The type codes of Qzl_Type are defined with the units engine (qzl/core/scum.h).

// ---------------------------------------------------------------------------
// Happening codes.
//   0            success
//   -105 .. -96  control happenings handled by the parser and connection layer
//   -95 .. -5    framework happenings (hap_)
//   1 .. 242     the instrument's own happenings (HAP_, generated with the
//                status table)
// ---------------------------------------------------------------------------
inline constexpr Qzl_Happening hap_OK = 0;

// Control happenings.
inline constexpr Qzl_Happening hap_resourceNotLocked = -105;  // handler released the locks itself
inline constexpr Qzl_Happening hap_hapReported = -104;        // error already reported
inline constexpr Qzl_Happening hap_EOF = -103;
inline constexpr Qzl_Happening hap_DCAS = -102;
inline constexpr Qzl_Happening hap_groupExecuteTrigger = -101;
inline constexpr Qzl_Happening hap_emptyPME = -100;
inline constexpr Qzl_Happening hap_impliedRMT = -99;
inline constexpr Qzl_Happening hap_TRG = -98;
inline constexpr Qzl_Happening hap_rootChange = -97;
inline constexpr Qzl_Happening hap_languageSwitch = -96;

inline constexpr Qzl_Happening hapControlFirst = -105;
inline constexpr Qzl_Happening hapControlLast = -96;

// Framework happenings that the status table does not map (front-panel
// engine, keys, validity checks); the rest follow from the status data.
inline constexpr Qzl_Happening hap_FPInvalidEnumValue = -95;
inline constexpr Qzl_Happening hap_FPInvalidInStream = -94;
inline constexpr Qzl_Happening hap_FPBadKeyAction = -93;
inline constexpr Qzl_Happening hap_FPDisciplineCancel = -92;
inline constexpr Qzl_Happening hap_FPUnknownKey = -90;
inline constexpr Qzl_Happening hap_FPTooManySubOpCodes = -89;
inline constexpr Qzl_Happening hap_FPDisciplineDone = -87;
inline constexpr Qzl_Happening hap_FPInvalidDataType = -86;
inline constexpr Qzl_Happening hap_keyIgnored = -85;
inline constexpr Qzl_Happening hap_FPTooFewSubOpCodes = -79;
inline constexpr Qzl_Happening hap_validReturnedFalse = -77;

inline constexpr Qzl_Happening hapFrameworkFirst = -95;
inline constexpr Qzl_Happening hapFrameworkLast = -5;
inline constexpr Qzl_Happening hapInstrumentFirst = 1;
inline constexpr Qzl_Happening hapInstrumentLast = 242;

// Every happening that the status table maps to an SCPI error or a status bit,
// framework and instrument alike, generated from its data
// (src/vrex_tabs/data/status/happenings.tsv): hap_syntax, hap_systemError, ...
#include "src/vrex_tabs/status_haps.h"

// Control happenings are acted on by the parser and connection layer, not reported.
inline constexpr bool qzl_isControlHappening(Qzl_Happening h) {
    return h >= hapControlFirst && h <= hapControlLast;
}
