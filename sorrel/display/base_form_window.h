// The base of every settings screen: a window with a centred title and a
// 3-D frame, whose fields' unhandled keys go to the window.  Focus moves
// between its fields, never changing the current window by drawing.
#pragma once

#include "sorrel/display/base_window.h"
#include "sorrel/display/frame_3d.h"
#include "sorrel/display/text_display.h"

class CTextualObjFormDisplay;
class CCheckBoxFormDisplay;
class CRadioButtonFormDisplay;

class CVellochBaseFormWindow : public CVellochBaseWindow {
public:
    using CVellochBaseWindow::registerDisplay;
    void registerDisplays() override;
    void layout() override;
    virtual void registerDisplay(CVellochBaseDisplay* d, IEventHandler* h);
    virtual void registerDisplay(CTextualObjFormDisplay* field);
    virtual void registerDisplay(CCheckBoxFormDisplay* field);
    virtual void registerDisplay(CRadioButtonFormDisplay* field);
    // Each screen gives the focus to its first field.
    virtual void setDefaultFormObject() = 0;

    void draw() override;
    bool onGetFocus() override { return true; }
    void onLoseFocus() override {}

    CTextDisplay title;
    CVelloch3DFrame frame;  // the form's own frame (the focus frame is the base's)
};
