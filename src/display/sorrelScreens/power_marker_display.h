// One numbered marker on a graph of the graphical screens: a vertical line
// at the marker's time across the plot area, with a one-pixel foot to the
// right at its bottom and the marker's number just below it.  The time comes
// from a power marker, its column from the graph's x axis; any change of
// either redraws it, replacing the one line object.
#pragma once

#include "sorrel/basic/simple_array.h"
#include "sorrel/display/graph_axis.h"
#include "sorrel/display/text_display.h"
#include "src/display/sorrelScreens/power_marker_obj.h"

template <typename T>
class CPowerMarkerDisplay : public CVellochBaseDisplay {
public:
    CPowerMarkerDisplay() = default;
    ~CPowerMarkerDisplay() override { stopWatching(); }

    // Nothing without a valid parent or a marker: the line drawn before stays.
    void draw() override;
    void reDraw() override { draw(); }
    // Opens the marker and watches it and the axis; the label goes into
    // this widget's window.
    void open() override;
    // Closes the marker, stops watching and removes the line.
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;
    void setpParentWindow(DsObject* parent) override {
        CVellochBaseDisplay::setpParentWindow(parent);
        markerAnnot.setpParentWindow(parent);
    }

    virtual void setWindowPad(int left, int right, int top, int bottom) {
        leftPad = left;
        rightPad = right;
        topPad = top;
        bottomPad = bottom;
    }
    virtual void open(CPowerMarkerObj<T>* marker, CBaseAxis* xAxis) {
        setpData(marker, xAxis);
        open();
    }
    virtual void setpData(CPowerMarkerObj<T>* marker, CBaseAxis* xAxis) {
        pMarkerData = marker;
        pxAxis = xAxis;
    }
    // The marker's number: 1 and 2 are its label's text, any other leaves
    // the text as it was.
    virtual void open(int number);

    Item lineTag() const { return markerTag; }

protected:
    CPowerMarkerObj<T>* pMarkerData = nullptr;  // not owned, watched while open
    CBaseAxis* pxAxis = nullptr;                 // not owned, watched while open
    int leftPad = 0;    // chosen: none until the owner sets them
    int rightPad = 0;   // chosen
    int topPad = 0;     // chosen
    int bottomPad = 0;  // chosen
    int marker = 0;
    Item markerTag = 0;  // owned; 0 while none exists
    PenId markerPen = PEN_GREEN;
    CSimpleArray<short> vectors;  // x, y pairs
    CTextDisplay markerAnnot;

private:
    ISubject* markerSubject() { return pMarkerData != nullptr ? static_cast<CSimpleSubject*>(pMarkerData) : nullptr; }
};

extern template class CPowerMarkerDisplay<long>;
extern template class CPowerMarkerDisplay<long long>;
extern template class CPowerMarkerDisplay<float>;
extern template class CPowerMarkerDisplay<double>;
