// A trace drawn as one polyline against an x and a y axis in the parent
// window.  It watches the trace and both axes, and every announcement of
// any of them replaces the polyline with a new one through all points.
#pragma once

#include "sorrel/basic/simple_array.h"
#include "sorrel/basic/trace_data.h"
#include "sorrel/display/base_display.h"
#include "sorrel/display/graph_axis.h"

class CTraceDisplay : public CVellochBaseDisplay {
public:
    CTraceDisplay() = default;
    ~CTraceDisplay() override { stopWatching(); }

    // Without a trace, both axes or a valid parent nothing is drawn and the
    // polyline drawn before stays.
    void draw() override;
    void reDraw() override { draw(); }
    // Watches the trace, then the x and the y axis; draws nothing.
    void open() override;
    // Stops watching and removes the polyline; the bindings stay.
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;
    virtual void setWindowPad(int left, int right, int top, int bottom) {
        leftPad = left;
        rightPad = right;
        topPad = top;
        bottomPad = bottom;
    }
    virtual void open(CBaseTraceData<double>* trace, CBaseAxis* xAxis, CBaseAxis* yAxis) {
        setpData(trace, xAxis, yAxis);
        open();
    }
    virtual void setpData(CBaseTraceData<double>* trace, CBaseAxis* xAxis, CBaseAxis* yAxis) {
        pData = trace;
        pxAxis = xAxis;
        pyAxis = yAxis;
    }

    // Takes effect at the next draw.
    void setPen(short p) { tracePen = p; }

protected:
    CBaseTraceData<double>* pData = nullptr;  // not owned, watched while open
    CBaseAxis* pxAxis = nullptr;              // not owned, watched while open
    CBaseAxis* pyAxis = nullptr;              // not owned, watched while open
    int leftPad = 0;
    int rightPad = 0;
    int topPad = 0;
    int bottomPad = 0;
    Item traceTag = 0;  // owned; 0 while none exists
    PenId tracePen = PEN_YELLOW;
    CSimpleArray<short> vectors;  // x0, y0, x1, y1 ... in device units

private:
    ISubject* traceSubject() { return pData != nullptr ? static_cast<CSimpleSubject*>(pData) : nullptr; }
};
