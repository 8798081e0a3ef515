// The INITiate/TRIGger state machine of a measurement channel: one `trigger`
// record per channel decides whether a measurement request is accepted,
// tells the channel task when to measure, and keeps run/stop, the
// acquisition mode, the operation-pending flag and the waiting-for-trigger
// status condition in step with its state.
#pragma once

#include "include/meas_types.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"

class Channel;

// Snapshot of a channel's trigger settings (the TRIGger handlers keep it
// current and restore a refused change from it).
struct trigSettings_Tag {
    Qzl_GenericEnum levelAuto;
    Qzl_Float64 level;
    Qzl_Float64 delay;
    Qzl_GenericEnum slope;
    Qzl_Float64 holdoff;
    Qzl_Float64 hysteresis;
    Qzl_Boolean output;
};

enum trigger_event_t {
    INIT = 0,
    INIT_CONT_ON = 1,
    INIT_CONT_OFF = 2,
    TRIG_IMM = 3,
    TRIG_SOUR_IMM = 4,
    TRIG_SOUR_BUS = 5,
    TRIG_SOUR_HOLD = 6,
    GET = 7,
    TRG = 8,
    TRIG_SOUR_EXT = 9,
    TRIG_SOUR_INT1 = 10,
    TRIG_SOUR_INT2 = 11,
    RUN = 12,
    STOP = 13,
};

enum triggerRunStop_t { TRIG_STOP = 0, TRIG_RUN = 1 };
enum filterMode_t { FILTER_AUTO = 0, FILTER_MAN = 1, FILTER_OFF = 2 };

struct trigger;
typedef struct trigger TriggerInst_t;
struct trigger {
    trigger_state_t trigger_state;
    trigger_state_t next_state;        // taken by updateState after the measurement now running
    Channel* channel;                  // the owning channel
    acquisitionMode_t acquisitionMode; // copy of the channel's IST_acquisitionMode
    Qzl_Boolean runStopMeasDone;       // a valid result since the last Run or mode change
    trigSettings_Tag settings;
    void (*updateState)(TriggerInst_t* self);
    Qzl_Happening (*event)(TriggerInst_t* self, trigger_event_t event);
    void (*resetInstanceVars)(TriggerInst_t* self);
    void (*restoreTrigSettingIST)(TriggerInst_t* self, const Is_IdStruct* id);
};
extern const TriggerInst_t rom_trigger;

// Made with its channel, never freed; the channel's constructor runs
// resetInstanceVars at once.
TriggerInst_t* trigger_create(Channel* channel);

// Entry points of the INITiate, TRIGger and common-command handlers, the
// bus trigger and the front panel.
Qzl_Happening InitImm(channel_t chan);
Qzl_Happening InitContinuous(channel_t chan, Qzl_Boolean on);
Qzl_Happening TrigImm(channel_t chan);
// The caller has written IST_trig_source and mapped INTernal to INTernal1/2.
Qzl_Happening TrigSource(channel_t chan, trigger_source_t source);
// GET or TRG to every channel waiting on the bus trigger.
Qzl_Happening IeeeTrg(trigger_event_t event);
void trigger_runStopKeyPressed(channel_t channel, triggerRunStop_t newState);
Qzl_Happening trigger_acquisitionModeChange(channel_t channel, acquisitionMode_t acquisitionMode);
trigger_source_t trigger_getTriggerSource(channel_t channel);
acquisitionMode_t trigger_getAcquisitionMode(channel_t channel);
// Puts back the averaging that single-triggered acquisition switched off.
void trigger_restoreAveragingAfterSingleShot(channel_t channel);
