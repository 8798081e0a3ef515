// The 652/653 reading answered at a talk request: fetched from the meter's
// SCPI side by the measurement mode and written in the old meters' fixed
// format.
#include "src/yacc_tabs/output_653.h"

#include <cstdio>
#include <cstdlib>

#include "src/common/language_state.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

namespace {

// Consecutive readings of exactly 0 dBm refused (0 to 5), and 1 while the
// last one was refused so that it is fetched again.
uint8_t stat_fetch_65x = 0;
uint8_t stat_fetch_65x_NG = 0;

// Just below each decade, so that no mantissa rounds up into a wider text.
constexpr double T = 0.9999941;
constexpr double TEN = 9.999941;
constexpr double HUNDRED = 99.99941;
constexpr int ZERO_DBM_REFETCHES = 5;

struct Decade {
    double below;
    double scale;
    const char* exponent;
};
constexpr Decade decades[] = {
    {T * 1e-15, 1e18, "E-18\n"}, {T * 1e-12, 1e15, "E-15\n"}, {T * 1e-9, 1e12, "E-12\n"},
    {T * 1e-6, 1e9, "E-09\n"},   {T * 1e-3, 1e6, "E-06\n"},   {T, 1e3, "E-03\n"},
    {T * 1e3, 1.0, "E+00\n"},    {T * 1e6, 1e-3, "E+03\n"},   {T * 1e9, 1e-6, "E+06\n"},
    {T * 1e12, 1e-9, "E+09\n"},  {T * 1e15, 1e-12, "E+12\n"},
};

int formatDbm(double value, char* buffer) {
    if (value > 999.99) {
        stat_fetch_65x_NG = 0;
        return -1;
    }
    if (value == 0.0 && stat_fetch_65x < ZERO_DBM_REFETCHES) {
        ++stat_fetch_65x;
        stat_fetch_65x_NG = 1;
        std::fprintf(stderr, "stat_fetch_65x %d\n", int(stat_fetch_65x));
        return -1;
    }
    const char* format = value > HUNDRED    ? "+%5.2fE+00\n"
                         : value < -HUNDRED ? "%5.2fE+00\n"
                         : value > TEN      ? "+%5.3fE+00\n"
                         : value < -TEN     ? "%5.3fE+00\n"
                         : value >= 0.0     ? "+%5.4fE+00\n"
                                            : "%5.4fE+00\n";
    std::snprintf(buffer, BRIDGE_BUFF_SIZE, format, value);
    return 0;
}

int formatWatts(double value, char* buffer) {
    char sign = '+';
    if (value < 0.0) {
        sign = '-';
        value = -value;
    }
    for (const Decade& d : decades) {
        if (!(value < d.below)) continue;
        double mantissa = value * d.scale;
        const char* format = mantissa > HUNDRED ? "%c%5.2f%s" : mantissa > TEN ? "%c%5.3f%s" : "%c%5.4f%s";
        std::snprintf(buffer, BRIDGE_BUFF_SIZE, format, sign, mantissa, d.exponent);
        return 0;
    }
    std::fprintf(stderr, "formatOutput_653 : Cant format %f\n", value);
    return -1;
}

// The FETCH query of the measurement mode, the window and its relative state.
const char* fetchQuery(meas_modes_t mode, int window, bool relative) {
    static const char* const queries[3][2][2] = {
        {{"FETCH?\n", "FETCH:REL?\n"}, {"FETCH2?\n", "FETCH2:REL?\n"}},
        {{"FETCH:RAT?\n", "FETCH:RAT:REL?\n"}, {"FETCH2:RAT?\n", "FETCH2:RAT:REL?\n"}},
        {{"FETCH:DIFF?\n", "FETCH:DIFF:REL?\n"}, {"FETCH2:DIFF?\n", "FETCH2:DIFF:REL?\n"}},
    };
    int kind = mode == ratio_A_over_B || mode == ratio_B_over_A   ? 1
               : mode == diff_A_minus_B || mode == diff_B_minus_A ? 2
                                                                  : 0;
    return queries[kind][window == 0 ? 0 : 1][relative ? 1 : 0];
}

void sendReading(lang_qv65x* r, const char* text) {
    output_qvib(text);
    r->triggered = 0;
    r->fetch = 5;
}

// A talk request during a zero or calibration waits for its end: checked
// and marked in one step, so that the end cannot slip in between.
bool deferredToZeroCalEnd(lang_qv65x* r) {
    StatusGuard guard;
    if ((r->tracking_reg[0] & cond_a::ZERO_CAL_RUNNING) == 0) return false;
    r->tracking_reg[0] |= cond_a::TALK_WAITS;
    return true;
}

}  // namespace

int formatOutput_653(double value, char* buffer) {
    int units = int(istReadEnum(IST_meas_units, activeWindow_653()));
    int result = units == 0 ? formatWatts(value, buffer) : formatDbm(value, buffer);
    if (result == 0) stat_fetch_65x = stat_fetch_65x_NG = 0;
    return result;
}

void fetch_result_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr || bridge65x().outBuf65x == nullptr) return;
    if (languageState().statDiag) {
        languageState().statDiag = 0;
        return sendReading(r, bridge65x().outBuf65x);
    }
    if (deferredToZeroCalEnd(r)) return;
    if (r->trig_mode == std_by && r->triggered == 0) {
        output_qvib("+9.0000E+40\n");
        r->fetch = 5;
        return;
    }
    stat_fetch_65x = stat_fetch_65x_NG = 0;
    do {
        int window = activeWindow_653();
        sendScpi_653(fetchQuery(r->measMode, window, istReadBool(IST_calc_rel_state, window) != 0));
        formatOutput_653(std::strtod(bridge65x().outBuf65x, nullptr), bridge65x().outBuf65x);
    } while (stat_fetch_65x_NG == 1);
    sendReading(r, bridge65x().outBuf65x);
}
