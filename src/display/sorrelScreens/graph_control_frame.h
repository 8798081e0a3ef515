// The frame the gate, trace and trigger control screens share: in the lower
// half of the display a graph (a y and an x axis on the graph's scale
// settings, one trace of the screen's own, two numbered power markers), the
// fields of the screen below it and on the right a column of three tabs that
// name the three screens and mark the one shown.  Each screen is a form over
// its parameter model, made once by task FPAN and shown by its menus.
#pragma once

#include "sorrel/basic/marker_obj.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/trace_data.h"
#include "sorrel/display/base_form_window.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/graph_axis.h"
#include "sorrel/display/textual_obj_display.h"
#include "sorrel/display/trace_display.h"
#include "src/display/sorrelScreens/graph_screen_models.h"
#include "src/display/sorrelScreens/power_marker_display.h"

// A value field: label and value at their places, minimum width, label pen
// 1 on 16, value pen 1, background 13 while focused and 8 otherwise.
void placeValueField(CTextualObjFormDisplay& field, DcUnits labelX, DcUnits labelY, DcUnits valueX, DcUnits valueY,
                     DcUnits width);
// A readout: label and value at their places, pen 1 on 16.
void placeReadout(CTextualObjDisplay& readout, DcUnits labelX, DcUnits labelY, DcUnits valueX, DcUnits valueY);
// A text at its place in font 2, anchored left-top.
void placeText(CTextDisplay& text, const char* s, DcUnits x, DcUnits y, PenId pen, PenId background);
// The four neighbours of a field (null: none).
void linkField(CFormKeyHandler& field, CFormKeyHandler* right, CFormKeyHandler* left, CFormKeyHandler* up,
               CFormKeyHandler* down);

// The fields a screen over a gate-results model shows alike, named alike
// in each (the gate control screen, the full-width sample graph): the gate
// field, the markers' time fields and power readouts, the four results'
// readouts.
template <class Screen>
void bindGateResultFields(Screen& s, GateResultsModel& m) {
    s.gate.setpData(&m.graph.gate);
    s.GateMarkerOneTime.setpData(&m.graph.markers.GateMarkerOneTime);
    s.GateMarkerOnePower.setpData(&m.graph.markers.GateMarkerOnePower);
    s.GateMarkerTwoTime.setpData(&m.graph.markers.GateMarkerTwoTime);
    s.GateMarkerTwoPower.setpData(&m.graph.markers.GateMarkerTwoPower);
    s.deltaTime.setpData(&m.deltaT);
    s.average.setpData(&m.average);
    s.peak.setpData(&m.peak);
    s.peakAvg.setpData(&m.peakAverage);
}
// The four scale fields of a screen that edits a graph's scales (the trace
// control screen, the full-width sample graph).
template <class Screen>
void bindScaleFields(Screen& s, GraphScales& scales) {
    s.yScalePerDivDisplay.setpData(&scales.yScalePerDiv);
    s.yRefDisplay.setpData(&scales.yRef);
    s.xScalePerDivDisplay.setpData(&scales.xScalePerDiv);
    s.xRefDisplay.setpData(&scales.xRef);
}

class CGraphControlFrame : public CQzlBaseObj, public CVellochBaseFormWindow {
public:
    enum Tab { GATE_TAB = 0, TRACE_TAB = 1, TRIGGER_TAB = 2 };

    ~CGraphControlFrame() override;

    // The screen's own window, held by task FPAN.
    DsWindow* screenWindow() const { return window_; }
    // The tab windows and texts, made at the first open and kept.
    DsWindow tab(Tab t) const { return t == GATE_TAB ? gateTab : t == TRACE_TAB ? traceTab : triggerTab; }
    Item tabText(Tab t) const { return t == GATE_TAB ? gateText : t == TRACE_TAB ? traceText : triggerText; }

    // The screen acts on no key itself: its fields do.
    tSorrelEvent onEvent(tSorrelEvent) override { return 1; }

    int init = 0;
    CRefScaleLinearYAxis yAxis;
    CRefScaleLinearXAxis xAxis;
    CSimpleTraceData<double> traceData;
    CTraceDisplay traceOne;
    CMarkerTraceObj<double> markerOneTraceObj;
    CMarkerTraceObj<double> markerTwoTraceObj;
    CPowerMarkerDisplay<double> gateOneMarkerOneDisplay;
    CPowerMarkerDisplay<double> gateOneMarkerTwoDisplay;
    CPowerMarkerObj<double> gateOneMarkerOneObj;
    CPowerMarkerObj<double> gateOneMarkerTwoObj;
    DsWindow gateTab = 0, traceTab = 0, triggerTab = 0;
    Item gateText = 0, traceText = 0, triggerText = 0;

protected:
    // The screen in `window`, the tab `own` its own; the trace spans 0 to
    // `stop` in `points` points of value 0.
    CGraphControlFrame(DsWindow* window, Tab own, double stop, int points);

    // Axes and trace bound to the model's scale members, the marker trace
    // objects to its marker times and powers (a model, or the trace models'
    // TraceGraphObjects).
    template <typename Model>
    void bindGraph(Model& m) {
        m.scales.bindAxes(yAxis, xAxis);
        traceOne.setpData(&traceData, &xAxis, &yAxis);
        GateMarkers& k = m.markers;
        markerOneTraceObj.setpData(&traceData, &k.GateMarkerOneTime, &k.GateMarkerOneTime, &k.GateMarkerOnePower,
                                   &k.GateMarkerOnePower);
        markerTwoTraceObj.setpData(&traceData, &k.GateMarkerTwoTime, &k.GateMarkerTwoTime, &k.GateMarkerTwoPower,
                                   &k.GateMarkerTwoPower);
    }
    // The pads of the axes, the trace and the marker displays.
    void layoutGraph();
    // The screen's display part in its window.
    void takeWindow() { setpParentWindow(window_); }
    // The tab column, the screen's own tab current.
    void drawTabs();

private:
    void drawTab(DsWindow& tab, Item& text, Tab which, DcUnits y, DcUnits h, const char* s);

    DsWindow* window_;  // FPAN's, not owned
    Tab own_;
};
