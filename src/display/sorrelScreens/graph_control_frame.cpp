/*
 * Supplies what the gate, trace and trigger control screens share: helpers that place and link
 * fields, the set-up of the graph's axes, trace and markers, and the column of tabs. A derived
 * screen calls layoutGraph from its layout, and takeWindow before drawTabs when it registers its
 * parts. The tab handles are kept in the object, so later calls only recolour the tabs.
 */
#include "src/display/sorrelScreens/graph_control_frame.h"

#include "sorrel/display/display_driver.h"
#include "src/qzl/qzl_manager.h"

namespace {

// A text at its place in font 2, anchored left-top, in `pen`.
void placeInFont2(CTextDisplay& text, DcUnits x, DcUnits y, PenId pen) {
    text.setPos(x, y);
    text.setAnchors(LEFT_TOP, LEFT_TOP);
    text.setFont(2);
    text.setTextColor(pen);
}

}  // namespace

void placeValueField(CTextualObjFormDisplay& field, DcUnits labelX, DcUnits labelY, DcUnits valueX, DcUnits valueY,
                     DcUnits width) {
    field.setW(width);
    placeInFont2(field.label, labelX, labelY, PEN_BLACK);
    field.label.setBackground(PEN_LIGHT_GREY);
    placeInFont2(field.value, valueX, valueY, PEN_BLACK);
    // The value gets two backgrounds, one for the focused state and one for the rest; a readout
    // takes no focus and has a single fixed one.
    field.setHiBackgroundPen(PEN_LILAC);
    field.setLoBackgroundPen(PEN_WHITE);
}

void placeReadout(CTextualObjDisplay& readout, DcUnits labelX, DcUnits labelY, DcUnits valueX, DcUnits valueY) {
    placeInFont2(readout.label, labelX, labelY, PEN_BLACK);
    readout.label.setBackground(PEN_LIGHT_GREY);
    placeInFont2(readout.value, valueX, valueY, PEN_BLACK);
    readout.value.setBackground(PEN_LIGHT_GREY);
}

void placeText(CTextDisplay& text, const char* s, DcUnits x, DcUnits y, PenId pen, PenId background) {
    text.setText(s);
    placeInFont2(text, x, y, pen);
    text.setBackground(background);
}

void linkField(CFormKeyHandler& field, CFormKeyHandler* right, CFormKeyHandler* left, CFormKeyHandler* up,
               CFormKeyHandler* down) {
    field.setRightDisplay(right);
    field.setLeftDisplay(left);
    field.setUpDisplay(up);
    field.setDownDisplay(down);
}

CGraphControlFrame::CGraphControlFrame(DsWindow* window, Tab own, double stop, int points)
    : window_(window), own_(own) {
    // Without a manager the handles are set to null rather than read through a null pointer.
    setQzlHandles(qzlManager != nullptr ? qzlManager->getQzlHandles() : nullptr);
    yAxis.setAxisColor(PEN_BLUE);
    xAxis.setAxisColor(PEN_BLUE);
    traceData.setStart(0.0);
    traceData.setStop(stop);
    traceData.setSize(points);
    gateOneMarkerOneDisplay.open(1);
    gateOneMarkerTwoDisplay.open(2);
}

CGraphControlFrame::~CGraphControlFrame() {
    // Done in the destructor's body, while the axes, trace and marker members still exist; they
    // are destroyed only after it.
    leaveCoupling();
    stopWatching();
}

void CGraphControlFrame::layoutGraph() {
    // The axes and the trace get equal pads so that the curve lies on the same area as its scales;
    // the marker displays differ in the last pad.
    yAxis.setWindowPad(5, 5, 5, 5);
    xAxis.setWindowPad(5, 5, 5, 5);
    traceOne.setWindowPad(5, 5, 5, 5);
    gateOneMarkerOneDisplay.setWindowPad(5, 5, 5, 14);
    gateOneMarkerTwoDisplay.setWindowPad(5, 5, 5, 14);
}

// Made at the first open and only repainted after: the screens are opened
// over and over, the display's pool of objects is not.
void CGraphControlFrame::drawTab(DsWindow& tab, Item& text, Tab which, DcUnits y, DcUnits h, const char* s) {
    DisplayDriver& d = widgetDisplay();
    // tab and text refer to the members, so the handles made here persist and a non-zero tab skips
    // creation next time.
    if (tab == 0 && isParentValid()) {
        tab = d.createWindow(getParentWindow(), 255, y, 65, h);
        d.setAnchor(tab, LEFT_TOP);
        text = d.drawTextFont(tab, 10, 0, s, LEFT_TOP, LEFT_TOP, 2);
    }
    // own_ is fixed at construction: on the gate screen the gate tab is light grey with black text
    // and the other two are black with white text.
    const bool current = which == own_;
    d.background(tab, current ? PEN_LIGHT_GREY : PEN_BLACK);
    d.background(text, current ? PEN_LIGHT_GREY : PEN_BLACK);
    d.pen(text, current ? PEN_BLACK : PEN_WHITE);
}

void CGraphControlFrame::drawTabs() {
    DrawingLock lock("CGraphControlFrame::drawTabs");
    // The tabs stand 2 apart: 116 + 35 = 151 before 153, and 153 + 35 = 188 before 190. One lock
    // covers all three.
    drawTab(gateTab, gateText, GATE_TAB, 116, 35, "Gate\nControl");
    drawTab(traceTab, traceText, TRACE_TAB, 153, 35, "Trace\nControl");
    drawTab(triggerTab, triggerText, TRIGGER_TAB, 190, 30, "Trigger\nControl");
}
