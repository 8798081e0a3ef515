// Cal-factor tables by frequency: the factors interpolated at the
// measurement frequency, the per-reading correction of format 1-3 sensors
// between the two reference powers, and the move of a sensor's tables
// (and a wexel sensor's FDLC table) to a new frequency.
#pragma once

#include <cstdint>

#include "src/meas/eeprom.h"
#include "src/meas/eeprom_image.h"

constexpr CALFCT CALFCT_ONE = 16384;

CALFCT CALFCT_Interp(CALFCT cf1, CALFCT cf2, FRQHZ frq1, FRQHZ frq2, FRQHZ frqX);
// Recomputes current[t] of every table at the table's currentFreq; 0.
Qzl_Int16 UpdateCurrent_CFTABLE(CF_TABLE_t* cf);
// The power divided by the factor of table currentTable at that power (the
// format 1-3 table); the factor used is written to the channel's
// IST_sense_corr_gain5_mag.  A factor of 0 counts as 16384 (logged once).
Qzl_Int64 ApplyCorrection_CFTABLE(EepromSensor* s, Qzl_Int64 pwrscwIn);
// The table set of a sensor in a mode (0 CW_MODE, 1 PEAK_MODE).
CF_TABLE_t* cfTableOf(EepromSensor* s, int mode);
// Moves the tables to a new frequency (kHz); true when a wexel V2P table
// was rebuilt.
bool Set_TABLE_Freq(EepromSensor* s, int mode, FRQHZ freq, bool doFullUpdate);
// Test pattern for the diagnostics.
void MakeDummy_CFTABLE(EepromSensor* s, int mode);
