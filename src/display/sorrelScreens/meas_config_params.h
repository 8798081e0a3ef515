// The parameters behind the measurement configuration screen, as far as the
// screen needs them until the collection is built: the two reference
// levels and the duration reference of the channel the screen shows (value
// objects bound to their state variables, each element chosen by the
// channel index on IST_ist_meas_channel), and the operations the screen
// calls.  The range checks, defaults and previous values are the built
// collection's; here they do nothing.  A change of the channel index, from
// the screen or a remote command, has the screen follow it.
#pragma once

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/simple_subject.h"

// A per-channel value of the shown channel, as its format active function
// gives it for that channel.
class ChannelValueObj : public CQzlBaseObj {
public:
    ~ChannelValueObj() override { leaveCoupling(); }
    const char* getString() override;
};

class MeasConfigParameters : public CSimpleObserver {
public:
    explicit MeasConfigParameters(IQzlHandles* handles) : handles(handles) {}
    ~MeasConfigParameters() override { stopWatching(); }
    void open();
    void update(ISubject* subject) override;

    virtual void storeCurrentRefPoints(int) {}
    virtual void setValuesWithinRange(int, int) {}
    virtual void setDefaultValues(int) {}
    virtual void refreshParameters() {}
    virtual void watchParameters() { watch(&meas_channelIndex); }
    virtual void dontWatchParameters() { dontWatch(&meas_channelIndex); }

    ChannelValueObj meas_configref1Param, meas_configref2Param, meas_durrefParam;
    CQzlInt32Obj meas_channelIndex;

private:
    IQzlHandles* handles;   // the framework's, outlives the collection
};

// Makes and opens the one collection (start-up hands it to the front
// panel's parameters as its maker).
MeasConfigParameters* measConfigParams_create();
