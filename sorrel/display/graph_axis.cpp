/*
 * Derives an axis range from three watched values and maps numbers to pixels inside the padded
 * plot area of the parent window. Opening watches the value objects and places the annotation
 * texts; draw() then lays the eleven lines and ends in reDraw(). A change in a watched object
 * arrives through update() and runs reDraw() alone, which renews the texts and the Y axis's
 * markers but no lines, since the divisions keep their pixels whatever the range. Each redraw
 * notifies last, so observers that call convert() follow the new range.
 */
#include "sorrel/display/graph_axis.h"

#include <cstdio>
#include <string>

#include "sorrel/display/display_driver.h"

namespace {

// Pixels from a reference marker's tip to its open ends, along and across.
constexpr int kTickHalf = 4;
// Pen of the reference markers.
constexpr PenId kTickPen = PEN_YELLOW;
// Fonts of the annotations.  The Y annotation's is chosen: the font table
// has no font 14, and text in a font not installed lays out empty.
constexpr FontId kYAnnotationFont = 13;
constexpr FontId kXAnnotationFont = 12;

}  // namespace

// ---- reference-scale axis ---------------------------------------------------------------------

void CRefScaleLinearAxis::setpData(IScalar<double>* refVal, CBaseObj* refObj, IScalar<double>* scaleVal,
                                   CBaseObj* scaleObj, IScalar<int>* positionVal, CBaseObj* positionObj) {
    // Each quantity comes twice: a value for the arithmetic and an object for watching and text.
    // Close the axis before replacing them, because close() unwatches whichever objects are held
    // at that moment.
    pRefVal = refVal;
    pRefObj = refObj;
    pScalePerDivVal = scaleVal;
    pScalePerDivObj = scaleObj;
    pRefPositionVal = positionVal;
    pRefPositionObj = positionObj;
}

void CRefScaleLinearAxis::open(IScalar<double>* refVal, CBaseObj* refObj, IScalar<double>* scaleVal,
                               CBaseObj* scaleObj, IScalar<int>* positionVal, CBaseObj* positionObj) {
    // The pointers must be stored first: the virtual open() watches them, and the Y axis also
    // hands them to its annotations.
    setpData(refVal, refObj, scaleVal, scaleObj, positionVal, positionObj);
    open();
}

void CRefScaleLinearAxis::open() {
    watch(pRefObj);
    watch(pScalePerDivObj);
    watch(pRefPositionObj);
}

void CRefScaleLinearAxis::close() {
    for (Item& line : graticule) {
        widgetDisplay().destroyObject(line);
        // Zeroed so that a later hide, show or close does not act on a destroyed tag.
        line = 0;
    }
    for (Item& tick : ticks) {
        widgetDisplay().destroyObject(tick);
        tick = 0;
    }
    dontWatch(pRefObj);
    dontWatch(pScalePerDivObj);
    dontWatch(pRefPositionObj);
}

void CRefScaleLinearAxis::hide() {
    for (Item line : graticule) widgetDisplay().hide(line);
}

void CRefScaleLinearAxis::show() {
    for (Item line : graticule) widgetDisplay().show(line);
}

double CRefScaleLinearAxis::getMin() {
    if (pRefVal == nullptr || pScalePerDivVal == nullptr) return 0.0;
    const double r = pRefVal->get();
    const double s = pScalePerDivVal->get();
    // The range spans ten divisions. With reference -10 and scale 5, position 1 gives -60 to -10,
    // position 2 gives -35 to 15 and position 3 gives -10 to 40.
    switch (position()) {
    case 1: return r - 10 * s;
    case 2: return r - 5 * s;
    case 3: return r;
    default: return 0.0;
    }
}

double CRefScaleLinearAxis::getMax() {
    if (pRefVal == nullptr || pScalePerDivVal == nullptr) return 0.0;
    const double r = pRefVal->get();
    const double s = pScalePerDivVal->get();
    switch (position()) {
    case 1: return r;
    case 2: return r + 5 * s;
    case 3: return r + 10 * s;
    default: return 0.0;
    }
}

PlotArea CRefScaleLinearAxis::plotArea() {
    const DsObject parent = getParentWindow();
    const int W = widgetDisplay().queryWidth(parent);
    const int H = widgetDisplay().queryHeight(parent);
    // With the default pads, a 320 pixel wide parent gives a plot width of 320 - 40 - 10 = 270 and
    // a right edge at 310.
    return PlotArea{DcUnits(W - leftPad - rightPad), DcUnits(H - topPad - bottomPad), DcUnits(W - rightPad),
                    DcUnits(H - bottomPad)};
}

DcUnits CRefScaleLinearAxis::offset(double value, DcUnits size, bool fromMax) {
    if (!isParentValid()) return 0;
    const double min = getMin();
    const double max = getMax();
    // Equal ends (a zero scale, an unknown position or a missing object) would divide by zero
    // below.
    if (max == min) return 0;
    const double share = (value - min) / (max - min);
    // For a range of -50 to 50 and 200 pixels, the value 25 has share 0.75: offset 150 from the
    // minimum, or 50 from the maximum, as the Y axis needs with pixels counted downwards.
    double v = (fromMax ? 1.0 - share : share) * size;
    if (!(v >= 0)) v = 0;  // below the range, or no number
    else if (v > size) v = size;
    return DcUnits(v);
}

void CRefScaleLinearAxis::drawGraticuleLine(int i, DcUnits x0, DcUnits y0, DcUnits x1, DcUnits y1) {
    const DcUnits points[4] = {x0, y0, x1, y1};
    graticule[i] = widgetDisplay().drawLines(getParentWindow(), points, 2);
    widgetDisplay().pen(graticule[i], axisPen);
}

// ---- Y axis -----------------------------------------------------------------------------------

void CRefScaleLinearYAxis::open() {
    CRefScaleLinearAxis::open();
    openAnnotation();
}

void CRefScaleLinearYAxis::openAnnotation() {
    struct Place {
        CTextualObjDisplay& annot;
        CBaseObj* obj;
        DcUnits labelX, valueX;
    };
    // The positions are fixed pixels, so the window pads do not move these texts.
    for (const Place& p : {Place{ref_annot, pRefObj, 3, 30}, Place{scalePerDiv_annot, pScalePerDivObj, 158, 225}}) {
        p.annot.setpParentWindow(getpParentWindow());
        p.annot.setpData(p.obj);
        p.annot.label.setPos(p.labelX, 22);
        p.annot.value.setPos(p.valueX, 22);
        for (CTextDisplay* t : {&p.annot.label, &p.annot.value}) {
            t->setAnchors(LEFT_TOP, LEFT_TOP);
            t->setFont(kYAnnotationFont);
        }
    }
}

void CRefScaleLinearYAxis::drawAnnotation() {
    ref_annot.draw();
    scalePerDiv_annot.draw();
}

void CRefScaleLinearYAxis::reDrawAnnotation() {
    ref_annot.reDraw();
    scalePerDiv_annot.reDraw();
}

void CRefScaleLinearYAxis::draw() {
    if (!isParentValid()) return;
    const PlotArea a = plotArea();
    for (int i = 0; i <= 10; ++i) {
        const DcUnits y = DcUnits(i / 10.0 * a.h + topPad);
        drawGraticuleLine(i, DcUnits(leftPad), y, a.xR, y);
    }
    drawAnnotation();
    reDraw();
}

void CRefScaleLinearYAxis::drawTick(int k, DcUnits xEdge, int outward, DcUnits yr) {
    widgetDisplay().destroyObject(ticks[k]);
    // The tip touches the plot edge and the open ends lie outside it: for a left edge at 40, the
    // ends are at x 36, four pixels above and below the tip.
    const DcUnits xOpen = DcUnits(xEdge + outward * kTickHalf);
    const DcUnits points[6] = {xOpen, DcUnits(yr - kTickHalf), xEdge, yr, xOpen, DcUnits(yr + kTickHalf)};
    ticks[k] = widgetDisplay().drawLines(getParentWindow(), points, 3);
    widgetDisplay().pen(ticks[k], kTickPen);
}

void CRefScaleLinearYAxis::reDraw() {
    const PlotArea a = plotArea();
    reDrawAnnotation();
    // Positions 1, 2 and 3 map to the top, middle and bottom: with top pad 10 and height 200, to y
    // 10, 110 and 210.
    const DcUnits yr = DcUnits(topPad + ((position() - 1) * a.h) / 2);
    drawTick(0, DcUnits(leftPad), -1, yr);
    drawTick(1, DcUnits(leftPad + a.w), +1, yr);
    notify();
}

// ---- X axis -----------------------------------------------------------------------------------

void CRefScaleLinearXAxis::open() {
    CRefScaleLinearAxis::open();
    openAnnotation();
}

void CRefScaleLinearXAxis::openAnnotation() {
    annot.setpParentWindow(getpParentWindow());
    annot.setAnchors(LEFT_BOTTOM, LEFT_TOP);
    // Computed only here, so the pads must be set before opening; a later change moves the lines
    // at the next draw but not this text.
    annot.setPos(DcUnits(leftPad), DcUnits(bottomPad - 3));
    annot.setFont(kXAnnotationFont);
}

void CRefScaleLinearXAxis::drawAnnotation() {
    annot.setText(" ");
    annot.draw();
}

void CRefScaleLinearXAxis::reDrawAnnotation() {
    // The scale's text is read after the reference's is copied: both may
    // lie in one buffer of their class.
    const char* r = pRefObj != nullptr ? pRefObj->getString() : nullptr;
    const std::string ref = r != nullptr ? r : "";
    const char* scale = pScalePerDivObj != nullptr ? pScalePerDivObj->getString() : nullptr;
    if (scale == nullptr) scale = "";
    // Text beyond 127 characters is cut off, still terminated. With both objects missing the
    // result is " ()".
    std::snprintf(text, sizeof text, "%s (%s)", ref.c_str(), scale);
    annot.setText(text);
    annot.reDraw();
}

void CRefScaleLinearXAxis::draw() {
    if (!isParentValid()) return;
    const PlotArea a = plotArea();
    for (int i = 0; i <= 10; ++i) {
        const DcUnits x = DcUnits(i / 10.0 * a.w + leftPad);
        drawGraticuleLine(i, x, DcUnits(topPad), x, a.yB);
    }
    drawAnnotation();
    reDraw();
}

void CRefScaleLinearXAxis::reDraw() {
    reDrawAnnotation();
    notify();
}
