// READ[n]?: a new reading of window n with its present configuration: the
// channels are aborted and initiated again and the new result fetched.  The
// form and source lists still choose the function and relative reference; an
// expected value or resolution other than the window's is refused, and so is
// a channel waiting on BUS or HOLD, which no bus trigger can reach while the
// query runs.
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// Goes to the USB sensor routines as the name of the query; the ratio, difference and relative
// forms pass the same text.
constexpr const char* kReadText = "READ?";

// The source starts as IMMEDIATE, so without a state handle the channel counts as not waiting. The
// channel is an index from 0.
bool waitsOnBus(const ScpiMeasRequest& r, int channel) {
    Qzl_GenericEnum source = IMMEDIATE;
    if (r.istate != nullptr) r.istate->safeRead(r.istate, IST_trig_source, &source, channel, QZL_TYPE_ENUM);
    return source == T_SOURCE_BUS || source == HOLD;
}

// An omitted resolution never conflicts. The window's value is one higher than the command's: a
// window value of 4 agrees with a requested 3. The subtraction is done in floating point, so a
// window value of 0 gives -1 and does not wrap.
bool resolutionDiffers(const ScpiMeasRequest& r) {
    return r.par2type != SE_DATA_DEFAULT && r.resolution != Qzl_Float64(r.windowResolution) - 1;
}

// Expression and relative state changed with the window's settings-change
// handling held off; a refused expression is returned.
Qzl_Happening applyChoice(const ScpiMeasRequest& r, window_t w, const ScpiSourceChoice& choice,
                          Qzl_Boolean relative) {
    window_tag* win = scpi_window(w);
    // Both ways out below set the flag back to 1. A return added in between must do the same, or
    // the window stays with its settings-change handling off.
    win->settChangeEnabled = 0;
    if (choice.funcChg) {
        Qzl_Happening hap = scpi_applyExpression(r.istate, r.subop, w, choice.expr);
        if (hap != hap_OK) {
            win->settChangeEnabled = 1;
            return hap;
        }
    }
    // Reached only once the expression is accepted or needs no change, so a refused expression
    // leaves the relative state as it was.
    scpi_followRelative(w, r.windowRelative, relative);
    win->settChangeEnabled = 1;
    return hap_OK;
}

// The conflict and deadlock checks come before applyChoice, so a query they refuse has not yet
// changed the window's expression or relative state.
Qzl_Happening readOne(const ScpiMeasRequest& r, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    // The expected value is compared exactly, and only when the command gave one.
    if ((r.par1type != SE_DATA_DEFAULT && r.expected != r.windowExpected) || resolutionDiffers(r))
        return HAP_SETTINGS_CONFLICT;
    ScpiSourceChoice choice;
    hap = scpi_chooseOneChannel(w, r.windowFunction, r.par3type, r.list1, r.par4type, r.numberOfChannels, &choice);
    if (hap != hap_OK) return hap;
    // The choice counts channels from 1 and the channel routines from 0: a choice of 2 becomes
    // index 1.
    int channel = choice.first - 1;
    if (waitsOnBus(r, channel)) return HAP_TRIG_DEADLOCK;
    applyChoice(r, w, choice, relative);
    // A USB sensor's reading is taken first, by a routine that depends on the channel's running
    // speed. If it fails, the query ends before scpi_read.
    if (scpi_hasUsbSensor(channel)) {
        if (scpi_channel(channel)->speed == S_FAST_SPEED) {
            hap = formatMeasScpiFastMode_usbSensor(Qzl_UInt8(channel), r.par1type, r.par2type, r.expected,
                                                   r.resolution, kReadText);
        } else {
            hap = scpi_usbReading(choice.first, r.par1type, r, kReadText, false);
        }
        if (hap != hap_OK) return hap;
    }
    return scpi_read(r.scpi, w, r.resp);
}

Qzl_Happening readPair(const ScpiMeasRequest& r, bool ratio, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    // The conflict is noted here but returned after the trigger test, so a query with both faults
    // answers HAP_TRIG_DEADLOCK. The channel choice is skipped meanwhile and stays unused.
    bool conflict = resolutionDiffers(r);
    ScpiSourceChoice choice;
    if (!conflict) {
        hap = scpi_chooseChannelPair(w, r.windowFunction, ratio, SCPI_PAIR_KEEP_FUNCTION, r.par3type, r.list1,
                                     r.par4type, r.list2, r.numberOfChannels, &choice);
        if (hap != hap_OK) return hap;
    }
    if (waitsOnBus(r, CHANNEL_A) && waitsOnBus(r, CHANNEL_B)) return HAP_TRIG_DEADLOCK;
    if (conflict) return HAP_SETTINGS_CONFLICT;
    hap = applyChoice(r, w, choice, relative);
    if (hap != hap_OK) return hap;
    // SE_DATA_DEFAULT in place of the expected value's type presents that value as omitted.
    hap = scpi_usbReading(choice.first, SE_DATA_DEFAULT, r, kReadText, false);
    // A pair that names one channel twice, such as (@1),(@1), is read once.
    if (hap == hap_OK && choice.second != choice.first)
        hap = scpi_usbReading(choice.second, SE_DATA_DEFAULT, r, kReadText, false);
    if (hap != hap_OK) return hap;
    return scpi_read(r.scpi, w, r.resp);
}

}  // namespace

#define READ_PARAMS                                                                                               \
    Qzl_IntAlignStruct *subop, Se_DataType par1type, Se_DataType par2type, Se_DataType par3type,                 \
        Se_DataType par4type, Qzl_Float64 par1data, Qzl_Float64 par2data, char *par3data, char *par4data,        \
        Qzl_Float64 *resp1data, Is_Handle handle_istate, Scpi_Handle *handle_scpi,                               \
        Qzl_GenericEnum istIndexed_function, Qzl_UInt8 ist_number_of_channels,                                   \
        Qzl_Float64 istIndexed_expected_value, Qzl_UInt16 istIndexed_disp_wind_res_uint16,                       \
        Qzl_Boolean istIndexed_calc_rel_state
// The request is filled by position, so the entries must keep the member order of ScpiMeasRequest.
// Swapping two of one type, such as par1type and par2type, would still compile.
#define READ_REQUEST                                                                                               \
    ScpiMeasRequest {                                                                                              \
        subop, handle_istate, handle_scpi, ist_number_of_channels, istIndexed_expected_value,                      \
            istIndexed_disp_wind_res_uint16, istIndexed_calc_rel_state, function_t(istIndexed_function), par1type, \
            par2type, par3type, par4type, par1data, par2data, par3data, par4data, resp1data                        \
    }

// The six entry points share one signature and differ in two choices: one channel, difference or
// ratio, and the relative state asked for (0 or 1).
Qzl_Happening read_scal_pow_ac_q(READ_PARAMS) { return readOne(READ_REQUEST, 0); }
Qzl_Happening read_scal_pow_ac_q_rel(READ_PARAMS) { return readOne(READ_REQUEST, 1); }
Qzl_Happening read_scal_pow_ac_q_diff(READ_PARAMS) { return readPair(READ_REQUEST, false, 0); }
Qzl_Happening read_scal_pow_ac_q_diff_rel(READ_PARAMS) { return readPair(READ_REQUEST, false, 1); }
Qzl_Happening read_scal_pow_ac_q_rat(READ_PARAMS) { return readPair(READ_REQUEST, true, 0); }
Qzl_Happening read_scal_pow_ac_q_rat_rel(READ_PARAMS) { return readPair(READ_REQUEST, true, 1); }
