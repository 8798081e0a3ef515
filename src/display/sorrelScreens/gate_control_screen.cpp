/*
 * Builds the gate control form on a gateParams model: the constructor binds the fields and then
 * opens the buttons, layout sets the places and focus links, and registerDisplays hands the parts
 * to the window and has the shared frame draw its tabs. The radio buttons all work on the model's
 * one gate parameter, each opened with the index it stands for.
 */
#include "src/display/sorrelScreens/gate_control_screen.h"

#include "src/fpanel/fpan_windows.h"

namespace {

// The background of the marker numbers' texts: transparent.
constexpr PenId kTransparent = 0xF10;

void placeFrame(CVelloch3DFrame& frame, DcUnits x, DcUnits y, DcUnits w, DcUnits h) {
    frame.setPos(x, y);
    frame.setW(w);
    frame.setH(h);
    frame.setFrameColors(PEN_DARK_GREY, PEN_DARK_GREY);
}

}  // namespace

// params must not be null, and the fields are bound to its members by address, so the model has to
// outlive the screen.
GateControlScreen::GateControlScreen(gateParams* params)
    : CGraphControlFrame(&gateControlWindow, GATE_TAB, 260.0, 260) {
    setpData(params);
    GateOne.open(&params->graph.gate, &params->graph.gate, 0);
    GateTwo.open(&params->graph.gate, &params->graph.gate, 1);
    GateThree.open(&params->graph.gate, &params->graph.gate, 2);
    GateFour.open(&params->graph.gate, &params->graph.gate, 3);
    // The index is the gate number less one, so gate 4 has 3; Capture is given 3 too and makes the
    // same choice.
    Capture.open(&params->graph.gate, &params->graph.gate, 3);
    gate.open();
    init = 0;
}

void GateControlScreen::setpData(gateParams* m) {
    bindGraph(m->graph);
    // The template reaches the fields by member name, so renaming one here means changing the
    // template and its other screens too.
    bindGateResultFields(*this, *m);
}

void GateControlScreen::layout() {
    layoutGraph();
    markerDisplay.setWindowPad(5, 5, 5, 5);
    placeText(GateHeading, "Gates:", 5, 117, PEN_BLACK, PEN_LIGHT_GREY);
    struct Button {
        CRadioButtonFormDisplay& b;
        const char* text;
        DcUnits labelX, buttonX;
    };
    for (const Button& b : {Button{GateOne, "1", 50, 60}, Button{GateTwo, "2", 80, 90},
                            Button{GateThree, "3", 110, 120}, Button{GateFour, "4", 140, 150},
                            Button{Capture, "Capture", 170, 225}}) {
        placeText(b.b.label, b.text, b.labelX, 117, PEN_BLACK, PEN_LIGHT_GREY);
        b.b.radioButton.setPos(b.buttonX, 119);
    }
    placeValueField(gate, 5, 117, 59, 117, 50);
    placeValueField(GateMarkerOneTime, 33, 137, 73, 137, 50);
    placeValueField(GateMarkerTwoTime, 148, 137, 188, 137, 50);
    placeReadout(GateMarkerOnePower, 25, 157, 72, 157);
    placeReadout(GateMarkerTwoPower, 141, 157, 187, 157);
    placeText(markers, "Mkr", 2, 146, PEN_BLACK, kTransparent);
    placeText(marker1, "1", 22, 137, PEN_BLACK, kTransparent);
    placeText(marker2, "2", 138, 137, PEN_BLACK, kTransparent);
    placeReadout(deltaTime, 39, 177, 65, 177);
    placeReadout(average, 150, 177, 190, 177);
    placeReadout(peak, 22, 197, 65, 197);
    placeReadout(peakAvg, 130, 197, 190, 197);
    // The gate row runs from 114 to 132 and the marker block from 132 to 172; the outer frame ends
    // at 114 + 99 = 213, leaving the rest for the results. All end at x = 1 + 253 = 254, just
    // short of the tab column at 255.
    placeFrame(textFrame, 1, 114, 253, 99);
    placeFrame(gatesFrame, 1, 114, 253, 18);
    placeFrame(markerFrame, 1, 132, 253, 40);

    // The neighbours are given as right, left, up, down. Sideways the five buttons form a ring.
    // Down from gate 1 goes to the first marker time, then the second, then Capture, so a column
    // does not lead back to the button it was left from.
    linkField(GateOne, &GateTwo, &Capture, &GateMarkerTwoTime, &GateMarkerOneTime);
    linkField(GateTwo, &GateThree, &GateOne, &GateMarkerTwoTime, &GateMarkerOneTime);
    linkField(GateThree, &GateFour, &GateTwo, &GateMarkerTwoTime, &GateMarkerOneTime);
    linkField(GateFour, &Capture, &GateThree, &GateMarkerTwoTime, &GateMarkerTwoTime);
    linkField(Capture, &GateOne, &GateFour, &GateMarkerTwoTime, &GateMarkerTwoTime);
    linkField(GateMarkerOneTime, &GateMarkerTwoTime, &GateMarkerTwoTime, &GateOne, &GateMarkerTwoTime);
    linkField(GateMarkerTwoTime, &GateMarkerOneTime, &GateMarkerOneTime, &Capture, &Capture);
}

void GateControlScreen::registerDisplays() {
    // Must come before drawTabs, which creates the tab windows only inside a valid parent window.
    takeWindow();
    registerDisplay(&textFrame);
    registerDisplay(&gatesFrame);
    registerDisplay(&markerFrame);
    registerDisplay(&GateHeading);
    registerDisplay(&GateOne);
    registerDisplay(&GateTwo);
    registerDisplay(&GateThree);
    registerDisplay(&GateFour);
    registerDisplay(&Capture);
    registerDisplay(&yAxis);
    registerDisplay(&xAxis);
    registerDisplay(&traceOne);
    registerDisplay(&gateOneMarkerOneDisplay);
    registerDisplay(&gateOneMarkerTwoDisplay);
    registerDisplay(&markers);
    registerDisplay(&GateMarkerOneTime);
    registerDisplay(&GateMarkerOnePower);
    registerDisplay(&marker1);
    registerDisplay(&GateMarkerTwoTime);
    registerDisplay(&GateMarkerTwoPower);
    registerDisplay(&marker2);
    registerDisplay(&deltaTime);
    registerDisplay(&average);
    registerDisplay(&peak);
    registerDisplay(&peakAvg);
    setDefaultFormObject();
    drawTabs();
}
