/*
 * Draws two demonstration traces computed from integer pulse shapes plus pseudo-random noise;
 * samples handed in are ignored. A graph is built in a fixed order: framework handles, axes bound
 * to scales, trace range and size, fill, and only then the trace opened on those axes. The small
 * window owns its scales, while the full-width form takes its scales and the objects behind its
 * fields from the parameters it is given. The form's layout also wires the order in which the
 * arrow keys visit its fields.
 */
#include "src/display/sorrelScreens/sample_graphs.h"

#include <cstdlib>

#include "src/display/sorrelScreens/graph_control_frame.h"
#include "src/fpanel/fpan_windows.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

// A pulse from `rise` to `fall`, each edge `edge` points long, from `low`
// to `high`.
int pulse(int i, int rise, int fall, int edge, int low, int high) {
    // This test disposes of both flat ends, so the later ones deal only with points inside the
    // pulse. With (50, 170, 12, 2, 26), points below 50 and from 182 on give 2, point 56 gives 2 +
    // 24 * 6 / 12 = 14, and points 62 to 169 give 26. An `edge` of 0 reaches neither division.
    if (i < rise || i >= fall + edge) return low;
    if (i < rise + edge) return low + (high - low) * (i - rise) / edge;
    if (i < fall) return high;
    // The falling edge begins at `high` itself: in the same pulse point 170 still gives 26, and
    // 181, the last one before the low level, gives 26 - 24 * 11 / 12 = 4.
    return high - (high - low) * (i - fall) / edge;
}

// At the graph's top right, white on the graph's black (chosen).
void placeNotice(CTextDisplay& notice) {
    notice.setText(kSampleNotice);
    notice.setPos(8, 6);
    notice.setAnchors(RIGHT_TOP, RIGHT_TOP);
    notice.setFont(2);
    notice.setTextColor(PEN_WHITE);
    notice.setBackground(PEN_BLACK);
}

}  // namespace

// Both pulses chosen: edges, levels and the overshoot are the developers'.
int sampleWaveform1(int i) { return pulse(i, 50, 170, 12, 2, 26); }

// The overshoot: four points above the top after the rising edge.
int sampleWaveform2(int i) {
    // The rising edge ends at 40 + 8 = 48 with the value 24, so points 48 to 55 read 28 and point
    // 56 is back at 24.
    const int v = pulse(i, 40, 180, 8, 1, 24);
    return i >= 48 && i < 56 ? v + 4 : v;
}

void fillSampleTrace(CSimpleTraceData<double>& trace, int (*waveform)(int)) {
    // Notification is off while the points are written, so that the trace is reported once,
    // complete, by the notify() after the loop rather than point by point.
    trace.values().setNotification(0);
    // The noise is 0 to 7, so the highest value possible is 0.45 * 26 + 7 = 18.7 for the first
    // waveform and 0.45 * 28 + 7 = 19.6 for the second. The loop runs to the trace's own size,
    // which must therefore be set before the fill.
    for (int i = 0; i < trace.getSize(); ++i) trace.setY(i, 0.45 * waveform(i) + (std::rand() & 7));
    trace.values().setNotification(1);
    trace.notify();
}

// ---- the small graph ---------------------------------------------------------------------------

CSorrelSampleGraph::CSorrelSampleGraph() {
    // The window's own handles come first because both x limits copy theirs from getQzlHandles().
    // Without a manager all three get null.
    setQzlHandles(qzlManager != nullptr ? qzlManager->getQzlHandles() : nullptr);
    xMin.setQzlHandles(getQzlHandles());
    xMax.setQzlHandles(getQzlHandles());
    scales.yRef.set(0.0);
    scales.yScalePerDiv.set(2.0);
    scales.yRefPosition.set(3);
    scales.xRef.set(0.0);
    scales.xScalePerDiv.set(24.0);
    scales.xRefPosition.set(3);
    // Called from a constructor, this runs this class's setpData() even if a derived class
    // overrides it.
    setpData();
    traceData.setStart(0.0);
    traceData.setStop(kSampleStop);
    traceData.setSize(kSamplePoints);
    updateTrace(nullptr);
    traceOne.open(&traceData, &xAxis, &yAxis);
}

CSorrelSampleGraph::~CSorrelSampleGraph() {
    // Done in the destructor's body, while the scales, axes and trace are still alive; the members
    // are destroyed only after it.
    leaveCoupling();
    stopWatching();
}

void CSorrelSampleGraph::setpData() { scales.bindAxes(yAxis, xAxis); }

void CSorrelSampleGraph::layout() {
    yAxis.setWindowPad(0, 0, 0, 0);
    xAxis.setWindowPad(0, 0, 0, 0);
    traceOne.setWindowPad(0, 0, 0, 0);
    placeNotice(notice);
}

void CSorrelSampleGraph::registerDisplays() {
    setpParentWindow(&graphSorrelWindow);
    registerDisplay(&yAxis);
    registerDisplay(&xAxis);
    registerDisplay(&traceOne);
    registerDisplay(&notice);
}

// The pointer is never read, which is why the constructor can pass null. Each call draws new noise
// on the same pulse.
void CSorrelSampleGraph::updateTrace(const short*) { fillSampleTrace(traceData, sampleWaveform1); }

// ---- the full-width graph ----------------------------------------------------------------------

CFullWidthSorrelSampleGraph::CFullWidthSorrelSampleGraph() = default;

// Unlike the small graph's, these x limits are also tied to a state variable and an active
// function. `params` must not be null, since setpData() dereferences it at once.
CFullWidthSorrelSampleGraph::CFullWidthSorrelSampleGraph(fullWidthTraceParams* params) {
    setQzlHandles(qzlManager != nullptr ? qzlManager->getQzlHandles() : nullptr);
    xMin.setQzlHandles(getQzlHandles());
    xMin.setIstate(&IST_pavo_SystemHardkey_comms_xMin);
    xMin.setFcode(&FCOD_pavo_SystemHardkey_comms_xMin);
    xMin.setAfun(&AFUN_pavo_SystemHardkey_comms_xMin);
    xMax.setQzlHandles(getQzlHandles());
    xMax.setIstate(&IST_pavo_SystemHardkey_comms_xMax);
    xMax.setFcode(&FCOD_pavo_SystemHardkey_comms_xMax);
    xMax.setAfun(&AFUN_pavo_SystemHardkey_comms_xMax);
    yAxis.setAxisColor(PEN_PALE_BLUE);
    xAxis.setAxisColor(PEN_PALE_BLUE);
    setpData(params);
    traceData.setStart(0.0);
    traceData.setStop(kSampleStop);
    traceData.setSize(kSamplePoints);
    updateTrace(nullptr);
    traceOne.open(&traceData, &xAxis, &yAxis);
}

CFullWidthSorrelSampleGraph::~CFullWidthSorrelSampleGraph() {
    leaveCoupling();
    stopWatching();
}

void CFullWidthSorrelSampleGraph::setpData(fullWidthTraceParams* m) {
    m->graph.scales.bindAxes(yAxis, xAxis);
    bindGateResultFields(*this, *m);
    bindScaleFields(*this, m->graph.scales);
}

void CFullWidthSorrelSampleGraph::layout() {
    yAxis.setWindowPad(0, 0, 0, 0);
    xAxis.setWindowPad(0, 0, 0, 0);
    traceOne.setWindowPad(0, 0, 0, 0);
    placeValueField(gate, 5, 117, 59, 117, 50);
    placeValueField(GateMarkerOneTime, 12, 137, 59, 137, 50);
    placeReadout(GateMarkerOnePower, 12, 157, 59, 157);
    placeValueField(GateMarkerTwoTime, 12, 177, 59, 177, 50);
    placeReadout(GateMarkerTwoPower, 12, 197, 59, 197);
    placeText(marker1, "1", 2, 137, PEN_BLACK, 0xF10);
    placeText(marker2, "2", 2, 177, PEN_BLACK, 0xF10);
    placeText(zoomHeading, "Zoom", 150, 117, PEN_BLACK, PEN_LIGHT_GREY);
    CTextualObjFormDisplay* scales[] = {&yScalePerDivDisplay, &yRefDisplay, &xScalePerDivDisplay, &xRefDisplay};
    CTextualObjDisplay* results[] = {&deltaTime, &average, &peak, &peakAvg};
    for (int i = 0; i < 4; ++i) {
        // The rows are 137, 157, 177 and 197, the same heights as the marker rows on the left, so
        // the three columns line up.
        const DcUnits y = DcUnits(137 + 20 * i);
        placeValueField(*scales[i], 116, y, 172, y, 35);
        placeReadout(*results[i], 212, y, i == 3 ? 259 : 257, y);
    }
    // The reference member lets the loop change the real frames, although the list's elements are
    // const copies.
    struct Frame {
        CVelloch3DFrame& f;
        DcUnits x, w;
    };
    for (const Frame& f : {Frame{markerFrame, 1, 110}, Frame{zoomFrame, 112, 98}, Frame{resultsFrame, 210, 111}}) {
        f.f.setPos(f.x, 114);
        f.f.setW(f.w);
        f.f.setH(99);
        f.f.setFrameColors(PEN_DARK_GREY, PEN_DARK_GREY);
    }
    placeNotice(notice);

    // The last two arguments form a ring within each column, one in each direction: gate, marker
    // one, marker two and back to gate; and the four zoom fields likewise. The two before them
    // cross to the other column. Marker one pairs with the y scale on row 137 and marker two with
    // the x scale on row 177; the remaining fields cross to one of these four. A new field has to
    // be added to its ring in both directions.
    linkField(gate, &yScalePerDivDisplay, &yScalePerDivDisplay, &GateMarkerTwoTime, &GateMarkerOneTime);
    linkField(GateMarkerOneTime, &yScalePerDivDisplay, &yScalePerDivDisplay, &gate, &GateMarkerTwoTime);
    linkField(GateMarkerTwoTime, &xScalePerDivDisplay, &xScalePerDivDisplay, &GateMarkerOneTime, &gate);
    linkField(yScalePerDivDisplay, &GateMarkerOneTime, &GateMarkerOneTime, &xRefDisplay, &yRefDisplay);
    linkField(yRefDisplay, &GateMarkerOneTime, &GateMarkerOneTime, &yScalePerDivDisplay, &xScalePerDivDisplay);
    linkField(xScalePerDivDisplay, &GateMarkerTwoTime, &GateMarkerTwoTime, &yRefDisplay, &xRefDisplay);
    linkField(xRefDisplay, &GateMarkerTwoTime, &GateMarkerTwoTime, &xScalePerDivDisplay, &yScalePerDivDisplay);
}

void CFullWidthSorrelSampleGraph::registerDisplays() {
    // Set before any registration, since widgets registered afterwards draw into this window.
    setpParentWindow(&fullWidthSingleGraphWindow);
    registerDisplay(&yAxis);
    registerDisplay(&xAxis);
    registerDisplay(&traceOne);
    registerDisplay(&markerFrame);
    registerDisplay(&zoomFrame);
    registerDisplay(&resultsFrame);
    registerDisplay(&gate);
    registerDisplay(&GateMarkerOneTime);
    registerDisplay(&GateMarkerOnePower);
    registerDisplay(&marker1);
    registerDisplay(&GateMarkerTwoTime);
    registerDisplay(&GateMarkerTwoPower);
    registerDisplay(&marker2);
    registerDisplay(&zoomHeading);
    registerDisplay(&yScalePerDivDisplay);
    registerDisplay(&yRefDisplay);
    registerDisplay(&xScalePerDivDisplay);
    registerDisplay(&xRefDisplay);
    registerDisplay(&deltaTime);
    registerDisplay(&average);
    registerDisplay(&yRefDisplay);
    registerDisplay(&peak);
    registerDisplay(&peakAvg);
    registerDisplay(&notice);
    setDefaultFormObject();
}

void CFullWidthSorrelSampleGraph::updateTrace(const short*) { fillSampleTrace(traceData, sampleWaveform2); }
