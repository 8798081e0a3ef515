// Services of other subsystems that the channels call and that are not built
// yet: the trigger state machine and the CCDF control of each channel, the
// calculation's channel notifications, the display's trigger icon, self-test notices and option
// query, the power-on clock-battery check and the sensor-mode command.  The
// stand-ins record what they are asked (standin_trace); each subsystem that
// arrives takes its part of this header over.
#pragma once

#include "include/meas_types.h"
#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

class Channel;

// ---- trigger state machine of a channel ---------------------------------------------------
struct trigger {
    Channel* channel;
    trigger_state_t state;
    acquisitionMode_t acquisitionMode;
    trigger_source_t source;
    Qzl_Boolean runStopMeasDone;
    void (*updateState)(struct trigger* self);
    void (*resetInstanceVars)(struct trigger* self);
};
struct trigger* trigger_create(Channel* channel);
acquisitionMode_t trigger_getAcquisitionMode(struct trigger* t);
trigger_source_t trigger_getTriggerSource(struct trigger* t);

// ---- CCDF statistics control of a channel -------------------------------------------------
enum ccdf_state_t { CCDF_OFF = 0, CCDF_STOPPED = 1, CCDF_RUNNING = 2 };
struct CCDFCtrl {
    Channel* channel;
    ccdf_state_t state;
};
CCDFCtrl* ccdf_create(Channel* channel);
void ccdf_disableAcquisition(CCDFCtrl* ccdf);
// The largest range-ADC code the path's hold has seen, for the CCDF's power
// lookup.
void ccdf_setMaxAdc(CCDFCtrl* ccdf, uint16_t raw, bool upperMeterRange);

// ---- the calculation's view of a channel --------------------------------------------------
void calc_measInProgressChange(channel_t channel, Qzl_Boolean state);
void calc_measValidChange(channel_t channel, Qzl_Boolean state);

// ---- display ------------------------------------------------------------------------------
void display_animateTriggerIcon(channel_t channel);
void display_destroySelfTestNotices();
bool display_usbHostOptionPresent();
extern bool usbHostOptionFitted;  // what the option query answers (stand-in)

// ---- system status and commands -----------------------------------------------------------
void status_rtcBatteryPowerOnCheck();
void scpi_sensorMode(sensorMode_t mode, channel_t channel);
bool scpi_isRealTrigSource(trigger_source_t source);

// ---- recorder outputs of the windows a channel feeds ---------------------------------------
union measBuff_t;
void calc_feedRecorders(Channel* channel, const measBuff_t* reading);
