#include "sorrel/display/trace_display.h"

#include "src/display/window_forwarders.h"

void CTraceDisplay::open() {
    watch(traceSubject());
    watch(pxAxis);
    watch(pyAxis);
}

void CTraceDisplay::close() {
    dontWatch(traceSubject());
    dontWatch(pxAxis);
    dontWatch(pyAxis);
    destroyObject(traceTag);
    traceTag = 0;
}

void CTraceDisplay::draw() {
    if (pData == nullptr || !isParentValid() || pxAxis == nullptr || pyAxis == nullptr) return;
    ITrace<double>& trace = *pData;
    const int n = trace.getSize();
    vectors.setSize(2 * n);
    short* v = vectors.getpData();
    for (int i = 0; i < n; ++i) {
        v[2 * i] = short(pxAxis->convert(trace.getX(i)) + leftPad);
        v[2 * i + 1] = short(pyAxis->convert(trace.getY(i)) + topPad);
    }
    destroyObject(traceTag);
    traceTag = drawLines(getParentWindow(), v, int16_t(n));
    pen(traceTag, tracePen);
}

void CTraceDisplay::hide() {
    if (traceTag != 0) ::hide(traceTag);
}

void CTraceDisplay::show() {
    if (traceTag != 0) ::show(traceTag);
}

void CTraceDisplay::raise() {
    if (traceTag != 0) dsRaise(traceTag);
}
