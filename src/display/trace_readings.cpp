// The trace windows' formatters.  They share the measurement windows'
// linear-reading tables; the linear one works in single precision.
#include "src/display/trace_readings.h"

#include <cmath>
#include <cstdio>

#include "src/display/reading_tables.h"
#include "src/display/velloch.h"
#include "src/utils/assert_error.h"

namespace {

// Works on the magnitude, so -0.001 gives 0 dBm just as 0.001 does; a caller that cares about the
// sign has to test it first. Zero is replaced by 1e-30, which comes out as 10 * -30 + 30 = -270
// instead of minus infinity.
double wattsToDbm(double watts) { return 10.0 * std::log10(std::fabs(watts == 0.0 ? 1e-30 : watts)) + 30.0; }

void put(char* out, size_t size, const char* text) { reading_detail::joinTexts(out, size, text, ""); }
void join(char* out, size_t size, const char* reading, const char* units) {
    reading_detail::joinTexts(out, size, reading, units);
}

// Reading and units of a linear value at resolution 3, joined.
void linear(float v, const char* unit, char* out, size_t size) {
    // The unit is copied into a writable buffer because rangeLinearReading takes the bare unit and
    // hands back the scaled one in the same place.
    char units[TRACE_TEXT_SIZE], reading[TRACE_TEXT_SIZE];
    put(units, sizeof units, unit);
    rangeLinearReading(v, units, sizeof units, reading, sizeof reading, 3);
    join(out, size, reading, units);
}

}  // namespace

void formatPowerValue(double p, char* text, size_t size) {
    if (text != nullptr && size > 0) std::snprintf(text, size, p >= 100 || p <= -100 ? "%7.2f" : "%6.2f", p);
}

void formatScaleReading(double w, TraceReadingUnit units, char* text, size_t size) {
    put(text, size, "");
    if (units != TraceReadingUnit::dB) return;
    if (w == READING_NO_RESULT || w == READING_OVER_RANGE) {
        join(text, size, w == READING_NO_RESULT ? "------" : "999.99", "dBm");
        return;
    }
    // The 30 dB offset stays in, unlike the dB case of formatPowerReading: a stored scale of 0.01
    // reads 10.00 dB here, where that function would give -20.00.
    double p = wattsToDbm(w);
    if (std::isinf(p)) p = -270.0;
    char reading[TRACE_TEXT_SIZE];
    formatPowerValue(p, reading, sizeof reading);
    join(text, size, reading, "dB");
}

void formatPowerReading(double w, TraceReadingUnit units, char* text, size_t size) {
    static const char* const marked[4] = {"XW", "dBm", "dB", "X%"};
    put(text, size, "");
    // This test has to come before marked[int(units)] is read; the table's order follows the
    // values of TraceReadingUnit.
    if (units < TraceReadingUnit::watts || units > TraceReadingUnit::percent) {
        handle_assert_error("0", "src/display/tracectrlwnd", __LINE__);
        return;
    }
    if (w == READING_NO_RESULT || w == READING_OVER_RANGE) {
        join(text, size, w == READING_NO_RESULT ? "------" : "999.99", marked[int(units)]);
        return;
    }
    char reading[TRACE_TEXT_SIZE];
    switch (units) {
    case TraceReadingUnit::dBm: {
        // A negative power gets a fixed -69.00, since wattsToDbm would otherwise show the level of
        // its magnitude.
        double p = w < 0 ? -69.0 : wattsToDbm(w);
        if (std::isinf(p)) p = -270.0;
        formatPowerValue(p, reading, sizeof reading);
        join(text, size, reading, "dBm");
        return;
    }
    case TraceReadingUnit::watts: linear(std::isinf(w) ? 0.0f : float(w), "W", text, size); return;
    case TraceReadingUnit::dB: {
        // Taking the 30 off again leaves a plain ratio: 2 gives 33.01 - 30 = 3.01 dB.
        const double p = std::isinf(w) ? 0.0 : wattsToDbm(w) - 30.0;
        formatPowerValue(p, reading, sizeof reading);
        join(text, size, reading, "dB");
        return;
    }
    default: linear(std::isinf(w) ? 100.0f : float(w * 100), "%", text, size); return;
    }
}

// A resolution outside 1 to 4 is pulled to the nearer end.
void rangeLinearReading(float v, char* units, size_t unitsSize, char* reading, size_t readingSize, int r) {
    reading_detail::rangeLinear<float>(v, units, unitsSize, reading, readingSize, r < 1 ? 1 : r > 4 ? 4 : r, false);
}

void formatTimeReading(float t, char* text, size_t size) { linear(t, "s", text, size); }
void formatFreqReading(float f, char* text, size_t size) { linear(f, "Hz", text, size); }

void formatPercentReading(float x, char* text, size_t size) {
    // Written as a negated range so that NaN is turned away too, with the caller's text left as it
    // was.
    if (!(x >= 0 && x <= 100) || text == nullptr || size == 0) return;
    // Decimals shrink as the value grows: 5.25 gives " 5.25%", 50 gives " 50.0%" and 99.995 gives
    // " 100%".
    if (double(x) > 99.99) std::snprintf(text, size, "%4.0f%%", std::floor(double(x) * 1 + 0.5) / 1);
    else if (double(x) > 9.999) std::snprintf(text, size, "%5.1f%%", std::floor(double(x) * 10 + 0.5) / 10);
    else std::snprintf(text, size, "%5.2f%%", std::floor(double(x) * 100 + 0.5) / 100);
}

void updateTimeReading(Item item, float seconds) {
    char text[TRACE_TEXT_SIZE];
    formatTimeReading(seconds, text, sizeof text);
    velloch_reDrawText(item, text);
}
void updateFreqReading(Item item, float hertz) {
    char text[TRACE_TEXT_SIZE];
    formatFreqReading(hertz, text, sizeof text);
    velloch_reDrawText(item, text);
}
void updatePercentageReading(Item item, float percent) {
    char text[TRACE_TEXT_SIZE] = "------";
    formatPercentReading(percent, text, sizeof text);
    velloch_reDrawText(item, text);
}
