/*
 * Chooses the multiplier in which a watt value is shown, and turns a number typed under one
 * multiplier into watts under another. display_setAFunSuffix keeps its choice in
 * fpWindows.currentSuffix and in the instrument state; the two scaling functions later compare
 * that shown multiplier with the one then in the instrument state. rescaled uses the shown
 * multiplier up, so it has to be set again before the next rescale. apply hands the result to the
 * active function of the variable under edit and redraws what depends on it.
 */
#include "src/display/watt_multiplier.h"

#include <cmath>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Fp2_SopcType USE_SOPC{FP2_USE_SOPC};

void assertFailed(int line) { handle_assert_error("0", "src/display/watt_multiplier", line); }

double thousandTo(int power) { return std::pow(1000.0, power); }

// The first multiplier whose upper end the value lies below; zero and
// negative values the smallest.
int multiplierOf(double v) {
    // 1500 is not below 1000 (m = 6) but is below 1000000 (m = 7), so it gets FP_KILOWATT. A value
    // on a boundary goes up: 1000 is already kilowatts.
    for (int m = FP_ATTOWATT; m < FP_EXAWATT; ++m)
        if (v < thousandTo(m - 5)) return m;
    return FP_EXAWATT;
}

// Steps 1 to 4: v from the multiplier shown to the one chosen, cut (not
// rounded) to the chosen one's resolution below the watt.
double rescaled(double v) {
    const int m = istReadEnum(IST_current_watts_multiplier, 0);
    const int s = fpWindows.currentSuffix;
    // 5 shown in watts (s = 6) with kilowatts chosen (m = 7) becomes 5 * 1000^1 = 5000 W.
    // FP_DEFAULT passes both tests by and leaves v as it is.
    if (m > FP_WATT && m != FP_DEFAULT) v *= thousandTo(m - s);
    if (m <= FP_WATT) {
        v /= thousandTo(s - m);
        // With watts chosen e is 1000, so 1.2345 becomes floor(1234.5) / 1000 = 1.234; with
        // milliwatts the step is a millionth of a watt.
        const double e = thousandTo(7 - m);
        v = std::floor(v * e) / e;
    }
    fpWindows.currentSuffix = FP_DEFAULT;
    return v;
}

int slotOf(int window) { return window == UPPER_WINDOW || window == UPPER_BOTTOM_WINDOW ? 0 : 1; }

void adjustMaxMin() {
    if (display_panelServices.adjustMaxMin != nullptr) display_panelServices.adjustMaxMin();
}

void set(Fp2_AFPtr af, double v, int sub) {
    if (afHandle != nullptr) afHandle->setFloat64(afHandle, af, v, SUFF_watt, &USE_SOPC, 1, sub);
}

void redrawTraceLimits(int traceChannel) {
    // One channel can feed both halves, so all four windows are tested and not just the active
    // one.
    for (int w = 0; w < 4; ++w)
        if (fpWindows.windowFormat[slotOf(w)] == TRACE && fpWindows.traceFeed[slotOf(w)] == traceChannel)
            UpdateWindowItem(window_t(w), TRACE_LIMITS_UPDATE);
}

// Step 5: the value set through the edited variable's active function.
void apply(double v) {
    const Is_IdStruct* id = fpWindows.currentAFIstate;
    // The sub-index counts from 1 and differs by variable: meter limits go by half, trace settings
    // by feed channel, calculation limits by window, recorder limits by currentAFIndex.
    const int active = fpWindows.active_window;
    const int slot = slotOf(active);
    const int traceChannel = fpWindows.traceFeed[slot];
    if (id == IST_disp_wind_met_upp || id == IST_disp_wind_met_low) {
        set(id == IST_disp_wind_met_upp ? AFUN_anaMax : AFUN_anaMin, v, slot + 1);
        adjustMaxMin();
        if (fpWindows.windowFormat[slot] == ANALOG) UpdateWindowItem(window_t(active), ANALOG_LIMITS_UPDATE);
    } else if (id == IST_sens_trac_lim_upp || id == IST_sens_trac_lim_low) {
        set(id == IST_sens_trac_lim_upp ? AFUN_traceMax_W : AFUN_traceMin_W, v, traceChannel + 1);
        adjustMaxMin();
        redrawTraceLimits(traceChannel);
    } else if (id == IST_sense_traceYScaleDiv) {
        vantor1_printf(logLevelDebug, "Setting value to: %f\n", v);
        set(AFUN_traceYScaleDiv_W, v, traceChannel + 1);
        redrawTraceLimits(traceChannel);
    } else if (id == IST_calc_lim_upp || id == IST_calc_lim_low) {
        set(id == IST_calc_lim_upp ? AFUN_calcLimMax : AFUN_calcLimMin, v, active + 1);
        adjustMaxMin();
    } else if (id == IST_recorderMax || id == IST_recorderMin) {
        set(id == IST_recorderMax ? AFUN_recorderMax : AFUN_recorderMin, v, fpWindows.currentAFIndex + 1);
        adjustMaxMin();
    } else {
        assertFailed(__LINE__);
    }
}

}  // namespace

fpUnits_t windowUnits() { return fpUnits_t(istReadEnum(IST_fpUnits, fpWindows.active_window)); }

void display_setAFunSuffix(Fp2_AFPtr af, const Is_IdStruct* istate, fpUnits_t units, int index) {
    if (units == FP_DBM || units == FP_DB) {
        if (afHandle != nullptr) afHandle->setCurrSuffix(afHandle, af, units == FP_DBM ? SUFF_dbm : SUFF_db);
    } else if (units == FP_WATTS || units == FP_PERCENT) {
        double v = istReadF64(istate, index);
        // The multiplier is chosen from the percent figure: 0.5 is 50 percent and gets FP_WATT,
        // where a plain 0.5 would get FP_MILLIWATT.
        if (units == FP_PERCENT) v *= 100;
        fpWindows.currentSuffix = multiplierOf(v);
    } else {
        assertFailed(__LINE__);
    }
    // FP_DEFAULT is no multiplier and outside the variable's range: a dB or
    // dBm entry opened with none shown leaves the saved one as it is.
    if (fpWindows.currentSuffix != FP_DEFAULT) IstSafeWriteEnum(IST_current_watts_multiplier, fpWindows.currentSuffix, 0);
}

void display_unitsScaling() { apply(rescaled(istReadF64(IST_linear_editing_value, 0))); }

void display_unitsScalingStep() {
    // The rescale comes before the test, so the shown multiplier is reset even when another
    // variable is under edit and nothing is set.
    const double v = rescaled(istReadF64(IST_sense_traceYScaleDiv, 0));
    if (fpWindows.currentAFIstate == IST_sense_traceYScaleDiv) apply(v);
}
