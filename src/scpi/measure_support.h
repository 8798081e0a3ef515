// What the measurement handlers (CONFigure, FETCh?, READ?, MEASure?,
// INITiate, ABORt) share besides the measurement sequence: the channel and
// window a number names, checked before use, and the services of the window
// settings they apply (relative state, expression, resolution, display).
#pragma once

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi.h"
#include "src/meas/calculate.h"

struct window_tag;

// The channel record of A..D, or null (number outside, or not made yet).
Channel* scpi_channel(int index);
// A sensor record whose series is not NO_SENSOR.
bool scpi_hasSensor(const Channel* c);
// Channel C or D holding a USB sensor.
bool scpi_hasUsbSensor(int index);
// The calculation's window 0..3, or null.
window_tag* scpi_window(int index);
// IST_trig_source of the channel is INTernal1, INTernal2, EXTernal or INTernal.
bool scpi_isSignalSourceChannel(int index);

// The window's choice of channels from the source lists of a one-channel or
// a two-channel form.  Channels are numbered 1..4 (0: none chosen); when the
// window's function must change, funcChg is set and expr holds the new
// expression ("(SENS2)", "(SENS1-SENS3)").
struct ScpiSourceChoice {
    Qzl_Int8 first = 0, second = 0;
    Qzl_Boolean funcChg = 0;
    char expr[32] = {};
};
// One channel: list 1 names it; without one, a single-channel function keeps
// its channel and any other function gives the window's own (n for window n).
// A second list, or a list naming no channel, is hap_illegalParmValue.
Qzl_Happening scpi_chooseOneChannel(window_t window, function_t function, Se_DataType par3type,
                                    const char* par3data, Se_DataType par4type, int numberOfChannels,
                                    ScpiSourceChoice* choice);
// How a two-channel form without lists treats a window already showing a
// function of its family: CONFigure and FETCh? make it the family default
// (a feed on C or D kept, else A first and B second); MEASure? and READ?
// keep it.
enum ScpiPairDefault { SCPI_PAIR_FAMILY_DEFAULT, SCPI_PAIR_KEEP_FUNCTION };
// Two channels: both lists or neither (one alone is hap_tooFewParameters);
// without lists, windows 1 and 2 take A and B, windows 3 and 4 C and D.
Qzl_Happening scpi_chooseChannelPair(window_t window, function_t function, bool ratio, ScpiPairDefault rule,
                                     Se_DataType par3type, const char* par3data, Se_DataType par4type,
                                     const char* par4data, int numberOfChannels, ScpiSourceChoice* choice);
// Writes the chosen expression into IST_calc_math_expr of the window and
// applies it; the expression handler's result.
Qzl_Happening scpi_applyExpression(Is_Handle handle_istate, Qzl_IntAlignStruct* subop, window_t window,
                                   const char* expr);
// The window's relative state, set when it differs from the form's; true
// when it changed.
bool scpi_followRelative(window_t window, Qzl_Boolean present, Qzl_Boolean wanted);
// Resolution DEF keeps the window's (setting 1..4 back to the index 0..3).
Qzl_Float64 scpi_resolutionIndex(Se_DataType par2type, Qzl_Float64 par2data, Qzl_UInt16 windowResolution);
// Expected value: DEF is no change, anything else is written; true when written.
bool scpi_takeExpectedValue(window_t window, Se_DataType par1type, Qzl_Float64 par1data);

// What the stubs of CONFigure, FETCh?, READ? and MEASure? pass, gathered.
struct ScpiMeasRequest {
    Qzl_IntAlignStruct* subop;
    Is_Handle istate;
    Scpi_Handle* scpi;
    int numberOfChannels;
    Qzl_Float64 windowExpected;
    Qzl_UInt16 windowResolution;
    Qzl_Boolean windowRelative;
    function_t windowFunction;
    Se_DataType par1type, par2type, par3type, par4type;
    Qzl_Float64 expected, resolution;  // watts or ratio; index 0..3
    const char* list1;
    const char* list2;
    Qzl_Float64* resp;
};
// The window of the request's suffix, -114 outside 1..4; -310 while the
// calculation is not made.
Qzl_Happening scpi_requestWindow(const ScpiMeasRequest& r, window_t* window);
// Asks the USB sensor of channel 1..4 (when it is one) for its reading with
// cmd ("FETCH?", "READ?", "MEAS?") and hands the reading to the channel.
// hap_OK when the channel holds no USB sensor.  `posted` (when given) is set
// when the reading went to the channel's task as a new measurement.
Qzl_Happening scpi_usbReading(Qzl_Int8 channel, Se_DataType par1type, const ScpiMeasRequest& r, const char* cmd,
                              bool postToChannel, bool* posted = nullptr);
