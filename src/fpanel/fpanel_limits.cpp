// The limits of the shared editing values, which follow the active function
// being edited, the checks of a watt entry terminated with a multiplier key,
// and the range keeping of the maximum/minimum pairs.
#include <cstddef>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/panel_hold.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpanel_popup.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/scpi/unit_multipliers.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_Float64 NO_AF_LIMIT = 999.999;
// Used as a factor by keepOrdered, so the gap it leaves between two ends is the same in dB at any
// power.
constexpr Qzl_Float64 PAIR_STEP = 1.00023028502;   // 0.001 dB
constexpr int CLIP_STEPS = 15;
constexpr uint32_t CLIP_STEP_MS = 250;
constexpr int KEYPAD_ROLE = 7;

Fp2_AFPtr keypadAF() { return afHandle != nullptr ? afHandle->getAFPtr(afHandle, KEYPAD_ROLE) : nullptr; }

// The companion pair of the active function a float64 entry edits, and
// whether its entry is the sub-operation index.
struct Companions {
    // The table holds the addresses of the global pointers and follows them at lookup, so it does
    // not depend on their values at the time it is set up.
    const Fp2_AF* const* af;
    const Is_IdStruct* const* min;
    const Is_IdStruct* const* max;
    int entry;   // -1: the sub-operation index
};
// Functions of both channels may share a pair of variables and differ only in the entry: calFacChA
// reads entry 0, calFacChB entry 1. The two recorder ends share one pair altogether.
const Companions float64Companions[] = {
    {&AFUN_displayOffset, &IST_calc_gain_mag_min, &IST_calc_gain_mag_max, -1},
    {&AFUN_Offset, &IST_sense_corr_gain2_mag_min, &IST_sense_corr_gain2_mag_max, -1},
    {&AFUN_anaMax, &IST_disp_wind_met_upp_min, &IST_disp_wind_met_upp_max, 0},
    {&AFUN_anaMin, &IST_disp_wind_met_low_min, &IST_disp_wind_met_low_max, 0},
    {&AFUN_traceMax_W, &IST_sens_trac_lim_upp_min, &IST_sens_trac_lim_upp_max, 0},
    {&AFUN_traceMin_W, &IST_sens_trac_lim_low_min, &IST_sens_trac_lim_low_max, 0},
    {&AFUN_calcLimMax, &IST_calc_lim_upp_min, &IST_calc_lim_upp_max, 0},
    {&AFUN_calcLimMin, &IST_calc_lim_low_min, &IST_calc_lim_low_max, 0},
    {&AFUN_calFacChA, &IST_sense_corr_gain1_mag_min, &IST_sense_corr_gain1_mag_max, 0},
    {&AFUN_calFacChB, &IST_sense_corr_gain1_mag_min, &IST_sense_corr_gain1_mag_max, 1},
    {&AFUN_refCalFacChA, &IST_cal_rcf_min, &IST_cal_rcf_max, 0},
    {&AFUN_refCalFacChB, &IST_cal_rcf_min, &IST_cal_rcf_max, 1},
    {&AFUN_dutyCycle, &IST_sense_corr_dcycle_mag_min, &IST_sense_corr_dcycle_mag_max, -1},
    {&AFUN_trigHysteresis, &IST_trig_hysteresis_min, &IST_trig_hysteresis_max, 0},
    {&AFUN_trigLevel, &IST_trig_level_min, &IST_trig_level_max, 0},
    {&AFUN_recorderMax, &IST_recorder_low_limit, &IST_recorder_upp_limit, 0},
    {&AFUN_recorderMin, &IST_recorder_low_limit, &IST_recorder_upp_limit, 0},
};

// Null covers three cases: no active-function handle, no function on the keypad, and a function
// that is not in the table.
const Companions* companionsOfKeypadAF() {
    const Fp2_AFPtr af = keypadAF();
    if (af == nullptr) return nullptr;
    for (const Companions& c : float64Companions)
        if (*c.af == af) return &c;
    return nullptr;
}

// The evaluator hands over an untyped pointer, so out must point to a Qzl_Float64.
void writeF64(void* out, Qzl_Float64 v) { *static_cast<Qzl_Float64*>(out) = v; }

// With no listed function current the lower limit is the negative of the
// upper one: the same 999.999 on both ends would refuse every value but one.
Qzl_Happening float64Limit(void* out, Se_SubopIndex index, bool upper, const char* name) {
    const Companions* c = companionsOfKeypadAF();
    if (c == nullptr) {
        pell_printf("%s: no relevant afun active\n", name);
        writeF64(out, upper ? NO_AF_LIMIT : -NO_AF_LIMIT);
        return hap_OK;
    }
    // A fixed entry overrides the index from the evaluator: with calFacChB on the keypad entry 1
    // is read even for index 0. The displayed offset has -1 and follows the index.
    writeF64(out, istReadF64(upper ? *c->max : *c->min, c->entry < 0 ? index : c->entry));
    return hap_OK;
}

Qzl_Float64 multiplierValue(int suffix) { return getLinearMultFromSuffix(watts_multiplier_t(suffix)); }

// The null test keeps "nothing being edited" from matching a state variable that is itself null.
bool isState(const Is_IdStruct* edited, const Is_IdStruct* id) { return edited != nullptr && edited == id; }

// The limit pair of the watt setting being edited; false for none.
bool wattLimits(const Is_IdStruct* edited, Qzl_Float64* max, Qzl_Float64* min) {
    struct Pair {
        const Is_IdStruct* const* state;
        const Is_IdStruct* const* max;
        const Is_IdStruct* const* min;
    };
    static const Pair pairs[] = {
        {&IST_disp_wind_met_upp, &IST_disp_wind_met_upp_max, &IST_disp_wind_met_upp_min},
        {&IST_disp_wind_met_low, &IST_disp_wind_met_low_max, &IST_disp_wind_met_low_min},
        {&IST_sens_trac_lim_upp, &IST_sens_trac_lim_upp_max, &IST_sens_trac_lim_upp_min},
        {&IST_sens_trac_lim_low, &IST_sens_trac_lim_low_max, &IST_sens_trac_lim_low_min},
        {&IST_calc_lim_upp, &IST_calc_lim_upp_max, &IST_calc_lim_upp_min},
        {&IST_calc_lim_low, &IST_calc_lim_low_max, &IST_calc_lim_low_min},
        {&IST_recorderMax, &IST_recorder_upp_limit, &IST_recorder_low_limit},
        {&IST_recorderMin, &IST_recorder_upp_limit, &IST_recorder_low_limit},
    };
    for (const Pair& p : pairs) {
        // The limits are read from entry 0 whichever window is edited. If no row matches, max and
        // min keep the caller's values and must not be used.
        if (isState(edited, *p.state)) {
            *max = istReadF64(*p.max, 0);
            *min = istReadF64(*p.min, 0);
            return true;
        }
    }
    return false;
}

void clipToLowerLimit(bool upperEnd) {
    // The clipped value is a constant, 0.001 attowatt or 1e-21 W, so value and multiplier have to
    // be written together; either one alone would mean a different power.
    IstSafeWriteFloat64(IST_linear_editing_value, 0.001, 0);
    IstSafeWriteEnum(IST_current_watts_multiplier, FP_ATTOWATT, 0);
    if (upperEnd) fpWindows.currentSuffix = FP_MILLIWATT;
    fpanel_timedPopUp(ATTENTION_TITLE, " Value clipped to \n lower limit ", CLIP_STEPS, CLIP_STEP_MS, false);
}

// The pair's ends are the given variables' entries e; a new maximum at or
// below the minimum lowers the minimum, a new minimum at or above the
// maximum raises the maximum.
void keepOrdered(const Is_IdStruct* maxId, const Is_IdStruct* minId, int e, bool maxEdited) {
    const Qzl_Float64 max = istReadF64(maxId, e);
    const Qzl_Float64 min = istReadF64(minId, e);
    // Equal ends count as out of order too. A new maximum of 10 against a minimum of 20 sets the
    // minimum to 10 / 1.00023, about 9.9977; the end just entered is never altered. Dividing and
    // multiplying part the ends only for positive values, which suits watts.
    if (maxEdited && max <= min) IstSafeWriteFloat64(minId, max / PAIR_STEP, e);
    if (!maxEdited && min >= max) IstSafeWriteFloat64(maxId, min * PAIR_STEP, e);
}

Qzl_Boolean checkWithMultiplier(int suffix) { return fpanel_linearTerminationValid(multiplierValue(suffix)); }

int currentMultiplier() { return int(istReadEnum(IST_current_watts_multiplier, 0, FP_WATT)); }

}  // namespace

Qzl_Happening fpanel_float64LowerLimit(void* out, const void*, Is_Handle, Se_SubopIndex index) {
    return float64Limit(out, index, false, "fpanel_float64LowerLimit");
}

Qzl_Happening fpanel_float64UpperLimit(void* out, const void*, Is_Handle, Se_SubopIndex index) {
    return float64Limit(out, index, true, "fpanel_float64UpperLimit");
}

Qzl_Happening fpanel_linearUpperLimit(void* out, const void*, Is_Handle, Se_SubopIndex) {
    // Indexed by the suffix number, so the order must follow the unit enumeration from attowatt to
    // exawatt, with FP_DEFAULT last. Each entry is 999.999 of its unit expressed in watts: for
    // milliwatts 0.999999.
    static const Qzl_Float64 limits[] = {9.99999e-16, 9.99999e-13, 9.99999e-10, 9.99999e-07, 0.000999999,
                                         0.999999,    999.999,     999999.0,    999999000.0, 999999000000.0,
                                         999999000000000.0,        9.99999e+17, 9.99999e+20, 999.999};
    const int suffix = fpWindows.currentSuffix;
    if (suffix < 0 || suffix > FP_DEFAULT) {
        pell_printf("fpanel_linearUpperLimit: suffix(%d) not handled in switch\n", suffix);
        return hap_OK;
    }
    Qzl_Float64 limit = limits[suffix];
    const Fp2_AFPtr af = keypadAF();
    // A percent entry is held as a fraction, so its limit shrinks with it: 999.999 becomes
    // 9.99999.
    if (af != nullptr && afHandle->getCurrSuffix(afHandle, af) == SUFF_percent) limit /= 100;
    writeF64(out, limit);
    return hap_OK;
}

Qzl_Happening fpanel_measModeLimitLow(void* out, const void*, Is_Handle, Se_SubopIndex) {
    *static_cast<Qzl_GenericEnum*>(out) = AVERAGE;
    return hap_OK;
}

Qzl_Happening fpanel_measModeLimitUp(void* out, const void*, Is_Handle, Se_SubopIndex index) {
    // The index counts feeds, two per window. Index 3 is window 1, feed 2, and otherFeed comes out
    // as 0, the feed it is combined with.
    const int window = index / 2;
    const int otherFeed = (index % 2 + 1) % 2;
    Qzl_GenericEnum limit = MIN_MEAS;
    const window_tag* w = calculate != nullptr && window >= 0 && window < NUMBER_OF_WINDOWS
                              ? calculate->windows[window] : nullptr;
    // Functions numbered above END_SINGLE_CHANNEL_FUNCTIONS use two feeds. If the partner feed's
    // channel is in CW mode the limit drops to PEAK; a single-feed window, or one without a
    // record, keeps MIN_MEAS.
    if (w != nullptr && w->measurementFunction > END_SINGLE_CHANNEL_FUNCTIONS) {
        const int ch = int(istReadEnum(IST_calc_feedChannel, window * 2 + otherFeed, CHANNEL_A));
        if (ch >= 0 && ch < NUMBER_OF_CHANNELS && channels[ch] != nullptr && channels[ch]->mode == CW_MODE)
            limit = PEAK;
    }
    *static_cast<Qzl_GenericEnum*>(out) = limit;
    return hap_OK;
}

// Not a pure question: for the two ends of an analog window it may overwrite the editing value and
// show a pop-up. The step checks below come through here as well and can have the same effect.
Qzl_Boolean fpanel_linearTerminationValid(Qzl_Float64 termMult) {
    const Is_IdStruct* edited = fpWindows.currentAFIstate;
    Qzl_Float64 max = 0, min = 0;
    if (!wattLimits(edited, &max, &min)) {
        handle_assert_error("fpanel_linearTerminationValid: currentAFIstate", __FILE__, __LINE__);
        return false;
    }
    // The editing value already contains the current suffix, so that factor is divided out before
    // the new one is applied. With milliwatts current and 0.005 W held, ending in kilowatts gives
    // 1000 / 0.001 = 1e6 and a candidate of 5000 W.
    const Qzl_Float64 mult = termMult * (1 / multiplierValue(fpWindows.currentSuffix));
    const Qzl_Float64 candidate = istReadF64(IST_linear_editing_value, 0) * mult;
    const bool analogUpper = isState(edited, IST_disp_wind_met_upp);
    // This has to run before the range test, which would refuse the same value. After the clip the
    // entry counts as valid, so the answer is true.
    if ((analogUpper || isState(edited, IST_disp_wind_met_low)) && candidate < min) {
        clipToLowerLimit(analogUpper);
        return true;
    }
    // Both limits themselves are allowed.
    return !(candidate > max || candidate < min);
}

Qzl_Boolean fpanel_linearTerminationValidIncrement() {
    const int s = currentMultiplier();
    // The end of the unit range is tested first, so that s + 1 never goes past exawatt; the
    // decrement guards attowatt in the same way.
    return s >= FP_EXAWATT ? false : checkWithMultiplier(s + 1);
}

Qzl_Boolean fpanel_linearTerminationValidDecrement() {
    const int s = currentMultiplier();
    return s <= FP_ATTOWATT ? false : checkWithMultiplier(s - 1);
}

Qzl_Boolean fpanel_linearTerminationValidIncDec() { return checkWithMultiplier(currentMultiplier()); }

void fpanel_adjustMaxMin() {
    const Is_IdStruct* edited = fpWindows.currentAFIstate;
    const int i = fpWindows.currentAFIndex;
    // Maps the edit position to a display half: 0 for the upper one or for a window filling both,
    // 1 for the rest.
    const int w = (i == CHA_OR_UPPER || i == NO_CH_UPPER_BOTTOM) ? 0 : 1;
    struct Rule {
        // Addresses of the state pointers, as in float64Companions, so the static table follows
        // them at the time of the call.
        const Is_IdStruct* const* max;
        const Is_IdStruct* const* min;
        int entry;   // 0: w, 1: the trace feed of element w, 2: i
    };
    static const Rule rules[] = {
        {&IST_disp_wind_met_upp, &IST_disp_wind_met_low, 0},
        {&IST_sens_trac_lim_upp, &IST_sens_trac_lim_low, 1},
        {&IST_calc_lim_upp, &IST_calc_lim_low, 2},
        {&IST_recorderMax, &IST_recorderMin, 2},
    };
    for (const Rule& r : rules) {
        // Which end was edited decides which one gives way: after a new maximum the minimum moves,
        // after a new minimum the maximum does.
        const bool maxEdited = isState(edited, *r.max);
        if (!maxEdited && !isState(edited, *r.min)) continue;
        // The trace limits are kept per feed, so the display half is first turned into the feed
        // its trace shows. The analog ends use the half itself, and the limit and recorder pairs
        // the edit index unchanged.
        const int e = r.entry == 0 ? w : r.entry == 1 ? int(fpWindows.traceFeed[w]) : i;
        keepOrdered(*r.max, *r.min, e, maxEdited);
        return;
    }
    // Reached when the edited setting belongs to none of the four pairs, which includes no setting
    // being edited; nothing is changed then.
    handle_assert_error("fpanel_adjustMaxMin: currentAFIstate", __FILE__, __LINE__);
}
