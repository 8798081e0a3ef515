// The source lists of CONFigure, FETCh?, READ? and MEASure?: which channel or
// pair of channels a window is to measure, and the window settings that
// follow (expression, relative state, resolution, expected value).
#include <cstdio>
#include <cstring>

#include "include/ist_safe_write.h"
#include "src/meas/calculate.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/scpi/result_format.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// The bounds are function_t values as plain ints, so reordering that enum breaks both tests. The
// families alternate: 5 to 8 are ratios and 9 to 12 differences, and so on up to 37; 13 is in
// neither.
bool isRatio(int f) { return (f >= 5 && f <= 8) || (f >= 14 && f <= 19) || (f >= 26 && f <= 31); }
bool isDifference(int f) { return (f >= 9 && f <= 12) || (f >= 20 && f <= 25) || (f >= 32 && f <= 37); }

// The channels (1..4) of a ratio or difference function's two feeds.
void functionPair(function_t f, Qzl_Int8* first, Qzl_Int8* second) {
    channel_t a = CHANNEL_A, b = CHANNEL_A;
    functionChannels(f, &a, &b);
    // A single-channel function has no second feed, so the first is repeated: channel 2 alone
    // gives the pair 2, 2.
    if (!isTwoChannelFunction(f)) b = a;
    *first = Qzl_Int8(a + 1);
    *second = Qzl_Int8(b + 1);
}

}  // namespace

// Sets funcChg and expr only when the window's function has to change, so the caller must
// initialise both. A refused parameter leaves choice untouched.
Qzl_Happening scpi_chooseOneChannel(window_t window, function_t function, Se_DataType par3type,
                                    const char* par3data, Se_DataType par4type, int numberOfChannels,
                                    ScpiSourceChoice* choice) {
    if (par4type != SE_DATA_DEFAULT) return hap_illegalParmValue;
    Qzl_Int8 entry = 0;
    Qzl_Happening hap = Parse_ChannelList(par3data, par3type, &entry, numberOfChannels);
    if (hap != hap_OK) return hap;
    // Entry 0 means that no channel was named. A single-channel function then keeps its own
    // channel; otherwise the window's number decides, so window 1 gives channel 2.
    if (entry == 0) entry = Qzl_Int8(function < END_SINGLE_FUNCTIONS ? function + 1 : window + 1);
    choice->first = entry;
    // Single-channel functions are numbered like the channels, but from 0: entry 3 matches
    // function 2 and changes nothing, while with function 0 it writes "(SENS3)".
    if (function != function_t(entry - 1)) {
        std::snprintf(choice->expr, sizeof choice->expr, "(SENS%d)", entry);
        choice->funcChg = 1;
    }
    return hap_OK;
}

Qzl_Happening scpi_chooseChannelPair(window_t window, function_t function, bool ratio, ScpiPairDefault rule,
                                     Se_DataType par3type, const char* par3data, Se_DataType par4type,
                                     const char* par4data, int numberOfChannels, ScpiSourceChoice* choice) {
    Qzl_Int8 first = 0, second = 0;
    if (Parse_ChannelList(par3data, par3type, &first, numberOfChannels) != hap_OK ||
        Parse_ChannelList(par4data, par4type, &second, numberOfChannels) != hap_OK) {
        return hap_illegalParmValue;
    }
    // The two channels must be given together or both be left out.
    if ((first == 0) != (second == 0)) return hap_tooFewParameters;
    if (first == 0) {
        bool inFamily = ratio ? isRatio(function) : isDifference(function);
        if (inFamily) {
            functionPair(function, &first, &second);
            // This rule puts channels 1 and 2 back in their standard places but keeps 3 and 4: the
            // pair 2, 1 becomes 1, 2, while 4, 3 stays.
            if (rule == SCPI_PAIR_FAMILY_DEFAULT) {
                if (first < 3) first = 1;
                if (second < 3) second = 2;
            }
        } else {
            first = window < UPPER_BOTTOM_WINDOW ? 1 : 3;
            second = Qzl_Int8(first + 1);
        }
    }
    choice->first = first;
    choice->second = second;
    if (ratio) conf_ratioScpi_functionChange_check(first, second, function, &choice->funcChg, choice->expr);
    else conf_diffScpi_functionChange_check(first, second, function, &choice->funcChg, choice->expr);
    return hap_OK;
}

// The text has to be stored before calc_math_expr_c runs, since that call is given no expression.
// The local copy holds 31 characters at most; a longer expression is cut.
Qzl_Happening scpi_applyExpression(Is_Handle handle_istate, Qzl_IntAlignStruct* subop, window_t window,
                                   const char* expr) {
    if (handle_istate == nullptr) return hap_systemError;
    char text[32];
    std::snprintf(text, sizeof text, "%s", expr);
    handle_istate->safeWrite(handle_istate, IST_calc_math_expr, text, window, QZL_TYPE_STRING);
    return calc_math_expr_c(handle_istate, subop);
}

bool scpi_followRelative(window_t window, Qzl_Boolean present, Qzl_Boolean wanted) {
    if ((present != 0) == (wanted != 0)) return false;
    scpi_calc_rel_state(window, wanted);
    return true;
}

// An omitted resolution becomes the window's stored one less 1, so 3 gives 2.0; a given value
// passes through unchanged.
Qzl_Float64 scpi_resolutionIndex(Se_DataType par2type, Qzl_Float64 par2data, Qzl_UInt16 windowResolution) {
    return par2type == SE_DATA_DEFAULT ? Qzl_Float64(windowResolution) - 1 : par2data;
}

bool scpi_takeExpectedValue(window_t window, Se_DataType par1type, Qzl_Float64 par1data) {
    if (par1type == SE_DATA_DEFAULT) return false;
    IstSafeWriteFloat64(IST_expected_value, par1data, window);
    return true;
}

Qzl_Happening scpi_requestWindow(const ScpiMeasRequest& r, window_t* window) {
    // The header suffix counts from 1 and windows from 0. Without a subop the index is -1, which
    // the range test below refuses.
    int index = r.subop != nullptr ? r.subop->levelValues[0] - 1 : -1;
    if (index < UPPER_WINDOW || index > LOWER_BOTTOM_WINDOW) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (scpi_window(index) == nullptr) return hap_systemError;
    *window = window_t(index);
    return hap_OK;
}
