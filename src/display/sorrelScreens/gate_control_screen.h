// The gate control screen: the graph frame with a row of gate buttons (gates
// 1 to 4 and "Capture", which chooses the fourth), the two gate-marker times
// with a power readout under each and four result readouts.  Nothing
// measures the readouts: they say so.
#pragma once

#include "sorrel/display/marker_display.h"
#include "sorrel/display/radio_button_display.h"
#include "src/display/sorrelScreens/graph_control_frame.h"
#include "src/display/sorrelScreens/graph_screen_models.h"

class GateControlScreen : public CGraphControlFrame, public IGateControlScreen {
public:
    explicit GateControlScreen(gateParams* params);

    // The window's operations, as the menu actions call them.
    void open() override { CVellochBaseFormWindow::open(); }
    void draw() override { CVellochBaseFormWindow::draw(); }
    void close() override { CVellochBaseFormWindow::close(); }
    bool setFocus() override { return CVellochBaseFormWindow::setFocus(); }
    virtual void setpData(gateParams* params);
    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override { pCurrentFormDisplay = &GateOne; }

    CVelloch3DFrame textFrame;
    CVelloch3DFrame gatesFrame;
    CVelloch3DFrame markerFrame;
    CTextualObjFormDisplay gate;
    CTextualObjFormDisplay GateMarkerOneTime;
    CTextualObjDisplay GateMarkerOnePower;
    CTextualObjFormDisplay GateMarkerTwoTime;
    CTextualObjDisplay GateMarkerTwoPower;
    CTextDisplay GateHeading;
    CRadioButtonFormDisplay GateOne;
    CRadioButtonFormDisplay GateTwo;
    CRadioButtonFormDisplay GateThree;
    CRadioButtonFormDisplay GateFour;
    CRadioButtonFormDisplay Capture;
    CTextDisplay markers;
    CTextDisplay marker1;
    CTextDisplay marker2;
    CTextualObjDisplay deltaTime;
    CTextualObjDisplay average;
    CTextualObjDisplay peak;
    CTextualObjDisplay peakAvg;
    // Padded, never bound nor registered: it draws nothing.
    CMarkerDisplay<double> markerDisplay;
};
