/*
 * Turns numbers and table names into short row texts. Numbers are printed into a wide scratch
 * buffer, or taken from the FDO table's shared text, and then copied as far as they fit, so a long
 * one loses its tail. Zero yields "--".
 */
#include "src/display/sorrelScreens/offset_rows.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/saveRecall/fdo_table.h"

namespace {

// Copies a text into a buffer, cut to it.
template <std::size_t N>
void copyCut(const char* from, char (&to)[N]) {
    // Looking at no more than N - 1 bytes leaves room for the terminator.
    const std::size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

// A formatted text, wide enough for any number, then cut to the row.
constexpr std::size_t kWide = 64;

}  // namespace

void offsetRowFrequency(int32_t kHz, char (&text)[kRowFrequencyText]) {
    char wide[kWide] = "--";
    // Tested from the largest unit down: 50000 gives "50.000MHz" and 999 gives "999kHz". A
    // negative value also ends in the kHz form.
    if (kHz >= 1000000) std::snprintf(wide, sizeof wide, "%.3fGHz", double(kHz) / 1000000);
    else if (kHz >= 1000) std::snprintf(wide, sizeof wide, "%.3fMHz", double(kHz) / 1000);
    else if (kHz != 0) std::snprintf(wide, sizeof wide, "%ldkHz", long(kHz));
    copyCut(wide, text);
}

void offsetRowFdoValue(double offset, bool inDb, char (&text)[kRowValueText]) {
    // Zero has to leave before the logarithm, which would be minus infinity; an offset of 2 gives
    // "3.01 dB".
    if (offset == 0) return copyCut("--", text);
    if (inDb) {
        char wide[kWide];
        std::snprintf(wide, sizeof wide, "%.2f dB", 10 * std::log10(offset));
        return copyCut(wide, text);
    }
    FdoTable::formatOffsetUnitDisplay(offset * 100);
    copyCut(formatted_FdoUnitBuff, text);
}

void offsetRowUsbFdoValue(double gain, char (&text)[kRowValueText]) {
    if (gain == 0) return copyCut("--", text);
    char wide[kWide];
    std::snprintf(wide, sizeof wide, "%.1f%%", gain * 100);
    copyCut(wide, text);
}

void offsetRowCalFactor(uint16_t tenthsPercent, char (&text)[kRowCalFacText]) {
    if (tenthsPercent == 0) return copyCut("--", text);
    char wide[kWide];
    std::snprintf(wide, sizeof wide, "%.1f%%", double(tenthsPercent) / 10);
    copyCut(wide, text);
}

void offsetRowTableName(const uint8_t* name, std::size_t length, char (&text)[kRowTableName]) {
    // A null name counts as length 0 and gives an empty text.
    const std::size_t n = name == nullptr ? 0 : strnlen(reinterpret_cast<const char*>(name), length);
    const std::size_t kept = n < sizeof text - 1 ? n : sizeof text - 1;
    if (kept > 0) std::memcpy(text, name, kept);
    text[kept] = 0;
}
