/*
 * Converts the trace's points to device coordinates through the two axes and shows them as one
 * line item. Each completed draw refills the whole vertex array and replaces the item, whose tag
 * the other methods use.
 */
#include "sorrel/display/trace_display.h"

#include "sorrel/display/display_driver.h"

void CTraceDisplay::open() {
    watch(traceSubject());
    watch(pxAxis);
    watch(pyAxis);
}

void CTraceDisplay::close() {
    dontWatch(traceSubject());
    dontWatch(pxAxis);
    dontWatch(pyAxis);
    widgetDisplay().destroyObject(traceTag);
    traceTag = 0;
}

void CTraceDisplay::draw() {
    if (pData == nullptr || !isParentValid() || pxAxis == nullptr || pyAxis == nullptr) return;
    ITrace<double>& trace = *pData;
    const int n = trace.getSize();
    vectors.setSize(2 * n);
    short* v = vectors.getpData();
    // With leftPad 10, a third point whose x converts to 50 puts 60 in v[4] and its y in v[5].
    for (int i = 0; i < n; ++i) {
        v[2 * i] = short(pxAxis->convert(trace.getX(i)) + leftPad);
        v[2 * i + 1] = short(pyAxis->convert(trace.getY(i)) + topPad);
    }
    widgetDisplay().destroyObject(traceTag);
    traceTag = widgetDisplay().drawLines(getParentWindow(), v, int16_t(n));
    widgetDisplay().pen(traceTag, tracePen);
}

void CTraceDisplay::hide() {
    if (traceTag != 0) widgetDisplay().hide(traceTag);
}

void CTraceDisplay::show() {
    if (traceTag != 0) widgetDisplay().show(traceTag);
}

void CTraceDisplay::raise() {
    if (traceTag != 0) widgetDisplay().raise(traceTag);
}
