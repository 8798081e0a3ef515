// The parameter models of the graphical screens: each holds, as observable
// value objects, every value its screen shows or edits.  A member is either
// bound to a state variable (read from the state, changed through the
// semantic evaluator as a front-panel command would be) or a local readout
// that nothing measures.  One model of each kind is made and opened by task
// FPAN at its start and lives as long as the firmware.
#pragma once

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/simple_obj.h"
#include "sorrel/basic/simple_subject.h"
#include "src/fpanel/fpan_screens.h"

// A local readout: its name is also the label its field shows.
class CReadoutValue : public CSimpleObj<double> {
public:
    const char* getLabel() override { return getName() != nullptr ? getName() : ""; }
};

// An enumeration over a state variable that has no front-panel change
// signal (the temporary trigger source): nothing couples a change of it to
// its objects, so a set tells its observers itself.
class CTellingEnumObj : public CQzlEnumObj {
public:
    void set(int v) override {
        CQzlEnumObj::set(v);
        notify();
    }
};

// A graph's six scale members as its axes take them: per axis the scale
// per division, the reference value and the reference position.  The models
// hold them bound to the instrument's graph settings (GraphScales); the
// small sample graph keeps a fixed scale of its own in plain values.
template <class Value, class Position>
struct GraphScalesOf {
    Value yScalePerDiv;
    Value yRef;
    Position yRefPosition;
    Value xScalePerDiv;
    Value xRef;
    Position xRefPosition;

    // The axes drawn to these scales.
    template <class YAxis, class XAxis>
    void bindAxes(YAxis& y, XAxis& x) {
        y.setpData(&yRef, &yRef, &yScalePerDiv, &yScalePerDiv, &yRefPosition, &yRefPosition);
        x.setpData(&xRef, &xRef, &xScalePerDiv, &xScalePerDiv, &xRefPosition, &xRefPosition);
    }
};
using GraphScales = GraphScalesOf<CQzlFloat64Obj, CQzlEnumObj>;

// The gate's two markers: each marker's time, bound to the gate's start or
// length, and its power, a readout.
struct GateMarkers {
    CQzlFloat64Obj GateMarkerOneTime;
    CReadoutValue GateMarkerOnePower;
    CQzlFloat64Obj GateMarkerTwoTime;
    CReadoutValue GateMarkerTwoPower;
};

// The gate, its two markers and the graph's scales: what the trace and
// gate models hold alike, each bound with its own active functions.
struct TraceGraphObjects {
    CQzlEnumObj gate;
    GateMarkers markers;
    GraphScales scales;
};

// The base every model shares: a framework-bound object that observes, whose
// text is fixed and whose update does nothing.
class CGraphScreenModel : public CQzlBaseObj, public CSimpleObserver {
public:
    ~CGraphScreenModel() override {
        leaveCoupling();
        stopWatching();
    }

    // Binds the model and its members; once, at the front panel's start.
    virtual void open() = 0;
    const char* getString() override { return "sorrel test"; }
    void update(ISubject*) override {}

protected:
    // The model's own handles, from the framework manager.
    void takeHandles();
    // A bound member: handles, state variable, function code, the active
    // function as format and edit function (editable) or format only, and
    // the name, which its field also shows as its label.
    void bind(CQzlBaseObj& member, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af, bool editable,
              const Mcat_MessageNode* name);
    // A local readout: name, initial value, width 4, precision 4, unit.
    static void readout(CReadoutValue& value, const char* name, double initial, const char* unit);
    // The markers' times on the given active functions, with their powers
    // in `powerUnit`.
    void bindMarkers(GateMarkers& markers, Qzl_AfunCell startAf, Qzl_AfunCell lengthAf, const char* powerUnit);
    // The graph's scale members, the same in every model.
    void bindScales(GraphScales& scales);
    // A model's gate (editable or not), its markers' times on the given
    // active functions with their powers in `powerUnit`, and the scales.
    void bindTraceGraph(TraceGraphObjects& g, bool gateEditable, Qzl_AfunCell startAf, Qzl_AfunCell lengthAf,
                        const char* powerUnit);
};

class TriggerParams : public CGraphScreenModel, public ITriggerParams {
public:
    void open() override;

    GateMarkers markers;
    CTellingEnumObj trigSource;
    CQzlEnumObj trigMode;
    CQzlFloat64Obj trigLevel;
    CQzlFloat64Obj trigDelay;
    CQzlEnumObj trigSlope;
    CQzlFloat64Obj trigHoldoff;
    CQzlFloat64Obj trigHysteresis;
    CQzlEnumObj trigOutput;
    GraphScales scales;
};

class TraceParams : public CGraphScreenModel, public ITraceParams {
public:
    void open() override;

    TraceGraphObjects graph;
};

// A model of the gate's graph with four results after it: the delta time,
// average, peak and peak-to-average readouts, which nothing measures.
class GateResultsModel : public CGraphScreenModel {
public:
    TraceGraphObjects graph;
    CReadoutValue deltaT;
    CReadoutValue average;
    CReadoutValue peak;
    CReadoutValue peakAverage;

protected:
    // The handles taken, the graph bound as bindTraceGraph binds it, then
    // the results.
    void openGateResults(bool gateEditable, Qzl_AfunCell startAf, Qzl_AfunCell lengthAf, const char* powerUnit);
};

class gateParams : public GateResultsModel, public IGateParams {
public:
    void open() override;
};

// The full-width sample graph's model.
class fullWidthTraceParams : public GateResultsModel, public IFullWidthTraceParams {
public:
    void open() override;
};
