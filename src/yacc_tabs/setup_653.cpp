// The 652/653 measurement set-ups, the entry channel, the preset, the
// limits, the display offset and the save and recall registers.
#include <cmath>
#include <cstdio>

#include "src/65x/wrappers_65x.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc/state_access.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/setup_653.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

namespace {

constexpr double OFFSET_LIMIT_DB = 99.99;
constexpr double LIMIT_LOW_DBM = -150.0, LIMIT_HIGH_DBM = 230.0;
constexpr int LAST_REGISTER = 19;

struct SetUp {
    int entryChannel;
    int function;
    meas_modes_t mode;
    const char* math;  // the expression in the CALC math command
    // The channels whose missing sensor makes the set-up report an error.
    bool testsA, testsB;
};
// The rows must stay in the order of meas_modes_t, because the meas_ routines use the mode as the
// index.
constexpr SetUp setUps[] = {
    {0, FUNCTION_A, measure_A, "(SENS1)", true, false},
    {1, FUNCTION_B, measure_B, "(SENS2)", false, true},
    {0, FUNCTION_A_OVER_B, ratio_A_over_B, "(SENS1/SENS2)", true, true},
    {1, FUNCTION_B_OVER_A, ratio_B_over_A, "(SENS2/SENS1)", true, true},
    {0, FUNCTION_A_MINUS_B, diff_A_minus_B, "(SENS1-SENS2)", true, true},
    {1, FUNCTION_B_MINUS_A, diff_B_minus_A, "(SENS2-SENS1)", true, true},
};

void setEntryChannel(lang_qv65x* r, int channel) {
    // The channel is kept both here and in the instrument state, and both are written together so
    // that they agree.
    r->entry_channel = channel;
    istWriteEnum(IST_active_entry_channel, 0, Qzl_GenericEnum(channel));
}

// The selected window takes the units of its partner window.
void setWindowUnits() {
    int w = activeWindow_653();
    // Windows are paired by their lowest bit, 0 with 1 and 2 with 3. The active window is asked
    // for again because the set-up has just sent a window selection.
    if (istReadEnum(IST_meas_units, w ^ 1) == 0) F11_653();
    else F12_653();
}

void turnRelOff() {
    int w = activeWindow_653();
    if (istReadBool(IST_calc_rel_state, w)) sendScpi_653(w == 0 ? "CALC1:REL:STAT OFF\n" : "CALC2:REL:STAT OFF\n");
}

void selectSetUp(lang_qv65x* r, const SetUp& s) {
    // Must come before the limits are enabled below, since enableLimitsChecking picks the channels
    // by this mode.
    r->measMode = s.mode;
    {
        StatusGuard guard;
        r->status_message.operating_mode = int16_t(s.mode);
    }
    if (s.mode == ratio_B_over_A) wDisplay_checkMeasFuncWindows(FUNCTION_B_OVER_A);
    int w = activeWindow_653();
    if (w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW) {
        sendScpi_653("DISP:WIND2:SEL1\n");
        sendFormatted_653("CALC2:MATH \"%s\"\n", s.math);
    } else if (w == LOWER_WINDOW || w == LOWER_BOTTOM_WINDOW) {
        sendScpi_653("DISP:WIND1:SEL1\n");
        sendFormatted_653("CALC1:MATH \"%s\"\n", s.math);
    }
    setWindowUnits();
    if (r->limits_checking == 1) enableLimitsChecking();
    storeDeviceStatus_653();
}

void measure(const SetUp& s) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    setEntryChannel(r, s.entryChannel);
    // A function already shown in the active window is not set up again. Relative mode is still
    // turned off and the sensors are still tested.
    if (istReadEnum(IST_function, activeWindow_653()) != Qzl_GenericEnum(s.function)) selectSetUp(r, s);
    turnRelOff();
    reportStatus_65x(QV65x_CLR_ZERO_CAL_DONE);
    // The test comes after the set-up, so the mode changes even without a sensor. One error is
    // reported at most, also when both sensors are missing.
    if ((s.testsA && conditionSet_653(0, cond_a::NO_SENSOR)) || (s.testsB && conditionSet_653(1, cond_b::NO_SENSOR)))
        cmd_error_65x(dev_err);
}

void entry(int channel) {
    if (qv65x == nullptr) return;
    setEntryChannel(qv65x, channel);
    reportStatus_65x(QV65x_CLR_ZERO_CAL_DONE);
}

void clearLimitEvents() {
    for (status_65x_t e : {QV65x_OVER_LIMIT_CLR_A, QV65x_UNDER_LIMIT_CLR_A, QV65x_OVER_LIMIT_CLR_B,
                           QV65x_UNDER_LIMIT_CLR_B})
        reportStatus_65x(e);
}

void presetCorrectionTables() {
    for (int c = 0; c < 2; ++c) {
        if (istReadBool(IST_sense_corr_cset2_state, c)) sendFormatted_653("SENSE%d:CORR:CSET2:STAT 0\n", c + 1);
        if (istReadBool(IST_sense_corr_cset_state, c)) sendFormatted_653("SENSE%d:CORR:CSET:STAT 0\n", c + 1);
    }
}

double dB(double linear) { return 10.0 * std::log10(linear); }
// A gain that cannot be read counts as 1.0, which is 0 dB.
double offsetDb(int channel) { return dB(istReadF64(IST_sense_corr_gain2_mag, channel, 1.0)); }
// The reading is in watts, so the factor 1000 makes dB() of the result a level in dBm.
double resultMilliwatts(int channel) { return istReadF64Atomic(IST_final_measurement, channel) * 1000.0; }

// -99.99 .. 99.99 dB, else error 19.
bool validValue(double offset) {
    // A NaN fails both comparisons and an infinity fails one, so an offset worked out from a zero
    // or negative reading is refused here as well.
    if (offset >= -OFFSET_LIMIT_DB && offset <= OFFSET_LIMIT_DB) return true;
    // The parameter hides the error code of the same name, hence the leading "::".
    cmd_error_65x(::offset);
    return false;
}

void sendOffset(int channel, double value) {
    if (validValue(value)) sendFormatted_653("SENSE%d:CORR:GAIN2 %.2f\n", channel + 1, value);
}

// The offset of the entry channel that makes a two-channel reading show 0
// dB; `first` is the channel over which the other is divided (A in A/B).
void ratioOffset(lang_qv65x* r, int first) {
    double a = resultMilliwatts(0), b = resultMilliwatts(1);
    // The value is the second channel over the first in dB. With a = 2 mW, b = 1 mW and `first` 0
    // it is about -3.01: entry channel A has its offset lowered by 3.01 dB, entry channel B has it
    // raised by as much, and either makes the two levels equal.
    double firstOverSecond = first == 0 ? dB(b / a) : dB(a / b);
    int c = r->entry_channel;
    sendOffset(c, c == first ? offsetDb(c) + firstOverSecond : offsetDb(c) - firstOverSecond);
}

}  // namespace

void meas_A() { measure(setUps[measure_A]); }
void meas_B() { measure(setUps[measure_B]); }
void meas_A_over_B() { measure(setUps[ratio_A_over_B]); }
void meas_B_over_A() { measure(setUps[ratio_B_over_A]); }
void meas_A_minus_B() { measure(setUps[diff_A_minus_B]); }
void meas_B_minus_A() { measure(setUps[diff_B_minus_A]); }
void set_A_parameters() { entry(0); }
void set_B_parameters() { entry(1); }

void enableLimitsChecking() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    // A single-channel measurement checks only its own channel's limits. Ratios and differences
    // check both.
    sendScpi_653(r->measMode == measure_B ? "SENSE:XLIMIT:STAT OFF\n" : "SENSE:XLIMIT:STAT ON\n");
    sendScpi_653(r->measMode == measure_A ? "SENSE2:XLIMIT:STAT OFF\n" : "SENSE2:XLIMIT:STAT ON\n");
}

void preset_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    // The state before the preset goes to register 0, so it must be saved before SYST:PRES.
    // F55_653 can recall it, while F54_653 refuses to store there.
    wClassSaveRecallSaveState(0);
    sendScpi_653("SYST:PRES\n");
    // 0.001 W is 1 mW, a relative reference of 0 dBm.
    writeState<Qzl_Float64>(IST_calc_rel_mag_watts, 0, 0.001, QZL_TYPE_F64);
    presetCorrectionTables();
    for (int w = 1; w <= 4; ++w) sendFormatted_653("UNIT%d:POW W\n", w);
    r->trig_mode = free_run;
    r->trig_delay = delay_on;
    {
        // Held in a block of its own, so that it is released before the status routines called
        // below.
        StatusGuard guard;
        r->status_message.trigger_mode = 0;
    }
    F30_653(2);
    clearCondition_653(0, cond_a::CANNOT_ZERO | cond_a::CAL_ERROR | cond_a::NO_REF);
    clearCondition_653(1, cond_b::NO_REF);
    storeDeviceStatus_653();
    clearLimitEvents();
    for (const char* limit : {"SENSE1:XLIMIT:LOWER 0.0DBM\n", "SENSE1:XLIMIT:UPPER 0.0DBM\n",
                              "SENSE2:XLIMIT:LOWER 0.0DBM\n", "SENSE2:XLIMIT:UPPER 0.0DBM\n"})
        sendScpi_653(limit);
    r->measMode = measure_A;
    if (wSensor_Connect(0)) reportStatus_65x(QV65x_NO_CHA_SENSOR_CONNECTED);
    if (wSensor_Connect(1)) reportStatus_65x(QV65x_NO_CHB_SENSOR_CONNECTED);
    setEntryChannel(r, 0);
    r->limits_checking = 0;
    // Held to the end of the routine, so that the mode, the status register and the poll register
    // change together. Clearing comes after the sensor reports above, so status_reg ends at 0
    // whatever they set.
    StatusGuard guard;
    r->status_message.operating_mode = 0;
    r->status_reg = 0;
    set_spoll_reg();
}

void F45_653() {
    waitForZeroCalDone();
    // Checking is switched off before the limit events are cleared, so that a later reading does
    // not raise them again.
    sendScpi_653("SENSE:XLIMIT:STAT OFF\n");
    sendScpi_653("SENSE2:XLIMIT:STAT OFF\n");
    for (status_65x_t e : {QV65x_UNDER_LIMIT_CLR_A, QV65x_OVER_LIMIT_CLR_A, QV65x_UNDER_LIMIT_CLR_B,
                           QV65x_OVER_LIMIT_CLR_B})
        reportStatus_65x(e);
    if (qv65x != nullptr) qv65x->limits_checking = 0;
}

void F46_653() {
    waitForZeroCalDone();
    if (qv65x == nullptr) return;
    // The flag outlasts this call: selectSetUp looks at it to move the limits to the right
    // channels when the measurement changes.
    qv65x->limits_checking = 1;
    enableLimitsChecking();
}

void F47_653(double lowLimit) {
    waitForZeroCalDone();
    int n = qv65x != nullptr ? qv65x->entry_channel + 1 : 1;
    // A limit out of range is clamped without an error: 300 is sent as 230.000DBM. Without a
    // 652/653 state the limit goes to channel 1.
    sendFormatted_653("SENSE%1d:XLIMIT:LOWER %.3fDBM\n", n, std::fmin(std::fmax(lowLimit, LIMIT_LOW_DBM), LIMIT_HIGH_DBM));
}

void F48_653(double highLimit) {
    waitForZeroCalDone();
    int n = qv65x != nullptr ? qv65x->entry_channel + 1 : 1;
    // Clamped like the low limit. The two limits are not compared with each other.
    sendFormatted_653("SENSE%1d:XLIMIT:UPPER %.3fDBM\n", n, std::fmin(std::fmax(highLimit, LIMIT_LOW_DBM), LIMIT_HIGH_DBM));
}

void F42_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    switch (r->measMode) {
    case measure_A:
    case measure_B: {
        int c = r->measMode == measure_A ? 0 : 1;
        // The reading already contains the present offset, so its level is taken off that offset:
        // 2 dB with a reading of 5 dBm gives -3 dB, and the reading becomes 0 dBm.
        return sendOffset(c, offsetDb(c) - dB(resultMilliwatts(c)));
    }
    case ratio_A_over_B:
    case diff_A_minus_B: return ratioOffset(r, 0);
    case ratio_B_over_A:
    case diff_B_minus_A: return ratioOffset(r, 1);
    }
}

void F54_653(int32_t reg) {
    // Register 0 is refused because preset_653 keeps the state before the preset there, so 1 to 19
    // remain.
    if (reg <= 0 || reg > LAST_REGISTER) return cmd_error_65x(store);
    waitForZeroCalDone();
    sendFormatted_653("*SAV %d\n", reg);
}

void F55_653(int32_t reg) {
    // Unlike storing, recalling accepts register 0, which brings back the state saved by
    // preset_653.
    if (reg < 0 || reg > LAST_REGISTER) return cmd_error_65x(recall);
    waitForZeroCalDone();
    wClassCftablesAllDone();
    wClassSaveRecallRecallState(uint16_t(reg));
    // The trigger state and the measurement mode are taken up again only after the recall, so that
    // they follow the recalled state.
    triggerMode_65x(3);
    initMeasMode();
}
