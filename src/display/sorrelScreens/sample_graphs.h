// The two sample graphs: a built-in pulse with a little noise drawn against
// reference-scaled axes, to show what the graphical screens look like.  The
// small one is a plain window with its own fixed scale; the full-width one a
// form with the gate, marker and zoom fields and the result readouts of the
// graphical screens, scaled by the instrument's graph settings.  Neither
// shows a measurement, and each says so on the screen.
#pragma once

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/simple_obj.h"
#include "sorrel/basic/trace_data.h"
#include "sorrel/display/base_form_window.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/base_window.h"
#include "sorrel/display/graph_axis.h"
#include "sorrel/display/textual_obj_display.h"
#include "sorrel/display/trace_display.h"
#include "src/display/sorrelScreens/graph_screen_models.h"
#include "src/fpanel/fpan_screens.h"

// Points of a sample trace, over 0 to 240.
inline constexpr int kSamplePoints = 234;
inline constexpr double kSampleStop = 240.0;
// The text that marks a sample graph.
inline constexpr const char* kSampleNotice = "Sample trace";

// The sample waveforms, in the graph's units (chosen pulse shapes): one
// pulse, and a pulse with an overshoot, both within 0 to 28.
int sampleWaveform1(int i);
int sampleWaveform2(int i);
// Fills the trace from the waveform: 0.45 of its value plus the low three
// bits of the C library's next pseudo-random number.
void fillSampleTrace(CSimpleTraceData<double>& trace, int (*waveform)(int));

class CSorrelSampleGraph : public CQzlBaseObj, public CVellochBaseWindow, public ISampleGraph {
public:
    CSorrelSampleGraph();
    ~CSorrelSampleGraph() override;

    void open() override { CVellochBaseWindow::open(); }
    void draw() override { CVellochBaseWindow::draw(); }
    void close() override { CVellochBaseWindow::close(); }
    bool setFocus() override { return CVellochBaseWindow::setFocus(); }

    virtual void setpData();
    void layout() override;
    void registerDisplays() override;
    tSorrelEvent onEvent(tSorrelEvent) override { return 1; }
    // The samples are not used: the trace is filled from the waveform again.
    void updateTrace(const short* samples);

    // Its own fixed scale (chosen: 0 to 20 over 0 to 240, where the
    // waveform fits), not the instrument's.
    GraphScalesOf<CSimpleObj<double>, CSimpleObj<int>> scales;
    CQzlFloat64Obj xMin;
    CQzlFloat64Obj xMax;
    CRefScaleLinearYAxis yAxis;
    CRefScaleLinearXAxis xAxis;
    CSimpleTraceData<double> traceData;
    CTraceDisplay traceOne;
    CTextDisplay heading;
    CTextualObjDisplay trigSource_annot;
    CTextDisplay notice;
};

class CFullWidthSorrelSampleGraph : public CQzlBaseObj, public CVellochBaseFormWindow, public IFullWidthSampleGraph {
public:
    CFullWidthSorrelSampleGraph();
    explicit CFullWidthSorrelSampleGraph(fullWidthTraceParams* params);
    ~CFullWidthSorrelSampleGraph() override;

    void open() override { CVellochBaseFormWindow::open(); }
    void draw() override { CVellochBaseFormWindow::draw(); }
    void close() override { CVellochBaseFormWindow::close(); }
    bool setFocus() override { return CVellochBaseFormWindow::setFocus(); }

    virtual void setpData(fullWidthTraceParams* params);
    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override { pCurrentFormDisplay = &gate; }
    // The samples are not used: the trace is filled from the waveform again.
    void updateTrace(const short* samples);

    CQzlFloat64Obj xMin;
    CQzlFloat64Obj xMax;
    CRefScaleLinearYAxis yAxis;
    CRefScaleLinearXAxis xAxis;
    CSimpleTraceData<double> traceData;
    CTraceDisplay traceOne;
    CTextDisplay heading;
    CTextualObjDisplay trigSource_annot;
    CVelloch3DFrame markerFrame;
    CVelloch3DFrame zoomFrame;
    CVelloch3DFrame resultsFrame;
    CTextualObjFormDisplay gate;
    CTextualObjFormDisplay marker;
    CTextualObjFormDisplay GateMarkerOneTime;
    CTextualObjDisplay GateMarkerOnePower;
    CTextualObjFormDisplay GateMarkerTwoTime;
    CTextualObjDisplay GateMarkerTwoPower;
    CTextDisplay marker1;
    CTextDisplay marker2;
    CTextDisplay zoomHeading;
    CTextualObjFormDisplay yScalePerDivDisplay;
    CTextualObjFormDisplay yRefDisplay;
    CTextualObjFormDisplay xScalePerDivDisplay;
    CTextualObjFormDisplay xRefDisplay;
    CTextualObjDisplay deltaTime;
    CTextualObjDisplay average;
    CTextualObjDisplay peak;
    CTextualObjDisplay peakAvg;
    CTextDisplay notice;
};
