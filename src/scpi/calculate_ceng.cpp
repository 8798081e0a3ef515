// CALCulate handlers of the measurement windows: the math expression that
// chooses a window's function, the display gain, the relative reference, what
// each feed measures, the peak-hold reset and the min/max hold.  Window n of
// CALCulate<n> is measurement window n - 1; a suffix outside 1..4 is refused
// before anything is read or written.
#include "src/scpi/calculate_ceng.h"

#include <cstring>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/display/dataentry_windows.h"
#include "src/scpi/panel_services.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// Indexed by function_t; the two markers never match and are not listed.
const char* const calc_math_expressions[NUMBER_OF_FUNCTIONS] = {
    "(SENS1)", "(SENS2)", "(SENS3)", "(SENS4)", "DUMMY",
    "(SENS1/SENS1)", "(SENS2/SENS2)", "(SENS3/SENS3)", "(SENS4/SENS4)",
    "(SENS1-SENS1)", "(SENS2-SENS2)", "(SENS3-SENS3)", "(SENS4-SENS4)", "DUMMY",
    "(SENS1/SENS2)", "(SENS1/SENS3)", "(SENS1/SENS4)", "(SENS2/SENS1)", "(SENS2/SENS3)", "(SENS2/SENS4)",
    "(SENS1-SENS2)", "(SENS1-SENS3)", "(SENS1-SENS4)", "(SENS2-SENS1)", "(SENS2-SENS3)", "(SENS2-SENS4)",
    "(SENS3/SENS1)", "(SENS3/SENS2)", "(SENS3/SENS4)", "(SENS4/SENS1)", "(SENS4/SENS2)", "(SENS4/SENS3)",
    "(SENS3-SENS1)", "(SENS3-SENS2)", "(SENS3-SENS4)", "(SENS4-SENS1)", "(SENS4-SENS2)", "(SENS4-SENS3)"};

// The limit applies to the text as received, blanks included. The longest table entries, such as
// "(SENS1/SENS2)", have 13 characters, which leaves room for two blanks.
constexpr std::size_t LONGEST_EXPRESSION = 15;
constexpr std::size_t EXPRESSION_STATE_SIZE = 31;  // the stored text: 30 characters and the end

bool isWindowIndex(int w) { return scpi_isWindow(w); }

// Tells the calculation that window w has new settings. Before the calculation object exists the
// call does nothing, so handlers need no check of their own.
void settingsChanged(window_t w) {
    if (calculate != nullptr) calculate->settingsChange(calculate, w);
}

// A block answer built in the task's response buffer.
void blockAnswer(Qzl_Block* resp, std::size_t length) {
    // The answer points into the shared response buffer instead of holding a copy, so the buffer
    // must stay unchanged until the answer has been used. The count leaves out the terminating
    // zero.
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp->count = Qzl_Int32(length);
}

// The channel whose rate decides the gain and the limit test: B for the
// functions of channel B alone, A for every other.
channel_t rateChannel(Qzl_GenericEnum function) {
    return function == FUNCTION_B || function == FUNCTION_B_OVER_B || function == FUNCTION_B_MINUS_B ? CHANNEL_B
                                                                                                      : CHANNEL_A;
}

// The ratios lie in three separate runs of function_t, with differences between them: table
// positions 5 to 8, 14 to 19 and 26 to 31. The range tests depend on that order, so a function
// inserted into the enumeration must be checked against them as well as against the expression
// table.
bool isRatioFunction(int f) {
    return (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_OVER_D) || (f >= FUNCTION_A_OVER_B && f <= FUNCTION_B_OVER_D) ||
           (f >= FUNCTION_C_OVER_A && f <= FUNCTION_D_OVER_C);
}

void writeExpression(window_t w, const char* text) {
    char buffer[EXPRESSION_STATE_SIZE] = {};
    // Copying one character less than the zeroed buffer holds keeps the last byte zero, so a
    // longer text is cut to 30 characters and still ends properly.
    std::strncpy(buffer, text, EXPRESSION_STATE_SIZE - 1);
    IstSafeWrite(IST_calc_math_expr, buffer, w, QZL_TYPE_STRING);
}

}  // namespace

// ---- math expression ----------------------------------------------------------------------------------

Qzl_Happening calc_math_expr(const char* text, function_t* function) {
    // This length check is what bounds the copy below: at most 15 characters reach the 16-byte
    // buffer, and its zero fill supplies the end.
    if (text == nullptr || std::strlen(text) > LONGEST_EXPRESSION) return hap_illegalParmValue;
    char compact[LONGEST_EXPRESSION + 1] = {};
    std::size_t n = 0;
    // Blanks are dropped wherever they stand; other white space is kept and so prevents a match.
    // For example "(SENS1 / SENS2)", exactly 15 characters long, becomes "(SENS1/SENS2)" and
    // matches position 14.
    for (const char* p = text; *p != '\0'; ++p)
        if (*p != ' ') compact[n++] = *p;
    for (int f = 0; f < NUMBER_OF_FUNCTIONS; ++f) {
        // The markers are passed over before the comparison, so the text "DUMMY" cannot choose a
        // function.
        if (!isWindowFunction(f)) continue;
        if (std::strcmp(compact, calc_math_expressions[f]) == 0) {
            *function = function_t(f);
            return hap_OK;
        }
    }
    // The caller's function is left untouched on refusal, since it is assigned at a match alone.
    return hap_illegalParmValue;
}

// A code that is not a window function gives an empty text, and the table is not indexed with it.
void calc_math_expr_forFunction(function_t function, char* text) {
    std::strcpy(text, isWindowFunction(function) ? calc_math_expressions[function] : "");
}

void calc_math_expr_update_forFunction(function_t function, window_t window) {
    // Both numbers are checked first because one indexes the table and the other the stored state.
    // A refused expression command comes through here to put back the text of the function still
    // in force.
    if (function < 0 || function >= NUMBER_OF_FUNCTIONS || !isWindowIndex(window)) return;
    writeExpression(window, calc_math_expressions[function]);
}

// Writes without a size check, so the caller must provide the room. With all entries except the
// two markers listed, that is 4 texts of 7 characters, 32 of 13, 35 separators of 3 and the 2
// outer quotes: 28 + 416 + 105 + 2 = 551 characters, plus the terminating zero.
std::size_t calc_math_expr_cat(char* text) {
    std::size_t n = 0;
    text[n++] = '"';
    for (int f = 0; f < NUMBER_OF_FUNCTIONS; ++f) {
        if (!isWindowFunction(f)) continue;
        // After the opening quote n is 1, so a larger n means that an entry has already been
        // written. The separator closes that entry's quote, adds the comma and opens the next
        // quote.
        if (n > 1) {
            std::memcpy(text + n, "\",\"", 3);
            n += 3;
        }
        std::size_t len = std::strlen(calc_math_expressions[f]);
        std::memcpy(text + n, calc_math_expressions[f], len);
        n += len;
    }
    text[n++] = '"';
    text[n] = '\0';
    return n;
}

namespace {

// Feed 1 (or else feed 2) of a window back to average when its channel
// measures in CW mode; one request at most.
void averageOnCwChannels(window_t w, channel_t first, const channel_t* second) {
    // A null second stands for a function that uses feed 1 alone. Feed 2 is examined only when
    // feed 1 needs no change. The channels are those of the new function, while the measurement
    // modes are the ones the window's feeds have now.
    if (!scpi_channelInPeakMode(first) && scpi_windowFeed(w, FEED1).measMode != AVERAGE) {
        scpi_calcMeasModeChangeReq(w, FEED1, AVERAGE);
    } else if (second != nullptr && !scpi_channelInPeakMode(*second) && scpi_windowFeed(w, FEED2).measMode != AVERAGE) {
        scpi_calcMeasModeChangeReq(w, FEED2, AVERAGE);
    }
}

}  // namespace

// Takes the expression from the stored state, not from a parameter: the text is read back, parsed
// and then either carried out or replaced. IST_function is written only after acceptance, so until
// then it still names the function to return to.
Qzl_Happening calc_math_expr_c(Is_Handle, Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const window_t window = window_t(w);
    const function_t previous = function_t(istReadEnum(IST_function, w));
    char text[EXPRESSION_STATE_SIZE] = {};
    // Without a state handle the buffer stays empty, matches no expression, and the command ends
    // as an illegal parameter.
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_calc_math_expr, text, w, QZL_TYPE_STRING);
    text[EXPRESSION_STATE_SIZE - 1] = '\0';
    function_t function = FUNCTION_A;
    Qzl_Happening hap = calc_math_expr(text, &function);
    // Functions beyond END_SINGLE_FUNCTIONS also need the consent of
    // scpi_allowCombinationFunction, whose error becomes the answer of the command.
    if (hap == hap_OK && function > END_SINGLE_FUNCTIONS) hap = scpi_allowCombinationFunction(window, function);
    if (hap != hap_OK) {
        // The stored text is set back to the previous function's expression, so that text and
        // function agree again after a refusal.
        calc_math_expr_update_forFunction(previous, window);
        return hap;
    }
    channel_t first = CHANNEL_A, second = CHANNEL_A;
    functionChannels(function, &first, &second);
    // The functions up to FUNCTION_D use one feed, so the stored channel of feed 2 is left as it
    // was.
    if (function <= FUNCTION_D) {
        averageOnCwChannels(window, first, nullptr);
        IstSafeWriteEnum(IST_function, function, w);
        // Feed states hold two entries per window, feed 1 at 2 * w and feed 2 at 2 * w + 1.
        // CALCulate2, window index 1, therefore uses entries 2 and 3.
        IstSafeWriteEnum(IST_calc_feedChannel, first, 2 * w);
    } else {
        // An expression such as "(SENS1/SENS1)" puts both feeds on the same channel.
        if (isOneChannelFunction(function)) second = first;
        averageOnCwChannels(window, first, &second);
        IstSafeWriteEnum(IST_function, function, w);
        IstSafeWriteEnum(IST_calc_feedChannel, first, 2 * w);
        IstSafeWriteEnum(IST_calc_feedChannel, second, 2 * w + 1);
    }
    // These two calls come after the function and feed channels are stored, because the first is
    // given just the window number and has to find the new selection in the state.
    measSelectWnd_updateISTs(window);
    inputSelectRequest(function, window);
    return hap_OK;
}

// Answers the text within double quotes: "(SENS1)" gives 9 characters, the terminating zero not
// counted. A code that is not a window function gives the two quotes alone.
Qzl_Happening calc_math_expr_q(Qzl_GenericEnum istIndexed_function, Qzl_Block* resp1data) {
    const char* text = isWindowFunction(istIndexed_function) ? calc_math_expressions[istIndexed_function] : "";
    std::size_t n = std::strlen(text);
    scpi_resp_str[0] = '"';
    std::memcpy(scpi_resp_str + 1, text, n);
    scpi_resp_str[n + 1] = '"';
    scpi_resp_str[n + 2] = '\0';
    blockAnswer(resp1data, n + 2);
    return hap_OK;
}

// The catalog is built directly in the response buffer, which must therefore hold the whole list
// and its terminating zero.
Qzl_Happening calc_math_expr_cat_q(Qzl_Block* resp1data) {
    blockAnswer(resp1data, calc_math_expr_cat(scpi_resp_str));
    return hap_OK;
}

// ---- gain -----------------------------------------------------------------------------------------------

Qzl_Happening calc_gain_state_c(Is_Handle, Qzl_Boolean istIndexed_calc_gain_state, Qzl_GenericEnum istIndexed_function,
                                Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The new state is already stored when the handler runs, so a refusal has to undo it.
    // Switching the gain off is not subject to the speed check.
    if (istIndexed_calc_gain_state && scpi_channelAtFastSpeed(rateChannel(istIndexed_function))) {
        // Refused: the state goes back off so that it agrees with the measurement.
        IstSafeWriteBool(IST_calc_gain_state, 0, w);
        return HAP_SETTINGS_CONFLICT;
    }
    infoWindowUpdate(IST_calc_gain_state);
    settingsChanged(window_t(w));
    return hap_OK;
}

Qzl_Happening calc_gain_mag_c(Qzl_Float64 par1data, Is_Handle handle_istate, Qzl_Float64 istIndexed_calc_gain_mag,
                              Qzl_GenericEnum istIndexed_function, Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The gain is switched on only when the stored magnitude is exactly the parameter sent.
    // Otherwise the command ends here without an error and the state stays as it was.
    if (par1data != istIndexed_calc_gain_mag) return hap_OK;
    // The state is set on first and then submitted to the state handler, which takes it back off
    // at fast speed. In that case the conflict is returned, but the new magnitude stays stored.
    IstSafeWriteBool(IST_calc_gain_state, 1, w);
    Qzl_Happening hap = calc_gain_state_c(handle_istate, 1, istIndexed_function, subop);
    // Needed for the refused case too, where the state handler returns before it reports the
    // change.
    settingsChanged(window_t(w));
    return hap;
}

Qzl_Happening calc_gain_mag_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_calc_gain_mag,
                              Qzl_Float64 istIndexed_calc_gain_mag_min, Qzl_Float64 istIndexed_calc_gain_mag_max,
                              Qzl_IntAlignStruct* subop) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_calc_gain_mag, istIndexed_calc_gain_mag_min,
                                   istIndexed_calc_gain_mag_max);
    return hap_OK;
}

Qzl_Happening calc_gain_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_calc_gain_state,
                                Qzl_IntAlignStruct* subop) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_calc_gain_state;
    return hap_OK;
}

// ---- relative -------------------------------------------------------------------------------------------

Qzl_Happening calc_rel_state_c(Is_Handle, Qzl_Boolean istIndexed_calc_rel_state, Qzl_GenericEnum istIndexed_function,
                               Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const window_t window = window_t(w);
    const bool on = istIndexed_calc_rel_state != 0;
    const Qzl_GenericEnum units = istReadEnum(IST_meas_units, w, DBM);
    const feedData_t feed1 = scpi_windowFeed(window, FEED1), feed2 = scpi_windowFeed(window, FEED2);
    bool fast = scpi_channelAtFastSpeed(feed1.channel);
    // The second feed's speed matters only for functions beyond END_SINGLE_FUNCTIONS; for the
    // others its stored channel is ignored.
    if (istIndexed_function > END_SINGLE_FUNCTIONS) fast = fast || scpi_channelAtFastSpeed(feed2.channel);
    if (on && fast) {
        // Refused: the state goes back off so that it agrees with the measurement.
        IstSafeWriteBool(IST_calc_rel_state, 0, w);
        return HAP_SETTINGS_CONFLICT;
    }
    UpdateWindowItem(window, RELATIVE_UPDATE);
    // Decides whether the window shows a ratio or a power: relative on, feed 1 measuring peak to
    // average, or a ratio function each suffice. With watts, "(SENS1/SENS2)" gives percent even
    // with relative off, while "(SENS1)" in average mode gives watts. With other units the same
    // cases give dB and dBm.
    const bool ratio = on || istReadEnum(IST_calc_measMode, 2 * w) == PEAK_TO_AVERAGE ||
                       isRatioFunction(istIndexed_function);
    fpUnits_t key;
    if (units == WATTS) {
        key = ratio ? FP_PERCENT : FP_WATTS;
    } else {
        key = ratio ? FP_DB : FP_DBM;
        // Whatever was stored other than watts is written as dBm, so the stored units match the
        // key chosen.
        IstSafeWriteEnum(IST_meas_units, DBM, w);
    }
    fpanel_unitsKeyPressed(key, afHandle, AFUN_fpUnits, AFUN_anaMax, window);
    settingsChanged(window);
    return hap_OK;
}

Qzl_Happening calc_rel_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_calc_rel_state,
                               Qzl_IntAlignStruct* subop) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_calc_rel_state;
    return hap_OK;
}

// ONCE takes the present measurement, as it was before the relative calculation, as the new
// reference and switches relative on. OFF is accepted and changes nothing; ON is refused.
Qzl_Happening calc_rel_mag_auto_c(Qzl_GenericEnum par1data, Is_Handle handle_istate,
                                  Qzl_Float64 istIndexed_preRel_measurement, Qzl_GenericEnum istIndexed_function,
                                  Qzl_IntAlignStruct* subop) {
    enum { AUTO_OFF = 0, AUTO_ON = 1, AUTO_ONCE = 2 };
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (par1data == AUTO_OFF) return hap_OK;
    if (par1data != AUTO_ONCE) return hap_illegalParmValue;
    const window_t window = window_t(w);
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        // The feeds serve as the answer when the window object does not exist. When it does, its
        // own answer replaces this one.
        bool attached = scpi_windowFeed(window, FEED1).channel == c ||
                        (istIndexed_function > END_SINGLE_FUNCTIONS && scpi_windowFeed(window, FEED2).channel == c);
        if (calculate != nullptr && calculate->windows[w] != nullptr)
            attached = calculate->windows[w]->isChannelAttached(calculate->windows[w], c);
        // Both channels are checked before anything is written, so a missing sensor leaves the old
        // reference and state in place.
        if (attached && !scpi_channelHasSensor(c)) return HAP_HARDWARE_MISSING;
    }
    // The reference is stored before the state goes on, so relative does not start with the old
    // reference. If the state handler then refuses because of the speed, relative goes off but the
    // new reference remains.
    IstSafeWriteFloat64(IST_calc_rel_mag_watts, istIndexed_preRel_measurement, w);
    IstSafeWriteBool(IST_calc_rel_state, 1, w);
    Qzl_Happening hap = calc_rel_state_c(handle_istate, 1, istIndexed_function, subop);
    settingsChanged(window);
    return hap;
}

// The answer is 0 for every window, since ONCE acts at once and leaves no automatic mode behind.
Qzl_Happening calc_rel_mag_auto_q(Qzl_Boolean* resp1data, Qzl_IntAlignStruct* subop) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = 0;
    return hap_OK;
}

// ---- feeds ------------------------------------------------------------------------------------------------

namespace {

// Suffix 0 of the header is the window and suffix 1 the feed. Both outputs are written only when
// both suffixes are valid, so callers must not use them after false.
bool feedSuffixes(const Qzl_IntAlignStruct* subop, window_t* window, windowFeed_t* feed) {
    const int w = scpi_suffixIndex(subop), f = scpi_suffixIndex(subop, 1);
    if (!isWindowIndex(w) || (f != FEED1 && f != FEED2)) return false;
    *window = window_t(w);
    *feed = windowFeed_t(f);
    return true;
}

}  // namespace

Qzl_Happening calc_feed_c(Qzl_IntAlignStruct* subop, Is_Handle, char* par1data) {
    window_t window;
    windowFeed_t feed;
    if (!feedSuffixes(subop, &window, &feed)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // An empty expression hides the window's measurement; no sensor is needed for that.
    if (par1data == nullptr || par1data[0] == '\0') {
        display_hideMeasurement(window);
        return hap_OK;
    }
    measMode_t mode = AVERAGE;
    Qzl_UInt8 gate = 0;
    Qzl_Happening hap = scpi_calcFeedExpr(par1data, &mode, &gate);
    if (hap != hap_OK) return hap;
    // The expression chooses the measurement and the gate. The channel stays the one already
    // assigned to this feed by the window's function.
    const channel_t channel = scpi_windowFeed(window, feed).channel;
    if (!scpi_channelHasSensor(channel)) return HAP_HARDWARE_MISSING;
    // A gate number of 0 means that the expression named no gate. Any other needs a real trigger
    // source on the channel.
    if (gate != 0 && !scpi_isRealTrigSource(channel)) return HAP_SETTINGS_CONFLICT;
    // The mode change comes before the gate is stored, so if it is refused the previous gate
    // number is kept.
    hap = scpi_calcMeasModeChangeReq(window, feed, mode);
    if (hap != hap_OK) return hap;
    if (gate != 0) {
        // The gate number uses the same layout of two entries per window: window index 2 with feed
        // index 1 gives entry 5. It is stored before the window object is told of the change.
        IstSafeWriteUint8(IST_calc_gateNumber, gate, 2 * window + feed);
        if (calculate != nullptr && calculate->windows[window] != nullptr)
            calculate->windows[window]->gateNumberChange(calculate->windows[window], feed);
    }
    settingsChanged(window);
    return hap_OK;
}

Qzl_Happening calc_feed_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    window_t window;
    windowFeed_t feed;
    if (!feedSuffixes(subop, &window, &feed)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const feedData_t data = scpi_windowFeed(window, feed);
    // Without a real trigger source the gate is left out of the answer, although its number stays
    // stored.
    const Qzl_UInt8 gate = scpi_isRealTrigSource(data.channel) ? data.gateNumber : 0;
    const char* text = scpi_getFeedExpr(data.measMode, gate);
    std::size_t n = std::strlen(text);
    // The terminating zero is copied as well but not counted. This answer gets no quotes, unlike
    // that of the math expression.
    std::memcpy(scpi_resp_str, text, n + 1);
    blockAnswer(resp1data, n);
    return hap_OK;
}

// ---- peak hold and min/max hold --------------------------------------------------------------------------

namespace {

// Checks the sensor before the settings, so an unsuitable sensor is reported as missing hardware
// even when the mode or trigger would conflict as well. The data is marked invalid before the
// event is sent, and the call returns only after scpi_sendEventToChannelAndWait does.
Qzl_Happening clearPeakHold(channel_t channel) {
    Channel* c = scpi_channel(channel);
    if (c == nullptr || c->sensor == nullptr || c->sensor->type.series != T_SERIES ||
        (c->sensor->type.type != WEXEL && c->sensor->type.type != DORRIT))
        return HAP_HARDWARE_MISSING;
    const trigger_source_t source = trigger_getTriggerSource(channel);
    if (c->mode == CW_MODE || source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal)
        return HAP_SETTINGS_CONFLICT;
    c->dataValidChange(0);
    scpi_sendEventToChannelAndWait(c, TRIGGER_PARAM_EVENT);
    return hap_OK;
}

}  // namespace

Qzl_Happening calc_phold_clear(Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const window_t window = window_t(w);
    Qzl_Happening result = clearPeakHold(scpi_windowFeed(window, FEED1).channel);
    if (isTwoChannelFunction(scpi_windowFunction(window))) {
        // The second channel is cleared even if the first was refused. Its error replaces the
        // first one, while its success leaves the first error standing: missing hardware followed
        // by a conflict answers the conflict.
        Qzl_Happening second = clearPeakHold(scpi_windowFeed(window, FEED2).channel);
        if (second != hap_OK) result = second;
    }
    return result;
}

Qzl_Happening calc_hold_c(Is_Handle handle_istate, Qzl_GenericEnum par1data, Qzl_IntAlignStruct* subop) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The range test relies on HOLD_OFF and HOLD_MAX being the lowest and highest hold codes.
    // Other values are refused before measHold_c is called.
    if (par1data < HOLD_OFF || par1data > HOLD_MAX) return hap_illegalParmValue;
    measHold_c(handle_istate, par1data, subop);
    return hap_OK;
}

Qzl_Happening calc_hold_q(Qzl_GenericEnum* respdata, Is_Handle, Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *respdata = istReadEnum(IST_meas_hold, w);
    return hap_OK;
}
