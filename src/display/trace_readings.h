// The trace windows' readings: powers, times, frequencies and percentages
// as short texts with their units, the units given by the caller.  Pure
// functions of their arguments; every text is bounded by the caller's
// buffer (at most 19 characters of reading and 9 of units are made).
#pragma once

#include <cstddef>

#include "include/meas_types.h"
#include "src/display/velloch/display.h"

// The units a trace window writes a power reading in: a power in the
// trace's own units, a ratio of two powers in percent or dB.
enum class TraceReadingUnit { watts = 0, dBm = 1, dB = 2, percent = 3 };

// A power of a trace in its units (watts, or dBm for a logarithmic trace).
inline constexpr TraceReadingUnit powerReadingUnit(TraceUnit trace) {
    return traceUnitsLogarithmic(trace) ? TraceReadingUnit::dBm : TraceReadingUnit::watts;
}
// A ratio of two powers of a trace (percent, or dB for a logarithmic trace).
inline constexpr TraceReadingUnit ratioReadingUnit(TraceUnit trace) {
    return traceUnitsLogarithmic(trace) ? TraceReadingUnit::dB : TraceReadingUnit::percent;
}

inline constexpr size_t TRACE_TEXT_SIZE = 32;

void formatPowerValue(double power, char* text, size_t size);
void formatScaleReading(double value, TraceReadingUnit units, char* text, size_t size);
void formatPowerReading(double watts, TraceReadingUnit units, char* text, size_t size);
// The single-precision form of the measurement windows' linear reading: a
// zero keeps the bare units.
void rangeLinearReading(float value, char* units, size_t unitsSize, char* reading, size_t readingSize, int resolution);
void formatTimeReading(float seconds, char* text, size_t size);
void formatFreqReading(float hertz, char* text, size_t size);
// Writes nothing for a percentage below 0 or above 100: callers fill their
// buffer with "------" first.
void formatPercentReading(float percent, char* text, size_t size);
// The item's text redrawn with the formatted value ("------" for a
// percentage outside 0 to 100).
void updateTimeReading(Item item, float seconds);
void updateFreqReading(Item item, float hertz);
void updatePercentageReading(Item item, float percent);
