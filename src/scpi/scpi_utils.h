// The handlers' support: what the system, status and measurement handlers use
// of other subsystems: the self-test services, the old-model language
// emulation, the front panel's keyboard and remote state and the display's
// window layout.
#pragma once

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"
#include "include/channel.h"
#include "src/common/language_state.h"
#include "src/common/status_65x.h"
#include "src/yacc/driver_65x.h"

// Front panel: keyboard (each does nothing without one), local function,
// remote indicator.
void scpi_keyboardDisablePreset();
void scpi_keyboardEnablePreset();
void scpi_keyboardClearFifo();
void scpi_keyboardDisable();
// The key as if pressed; returns when the front panel has handled it:
// hap_OK, or hap_execGenError when it was lost or not handled in time.
Qzl_Happening scpi_keyboardSaveKeycode(Qzl_UInt8 code);
void scpi_localFunction();                    // the display's local function
void scpi_remoteIndicatorOn();

window_t scpi_activeWindow();  // the measurement window with the display's focus
// The measurement window shown in display window 0 (upper) or 1 (lower).
Qzl_GenericEnum scpi_displayWindowMeasurement(Qzl_GenericEnum displayWindow);
// The front panel's value entry: the SI prefix of the value being entered
// (a watts_multiplier_t), and the channel traced in display window 0 or 1 (a
// traceFeed_t: 0..3 for channels A..D).
int scpi_entrySuffix();
Qzl_GenericEnum scpi_displayWindowTraceFeed(Qzl_GenericEnum displayWindow);
// The channel of the window's first feed runs at the fast measurement speed.
bool scpi_windowFeedAtFastSpeed(window_t window);

// Channels as the measurement handlers see them: the steps a new setting
// takes on the channel.
// The correction tables and sensor data that follow a new frequency (in kHz):
// the cal-factor table (correction set 1) and the offset table (set 2) when on.
struct ScpiCorrectionSet {
    Qzl_Boolean on;
    Qzl_UInt16 table;  // 99: none selected
};
Qzl_Happening scpi_applyFrequencyCorrections(channel_t channel, Qzl_Int32 frequencyKHz, ScpiCorrectionSet calFactors,
                                             ScpiCorrectionSet offsets);
void scpi_channelDataInvalid(channel_t channel);  // the next reading is taken anew
void scpi_refreshWindowLabels();                  // the measurement windows' function labels

// The duty-cycle correction state handler of the sense subsystem, which the
// detector-function handler runs when a channel goes to the peak path.
Qzl_Happening sense_corr_dcycle_state_c(Is_Handle handle_istate, Qzl_GenericEnum istIndexed_sense_speed,
                                        Qzl_GenericEnum istIndexed_sense_sensorMode, Qzl_IntAlignStruct* subop);
