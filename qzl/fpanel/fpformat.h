// The readout formatter of numeric active functions: the print type of a
// pattern, the decimal text of a BCD value laid out by a format, the
// bounded print of a readout and the base-2 text.  Readouts are at most
// FP2_READOUT_CHARS characters.
#pragma once

#include <cstddef>

#include "qzl/fpanel/fp2_table.h"

inline constexpr std::size_t FP2_READOUT_CHARS = 89;

enum Fp2_PrintType { FP2_PRINT_ERROR, FP2_PRINT_SHORT, FP2_PRINT_INT, FP2_PRINT_LONG, FP2_PRINT_UINT,
                     FP2_PRINT_DOUBLE, FP2_PRINT_STRING, FP2_PRINT_BINARY };

// The conversion a pattern asks for; *percent (when given) is the position
// of its '%'.
Fp2_PrintType fp2_parsePrintfFormat(const char* pattern, std::size_t* percent);

// Engineering prefixes: letters[k - min] for 10^(3k).
struct Fp2_EngPrefixes {
    const char* letters;
    Qzl_Int8 min, max;
};
inline constexpr Qzl_Int8 FP2_POWER_NONE = -127;  // no fixed power, automatic multiplier

// The decimal text of a value by a format into out (FP2_READOUT_CHARS + 1
// bytes), its prefix letter into *prefix; with a cursor column wanted, the
// column of the digit at cursorPower.
void fp2_BCDToNumStr(const Fp2_EngPrefixes& eng, const Qzl_BCD& bcd, const Fp2_Format& format, Qzl_Int8 cursorPower,
                     char* out, char* prefix, int* cursorColumn);

// The pattern with the number and the prefix (two "%s"), never more than
// FP2_READOUT_CHARS characters; out has FP2_READOUT_CHARS + 1 bytes.
void fp2_cautiousSprintf(char* out, const char* pattern, const char* number, const char* prefix);

// The pattern with its "%[0][width]b" as the value's bits.
void fp2_uintToBinary(char* out, std::size_t size, const char* pattern, Qzl_UInt32 value);
