// The parameters behind the measurement configuration screen: the two
// trace reference levels and the pulse-duration reference of the channel
// being configured (IST_ist_meas_channel), each a fraction from 0 to 1 with
// one element for channel A and one for B, kept on the channel's
// acquisition board whenever one changes; the range check of an edited
// reference level, which puts the previous value back with a pop-up; and
// the default levels.  Only channels A and B have the levels and a
// measurement path: for C or D the members read as unavailable and nothing
// is sent.
#pragma once

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/input_settings_channel.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

// A reference level of the channel being configured: the element the
// channel index chooses, formatted on that channel (its format active
// function alone would take the input-settings channel).
class ChannelLevelArrayObj : public CQzlFloat64ArrayObj {
public:
    ~ChannelLevelArrayObj() override {
        stopWatching();
        leaveCoupling();
    }
    using CQzlFloat64ArrayObj::getString;
    const char* getString() override { return CBaseArrayObj::getString(); }
};

class MeasConfigParameters : public CQzlParamCollection {
public:
    MeasConfigParameters() = default;
    ~MeasConfigParameters() override {
        stopWatching();
        leaveCoupling();
    }

    void open() override;
    // Any change of a level (or none: a refresh) sends the channel's three
    // levels to its board and re-synchronises the screen.
    void update(ISubject* subject) override;

    virtual void reSyncParameters() {}
    virtual void watchParameters();
    virtual void dontWatchParameters();
    virtual void updateValues(Reason_t, inputSettingsChannel_t) {}
    // 0.1, 0.9 and 0.5, the previous levels kept.
    virtual void setDefaultValues(int channel);
    // After an edit of reference level `which` (1 or 2): a level outside 0
    // to 1.0, or one that would not keep level 1 below level 2, is put back
    // to the value stored, with a pop-up shown for 2.5 s.
    virtual void setValuesWithinRange(int channel, int which);
    virtual void storeCurrentRefPoints(int channel);
    virtual void refreshParameters() { update(nullptr); }
    // The channel's three levels to its acquisition board; nothing for a
    // channel without a measurement path.
    void updateDSP(int channel);

    ChannelLevelArrayObj meas_configref1Param, meas_configref2Param, meas_durrefParam;
    CQzlInt32Obj meas_channelIndex;
    double previous_ref1 = 0, previous_ref2 = 0, previous_dur = 0;
};

// Makes and opens the one collection (start-up hands it to the front
// panel's parameters as its maker).
MeasConfigParameters* measConfigParams_create();
