// The parameters behind the small trace set-up screen beside the trace
// control window: the trace start, scales and the two vertical references of
// the trace channel (IST_ist_traceChannel), which the active window's trace
// feed names at each draw, with the active functions of the Y fields chosen
// by that channel's trace units.  A change of the start, the Y scale or a
// reference, from the front panel or a remote command, refreshes the trace
// control window's scale line and the front panel's labels; the X scale is
// not watched.
//
// A feed on channel C or D has no trace settings: the members are then
// unavailable (disabled, each element's state STATE_na) and their fields refuse the focus.
#pragma once

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

class SmallTraceSetupParamCollection : public CQzlParamCollection {
public:
    SmallTraceSetupParamCollection() = default;
    ~SmallTraceSetupParamCollection() override;

    void open() override;
    void update(ISubject* subject) override;
    // Before each draw of the screen: the trace channel of the active
    // window's half written to IST_ist_traceChannel (every member follows
    // it), and the Y fields' active functions chosen by its trace units.
    virtual void synch();

    // The channel the members show.
    int channel();

    CQzlFloat64ArrayObj traceStartParam, xScaleDivParam, traceMaxParam, traceMinParam, yScaleDivParam;
    CQzlInt32Obj channelIndex;

private:
    void chooseActiveFunctions(int channel);
};

// Makes and opens the one collection (start-up hands it to the front panel's
// parameters as its maker).
SmallTraceSetupParamCollection* smallTraceSetupParams_create();
