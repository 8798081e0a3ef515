// The trace control screen: the graph frame with the four fields that set
// the graph's scales (y scale per division, y reference, x scale per
// division, x reference), one ring of focus.
#pragma once

#include "src/display/sorrelScreens/graph_control_frame.h"
#include "src/display/sorrelScreens/graph_screen_models.h"

class TraceControlScreen : public CGraphControlFrame, public ITraceControlScreen {
public:
    explicit TraceControlScreen(TraceParams* params);

    // The window's operations, as the menu actions call them.
    void open() override { CVellochBaseFormWindow::open(); }
    void draw() override { CVellochBaseFormWindow::draw(); }
    void close() override { CVellochBaseFormWindow::close(); }
    bool setFocus() override { return CVellochBaseFormWindow::setFocus(); }
    virtual void setpData(TraceParams* params);
    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override { pCurrentFormDisplay = &yScalePerDivDisplay; }

    CTextualObjFormDisplay yScalePerDivDisplay;
    CTextualObjFormDisplay yRefDisplay;
    CTextualObjFormDisplay xScalePerDivDisplay;
    CTextualObjFormDisplay xRefDisplay;
};
