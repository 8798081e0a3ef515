// The parameters behind the channel offset screen: the offset and the
// duty-cycle correction of the input-settings channel (IST_ist_channel),
// each switched on or off and with its value, and the calibration factor,
// each bound to its state variable and following the channel.  While the
// offsets menu is shown, switching the duty-cycle correction runs the
// channel's duty-cycle check and the screen's duty-cycle couplings, and
// switching the offset the screen's offset couplings.
#pragma once

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/input_settings_channel.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

class OffsetParamCollection : public CQzlParamCollection {
public:
    OffsetParamCollection() = default;
    ~OffsetParamCollection() override {
        stopWatching();
        leaveCoupling();
    }

    void open() override;
    void update(ISubject* subject) override;
    void reSyncCollection() override {}
    // CHANNEL_CHANGED: the offset and calibration-factor fields take the
    // active functions of the channel; other reasons change nothing.
    virtual void updateValues(Reason_t reason, inputSettingsChannel_t channel);

    CQzlInt32Obj channelIndex;
    CQzlEnumObj channelIndexEnum;
    // The calibration-factor and frequency-dependent-offset table
    // selections: nothing reads them (chosen: both stay unbound; the offset
    // switch's enumeration active function would not pass the type check
    // of the float item offered for the second).
    CQzlEnumArrayObj calFTableParam, freqDOTableParam;
    CQzlBooleanArrayObj dutyCycleEnumParam, offsetEnumParam;
    CQzlFloat64ArrayObj channelFrequencyParam;
    CQzlFloat64ArrayObj offsetValueParam, dutyCycleValueParam;
    // Two elements, channels A and B: unavailable for C and D.
    CQzlFloat64ArrayObj calFactorValueParam;
};

OffsetParamCollection* offsetParams_create();
