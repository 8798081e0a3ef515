// Happenings raised by the SCPI parser, its lexer, build routines and
// formatters.  The codes are those of the status table
// (src/vrex_tabs/data/status/happenings.tsv), which maps each to its SCPI
// error; the ones every module uses live in qzl/core/qzl_types.h.
#pragma once

#include "qzl/core/qzl_types.h"

inline constexpr Qzl_Happening hap_syntax = -6;                 // -102
inline constexpr Qzl_Happening hap_suffixNotAllowed = -9;       // -138
inline constexpr Qzl_Happening hap_IDTooLong = -16;             // -112
inline constexpr Qzl_Happening hap_badDecimal = -17;            // -121
inline constexpr Qzl_Happening hap_badNonDType = -19;           // -101
inline constexpr Qzl_Happening hap_badNonDDigit = -20;          // -121
inline constexpr Qzl_Happening hap_decimalTooLong = -23;        // -124
inline constexpr Qzl_Happening hap_exprTooLong = -24;           // -170
inline constexpr Qzl_Happening hap_exprInvalid = -25;           // -171
inline constexpr Qzl_Happening hap_exprCharInvalid = -26;       // -171
inline constexpr Qzl_Happening hap_enumNotFound = -27;          // -224
inline constexpr Qzl_Happening hap_noCharTable = -28;           // -310
inline constexpr Qzl_Happening hap_validOnlyInsideMacro = -30;  // -181
inline constexpr Qzl_Happening hap_badSuffix = -31;             // -131
inline constexpr Qzl_Happening hap_headerNotFound = -32;        // -113
inline constexpr Qzl_Happening hap_treePathInvalid = -33;       // -113
inline constexpr Qzl_Happening hap_invalidChar = -39;           // -101
inline constexpr Qzl_Happening hap_badMessageSep = -43;         // -103
inline constexpr Qzl_Happening hap_numericNotAllowed = -46;     // -128
inline constexpr Qzl_Happening hap_charDataNotAllowed = -47;    // -148
inline constexpr Qzl_Happening hap_stringNotAllowed = -48;      // -158
inline constexpr Qzl_Happening hap_blockNotAllowed = -49;       // -168
inline constexpr Qzl_Happening hap_exprNotAllowed = -50;        // -178
inline constexpr Qzl_Happening hap_tooMuchData = -52;           // -223
inline constexpr Qzl_Happening hap_suffixTooLong = -53;         // -134
inline constexpr Qzl_Happening hap_GETNotAllowed = -54;         // -105
inline constexpr Qzl_Happening hap_exponentTooLarge = -58;      // -123
inline constexpr Qzl_Happening hap_responseNotAllowed = -15;    // -440
