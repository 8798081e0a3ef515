// The one conversion of a window's result into the reading and units texts
// that every measurement window, the set-up screens and the web page show:
// dB units print the logarithm at the window's resolution, linear units a
// number of 1 to 4 significant digits with an SI prefix.  The formatter reads
// only its arguments, constant tables and the state by safe reads, so the
// display task and the web server's task may run it at once.  Every text
// is printed bounded by the caller's buffer: a ratio over a zero reference
// (1.8e308) prints hundreds of digits, of which the buffer keeps its start.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/display/measwnd.h"
#include "src/display/reading_tables.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/measwnd";

const char* const res_dbmFmt[5] = {"%.0f", "%3.0f", "%5.1f", "%6.2f", "%7.3f"};
const char* const res_dbmFmt_100[5] = {"%.0f", "%4.0f", "%6.1f", "%7.2f", "%7.2f"};

int clampedResolution(int r) { return r < 1 ? 1 : r > 4 ? 4 : r; }

bool isRatioFunction(int f) {
    return (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_OVER_D) || (f >= FUNCTION_A_OVER_B && f <= FUNCTION_B_OVER_D) ||
           (f >= FUNCTION_C_OVER_A && f <= FUNCTION_D_OVER_C);
}

// The calculation's watts-to-dBm rule: the magnitude's logarithm, 0 W as 1e-30 W.
double wattsToDbm(double watts) { return 10.0 * std::log10(std::fabs(watts == 0.0 ? 1e-30 : watts)) + 30.0; }

void put(char* out, size_t size, const char* text) { reading_detail::joinTexts(out, size, text, ""); }

}  // namespace

double fetchPowerReading(double value, window_t w, char* reading, size_t readingSize, char* units, size_t unitsSize) {
    const int res = clampedResolution(istReadU16(IST_disp_wind_res_uint16, w, 3));
    const auto u = units_t(istReadEnum(IST_meas_units, w, DBM));
    const bool rel = istReadBool(IST_calc_rel_state, w) != 0;
    const int f = int(istReadEnum(IST_function, w, FUNCTION_A));
    const auto hold = measHold_t(istReadEnum(IST_meas_hold, w, HOLD_OFF));
    const auto mode = measMode_t(istReadEnum(IST_calc_measMode, 2 * w, AVERAGE));
    const bool ratio = mode == PEAK_TO_AVERAGE || isRatioFunction(f);
    const bool noResult = value == READING_NO_RESULT, overRange = value == READING_OVER_RANGE;

    if (u >= DBM && u <= DBAW) {
        const char* unit = rel || ratio ? "dB" : "dBm";
        put(units, unitsSize, unit);
        if (noResult || overRange) {
            put(reading, readingSize, noResult ? "------" : "999.99");
            return noResult ? -999.99 : 999.99;
        }
        double result;
        if (rel) {
            result = wattsToDbm(value) - 30.0;
            if (std::isinf(value) || (mode == MIN_MEAS && !(value > 0))) result = -270.0;
        } else if (ratio) {
            result = std::isinf(value) ? 0.0 : wattsToDbm(value) - 30.0;
        } else {
            result = wattsToDbm(value);
            if (std::isinf(value) || ((mode == MIN_MEAS || hold != HOLD_OFF) && !(value > 0))) result = -90.0;
        }
        const char* format = result > -100 && result < 100 ? res_dbmFmt[res] : res_dbmFmt_100[res];
        if (reading != nullptr && readingSize > 0) std::snprintf(reading, readingSize, format, result);
        return result;
    }
    if (u == WATTS) {
        const char* unit = rel || ratio ? "%" : "W";
        if (noResult || overRange) {
            put(reading, readingSize, noResult ? "------" : "999.99");
            reading_detail::joinTexts(units, unitsSize, "X", unit);
            return noResult ? -9.9999e20 : 9.9999e20;
        }
        double v;
        if (rel) v = std::isinf(value) ? 100.0 : value * 100;
        else if (ratio) v = std::isinf(value) ? 0.0 : value * 100;
        else v = std::isinf(value) ? 0.0 : value;
        put(units, unitsSize, unit);
        rangeLinearReading(v, units, unitsSize, reading, readingSize, res);
        return v;
    }
    handle_assert_error("0", SOURCE, __LINE__);
    return 0.0;
}

void rangeLinearReading(double v, char* units, size_t unitsSize, char* reading, size_t readingSize, int resolution) {
    reading_detail::rangeLinear<double>(v, units, unitsSize, reading, readingSize, clampedResolution(resolution), true);
}

const char* UnitsStr(window_t w) { return istReadEnum(IST_meas_units, w, DBM) == DBM ? "dBm" : "W"; }

double wnd_getMeasurementReading(window_t w, char* buffer, size_t size) {
    const double value = istReadF64Atomic(IST_final_measurement, w, READING_NO_RESULT);
    char reading[MEAS_TEXT_SIZE] = "", units[MEAS_TEXT_SIZE] = "";
    fetchPowerReading(value, w, reading, sizeof reading, units, sizeof units);
    reading_detail::joinTexts(buffer, size, reading, units);
    return value;
}
