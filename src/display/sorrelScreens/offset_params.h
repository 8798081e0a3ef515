// The parameters behind the offset screen, as far as the screen needs them
// until the collection is built: the offset, duty cycle and cal factor of
// the input-settings channel (IST_ist_channel), each bound to its state
// variable, and the screen's couplings when the offset or the duty cycle is
// switched while the offsets menu is shown.
#pragma once

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/simple_subject.h"

// A value of the input-settings channel as its format active function
// gives it: either one active function per channel, or one on the 1-based
// channel.
class InputChannelValueObj : public CQzlBaseObj {
public:
    ~InputChannelValueObj() override { leaveCoupling(); }
    const char* getString() override;
    // The format active functions of channels A to D (null: the one bound,
    // on the channel's sub-operation).
    void setChannelAfuns(Qzl_AfunCell a, Qzl_AfunCell b, Qzl_AfunCell c, Qzl_AfunCell d);

private:
    Qzl_AfunCell perChannel[4] = {};
};

class OffsetParamCollection : public CSimpleObserver {
public:
    explicit OffsetParamCollection(IQzlHandles* handles) : handles(handles) {}
    ~OffsetParamCollection() override { stopWatching(); }
    void open();
    void update(ISubject* subject) override;

    CQzlInt32Obj channelIndex;
    CQzlBooleanArrayObj dutyCycleEnumParam, offsetEnumParam;
    InputChannelValueObj dutyCycleValueParam, offsetValueParam, calFactorValueParam;

private:
    IQzlHandles* handles;   // the framework's, outlives the collection
};

OffsetParamCollection* offsetParams_create();
