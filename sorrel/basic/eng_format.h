// Engineering notation: a value scaled to [1, 1000) with its SI prefix,
// decibel units never scaled.
#pragma once

#include <cstddef>

inline constexpr std::size_t kEngValueChars = 15;  // value text, terminator apart
inline constexpr std::size_t kEngPrefixChars = 3;  // prefix text, terminator apart

// buf = "<value> <prefix><units>", at most size bytes with the terminator;
// the value text is cut to kEngValueChars.
void formatEngUnits(char* buf, std::size_t size, double num, const char* units, int maxfield, int precision);
// The scaled value ("%#<maxfield>.<precision>g") and its prefix, each cut to
// its buffer's size.
void formatEng(char* valString, std::size_t valSize, char* unitString, std::size_t unitSize, double num,
               int maxfield, int precision);
