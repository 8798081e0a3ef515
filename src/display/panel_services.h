// What the display uses of the layers above it (the measurement, the
// command handlers, the remote side, the front panel, the screens, the
// tables and the splash screen), handed down by src/main at start-up: one
// slot each, the record the display's hooks all live in.  A slot left null
// does nothing: the zero's pending operation is not marked, a USB sensor
// exchange fails, a handler is not re-applied, a remote instrument is taken
// for local, a status event goes nowhere.
#pragma once

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "src/display/window_items.h"   // the display's types the slots take

struct DisplayPanelServices {
    // Zero, calibration, preset and local (requests.h).
    void (*operationPending)(Channel* channel, bool pending);
    Qzl_Happening (*usbSensorCommand)(int channel, const char* command);
    Qzl_Happening (*usbSensorQueryInt16)(int channel, const char* command, uint32_t timeoutMs, Qzl_Int16* answer);
    Qzl_Happening (*usbSensorQueryFloat64)(int channel, const char* command, uint32_t timeoutMs,
                                          Qzl_Float64* answer);
    void (*fpPreset)(int setup);   // a commsPresets_t; returns once the preset is done
    bool (*isRemote)();
    void (*returnToLocal)();
    // A channel's one-shot auto gate (true when it found the pulse) and its
    // perpetual gating (time_entry.h, channel_entries.h).
    bool (*autoGateOnce)(channel_t channel, int gate);
    void (*togglePerpetualGating)(channel_t channel, int gate, bool on);
    // The handlers an accepted front-panel edit runs again (undo.h).
    Qzl_Happening (*trigDelay)(Is_Handle handle, Qzl_Float64 value, Qzl_IntAlignStruct* subop);
    Qzl_Happening (*trigHoldoff)(Is_Handle handle, Qzl_Float64 value, Qzl_IntAlignStruct* subop);
    Qzl_Happening (*sampleCounts)(Is_Handle handle);
    Qzl_Happening (*traceOffsetTime)(Qzl_IntAlignStruct* subop);
    Qzl_Happening (*traceTime)(Qzl_IntAlignStruct* subop);
    Qzl_Happening (*gatingStart)(Qzl_Float64 value, Is_Handle handle, Qzl_IntAlignStruct* subop);
    Qzl_Happening (*gatingLength)(Qzl_Float64 value, Is_Handle handle, Qzl_IntAlignStruct* subop);
    // The channel's frequency and offset as the remote commands set them
    // (channel_entries.h).
    Qzl_Happening (*senseFrequency)(channel_t channel, Qzl_Float64 hertz);
    Qzl_Happening (*senseOffset)(channel_t channel, Qzl_Float64 dB);
    // The front panel's clip of the edited pair of scale ends or limits
    // (watt_multiplier.h).
    void (*adjustMaxMin)();
    // What the data-entry windows' item colours and the input settings
    // window ask of the front panel and the tables (dataentry_windows.h):
    // the channel of the set-up windows, its sensor used on the peak path,
    // its tables applying to its sensor, the pen of its frequency key; a
    // cal-factor table with points and one frequency a factor; the filter
    // mode derived from the averaging settings.
    channel_t (*inputSettingsCh)();
    bool (*isSensorOnPeakPath)(channel_t channel);
    bool (*tableOnOrKesto)(channel_t channel);
    int (*labelColourFreqKey)(Channel* channel);
    bool (*cfTableUsable)(uint16_t table);
    void (*determineFilterMode)(channel_t channel);
    // What the trace control windows ask of a channel: the size of its
    // display trace (a re-measurement when its trace is on), the gate and
    // cursor moved (the gate measured again), the trigger's pixel.
    void (*traceParamsChange)(channel_t channel, int32_t width, int32_t height);
    void (*traceCursorMove)(channel_t channel, int16_t gate, int16_t cursor);
    int16_t (*triggerPixel)(channel_t channel);
    // Channel A's or B's measurement-board record (its display trace's
    // layout tag and pulse transitions), null for another kind.
    const ChannelAB* (*peakChannel)(channel_t channel);
    trigger_source_t (*triggerSource)(channel_t channel);
    acquisitionMode_t (*acquisitionMode)(channel_t channel);
    // What the tags and trace-control windows' edits tell a channel: an
    // event to its task (not waited for), and whether it triggers on a
    // real source (internal or external).
    void (*sendChannelEvent)(channel_t channel, uint32_t event);
    bool (*isRealTrigSource)(channel_t channel);

    // What the annunciators ask of the remote side (none: local, no error):
    // whether any remote interface holds the instrument, the local mode's
    // set-up of the measurement, and whether the error queue holds an entry.
    bool (*interfaceRemote)();
    void (*initialiseLocalMode)();
    bool (*interfaceError)();
    // What the running secure erase makes anew of the stored data: the save
    // folders, the registers and the correction tables at their defaults
    // (false when the folders could not be made).
    bool (*resetStoredData)();
    // Where the erase shows its start and end at power-up: the splash
    // screen's second status line; and the start-up picture's end, when the
    // display objects are made (the splash's Hide).
    void (*splashStatusLine1)(const char* text);
    void (*hideSplash)();
    // Each window's math expression made from its function at power-up.
    void (*mathExpressionForFunction)(function_t function, window_t window);
    // Whether the USB-sensor option (channels C and D) is fitted (none: not
    // fitted), and the identity of the USB sensor on channel C or D, each
    // field cut to the sensor record's size (none: no sensor is shown).
    bool (*checkUSBOptionSupport)();
    UsbSensorIdentity (*usbSensorIdentity)(int channel);
    // Where the conditions' status events go: the status reporting of the
    // channels and of the windows.
    void (*statusReportChannel)(Qzl_Happening hap, channel_t channel);
    void (*statusReportWindow)(Qzl_Happening hap, window_t window);
    // Which of the trace set-up screens above the display is the current
    // window (none: neither); the screens hand it in as they are installed.
    TraceSetupScreen_t (*traceSetupScreenShown)();
    // What the removal of the full screens closes of the screens above the
    // display, and the small CCDF screen of the settings screens beside the
    // expanded CCDF table.
    void (*closeListScreens)(ListScreens_t screens);
    void (*smallCcdfWindow)(bool shown);
    // A half's trace on or off: the event to the feed's channel, waited for
    // where the caller may wait, and the window-format command of a half
    // (1-based).
    void (*sendEventToChannelAndWait)(Channel* channel, channel_event_t event);
    Qzl_Happening (*windowFormatCommand)(int window, windowFormat_t format);
    // What a window's new function asks of the front panel and the handlers:
    // the units key's units and the window's resolution applied again.
    void (*unitsKeyPressed)(fpUnits_t units, window_t window);
    void (*applyResolution)(window_t window);
    // Whether the instrument reset runs (the hold label stays hidden
    // meanwhile; none: it does not).
    bool (*resetInProgress)();
};
extern DisplayPanelServices display_panelServices;

// Whether the USB-sensor option is fitted, by the record's slot (false while
// none is handed over).
bool display_usbOption();
