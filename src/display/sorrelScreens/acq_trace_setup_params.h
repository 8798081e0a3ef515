// The parameters behind the acquisition trace set-up screen: X start, X
// scale, the Y references, the Y scale and the trace units of the peak
// channel the screen shows (IST_ist_channel).  A change of the units
// re-derives the Y scale (and, where the old range does not fit the new
// unit, the lower reference), switches both trace set-up screens to the
// reference the unit edits and the Y fields to their watt or dB active
// functions; any other change redraws its field and rescales the trace
// windows, and asks for a stopped trace to be drawn again.  update runs in
// the task that changed the state: the front panel, a parser, a channel.
#pragma once

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

class AcqTraceSetupParamCollection : public CQzlParamCollection {
public:
    AcqTraceSetupParamCollection() = default;
    ~AcqTraceSetupParamCollection() override;

    void open() override;
    void update(ISubject* subject) override;
    // Before each draw of the screen: the Y fields' active functions chosen
    // by the trace units of IST_ist_channel.
    virtual void synch();
    // The limits and time base of the input-settings channel logged.
    virtual void initialiseParameters();

    // The channel the members show.
    int channel();

    CQzlFloat64ArrayObj traceStartParam, traceLengthParam, traceMaxParam, traceMinParam, xScaleDivParam,
        yScaleDivParam;
    CQzlInt32Obj channelIndex;
    CQzlEnumArrayObj traceUnitsParam;

private:
    void chooseActiveFunctions(int channel);
    void unitsChanged(int channel);
    void rescale(int channel);
    // The Y scale per division of the channel, as the unit stores it.
    void setScale(int channel, double scale);
};

// Makes and opens the one collection (start-up hands it to the front panel's
// parameters as its maker).
AcqTraceSetupParamCollection* acqTraceSetupParams_create();
