/*
 * Converts time settings between seconds and the scaled number used while one is being edited, and
 * finishes marker reference and auto gate requests with a pop-up. display_normalizeTime scales the
 * stored value in place before the entry; display_deNormalizeTime turns it back into seconds and
 * clips it to the limits found in a shared table. Values travel through the state table, so
 * between the two calls a rescaled variable does not hold seconds.
 */
#include "src/display/time_entry.h"

#include <cmath>

#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/panel_hold.h"
#include "src/display/panel_services.h"
#include "src/display/popupmgr.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint32_t NOTICE_STEP_MS = 250;
constexpr int CLIP_STEPS = 6;     // 1.5 s
constexpr int RESULT_STEPS = 3;   // 0.75 s
constexpr int GATES_PER_CHANNEL = 4;

// The table keeps the addresses of the IST pointers, so each pointer is read at lookup and not
// when the table is initialised.
struct TimeLimits {
    const Is_IdStruct* const* variable;
    const Is_IdStruct* const* upper;
    const Is_IdStruct* const* lower;
    bool ownInstance;   // the limits are per entry instance, else instance 0
};
// The first six are rescaled in place for the entry; the time per division
// is not.
const TimeLimits TIME_LIMITS[] = {
    {&IST_sense_timeGatingStart, &IST_sense_timeGatingStart_max, &IST_sense_timeGatingStart_min, false},
    {&IST_sense_timeGatingLength, &IST_sense_timeGatingLength_max, &IST_sense_timeGatingLength_min, false},
    {&IST_trig_delay, &IST_trig_delay_max, &IST_trig_delay_min, false},
    {&IST_trig_holdoff, &IST_trig_holdoff_max, &IST_trig_holdoff_min, false},
    {&IST_sense_traceStart, &IST_sense_traceStart_max, &IST_sense_traceStart_min, false},
    {&IST_sense_traceLength, &IST_sense_traceLength_max, &IST_sense_traceLength_min, false},
    {&IST_sense_traceXScaleDiv, &IST_sens_traceXScaleDivMax, &IST_sens_traceXScaleDivMin, true},
};
// Counts rows from the top of TIME_LIMITS, so a row inserted or moved there can change which
// variables are rescaled.
constexpr int RESCALED_IN_PLACE = 6;

// Matches by pointer identity. Without a match it returns null and leaves *row untouched.
const TimeLimits* limitsOf(const Is_IdStruct* istate, int* row) {
    for (int i = 0; i < int(std::size(TIME_LIMITS)); ++i)
        if (*TIME_LIMITS[i].variable == istate) {
            *row = i;
            return &TIME_LIMITS[i];
        }
    return nullptr;
}

void assertFailed(int line) { handle_assert_error("0", "src/display/time_entry", line); }

// The clipped entry's notice, the keys held meanwhile.
void clipNotice(const char* text) {
    display_holdKeys(true);
    requestPopUp(ATTENTION_TITLE, text);
    display_noticeWait(CLIP_STEPS, NOTICE_STEP_MS);
    // With dontClearPopUp set, the notice stays up and the AF stack is kept; the keys come back
    // either way.
    if (popUpMgr == nullptr || !popUpMgr->dontClearPopUp) {
        restorePopUpArea();
        if (afHandle != nullptr) afHandle->clearAFStack(afHandle);
    }
    display_giveKeysBack(true);
}

}  // namespace

// Picks the factor by magnitude, the same for both signs: 0.0025 becomes 2.5, 0.00001 becomes 10
// and 0.0000005 becomes 500, while zero and values from 1 upwards stay as they are. The chosen
// unit is not returned, so the caller must pass the matching one to display_deNormalizeTime.
void display_normalizeTime(Is_Index istIndex, const Is_IdStruct* istate) {
    const double t = istReadF64(istate, istIndex);
    double m = t * 1e9;
    if (t <= -1 || t == 0 || t >= 1) m = t;
    else if (t <= -0.001 || t >= 0.001) m = t * 1000;
    else if (t <= -0.000001 || t >= 0.000001) m = t * 1000000;
    int row = 0;
    if (limitsOf(istate, &row) != nullptr && row < RESCALED_IN_PLACE) IstSafeWriteFloat64(istate, m, istIndex);
}

void display_deNormalizeTime(timeUnits_t unit, Is_Index istIndex, const Is_IdStruct* istate) {
    double m = istReadF64(istate, istIndex);
    vantor1_printf(logLevelDebug, "time normalised: %f /n", m);
    // Keeps 11 decimals, rounding towards minus infinity.
    m = std::floor(m * 1e11) / 1e11;
    static const double UNIT_SECONDS[] = {1, 0.001, 0.000001, 0.000000001};
    // Must come before the unit indexes UNIT_SECONDS. On either assert return nothing is written,
    // and the variable keeps the entered number.
    if (unit < SECOND || unit > NANOSECOND) return assertFailed(__LINE__);
    double seconds = m * UNIT_SECONDS[unit];
    int row = 0;
    const TimeLimits* limits = limitsOf(istate, &row);
    if (limits == nullptr) return assertFailed(__LINE__);
    const Is_Index at = limits->ownInstance ? istIndex : 0;
    const double upper = istReadF64(*limits->upper, at), lower = istReadF64(*limits->lower, at);
    vantor1_printf(logLevelDebug, "Max: %f\n", upper);
    vantor1_printf(logLevelDebug, "Min: %f\n", lower);
    vantor1_printf(logLevelDebug, "Time: %f\n", seconds);
    // The limits are in seconds, hence the check after scaling: 2.5 in milliseconds is 0.0025, and
    // an upper limit of 0.001 would replace it. The notice runs first, so the variable gets its
    // seconds only after that wait.
    if (seconds < lower || seconds > upper) {
        const bool low = seconds < lower;
        seconds = low ? lower : upper;
        clipNotice(low ? " Value clipped to lower limit " : " Value clipped to upper limit ");
    }
    IstSafeWriteFloat64(istate, seconds, istIndex);
}

void display_markerRefPercentage(Is_Index, const Is_IdStruct* istate) {
    const int ch = istReadEnum(IST_inputSettingsChannel, 0);
    const int gate = istReadEnum(IST_traceCtrl_gateNoEnum, 0);
    // The index passed in is ignored; channel 1 with gate 2 gives 6.
    const Is_Index i = Is_Index(ch * GATES_PER_CHANNEL + gate);
    const double v = istReadF64(istate, i);
    display_holdKeys(false);
    restorePopUpArea();
    const double other = istReadF64(istate == IST_marker1_ref ? IST_marker2_ref : IST_marker1_ref, i);
    // The two references of a gate must add up to less than 100: 60 beside 39 is accepted, 60
    // beside 40 is refused and fpWindows.ist_float64 is written instead.
    if (v < 100 && v + other < 100) {
        IstSafeWriteFloat64(istate, v, i);
    } else {
        IstSafeWriteFloat64(istate, fpWindows.ist_float64, i);
        requestPopUp(ATTENTION_TITLE, " Data out of range \n No change ");
    }
    display_noticeWait(RESULT_STEPS, NOTICE_STEP_MS);
    display_giveKeysBack(false);
}

void display_setAutoGate(channel_t inputChan, int gate) {
    // A missing autoGateOnce service is reported as a failed search.
    const bool found =
        display_panelServices.autoGateOnce != nullptr && display_panelServices.autoGateOnce(inputChan, gate);
    requestPopUp(ATTENTION_TITLE, found ? " Auto Gate \n Successful " : " Auto Gate \n Failed ");
    display_noticeWait(RESULT_STEPS, NOTICE_STEP_MS);
    restorePopUpArea();
}
