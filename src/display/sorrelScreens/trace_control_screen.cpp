/*
 * Binds the graph and its scale fields to the trace parameters and places the four fields in a
 * column, linked as one closed ring. The constructor needs a collection that is not null, since
 * setpData reads its graph at once.
 */
#include "src/display/sorrelScreens/trace_control_screen.h"

#include "src/fpanel/fpan_windows.h"

TraceControlScreen::TraceControlScreen(TraceParams* params)
    : CGraphControlFrame(&traceControlWindow, TRACE_TAB, 240.0, 234) {
    setpData(params);
    init = 0;
}

void TraceControlScreen::setpData(TraceParams* m) {
    bindGraph(m->graph);
    bindScaleFields(*this, m->graph.scales);
}

void TraceControlScreen::layout() {
    layoutGraph();
    CTextualObjFormDisplay* ring[] = {&yScalePerDivDisplay, &yRefDisplay, &xScalePerDivDisplay, &xRefDisplay};
    for (int i = 0; i < 4; ++i) {
        placeValueField(*ring[i], 62, DcUnits(137 + 20 * i), 156, DcUnits(137 + 20 * i), 35);
        // Adding 3 steps back by one without a negative remainder: for i = 0 the next field is 1
        // and the previous is 3. These two neighbours serve all four directions.
        CTextualObjFormDisplay* next = ring[(i + 1) % 4];
        CTextualObjFormDisplay* previous = ring[(i + 3) % 4];
        linkField(*ring[i], next, previous, previous, next);
    }
}

void TraceControlScreen::registerDisplays() {
    takeWindow();
    registerDisplay(&yAxis);
    registerDisplay(&xAxis);
    registerDisplay(&traceOne);
    registerDisplay(&gateOneMarkerOneDisplay);
    registerDisplay(&gateOneMarkerTwoDisplay);
    registerDisplay(&yScalePerDivDisplay);
    registerDisplay(&yRefDisplay);
    registerDisplay(&xScalePerDivDisplay);
    registerDisplay(&xRefDisplay);
    setDefaultFormObject();
    drawTabs();
}
