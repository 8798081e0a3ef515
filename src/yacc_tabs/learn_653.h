// The pieces of the 652/653 learn modes that have rules of their own.
#pragma once

#include <cstdint>

inline constexpr int LEARN_RECORD_SIZE = 30;

// Turns the leading blanks of a number field into "0"; with `sign`, the
// field's first character becomes its sign ("-" taken from after the
// blanks, else "+").
void spacesToZeroes(char* text, bool sign);
// The four digits of `value` as "%5.1f" (point left out, a blank as 0), one
// a half-byte: 98.5 is 0x0985.
uint16_t packedDigits(double value);
