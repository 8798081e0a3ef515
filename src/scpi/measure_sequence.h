// The steps every remote measurement of one window goes through (CONFigure,
// FETCh?, READ?, MEASure?): prepare the window's channels, stop a channel's
// running measurement, wait for the window's next result (or stream the
// channel's buffered readings at the fast speed), restart and fetch; the
// function-change checks of a two-channel source list; and the texts that
// forward these commands to a USB sensor on channel C or D.
#pragma once

#include "include/channel.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi.h"
#include "src/meas/calculate.h"

struct window_tag;
struct HrScpiHandle;

// Limits of the waits, in seconds.
constexpr int SCPI_FETCH_SECONDS = 90;
constexpr int SCPI_ABORT_SECONDS = 60;
constexpr int SCPI_FAST_DATA_SECONDS = 90;
// USB-sensor answers, in ms.
constexpr uint32_t SCPI_USB_SETTING_MS = 8000;
constexpr uint32_t SCPI_USB_READING_MS = 65000;
constexpr int SCPI_USB_FAST_READINGS = 50;

// Leaves the window's channels in single-shot operation with a trigger source
// that needs no bus command, automatic delay and averaging, applies the
// resolution index (0..3) and, for a lone T-Series channel A or B whose
// expected value changed, the range that suits it.  Always hap_OK.
Qzl_Happening scpi_config(window_t win, Qzl_Boolean expectedValueChange, Qzl_Float64 resolution,
                          Qzl_Boolean settingsChange);
// Ends the channel's running measurement and waits (60 s) until it lets go.
Qzl_Happening scpi_abort(channel_t channel);
// The window's next valid result into *respdata, or at the fast speed (and
// in CW external-trigger mode) the channel's readings written to the output.
Qzl_Happening scpi_fetch(Scpi_Handle* handle_scpi, window_t win, Qzl_Float64* respdata);
// A fetch's limit for a result that is not triggered by a signal: 90 s in
// system clock ticks, at least 2.
int scpi_fetchLimitTicks();
// Aborts and initiates the window's channels, then fetches.
Qzl_Happening scpi_read(Scpi_Handle* handle_scpi, window_t win, Qzl_Float64* respdata);
// INITiate:CONTinuous of the channel, as the command sets it.
Qzl_Happening scpi_initContinuous(channel_t chan, Qzl_Boolean on);

// The window's channels of a function (A to D), in order; false for none.
bool scpi_functionUses(function_t function, channel_t channel);
// The zero-and-calibration text of a locked channel A or B, queued; the
// failure to return (HAP_DUMMY_HAPPENING), or hap_OK when not locked.
Qzl_Happening scpi_zeroCalGate(channel_t channel);

// A difference or ratio of the two channels (1..4): when the window's function
// is not already it, the expression ("(SENS1-SENS3)", "(SENS4/SENS2)") goes
// into calc_expr (30 characters at least) and *funcChg is set.
void conf_diffScpi_functionChange_check(Qzl_Int8 chanList1, Qzl_Int8 chanList2, function_t istFunc,
                                        Qzl_Boolean* funcChg, char* calc_expr);
void conf_ratioScpi_functionChange_check(Qzl_Int8 chanList1, Qzl_Int8 chanList2, function_t istFunc,
                                         Qzl_Boolean* funcChg, char* calc_expr);

// Texts to the USB sensor of channel chanNo (C or D), which is its own channel
// 1: "<cmd> <expected|DEF>,<resolution|DEF>,(@1)" sent without a reply; a
// measurement query with its reading in *retValue; a fast-mode query whose
// comma-separated readings fill the channel's fast-mode buffer.
Qzl_Happening formatConfScpi2Send_usbSensor(Qzl_UInt8 chanNo, Se_DataType par1type, Se_DataType par2type,
                                            Qzl_Float64 par1data, Qzl_Float64 par2data, const char* scpiCmdString);
Qzl_Happening formatMeasScpi2Send_usbSensor(Qzl_UInt8 chanNo, Se_DataType par1type, Se_DataType par2type,
                                            Qzl_Float64 par1data, Qzl_Float64 par2data, Qzl_Float64* retValue,
                                            const char* scpiCmdString);
Qzl_Happening formatMeasScpiFastMode_usbSensor(Qzl_UInt8 chanNo, Se_DataType par1type, Se_DataType par2type,
                                               Qzl_Float64 par1data, Qzl_Float64 par2data,
                                               const char* scpiCmdString);
// The measurement text of a query: "<cmd>", " <expected>" or " DEF" and
// ",<resolution>" as the numeric parameters give them (into text, size bytes).
void scpi_usbMeasText(char* text, size_t size, const char* scpiCmdString, Se_DataType par1type,
                      Se_DataType par2type, Qzl_Float64 par1data, Qzl_Float64 par2data);

// Fast-mode readout of the window (the branch of scpi_fetch).
Qzl_Happening scpi_fastReadout(Scpi_Handle* handle_scpi, window_t win, Qzl_GenericEnum units, channel_t channel,
                               bool cwExternal);
Qzl_Happening scpi_waitForFastDataAvailable(channel_t channel, window_tag* window);
Qzl_Boolean scpi_isFastDataValid(function_t function);
Qzl_Boolean scpi_fastMeasInProgress(function_t function);

// *TRG and the group execute trigger: the channels triggered as IST_getDoTrg
// or the channel trigger flags ask, then, when a window's fetch flag is set,
// the highest such window fetched into *respdata.
Qzl_Happening scpi_trg(Qzl_Float64* respdata, Is_Handle handle_istate, Qzl_Boolean ist_getDoTrg,
                       Scpi_Handle* handle_scpi, HrScpiHandle* handle_scpiHr);
